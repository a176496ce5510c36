// Synchronisation in the running window against the fake sync server: Podcast >
// Synchronise Now subscribes to what the server has and sends the local listening state,
// with the outcome in the host's status bar; it is offered only when it can run. A check of
// all podcasts, a change of the listening state and the quit sync too; a quit sync that
// gets no answer is given up.
#include "ui/panelfixture.h"

#include "fakesyncserver.h"
#include "silentserver.h"
#include "panel/panelsync.h"
#include "sync/syncsettings.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

const QString kUser = QStringLiteral("listener");
const QString kPassword = QStringLiteral("s3cret");

QByteArray OneEpisodeFeed(const QString& base)
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Remote</title><item><title>One</title>"
           "<guid>remote-1</guid><pubDate>1 May 2024 08:00:00 +0000</pubDate><enclosure url=\"" +
           base.toUtf8() + "/remote1.mp3\" type=\"audio/mpeg\"/></item></channel></rss>";
}

} // namespace

class PanelSyncTest : public CPanelTest {
protected:
    void SetUp() override
    {
        m_server.Serve("/files/remote.xml", OneEpisodeFeed(m_server.Url() + QStringLiteral("/files")));
        m_strLocal = m_server.Url() + QStringLiteral("/files/local.xml");
        WritePreparedArchive({{m_strLocal, QStringLiteral("Local"), {}, 1714550400, FETCH_OK, 1}});
        SetUpSync(true);
    }
    void SetUpSync(bool bEnabled, const QString& server = {})
    {
        IAppProfile& profile = m_env.Profile();
        profile.WriteProfileString(SECTION_SYNC, ENTRY_SYNC_SERVICE, QStringLiteral("gpodder"));
        profile.WriteProfileString(SECTION_SYNC, ENTRY_SYNC_SERVER, server.isNull() ? m_server.Url() : server);
        profile.WriteProfileString(SECTION_SYNC, ENTRY_SYNC_USER, kUser);
        profile.WriteProfileString(SECTION_SYNC, ENTRY_SYNC_DEVICE, QStringLiteral("desk"));
        profile.WriteProfileInt(SECTION_SYNC, ENTRY_SYNC_ENABLED, bEnabled ? 1 : 0);
    }
    CPodcastPanel& CreateSyncingPanel(const QString& password)
    {
        CPodcastPanel& panel = CreatePanel();
        panel.SetSyncPasswordLookup(
            [password](const QString&, const QString& user) { return user == kUser ? password : QString(); });
        return panel;
    }
    // Runs Podcast > Synchronise Now and waits for the status it ends with.
    QString SyncNow(CPodcastPanel& panel)
    {
        m_env.m_host.Clear();
        panel.SendMessage(WM_COMMAND, ID_PODCAST_SYNC_NOW);
        EXPECT_TRUE(PumpUntil([&] { return m_env.m_host.Count(WM_HOST_SHOW_STATUS) > 0; }));
        EXPECT_FALSE(panel.GetSync()->IsRunning());
        const auto shown = m_env.m_host.Received(WM_HOST_SHOW_STATUS);
        return shown.empty() ? QString() : shown.back().strings.value(0);
    }

    void TearDown() override
    {
        CPanelSync::SetListeningDelayForTests(0);
        CPanelTest::TearDown();
    }

    CFakeSyncServer m_server{kUser, kPassword};
    QString m_strLocal;
};

TEST_F(PanelSyncTest, SynchroniseNowTakesTheServersPodcastAndSendsALocalPosition)
{
    const QString remote = m_server.Url() + QStringLiteral("/files/remote.xml");
    m_server.AddSubscription(remote);
    CPodcastPanel& panel = CreateSyncingPanel(kPassword);
    ASSERT_TRUE(panel.GetSync()->CanStart());
    CEpisode* local = Podcasts().GetPodcast(0)->m_pEpisodes->front();
    local->StorePosition(120, GetCurrentTime());

    const QString status = SyncNow(panel);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Synchronised at "))) << status.toStdString();

    // The server's podcast is subscribed here and read like one the listener added.
    CPodcast* added = Podcasts().FindPodcastByFeed(remote);
    ASSERT_NE(added, nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        CSingleLock lock(added->m_lock);
        return added->m_pEpisodes->size() == 1;
    }));
    EXPECT_EQ(m_server.Subscriptions().size(), 2);
    EXPECT_TRUE(m_server.Subscriptions().contains(m_strLocal));
    const QJsonArray actions = m_server.Actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0].toObject().value("episode").toString(), local->m_strUrl);
    EXPECT_EQ(actions[0].toObject().value("position").toInt(), 120);
    // The next sync has nothing left to send.
    EXPECT_TRUE(SyncNow(panel).startsWith(QStringLiteral("Synchronised at ")));
    EXPECT_EQ(m_server.Actions().size(), 1);
}

TEST_F(PanelSyncTest, AFailedSyncSaysWhyAndKeepsTheLibrary)
{
    const struct {
        const char* name;
        QString password;
        QString server; // null: the fake server
        const char* status;
    } cases[] = {
        {"wrong password", QStringLiteral("wrong"), {}, "Synchronisation failed: wrong user name or password"},
        {"no password kept", QString(), {}, "Synchronisation failed: no password is kept for listener"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpSync(true, c.server);
        CPodcastPanel& panel = CreateSyncingPanel(c.password);
        Podcasts().GetPodcast(0)->m_pEpisodes->front()->StorePosition(60, GetCurrentTime());
        EXPECT_EQ(SyncNow(panel), QString::fromUtf8(c.status));
        EXPECT_EQ(Podcasts().GetItemCount(), 1);
        EXPECT_TRUE(m_server.Actions().isEmpty());
        DestroyPanel();
    }
}

TEST_F(PanelSyncTest, SynchroniseNowIsOfferedOnlyWhenSetUpAndTurnedOn)
{
    SetUpSync(false);
    CPodcastPanel& panel = CreateSyncingPanel(kPassword);
    EXPECT_FALSE(panel.GetSync()->CanStart());
    SetUpSync(true, QString(""));
    EXPECT_FALSE(panel.GetSync()->CanStart());
    SetUpSync(true);
    EXPECT_TRUE(panel.GetSync()->CanStart());
}

TEST_F(PanelSyncTest, ACheckOfAllPodcastsAndTheQuitEachSynchronise)
{
    const struct {
        const char* name;
        bool bAtQuit;
        int position;
    } cases[] = {
        {"after a check of all podcasts", false, 200},
        {"at quit", true, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CreateSyncingPanel(kPassword);
        Podcasts().GetPodcast(0)->m_pEpisodes->front()->StorePosition(c.position, GetCurrentTime());
        m_env.m_host.Clear();
        if (c.bAtQuit) {
            DestroyPanel();
        } else {
            Podcasts().UpdateAll();
            ASSERT_TRUE(PumpUntil([&] { return m_env.m_host.Count(WM_HOST_SHOW_STATUS) > 0; }));
            EXPECT_TRUE(m_env.m_host.Received(WM_HOST_SHOW_STATUS).back().strings.value(0).startsWith(
                QStringLiteral("Synchronised at ")));
            DestroyPanel();
        }
        const QJsonArray actions = m_server.Actions();
        ASSERT_FALSE(actions.isEmpty());
        EXPECT_EQ(actions.last().toObject().value("position").toInt(), c.position);
    }
}

TEST_F(PanelSyncTest, AQuitSyncThatGetsNoAnswerIsGivenUpAndTheLibraryKept)
{
    CSilentServer silent;
    SetUpSync(true, QStringLiteral("http://127.0.0.1:%1").arg(silent.port()));
    CPodcastPanel& panel = CreateSyncingPanel(kPassword);
    Podcasts().GetPodcast(0)->m_pEpisodes->front()->StorePosition(90, GetCurrentTime());
    // The server never answers, so only giving up ends the wait.
    panel.GetSync()->SyncAtQuit(1);
    EXPECT_FALSE(panel.GetSync()->IsRunning());
    EXPECT_TRUE(panel.GetSync()->LastStatus().startsWith(QStringLiteral("Synchronisation failed: ")))
        << panel.GetSync()->LastStatus().toStdString();
    // The panel's own quit would wait its full time on this server.
    SetUpSync(false);
    DestroyPanel();
    const std::unique_ptr<CArchiveContents> archive = ReadArchive();
    ASSERT_EQ(archive->m_arrPodcasts.size(), 1u);
    EXPECT_EQ(archive->m_arrPodcasts[0]->m_pEpisodes->front()->m_nPosition, 90);
}

TEST_F(PanelSyncTest, AChangedListeningStateIsSynchronisedOnItsOwn)
{
    CPanelSync::SetListeningDelayForTests(1);
    CreateSyncingPanel(kPassword);
    m_env.m_host.Clear();
    CEpisode* episode = Podcasts().GetPodcast(0)->m_pEpisodes->front();
    episode->StorePosition(45, GetCurrentTime());
    ASSERT_TRUE(PumpUntil([&] { return m_env.m_host.Count(WM_HOST_SHOW_STATUS) > 0; }));
    EXPECT_TRUE(m_env.m_host.Received(WM_HOST_SHOW_STATUS).back().strings.value(0).startsWith(
        QStringLiteral("Synchronised at ")));
    ASSERT_EQ(m_server.Actions().size(), 1);
    EXPECT_EQ(m_server.Actions()[0].toObject().value("position").toInt(), 45);

    m_env.m_host.Clear();
    episode->SetPlayed(TRUE);
    ASSERT_TRUE(PumpUntil([&] { return m_env.m_host.Count(WM_HOST_SHOW_STATUS) > 0; }));
    ASSERT_EQ(m_server.Actions().size(), 2);
}
