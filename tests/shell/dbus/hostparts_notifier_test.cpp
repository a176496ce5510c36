// New-episode notifications as a notification server on the bus receives them: the text
// for one podcast (singular and plural), one notification replaced as reports come and
// summed up over podcasts, a closed one starting anew, and the Preferences switch.
#include "desktopnotifier.h"
#include "preferencesdlg.h"
#include "privatebus.h"

#include "eventloop.h"
#include "framework/core/profile.h"
#include "framework/core/resources.h"

#include <QCheckBox>
#include <QDBusMessage>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace {

struct CNotifyCall {
    QString strApp;
    uint nReplaces = 0;
    QString strSummary;
    QString strBody;
};

// The desktop's notification server, as far as a program's notifications go.
class CFakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    std::vector<CNotifyCall> m_calls;
    uint m_nLastId = 0;

public slots:
    uint Notify(const QString& app, uint replaces, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int)
    {
        m_calls.push_back({app, replaces, summary, body});
        return replaces != 0 ? replaces : ++m_nLastId;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    void CloseNotification(uint) {}
};

class HostPartsNotifier : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_BUS();
        AfxAddResourceModule(QStringLiteral(":/host"));
        m_pProfile = std::make_unique<CIniProfile>(m_dir.filePath(QStringLiteral("host.ini")));
        AfxSetProfile(m_pProfile.get());
        m_server = OtherProgramsConnection(QStringLiteral("notification-server"));
        ASSERT_TRUE(m_server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_fake,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_server.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    void TearDown() override
    {
        if (m_server.isConnected()) {
            m_server.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            m_server.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
        }
        AfxSetProfile(nullptr);
    }
    // Waits for the n-th call and returns it.
    const CNotifyCall& Call(size_t n)
    {
        EXPECT_TRUE(PumpUntil([&] { return m_fake.m_calls.size() >= n; })) << "call " << n;
        static const CNotifyCall none;
        return m_fake.m_calls.size() >= n ? m_fake.m_calls[n - 1] : none;
    }
    void CloseFromTheServer(uint id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("NotificationClosed"));
        signal << id << uint(1);
        m_server.send(signal);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CIniProfile> m_pProfile;
    QDBusConnection m_server{QString()};
    CFakeNotificationServer m_fake;
};

} // namespace

TEST_F(HostPartsNotifier, OneNotificationReplacedAndSummedUpUntilClosed)
{
    CDesktopNotifier notifier;
    notifier.NotifyNewEpisodes(QStringLiteral("Morning Show"), 3);
    const CNotifyCall first = Call(1);
    EXPECT_EQ(first.strApp, QStringLiteral("mediahost"));
    EXPECT_EQ(first.nReplaces, 0u);
    EXPECT_EQ(first.strSummary, QStringLiteral("3 new episodes of Morning Show"));
    ASSERT_TRUE(PumpUntil([&] { return notifier.GetNotificationId() != 0; }));
    const uint id = notifier.GetNotificationId();

    // Another podcast in the same check: the shown notification becomes a sum.
    notifier.NotifyNewEpisodes(QStringLiteral("<b>Night</b> & Day"), 1);
    const CNotifyCall second = Call(2);
    EXPECT_EQ(second.nReplaces, id);
    EXPECT_EQ(second.strSummary, QStringLiteral("4 new episodes in 2 podcasts"));
    EXPECT_EQ(second.strBody, QStringLiteral("3 new episodes of Morning Show\n1 new episode of &lt;b&gt;Night&lt;/b&gt; &amp; Day"));

    // Closed on the desktop: the next report stands alone in a new notification.
    CloseFromTheServer(id);
    ASSERT_TRUE(PumpUntil([&] { return notifier.GetNotificationId() == 0; }));
    notifier.NotifyNewEpisodes(QStringLiteral("Morning Show"), 1);
    const CNotifyCall third = Call(3);
    EXPECT_EQ(third.nReplaces, 0u);
    EXPECT_EQ(third.strSummary, QStringLiteral("1 new episode of Morning Show"));
    EXPECT_TRUE(third.strBody.isEmpty());
    EXPECT_EQ(m_fake.m_calls.size(), 3u);
}

// Reports that come while the server has not answered yet go out once it has, replacing
// what it shows.
TEST_F(HostPartsNotifier, ReportsDuringACallReplaceTheNotificationItOpened)
{
    CDesktopNotifier notifier;
    notifier.NotifyNewEpisodes(QStringLiteral("A"), 2);
    notifier.NotifyNewEpisodes(QStringLiteral("A"), 3);
    EXPECT_EQ(Call(1).strSummary, QStringLiteral("2 new episodes of A"));
    const CNotifyCall second = Call(2);
    EXPECT_EQ(second.strSummary, QStringLiteral("5 new episodes of A"));
    EXPECT_EQ(second.nReplaces, m_fake.m_nLastId);
}

TEST_F(HostPartsNotifier, PreferencesSwitchThemOff)
{
    EXPECT_TRUE(CDesktopNotifier::IsEnabled());
    const auto setInPreferences = [](bool on) {
        CPreferencesDlg dlg;
        auto* box = dlg.findChild<QCheckBox*>(QLatin1String(CPreferencesDlg::kNotifyName));
        ASSERT_NE(box, nullptr);
        EXPECT_NE(box->isChecked(), on);
        box->setChecked(on);
        dlg.accept();
    };
    setInPreferences(false);
    EXPECT_EQ(AfxGetProfile()->GetProfileInt(QStringLiteral("Settings"), QStringLiteral("NotifyNewEpisodes"), -1), 0);
    CDesktopNotifier notifier;
    notifier.NotifyNewEpisodes(QStringLiteral("Quiet"), 4);
    setInPreferences(true);
    notifier.NotifyNewEpisodes(QStringLiteral("Loud"), 2);
    // The bus keeps the order of calls: had the first been sent, it would have come first.
    EXPECT_EQ(Call(1).strSummary, QStringLiteral("2 new episodes of Loud"));
    EXPECT_EQ(m_fake.m_calls.size(), 1u);
    // Nothing to report is not reported.
    notifier.NotifyNewEpisodes(QStringLiteral("Loud"), 0);
    PumpEvents();
    EXPECT_EQ(m_fake.m_calls.size(), 1u);
}

#include "hostparts_notifier_test.moc"
