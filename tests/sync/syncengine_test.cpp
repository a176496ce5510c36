// The sync engine against the fake server in both flavours: homes are archives in memory,
// each with its own sync state, their feeds served by the fake server beside its API.
#include "sync/archivesynclibrary.h"
#include "sync/syncengine.h"
#include "sync/syncprotocol.h"
#include "sync/syncservice.h"
#include "sync/syncstate.h"

#include "archivetestutil.h"
#include "fakesyncserver.h"

#include "feed/fetchnow.h"
#include "store/episode.h"
#include "store/podcast.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The fake server and the account that Sync builds both use this pair, so a login succeeds unless
// a test passes another password.
const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("s3cret");

// A feed of count episodes "e1" ... with guids "g1" ..., each 30 minutes long.
QByteArray Feed(const QString& mediaBase, int count)
{
    // The itunes prefix has to be declared here because each item uses it for its duration;
    // without it the XML would not be namespace-well-formed.
    QByteArray xml = "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">"
                     "<channel><title>Synced</title><description>d</description>";
    for (int i = 1; i <= count; ++i) {
        // The hour stays at two digits for any i: episode 1 is at 11:00, 9 at 19:00, 10 at 10:00.
        // From episode 11 on the dates repeat, so only the guid and the media address tell
        // episodes apart.
        xml += QStringLiteral("<item><title>Episode %1</title><guid>g%1</guid><pubDate>Fri, 10 May 2024 %2:00:00 GMT"
                              "</pubDate><itunes:duration>00:30:00</itunes:duration><enclosure url=\"%3/e%1.mp3\" "
                              "type=\"audio/mpeg\" length=\"1000\"/></item>")
                   .arg(i)
                   .arg(10 + i % 10)
                   .arg(mediaBase)
                   .toUtf8();
    }
    return xml + "</channel></rss>";
}

// What one device keeps between syncs: its archive and its sync state. The engine is built anew
// for each sync, so anything it has to remember must be in one of these two.
struct CHome {
    explicit CHome(const char* device) : strDevice(QString::fromLatin1(device)) {}
    QString strDevice;
    CArchiveContents contents;
    CSyncState state;

    // Compares the address exactly, so a podcast whose address was rewritten is found only under
    // the new one. The pointer still belongs to the archive; null means not subscribed.
    CPodcast* Find(const QString& url)
    {
        for (CPodcast* podcast : contents.GetArchivePodcasts())
            if (podcast->m_strUrl == url)
                return podcast;
        return nullptr;
    }
    // Looks the episode up by guid, which stays the same when its media address changes. Null
    // covers both an unknown podcast and a podcast without that episode, such as one whose feed
    // was not read.
    CEpisode* Episode(const QString& url, const QString& guid)
    {
        CPodcast* podcast = Find(url);
        if (!podcast)
            return nullptr;
        for (CEpisode* episode : *podcast->m_pEpisodes)
            if (episode->m_strGuid == guid)
                return episode;
        return nullptr;
    }
};

// One run of the whole suite: nService picks the client side, switches the way the fake server
// behaves. Tests with their own limits read them from here through GetParam().
struct CFlavour {
    const char* name;
    CSyncServiceKind nService;
    CFakeSyncServer::Switches switches;
};

CFakeSyncServer::Switches GpodderSwitches()
{
    CFakeSyncServer::Switches s;
    s.nSessionRequests = 3; // the session runs out during every sync
    return s;
}

// The same fake with other habits: exclusive "since" values, upper-case action names, timestamps
// with an offset and no sessions. The tests expect the same results as for the other flavours.
CFakeSyncServer::Switches NextcloudSwitches()
{
    CFakeSyncServer::Switches s;
    s.bSinceInclusive = false;
    s.bUppercaseActions = true;
    s.nTimestamps = CFakeSyncServer::TimestampStyle::Offset;
    s.bSessions = false;
    return s;
}

CFakeSyncServer::Switches CappedSwitches()
{
    CFakeSyncServer::Switches s;
    // Small enough that even modest histories need several replies: 35 actions fill eight replies
    // of four and leave three for a ninth.
    s.nReplyCap = 4;
    s.nTimestamps = CFakeSyncServer::TimestampStyle::Zulu;
    return s;
}

// Builds on the Nextcloud switches, so a change there reaches this flavour too. The shared tests
// still apply in full: an episode marked played on one home must show as played on the other.
CFakeSyncServer::Switches OnlyPlaysSwitches()
{
    CFakeSyncServer::Switches s = NextcloudSwitches();
    s.bOnlyPlayActions = true;
    return s;
}

// Every test gets a new server, a new temporary folder and homes of its own, so no subscription or
// action carries over. The usual course is to subscribe or change a home directly, call Sync, then
// look at the outcome, the server and the other home.
class SyncEngineTest : public ::testing::TestWithParam<CFlavour> {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works without its
        // folder.
        ASSERT_TRUE(m_home.isValid());
        qputenv("MEDIAHOST_HOME", m_home.path().toUtf8() + "/");
        m_server.SetSwitches(GetParam().switches);
        // Built at run time because the server's address is known only once the server exists.
        m_strFeed = m_server.Url() + QStringLiteral("/files/a.xml");
        m_server.Serve("/files/a.xml", Feed(m_server.Url() + QStringLiteral("/files"), 3));
        // Keeps the tests that meet server errors fast, as retries wait a single millisecond.
        m_settings.nRetryDelayMs = 1;
    }
    void TearDown() override { qunsetenv("MEDIAHOST_HOME"); }

    // Runs one complete sync the way a newly started program would: service, library and engine
    // live only for this call, while home.contents and home.state carry the results to the next
    // one. The engine is declared last and so destroyed first, before the service and library it
    // was given.
    CSyncOutcome Sync(CHome& home, const QString& password = kPassword)
    {
        CSyncAccount account{GetParam().nService, m_server.Url(), kUser, home.strDevice, password};
        const std::unique_ptr<CSyncService> service = MakeSyncService(account, m_settings);
        CArchiveSyncLibrary library(home.contents);
        CSyncEngine engine(*service, library, home.state, 15);
        return engine.Run(GetCurrentTime());
    }

    // Subscribes through the library as the engine does, not by filling the archive by hand, so
    // the feed is read at once and its episodes are there on return. The podcast belongs to the
    // archive and outlives the local library.
    CPodcast* Subscribe(CHome& home, const QString& url)
    {
        CArchiveSyncLibrary library(home.contents);
        return library.AddSyncedPodcast(url);
    }

    QTemporaryDir m_home;
    CFakeSyncServer m_server{kUser, kPassword};
    CNetworkSettings m_settings;
    QString m_strFeed;
};

} // namespace

// What one home subscribes, plays to a position, marks played and removes, the other shows.
TEST_P(SyncEngineTest, TwoHomesShareSubscriptionsAndListening)
{
    CHome desk("desk");
    CHome laptop("laptop");
    CPodcast* podcast = Subscribe(desk, m_strFeed);
    ASSERT_EQ(podcast->m_pEpisodes->size(), 3u);
    // Dated a minute back, so that the position the laptop stores later is clearly the newer one.
    desk.Episode(m_strFeed, "g1")->StorePosition(600, GetCurrentTime() - 60);
    desk.Episode(m_strFeed, "g2")->SetPlayed(TRUE);
    CSyncOutcome outcome = Sync(desk);
    ASSERT_TRUE(outcome.bOk) << outcome.strError.toStdString();
    EXPECT_EQ(outcome.nSubscriptionsSent, 1);
    EXPECT_EQ(m_server.Subscriptions(), QStringList{m_strFeed});

    outcome = Sync(laptop);
    ASSERT_TRUE(outcome.bOk) << outcome.strError.toStdString();
    EXPECT_EQ(outcome.nSubscribed, 1);
    ASSERT_NE(laptop.Find(m_strFeed), nullptr);
    ASSERT_EQ(laptop.Find(m_strFeed)->m_pEpisodes->size(), 3u); // read at once
    // A position alone must not mark an episode played: g1 arrives at 600 of 1800 seconds and
    // unplayed, g2 as played, and g3, which nobody touched, stays as it was.
    EXPECT_EQ(laptop.Episode(m_strFeed, "g1")->m_nPosition, 600);
    EXPECT_FALSE(laptop.Episode(m_strFeed, "g1")->m_bPlayed);
    EXPECT_TRUE(laptop.Episode(m_strFeed, "g2")->m_bPlayed);
    EXPECT_FALSE(laptop.Episode(m_strFeed, "g3")->m_bPlayed);

    // The laptop listens on; the desk takes it, and nothing comes back to the laptop.
    laptop.Episode(m_strFeed, "g1")->StorePosition(900, GetCurrentTime());
    ASSERT_TRUE(Sync(laptop).bOk);
    outcome = Sync(desk);
    ASSERT_TRUE(outcome.bOk) << outcome.strError.toStdString();
    EXPECT_EQ(desk.Episode(m_strFeed, "g1")->m_nPosition, 900);
    // Taking over a remote position must not count as a local change; otherwise the two homes
    // would keep sending each other the same action.
    EXPECT_EQ(outcome.nActionsSent, 0);
    outcome = Sync(laptop);
    EXPECT_EQ(outcome.nEpisodesChanged, 0);
    EXPECT_EQ(outcome.nActionsSent, 0);

    // A removal on the desk removes the podcast on the laptop.
    desk.contents.m_arrPodcasts.clear();
    // The podcast was taken straight out of the archive, with no call that reports a removal, so
    // the sync itself has to notice that a subscription it knew is gone.
    ASSERT_TRUE(Sync(desk).bOk);
    outcome = Sync(laptop);
    ASSERT_TRUE(outcome.bOk) << outcome.strError.toStdString();
    EXPECT_EQ(outcome.nUnsubscribed, 1);
    EXPECT_EQ(laptop.Find(m_strFeed), nullptr);
    EXPECT_TRUE(m_server.Subscriptions().isEmpty());
}

// The first sync merges: each side's subscriptions end up on both.
TEST_P(SyncEngineTest, FirstSyncMergesBothSides)
{
    const QString other = m_server.Url() + QStringLiteral("/files/b.xml");
    m_server.Serve("/files/b.xml", Feed(m_server.Url() + QStringLiteral("/files/b"), 1));
    m_server.AddSubscription(other);
    // A server names feeds only: a local file is never subscribed for it.
    m_server.AddSubscription(QStringLiteral("file:///etc/passwd"));
    CHome desk("desk");
    // The desk has a feed the server lacks and the server one the desk lacks, so both directions
    // of the merge are needed.
    Subscribe(desk, m_strFeed);
    const CSyncOutcome outcome = Sync(desk);
    ASSERT_TRUE(outcome.bOk) << outcome.strError.toStdString();
    EXPECT_EQ(outcome.nSubscribed, 1);
    // Exactly two: its own feed and the one from the server. A third would mean that the file
    // address had been taken.
    ASSERT_EQ(desk.contents.m_arrPodcasts.size(), 2u);
    EXPECT_NE(desk.Find(other), nullptr);
    EXPECT_TRUE(m_server.Subscriptions().contains(m_strFeed));
}

// A media address that moved is the same episode while its guid stays; an action that
// arrives late with an older time than the state here changes nothing.
TEST_P(SyncEngineTest, GuidsMatchMovedEpisodesAndOlderActionsLose)
{
    CHome desk("desk");
    Subscribe(desk, m_strFeed);
    // Taken once, so the remote actions keep a fixed order: 30 and 20 seconds before now, both
    // older than the position stored below.
    const CTimeValue now = GetCurrentTime();
    // The media address matches nothing in the feed, so only the guid can lead this action to its
    // episode.
    m_server.AddAction(QJsonObject{{"podcast", m_strFeed}, {"episode", "https://old-host.example/e1.mp3"},
                                   {"guid", "g1"}, {"action", "play"}, {"timestamp", FormatSyncTime(now - 30)},
                                   {"started", 0}, {"position", 420}, {"total", 1800}});
    ASSERT_TRUE(Sync(desk).bOk);
    EXPECT_EQ(desk.Episode(m_strFeed, "g1")->m_nPosition, 420);

    desk.Episode(m_strFeed, "g1")->StorePosition(1000, GetCurrentTime());
    ASSERT_TRUE(Sync(desk).bOk);
    // This one has no guid, so it has to match by media address. Its time is later than the first
    // action's but earlier than the local 1000, so position 5 must lose although it arrives last.
    m_server.AddAction(QJsonObject{{"podcast", m_strFeed}, {"episode", m_server.Url() + "/files/e1.mp3"},
                                   {"action", "play"}, {"timestamp", FormatSyncTime(now - 20)}, {"started", 0},
                                   {"position", 5}, {"total", 1800}});
    ASSERT_TRUE(Sync(desk).bOk);
    EXPECT_EQ(desk.Episode(m_strFeed, "g1")->m_nPosition, 1000);
    // A new home sees every action and keeps the latest.
    CHome laptop("laptop");
    // The server now holds 420, 1000 and 5 in order of arrival. Keeping the last to arrive would
    // give 5; going by time gives 1000.
    ASSERT_TRUE(Sync(laptop).bOk);
    EXPECT_EQ(laptop.Episode(m_strFeed, "g1")->m_nPosition, 1000);
}

// More actions than a reply holds and than an upload takes: every page is read, every
// batch within the service's size.
TEST_P(SyncEngineTest, CappedRepliesAreReadToTheEndAndUploadsBatched)
{
    // Replaces the three-episode feed from SetUp, and has to come before Subscribe, which reads
    // the feed at once.
    m_server.Serve("/files/a.xml", Feed(m_server.Url() + QStringLiteral("/files"), 35));
    CHome desk("desk");
    Subscribe(desk, m_strFeed);
    // Gives each episode its own position and time: positions run from 10 to 44 and times from 90
    // to 56 seconds ago, so none lies in the future.
    int position = 10;
    for (CEpisode* episode : *desk.Find(m_strFeed)->m_pEpisodes) {
        episode->StorePosition(position, GetCurrentTime() - 100 + position);
        ++position;
    }
    CSyncOutcome outcome = Sync(desk);
    ASSERT_TRUE(outcome.bOk) << outcome.strError.toStdString();
    EXPECT_EQ(outcome.nActionsSent, 35);
    // With the limit of 30 the 35 actions need at least two uploads. Under the limit of 100 they
    // fit into one, so there the check only bounds the size.
    EXPECT_LE(m_server.LargestActionUpload(), GetParam().nService == CSyncServiceKind::Nextcloud ? 30 : 100);
    CHome laptop("laptop");
    outcome = Sync(laptop);
    ASSERT_TRUE(outcome.bOk) << outcome.strError.toStdString();
    EXPECT_EQ(outcome.nEpisodesChanged, 35);
    if (GetParam().switches.nReplyCap > 0) {
        // The integer division gives 35 / 4 = 8, and more than 8 requests means at least 9, which
        // is what 35 actions need at four per reply. The count covers the requests of both homes.
        EXPECT_GT(m_server.Requests("GET/api/2/episodes"), 35 / GetParam().switches.nReplyCap);
    }
}

TEST_P(SyncEngineTest, AWrongPasswordSaysSoAndChangesNothing)
{
    CHome desk("desk");
    Subscribe(desk, m_strFeed);
    // Gives the desk something to send, so the checks below show that a refused login neither
    // uploads nor loses it.
    desk.Episode(m_strFeed, "g1")->StorePosition(77, GetCurrentTime());
    const CSyncOutcome outcome = Sync(desk, QStringLiteral("wrong"));
    EXPECT_FALSE(outcome.bOk);
    EXPECT_EQ(outcome.strError, QStringLiteral("wrong user name or password"));
    EXPECT_EQ(desk.contents.m_arrPodcasts.size(), 1u);
    EXPECT_EQ(desk.Episode(m_strFeed, "g1")->m_nPosition, 77);
    // Still unmerged, so the next sync with the right password is treated as the first one and
    // merges both sides.
    EXPECT_FALSE(desk.state.bSubscriptionsMerged);
    EXPECT_TRUE(m_server.Subscriptions().isEmpty());
}

// The server goes down in the middle of a sync: nothing here is lost, and the next sync
// sends what did not go up.
TEST_P(SyncEngineTest, WhatAFailedSyncDidNotSendGoesNextTime)
{
    CHome desk("desk");
    Subscribe(desk, m_strFeed);
    desk.Episode(m_strFeed, "g1")->StorePosition(321, GetCurrentTime());
    CFakeSyncServer::Switches down = GetParam().switches;
    // Replaces the flavour's own session count, such as 3 for "gpodder", so that both Gpodder
    // flavours spend the request budget below in the same way.
    down.nSessionRequests = -1;
    // Tied to the order and number of requests a sync makes. With too few the subscription would
    // not arrive, with too many the action would go up as well, and the checks on Subscriptions()
    // and Actions() below would fail. Adjust it when the engine's requests change.
    down.nRequestsBeforeDown = GetParam().nService == CSyncServiceKind::Gpodder ? 5 : 3; // after the subscriptions
    m_server.SetSwitches(down);
    CSyncOutcome outcome = Sync(desk);
    EXPECT_FALSE(outcome.bOk);
    EXPECT_EQ(outcome.strError, QStringLiteral("HTTP 503 Service Unavailable"));
    EXPECT_EQ(m_server.Subscriptions(), QStringList{m_strFeed});
    EXPECT_TRUE(m_server.Actions().isEmpty());
    EXPECT_EQ(desk.Episode(m_strFeed, "g1")->m_nPosition, 321);

    // Brings the server back with the flavour's normal behaviour; its stored subscriptions stay,
    // and the home's state is the one the failed sync left.
    m_server.SetSwitches(GetParam().switches);
    outcome = Sync(desk);
    ASSERT_TRUE(outcome.bOk) << outcome.strError.toStdString();
    // Exactly one action: the position that did not go up is sent now, and not twice.
    EXPECT_EQ(outcome.nActionsSent, 1);
    ASSERT_EQ(m_server.Actions().size(), 1);
    EXPECT_EQ(m_server.Actions()[0].toObject().value("position").toInt(), 321);
}

// A podcast subscribed elsewhere whose feed cannot be read yet: its actions wait in the sync
// state for its episodes, and are taken by the sync after the feed is read.
TEST_P(SyncEngineTest, ActionsWaitForEpisodesThatAreNotReadYet)
{
    CHome desk("desk");
    Subscribe(desk, m_strFeed);
    desk.Episode(m_strFeed, "g3")->StorePosition(222, GetCurrentTime() - 10);
    ASSERT_TRUE(Sync(desk).bOk);

    // Swapped only after the desk has synced, so the server knows the action while the laptop can
    // no longer read the feed it belongs to.
    m_server.Serve("/files/a.xml", "not a feed");
    CHome laptop("laptop");
    // A feed that cannot be read does not fail the sync: the podcast is added without episodes,
    // and the action for g3 is kept in arrPending.
    ASSERT_TRUE(Sync(laptop).bOk);
    ASSERT_NE(laptop.Find(m_strFeed), nullptr);
    EXPECT_TRUE(laptop.Find(m_strFeed)->m_pEpisodes->empty());
    EXPECT_EQ(laptop.state.arrPending.size(), 1u);

    m_server.Serve("/files/a.xml", Feed(m_server.Url() + QStringLiteral("/files"), 3));
    // Reads only the feed. The waiting action is applied by the Sync that follows, which also
    // takes it off the list.
    FetchNow(*laptop.Find(m_strFeed));
    ASSERT_TRUE(Sync(laptop).bOk);
    EXPECT_EQ(laptop.Episode(m_strFeed, "g3")->m_nPosition, 222);
    EXPECT_TRUE(laptop.state.arrPending.empty());
}

// Runs every test of the suite four times, with two server behaviours for each service. The last
// argument turns the flavour's name into the test name, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Servers, SyncEngineTest,
                         ::testing::Values(CFlavour{"gpodder", CSyncServiceKind::Gpodder, GpodderSwitches()},
                                           CFlavour{"nextcloud", CSyncServiceKind::Nextcloud, NextcloudSwitches()},
                                           CFlavour{"capped", CSyncServiceKind::Gpodder, CappedSwitches()},
                                           CFlavour{"onlyplays", CSyncServiceKind::Nextcloud, OnlyPlaysSwitches()}),
                         [](const ::testing::TestParamInfo<CFlavour>& info) { return std::string(info.param.name); });

// The gpodder.net flavour's own parts: the device made as a desktop, the session renewed,
// the server's rewritten addresses taken.
TEST(SyncGpodderTest, DeviceSessionAndUpdatedAddresses)
{
    // Does not use the fixture, so it sets MEDIAHOST_HOME itself and has to unset it at the end;
    // the variable holds for the whole process.
    QTemporaryDir home;
    qputenv("MEDIAHOST_HOME", home.path().toUtf8() + "/");
    CFakeSyncServer server{kUser, kPassword};
    const QString oldFeed = server.Url() + QStringLiteral("/files/old.xml");
    const QString newFeed = server.Url() + QStringLiteral("/files/new.xml");
    server.Serve("/files/old.xml", Feed(server.Url() + QStringLiteral("/files"), 1));
    CFakeSyncServer::Switches switches;
    // The session runs out after a single request, so one sync cannot finish on its first login.
    // That is why at least two logins are expected below.
    switches.nSessionRequests = 1;
    switches.updateUrls[oldFeed] = newFeed;
    server.SetSwitches(switches);
    CHome desk("desk");
    // The library is a temporary, but the podcast it adds belongs to desk.contents and stays
    // there.
    CArchiveSyncLibrary(desk.contents).AddSyncedPodcast(oldFeed);
    CNetworkSettings settings;
    settings.nRetryDelayMs = 1;
    CSyncAccount account{CSyncServiceKind::Gpodder, server.Url(), kUser, desk.strDevice, kPassword};
    auto service = MakeSyncService(account, settings);
    CArchiveSyncLibrary library(desk.contents);
    CSyncEngine engine(*service, library, desk.state, 15);
    const CSyncOutcome outcome = engine.Run(GetCurrentTime());
    ASSERT_TRUE(outcome.bOk) << outcome.strError.toStdString();
    EXPECT_EQ(server.Devices(), QStringList{"desk"});
    EXPECT_GE(server.Logins(), 2);
    // The new address has to reach the archive, the server and the remembered subscriptions alike.
    // A state that kept the old one would no longer agree with the archive at the next sync.
    EXPECT_EQ(desk.contents.m_arrPodcasts[0]->m_strUrl, newFeed);
    EXPECT_EQ(server.Subscriptions(), QStringList{newFeed});
    EXPECT_EQ(desk.state.arrSubscriptions, QStringList{newFeed});
    qunsetenv("MEDIAHOST_HOME");
}

TEST(SyncStateTest, StateReadsBackAndAnotherAccountStartsAfresh)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(SYNC_STATE_FILE));
    CSyncState state;
    // Names service, server, user and device in one string. Loading compares it with the account
    // asked for, so a change in the service alone makes it a different account.
    state.strAccount = QStringLiteral("gpodder https://s.example alice desk");
    // The numbers differ from field to field, so two values swapped in writing or reading would
    // show up.
    state.nSubscriptionsSince = 11;
    state.nActionsSince = 22;
    state.tLastSync = 33;
    state.bSubscriptionsMerged = true;
    state.tLastAttempt = 66;
    state.strLastFailure = QStringLiteral("HTTP 503");
    state.arrSubscriptions = {QStringLiteral("https://a.example/feed")};
    state.mapEpisodes[EpisodeSyncKey("https://a.example/feed", "g1", {})] = {true, false, true, 0, 44};
    state.arrPending = {{"https://a.example/feed", "https://m.example/2.mp3", "g2", {}, CSyncActionKind::Play, 55, 1, 2, 3}};
    QString error;
    ASSERT_TRUE(SaveSyncState(path, state, &error)) << error.toStdString();
    QString warning;
    const CSyncState read = LoadSyncState(path, state.strAccount, &warning);
    EXPECT_TRUE(warning.isEmpty());
    EXPECT_EQ(read.nSubscriptionsSince, 11);
    EXPECT_EQ(read.nActionsSince, 22);
    EXPECT_EQ(read.tLastSync, 33);
    EXPECT_TRUE(read.bSubscriptionsMerged);
    EXPECT_EQ(read.tLastAttempt, 66);
    EXPECT_EQ(read.strLastFailure, QStringLiteral("HTTP 503"));
    EXPECT_EQ(read.arrSubscriptions, state.arrSubscriptions);
    ASSERT_EQ(read.mapEpisodes.size(), 1u);
    EXPECT_TRUE(read.mapEpisodes.begin()->second.SameStateAs(state.mapEpisodes.begin()->second));
    // The time is compared separately, so the test does not depend on SameStateAs taking it into
    // account.
    EXPECT_EQ(read.mapEpisodes.begin()->second.tChanged, 44);
    EXPECT_EQ(read.arrPending, state.arrPending);

    // A sync that could not start is noted with what else the state holds kept.
    ASSERT_TRUE(NoteSyncNotStarted(path, state.strAccount, 77, QStringLiteral("no password"), &error));
    const CSyncState noted = LoadSyncState(path, state.strAccount, &warning);
    // Only the attempt and its failure text are replaced, 66 by 77 and "HTTP 503" by "no
    // password"; the action counter and the waiting actions stay.
    EXPECT_EQ(noted.tLastAttempt, 77);
    EXPECT_EQ(noted.strLastFailure, QStringLiteral("no password"));
    EXPECT_EQ(noted.nActionsSince, 22);
    EXPECT_EQ(noted.arrPending, state.arrPending);

    // Only the service differs here, and that is enough to get a fresh state, so the new account
    // begins with a merge instead of building on what another server was told.
    EXPECT_FALSE(LoadSyncState(path, QStringLiteral("nextcloud https://s.example alice desk"), &warning).bSubscriptionsMerged);
    QFile file(path);
    // WriteOnly empties the file first, so the good state is gone and only JSON cut off inside the
    // episodes list remains.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"version\": 1, \"episodes\": [");
    file.close();
    // A damaged file also leads to a fresh state, and the caller learns of it only through the
    // warning.
    EXPECT_FALSE(LoadSyncState(path, state.strAccount, &warning).bSubscriptionsMerged);
    EXPECT_FALSE(warning.isEmpty());
}
