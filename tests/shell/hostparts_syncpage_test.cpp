// The Synchronisation part of Preferences: it shows and writes the [Sync] settings, refuses
// a server that would get the password in the clear, and never writes the password to the
// settings file.
#include "preferencesdlg.h"
#include "syncpage.h"

#include "ui/panelfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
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
