// The Synchronisation part of Preferences: it shows and writes the [Sync] settings, refuses
// a server that would get the password in the clear, and never writes the password to the
// settings file. For a Nextcloud it runs the login flow against the fake server.
#include "preferencesdlg.h"
#include "syncpage.h"

#include "eventloop.h"
#include "fakesyncserver.h"
#include "ui/panelfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class SyncPageTest : public ::testing::Test {
protected:
    template <typename T> T* Field(QWidget& page, const char* name) { return page.findChild<T*>(QLatin1String(name)); }
    void Fill(QWidget& page, bool bEnabled, int service, const QString& server, const QString& user, const QString& device)
    {
        Field<QCheckBox>(page, CSyncPage::kEnabledName)->setChecked(bEnabled);
        Field<QComboBox>(page, CSyncPage::kServiceName)->setCurrentIndex(service);
        Field<QLineEdit>(page, CSyncPage::kServerName)->setText(server);
        Field<QLineEdit>(page, CSyncPage::kUserName)->setText(user);
        Field<QLineEdit>(page, CSyncPage::kDeviceName)->setText(device);
    }
    CPanelEnvironment m_env;
};

} // namespace

TEST_F(SyncPageTest, UnusableEntriesAreRefusedWithTheReason)
{
    const struct {
        bool bEnabled;
        int service;
        const char* server;
        const char* user;
        const char* device;
        const char* problem; // a part of the message; nullptr: accepted
    } cases[] = {
        {false, 0, "http://gpodder.example", "", "", nullptr},
        {true, 0, "https://gpodder.example", "alice", "desk", nullptr},
        {true, 1, "http://127.0.0.1:8080", "alice", "not a device", nullptr},
        {true, 0, "http://gpodder.example", "alice", "desk", "unencrypted"},
        {true, 0, "", "alice", "desk", "server address"},
        {true, 1, "https://cloud.example", "", "", "user name"},
        {true, 0, "https://gpodder.example", "alice", "my desk", "letters, digits"},
    };
    for (const auto& c : cases) {
        CSyncPage page;
        Fill(page, c.bEnabled, c.service, QString::fromLatin1(c.server), QString::fromLatin1(c.user),
             QString::fromLatin1(c.device));
        const QString problem = page.Problem();
        if (!c.problem)
            EXPECT_TRUE(problem.isEmpty()) << c.server << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QLatin1String(c.problem))) << c.server << ": " << problem.toStdString();
    }
}

TEST_F(SyncPageTest, SettingsAreWrittenAndShownAgainButNeverThePassword)
{
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // no secret service here
    {
        CSyncPage page;
        Fill(page, true, 1, QStringLiteral(" https://cloud.example "), QStringLiteral("alice"), QString());
        Field<QLineEdit>(page, CSyncPage::kPasswordName)->setText(QStringLiteral("app-password-123"));
        const QString problem = page.Save();
        EXPECT_TRUE(problem.contains(QLatin1String("MEDIAHOST_SYNC_PASSWORD"))) << problem.toStdString();
        EXPECT_TRUE(Field<QLineEdit>(page, CSyncPage::kPasswordName)->text().isEmpty());
    }
    IAppProfile& profile = m_env.Profile();
    EXPECT_EQ(profile.GetProfileString(QStringLiteral("Sync"), QStringLiteral("Service")), QStringLiteral("nextcloud"));
    EXPECT_EQ(profile.GetProfileString(QStringLiteral("Sync"), QStringLiteral("Server")), QStringLiteral("https://cloud.example"));
    EXPECT_EQ(profile.GetProfileString(QStringLiteral("Sync"), QStringLiteral("User")), QStringLiteral("alice"));
    EXPECT_EQ(profile.GetProfileInt(QStringLiteral("Sync"), QStringLiteral("Enabled"), 0), 1);
    QFile ini(m_env.Home() + QStringLiteral("/mediahost.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains("app-password-123"));

    CSyncPage page;
    EXPECT_TRUE(Field<QCheckBox>(page, CSyncPage::kEnabledName)->isChecked());
    EXPECT_EQ(Field<QComboBox>(page, CSyncPage::kServiceName)->currentIndex(), 1);
    EXPECT_EQ(Field<QLineEdit>(page, CSyncPage::kServerName)->text(), QStringLiteral("https://cloud.example"));
    // Preferences holds the page.
    CPreferencesDlg dlg;
    EXPECT_NE(dlg.findChild<QGroupBox*>(QLatin1String(CSyncPage::kPageName)), nullptr);
    if (!bus.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

// A Nextcloud's login through the browser: the login address opens in the browser (a seam
// here), the grant is polled for while the page stays usable, the user is filled in and the
// app password goes to the secret service (a seam here) without being shown. A login that
// waits for the browser can be cancelled, or ended by closing the page.
TEST_F(SyncPageTest, NextcloudLoginFillsTheUserAndKeepsTheAppPassword)
{
    const QString appPassword = QStringLiteral("app-pw-42");
    CFakeSyncServer server(QStringLiteral("alice"), appPassword);
    CFakeSyncServer::Switches switches;
    switches.nLoginPolls = 2;
    server.SetSwitches(switches);
    std::vector<QUrl> opened;
    bool bBrowser = true;
    bool bKeeps = true;
    QStringList kept;
    CSyncPage::SetLoginSeamsForTests(
        [&](const QUrl& url) {
            opened.push_back(url);
            return bBrowser;
        },
        [&](const QString& at, const QString& user, const QString& password, QString* pError) {
            kept << at << user << password;
            *pError = QStringLiteral("no secret service");
            return bKeeps;
        },
        1);
    auto page = std::make_unique<CSyncPage>();
    Fill(*page, true, 0, server.Url(), QString(), QString());
    auto* login = Field<QPushButton>(*page, CSyncPage::kLoginName);
    auto* status = Field<QLabel>(*page, CSyncPage::kLoginStatusName);
    EXPECT_FALSE(login->isEnabled()); // not for a gpodder.net server
    Field<QComboBox>(*page, CSyncPage::kServiceName)->setCurrentIndex(1);
    ASSERT_TRUE(login->isEnabled());

    login->click();
    EXPECT_TRUE(page->LoginRuns());
    ASSERT_TRUE(PumpUntil([&] { return !page->LoginRuns(); }));
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl(server.Url() + QStringLiteral("/login/v2/flow/abc"))});
    EXPECT_EQ(server.Requests("POST/login/v2/poll"), 3);
    EXPECT_EQ(Field<QLineEdit>(*page, CSyncPage::kUserName)->text(), QStringLiteral("alice"));
    EXPECT_EQ(kept, (QStringList{server.Url(), QStringLiteral("alice"), appPassword}));
    EXPECT_EQ(status->text(), QStringLiteral("Logged in as alice; the app password is kept in the secret service."));
    for (const QLineEdit* edit : page->findChildren<QLineEdit*>())
        EXPECT_NE(edit->text(), appPassword) << edit->objectName().toStdString();

    // No browser, and no secret service: the address to open is shown, and so is the reason.
    bBrowser = false;
    bKeeps = false;
    login->click();
    ASSERT_TRUE(PumpUntil([&] { return !page->LoginRuns(); }));
    EXPECT_EQ(status->text(), QStringLiteral("Logged in as alice, but the app password could not be kept in the secret "
                                             "service (no secret service)."));
    EXPECT_FALSE(status->text().contains(appPassword));

    // One that waits for the browser is cancelled with the button, or ended with the page.
    bBrowser = true;
    switches.nLoginPolls = 1000000;
    server.SetSwitches(switches);
    for (bool bClose : {false, true}) {
        SCOPED_TRACE(bClose ? "page closed" : "cancelled");
        const size_t before = opened.size();
        login->click();
        ASSERT_TRUE(PumpUntil([&] { return opened.size() > before; }));
        EXPECT_EQ(status->text(),
                  QStringLiteral("Log in to the Nextcloud in the browser window that opened, and grant access."));
        EXPECT_EQ(login->text(), QStringLiteral("&Cancel Login"));
        if (bClose) {
            page.reset();
            break;
        }
        login->click();
        ASSERT_TRUE(PumpUntil([&] { return !page->LoginRuns(); }));
        EXPECT_EQ(status->text(), QStringLiteral("The login was cancelled."));
        EXPECT_EQ(login->text(), QStringLiteral("Log In with the &Browser…"));
    }
    EXPECT_EQ(kept.size(), 6);
    CSyncPage::SetLoginSeamsForTests({}, {}, 0);
}

TEST_F(SyncPageTest, NextcloudLoginWithAnUnusableServerSaysWhy)
{
    CSyncPage::SetLoginSeamsForTests([](const QUrl&) { return true; },
                                     [](const QString&, const QString&, const QString&, QString*) { return true; }, 1);
    // A server that is not there is tried a few times; no need to wait long between.
    m_env.Profile().WriteProfileInt(QStringLiteral("Network"), QStringLiteral("RetryDelay"), 1);
    const struct {
        const char* server;
        const char* status; // a part of it
    } cases[] = {
        {"", "needs the Nextcloud's address"},
        {"http://cloud.example", "unencrypted"},
        {"http://127.0.0.1:1", "The login failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        CSyncPage page;
        Fill(page, true, 1, QString::fromLatin1(c.server), QString(), QString());
        Field<QPushButton>(page, CSyncPage::kLoginName)->click();
        ASSERT_TRUE(PumpUntil([&] { return !page.LoginRuns(); }));
        const QString status = Field<QLabel>(page, CSyncPage::kLoginStatusName)->text();
        EXPECT_TRUE(status.contains(QLatin1String(c.status))) << status.toStdString();
    }
    CSyncPage::SetLoginSeamsForTests({}, {}, 0);
}
