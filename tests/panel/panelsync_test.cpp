// Synchronisation in the running window against the fake sync server: Podcast >
// Synchronise Now subscribes to what the server has and sends the local listening state,
// with the outcome in the host's status bar; it is offered only when it can run. A check of
// all podcasts, a change of the listening state and the quit sync too; a quit sync that
// gets no answer is given up. The last outcome stays in the status bar, after a restart
// too, and a failed sync is tried again at the next check.
#include "ui/panelfixture.h"

#include "fakesyncserver.h"
#include "silentserver.h"
#include "panel/checktimer.h"
#include "panel/panelglobals.h"
#include "panel/panelsync.h"
#include "store/settings.h"
#include "sync/syncsettings.h"

#include <QDateTime>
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
        EXPECT_TRUE(PumpUntil([&] { return m_env.m_host.Count(WM_HOST_SHOW_SYNC_STATUS) > 0; }));
        EXPECT_FALSE(panel.GetSync()->IsRunning());
        const auto shown = m_env.m_host.Received(WM_HOST_SHOW_SYNC_STATUS);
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
        {"wrong password", QStringLiteral("wrong"), {}, ": wrong user name or password"},
        {"no password kept", QString(), {}, ": no password is kept for listener"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpSync(true, c.server);
        CPodcastPanel& panel = CreateSyncingPanel(c.password);
        Podcasts().GetPodcast(0)->m_pEpisodes->front()->StorePosition(60, GetCurrentTime());
        const QString status = SyncNow(panel);
        EXPECT_TRUE(status.startsWith(QStringLiteral("Synchronisation failed at ")) &&
                    status.endsWith(QString::fromUtf8(c.status)))
            << status.toStdString();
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
            ASSERT_TRUE(PumpUntil([&] { return m_env.m_host.Count(WM_HOST_SHOW_SYNC_STATUS) > 0; }));
            EXPECT_TRUE(m_env.m_host.Received(WM_HOST_SHOW_SYNC_STATUS).back().strings.value(0).startsWith(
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
    EXPECT_TRUE(panel.GetSync()->LastStatus().startsWith(QStringLiteral("Synchronisation failed at ")))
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
    ASSERT_TRUE(PumpUntil([&] { return m_env.m_host.Count(WM_HOST_SHOW_SYNC_STATUS) > 0; }));
    EXPECT_TRUE(m_env.m_host.Received(WM_HOST_SHOW_SYNC_STATUS).back().strings.value(0).startsWith(
        QStringLiteral("Synchronised at ")));
    ASSERT_EQ(m_server.Actions().size(), 1);
    EXPECT_EQ(m_server.Actions()[0].toObject().value("position").toInt(), 45);

    m_env.m_host.Clear();
    episode->SetPlayed(TRUE);
    ASSERT_TRUE(PumpUntil([&] { return m_env.m_host.Count(WM_HOST_SHOW_SYNC_STATUS) > 0; }));
    ASSERT_EQ(m_server.Actions().size(), 2);
}

// The status bar keeps the last outcome, and a restarted window shows it from the sync
// state; with synchronisation turned off it shows none.
TEST_F(PanelSyncTest, TheLastOutcomeStaysAndIsShownAgainAfterARestart)
{
    const struct {
        const char* name;
        QString password;
        const char* start; // of the lasting status
        const char* end;
    } cases[] = {
        {"failed", QStringLiteral("wrong"), "Synchronisation failed at ", ": wrong user name or password"},
        {"succeeded", kPassword, "Synchronised at ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString status = SyncNow(CreateSyncingPanel(c.password));
        EXPECT_TRUE(status.startsWith(QLatin1String(c.start)) && status.endsWith(QLatin1String(c.end)))
            << status.toStdString();
        DestroyPanel();

        m_env.m_host.Clear();
        CPodcastPanel& panel = CreateSyncingPanel(kPassword);
        auto shown = m_env.m_host.Received(WM_HOST_SHOW_SYNC_STATUS);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].strings.value(0), status);
        EXPECT_EQ(panel.GetSync()->RetryDue(), QLatin1String(c.end) != QString());

        SetUpSync(false);
        m_env.m_host.Clear();
        panel.GetSync()->ShowLastOutcome();
        shown = m_env.m_host.Received(WM_HOST_SHOW_SYNC_STATUS);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].strings.value(0), QString());
        SetUpSync(true);
        DestroyPanel();
    }
}

TEST_F(PanelSyncTest, TheOutcomeTextGivesTheTimeAndTheDateOfAnotherDay)
{
    const CTimeValue now = QDateTime(QDate(2024, 5, 10), QTime(23, 10)).toSecsSinceEpoch();
    EXPECT_EQ(CPanelSync::OutcomeText(0, {}, now), QString());
    EXPECT_EQ(CPanelSync::OutcomeText(now - 60, {}, now), QStringLiteral("Synchronised at 23:09"));
    EXPECT_EQ(CPanelSync::OutcomeText(now, QStringLiteral("HTTP 503 %1"), now),
              QStringLiteral("Synchronisation failed at 23:10: HTTP 503 %1"));
    EXPECT_EQ(CPanelSync::OutcomeText(now - 86400, QStringLiteral("server not found"), now),
              QStringLiteral("Synchronisation failed at 2024-05-09 23:10: server not found"));
}

// A sync that found the server down is not repeated at once; the next check, a periodic one
// or the listener's check of one podcast, tries it again and sends what was left. While the
// last sync went well, a check of one podcast does not synchronise.
TEST_F(PanelSyncTest, AFailedSyncIsTriedAgainAtTheNextCheckAndSendsWhatWasLeft)
{
    const struct {
        const char* name;
        bool bPeriodic;
        int position;
    } cases[] = {
        {"a check of the selected podcast", false, 150},
        {"a periodic check", true, 250},
    };
    auto lastStatus = [&] {
        const auto shown = m_env.m_host.Received(WM_HOST_SHOW_SYNC_STATUS);
        return shown.empty() ? QString() : shown.back().strings.value(0);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeSyncServer::Switches down;
        down.nRequestsBeforeDown = 0;
        m_server.SetSwitches(down);
        // Each request is tried again a few times within its sync; no need to wait long.
        m_env.Profile().WriteProfileInt(SECTION_NETWORK, ENTRY_RETRY_DELAY, 1);
        if (c.bPeriodic) {
            // Checks every few milliseconds, each followed by a sync that fails.
            m_env.Profile().WriteProfileInt(SECTION_SETTINGS, ENTRY_CHECK_INTERVAL, 1);
            CCheckTimer::SetMinuteForTests(20);
            g_bFirstShowDone = false;
        }
        m_env.m_host.Clear();
        CPodcastPanel& panel = CreateSyncingPanel(kPassword);
        CEpisode* episode = Podcasts().GetPodcast(0)->m_pEpisodes->front();
        episode->StorePosition(c.position, GetCurrentTime());
        if (c.bPeriodic) {
            ASSERT_TRUE(PumpUntil([&] { return lastStatus().contains(QStringLiteral("HTTP 503")); }));
        } else {
            const QString failed = SyncNow(panel);
            EXPECT_TRUE(failed.startsWith(QStringLiteral("Synchronisation failed at ")) &&
                        failed.contains(QStringLiteral("HTTP 503")))
                << failed.toStdString();
            EXPECT_TRUE(panel.GetSync()->RetryDue());
        }

        m_server.SetSwitches({});
        if (!c.bPeriodic) {
            m_env.m_host.Clear();
            Podcasts().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
            Podcasts().SendMessage(WM_COMMAND, ID_PODCAST_UPDATE);
        }
        ASSERT_TRUE(PumpUntil([&] { return lastStatus().startsWith(QStringLiteral("Synchronised at ")); }))
            << lastStatus().toStdString();
        EXPECT_FALSE(panel.GetSync()->RetryDue());
        ASSERT_FALSE(m_server.Actions().isEmpty());
        EXPECT_EQ(m_server.Actions().last().toObject().value("position").toInt(), c.position);

        if (!c.bPeriodic) {
            // With the last sync done, a check of one podcast leaves the server alone.
            const int before = m_server.Requests("GET/api/2/episodes");
            m_env.m_host.Clear();
            Podcasts().SendMessage(WM_COMMAND, ID_PODCAST_UPDATE);
            // The feed is not there: its failure is told right after the check's end.
            ASSERT_TRUE(PumpUntil([&] { return m_env.m_host.Count(WM_HOST_SHOW_FAILURE) > 0; }));
            EXPECT_FALSE(panel.GetSync()->IsRunning());
            EXPECT_EQ(m_env.m_host.Count(WM_HOST_SHOW_SYNC_STATUS), 0);
            EXPECT_EQ(m_server.Requests("GET/api/2/episodes"), before);
        }
        DestroyPanel();
        CCheckTimer::SetMinuteForTests(0);
        m_env.Profile().WriteProfileInt(SECTION_SETTINGS, ENTRY_CHECK_INTERVAL, 0);
    }
}

// A new machine's empty list: its check of all podcasts has nothing to fetch, and still
// synchronises, which brings the podcasts subscribed elsewhere.
TEST_F(PanelSyncTest, ACheckOfAnEmptyListSynchronisesToo)
{
    WritePreparedArchive({});
    const QString remote = m_server.Url() + QStringLiteral("/files/remote.xml");
    m_server.AddSubscription(remote);
    CreateSyncingPanel(kPassword);
    ASSERT_EQ(Podcasts().GetItemCount(), 0);
    m_env.m_host.Clear();
    Podcasts().UpdateAll();
    ASSERT_TRUE(PumpUntil([&] { return m_env.m_host.Count(WM_HOST_SHOW_SYNC_STATUS) > 0; }));
    EXPECT_TRUE(m_env.m_host.Received(WM_HOST_SHOW_SYNC_STATUS).back().strings.value(0).startsWith(
        QStringLiteral("Synchronised at ")));
    EXPECT_NE(Podcasts().FindPodcastByFeed(remote), nullptr);
}
