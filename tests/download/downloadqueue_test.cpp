// The per-podcast download queue against the loopback server: limits per podcast and per
// server, the wait queue's order, cancelling, the hand-over of new files, automatic
// downloads, failures, deleting and sorting. Gates in the server decide when a transfer
// goes on, so no test depends on timing.
#include "download/downloadfolder.h"
#include "download/serverconnections.h"
#include "feed/fetchnow.h"
#include "store/feedresult.h"
#include "framework/core/profile.h"
#include "host/musictaginfo.h"
#include "store/globals.h"
#include "store/localpaths.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "store/settings.h"

#include "downloadtesthelpers.h"
#include "eventloop.h"
#include "fakeplayer.h"
#include "loopbackserver.h"
#include "mediafixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Episodes = std::vector<CEpisode*>;

class DownloadQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedLimit = g_nMaxConnections.exchange(2);
        // Downloads go to the podcasts' folders under this home's download root.
        m_savedHome = qgetenv("MEDIAHOST_HOME");
        qputenv("MEDIAHOST_HOME", QFile::encodeName(m_dir.filePath("home")));
        AfxSetMainWnd(m_host.hwnd());
        g_hEpisodeListWnd = m_list.hwnd();
    }

    void TearDown() override
    {
        for (auto& gate : m_gates)
            gate->Open();
        // As the application does: every podcast stops its downloads before it goes.
        for (auto& podcast : m_podcasts)
            podcast->CancelDownloads(*podcast->m_pEpisodes);
        m_podcasts.clear();
        g_pShownPodcast = nullptr;
        g_hEpisodeListWnd = 0;
        AfxSetMainWnd(0);
        g_nMaxConnections = m_savedLimit;
        qputenv("MEDIAHOST_HOME", m_savedHome);
    }

    QString ServerKey() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.port()); }

    CPodcast* AddPodcast(const QString& feedUrl = {})
    {
        auto podcast = std::make_unique<CPodcast>();
        podcast->m_strUrl = feedUrl.isEmpty() ? m_server.url("/feed" + std::to_string(m_podcasts.size()) + ".xml") : feedUrl;
        podcast->m_strServer = ServerKey();
        podcast->m_strTitle = QStringLiteral("Podcast %1").arg(m_podcasts.size());
        PodcastDownloadFolder(*podcast);
        m_podcasts.push_back(std::move(podcast));
        return m_podcasts.back().get();
    }

    // An episode whose enclosure the server serves at path (unless url is given).
    CEpisode* AddEpisode(CPodcast* podcast, const std::string& path, const QByteArray& body,
                         CLoopbackServer::Options options = {}, const QString& url = {})
    {
        auto* episode = new CEpisode(podcast);
        episode->m_strUrl = url.isEmpty() ? m_server.url(path) : url;
        episode->m_strFileName = QString::fromStdString(path.substr(path.rfind('/') + 1));
        episode->m_strExtension = episode->m_strFileName.mid(episode->m_strFileName.lastIndexOf(u'.') + 1).toLower();
        episode->m_strTitle = episode->m_strFileName;
        episode->m_strLocalPath = podcast->m_strFolder + episode->m_strFileName;
        podcast->m_pEpisodes->push_back(episode);
        if (url.isEmpty())
            m_endpoints.push_back(m_server.Serve(path, body, options));
        return episode;
    }

    // A file the episode's earlier download left at its local path.
    static bool GiveOwnFile(CEpisode* e, const QByteArray& data)
    {
        CSingleLock lock(e->m_pPodcast->m_lock);
        e->m_strOwnFile = e->m_strLocalPath;
        e->m_bOwnFileGood = true;
        return WriteFile(e->m_strLocalPath, data);
    }

    CLoopbackServer::Options Gated(qint64 atBytes = 0)
    {
        m_gates.push_back(CLoopbackServer::MakeGate());
        CLoopbackServer::Options options;
        options.gate = m_gates.back();
        options.gateAtBytes = atBytes;
        return options;
    }

    // What the Get command does: mark the episodes waiting, then ask.
    static void Request(CPodcast* podcast, const Episodes& episodes)
    {
        for (CEpisode* e : episodes)
            e->m_nStatus = EPISODE_WAITING;
        podcast->StartDownloads(CEpisodePtrList(episodes.begin(), episodes.end()));
    }

    static Episodes Queue(CPodcast* podcast)
    {
        CSingleLock lock(podcast->m_lock);
        return Episodes(podcast->m_pWaitQueue->begin(), podcast->m_pWaitQueue->end());
    }
    static unsigned Active(CPodcast* podcast)
    {
        CSingleLock lock(podcast->m_lock);
        return podcast->m_nActive;
    }
    static bool WorkerCounted(CEpisode* e)
    {
        CSingleLock lock(e->m_pPodcast->m_lock);
        return e->m_bWorkerActive != 0;
    }
    // The episode's worker has set this status and done its bookkeeping.
    static bool WaitFor(CEpisode* e, int status)
    {
        return PumpUntil([&] { return e->m_nStatus == status && !WorkerCounted(e); });
    }
    static bool WaitIdle(CPodcast* podcast)
    {
        return PumpUntil([&] { return Active(podcast) == 0 && Queue(podcast).empty() && !podcast->m_bPumpRunning; });
    }

    static QStringList Sorted(QStringList list)
    {
        list.sort();
        return list;
    }
    static QStringList PathsOf(const Episodes& episodes)
    {
        QStringList paths;
        for (CEpisode* e : episodes)
            paths << e->m_strLocalPath;
        return Sorted(paths);
    }

    CLoopbackServer m_server;
    QTemporaryDir m_dir;
    std::vector<CLoopbackServer::EndpointPtr> m_endpoints;
    std::vector<CLoopbackServer::GatePtr> m_gates;
    std::vector<std::unique_ptr<CPodcast>> m_podcasts;
    CRecordingHost m_host;
    CRecordingEpisodeList m_list;
    const QByteArray m_wav = MakeWav(1500);
    unsigned m_savedLimit = 0;
    QByteArray m_savedHome;
};

} // namespace

TEST_F(DownloadQueueTest, LimitTwoRunsTwoAndStartsTheWaitingInOrder)
{
    CPodcast* p = AddPodcast();
    Episodes e;
    for (int i = 0; i < 5; ++i)
        e.push_back(AddEpisode(p, "/e" + std::to_string(i) + ".wav", m_wav, Gated()));
    Request(p, e);

    ASSERT_TRUE(PumpUntil([&] { return m_gates[0]->Arrived() == 1 && m_gates[1]->Arrived() == 1; }));
    EXPECT_EQ(Active(p), 2u);
    EXPECT_EQ(Queue(p), (Episodes{e[2], e[3], e[4]}));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        m_gates[i]->Open();
        ASSERT_TRUE(WaitFor(e[i], EPISODE_DOWNLOADED));
        if (i + 2 < 5) {
            // The ending worker started the next waiting episode.
            ASSERT_TRUE(PumpUntil([&] { return m_gates[i + 2]->Arrived() == 1; }));
            EXPECT_EQ(Queue(p), Episodes(e.begin() + i + 3, e.end()));
        }
        EXPECT_LE(Active(p), 2u);
        EXPECT_TRUE(m_host.m_newFiles.empty() || i == 4);
    }
    ASSERT_TRUE(WaitIdle(p));
    ASSERT_TRUE(PumpUntil([&] { return !m_host.m_newFiles.empty(); }));
    PumpEvents();
    ASSERT_EQ(m_host.m_newFiles.size(), 1u);
    EXPECT_EQ(Sorted(m_host.m_newFiles[0]), PathsOf(e));
    for (CEpisode* episode : e) {
        EXPECT_EQ(ReadFile(episode->m_strLocalPath), m_wav);
        EXPECT_EQ(episode->m_nResult, 0);
        EXPECT_EQ(episode->m_nKind, MEDIA_AUDIO);
        EXPECT_EQ(episode->m_nSize, m_wav.size());
        EXPECT_EQ(episode->m_strDuration.Get(), QStringLiteral("00:00:01"));
    }
    EXPECT_EQ(g_serverConnections.Count(ServerKey()), 0u);
    EXPECT_EQ(FolderEntries(p->m_strFolder).size(), 5); // no partial files left
}

TEST_F(DownloadQueueTest, PodcastsOnOneServerShareItsLimitThroughThePump)
{
    CPodcast* p1 = AddPodcast();
    CPodcast* p2 = AddPodcast();
    CEpisode* a1 = AddEpisode(p1, "/a1.wav", m_wav, Gated());
    CEpisode* a2 = AddEpisode(p1, "/a2.wav", m_wav, Gated());
    CEpisode* b1 = AddEpisode(p2, "/b1.wav", m_wav);
    CEpisode* b2 = AddEpisode(p2, "/b2.wav", m_wav);

    Request(p1, {a1, a2});
    ASSERT_TRUE(PumpUntil([&] { return m_gates[0]->Arrived() == 1 && m_gates[1]->Arrived() == 1; }));
    Request(p2, {b1, b2});
    EXPECT_EQ(g_serverConnections.Count(ServerKey()), 2u);
    EXPECT_EQ(Active(p2), 0u);
    EXPECT_EQ(Queue(p2), (Episodes{b1, b2}));
    EXPECT_TRUE(p2->m_bPumpRunning);
    EXPECT_EQ(m_server.RequestCount("/b1.wav"), 0);

    m_gates[0]->Open();
    m_gates[1]->Open();
    for (CEpisode* e : {a1, a2, b1, b2})
        ASSERT_TRUE(WaitFor(e, EPISODE_DOWNLOADED));
    ASSERT_TRUE(WaitIdle(p1));
    ASSERT_TRUE(WaitIdle(p2));
    EXPECT_EQ(g_serverConnections.Count(ServerKey()), 0u);

    // p1 had one busy period; p2's pump may have started its two one after the other.
    PumpEvents();
    QStringList fromP1;
    QStringList fromP2;
    for (const QStringList& files : m_host.m_newFiles)
        (files.contains(a1->m_strLocalPath) || files.contains(a2->m_strLocalPath) ? fromP1 : fromP2) << files;
    EXPECT_EQ(Sorted(fromP1), PathsOf({a1, a2}));
    EXPECT_EQ(Sorted(fromP2), PathsOf({b1, b2}));
}

TEST_F(DownloadQueueTest, ABlockedQueueStartsItsEpisodesInTheOrderTheyWereQueued)
{
    g_nMaxConnections = 1;
    CPodcast* holder = AddPodcast();
    CPodcast* p = AddPodcast();
    CEpisode* slot = AddEpisode(holder, "/slot.wav", m_wav, Gated());
    Episodes e;
    for (int i = 0; i < 3; ++i)
        e.push_back(AddEpisode(p, "/fifo" + std::to_string(i) + ".wav", m_wav, Gated()));
    const auto& slotGate = m_gates[0];
    auto arrived = [&](int i) { return m_gates[1 + i]->Arrived(); };
    auto arrivals = [&] { return arrived(0) + arrived(1) + arrived(2); };

    // The other podcast holds the server's only slot: all three wait for the pump.
    Request(holder, {slot});
    ASSERT_TRUE(PumpUntil([&] { return slotGate->Arrived() == 1; }));
    Request(p, e);
    EXPECT_TRUE(p->m_bPumpRunning);
    // The pump tries the head at once and every 500 ms; a refused head keeps its place. Give
    // it its first tries, then look at the queue.
    PumpUntil([&] { return Queue(p) != e; }, 700);
    EXPECT_EQ(Queue(p), e);

    // When the slot frees, the server sees the episodes one by one, in their queued order.
    slotGate->Open();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(PumpUntil([&] { return arrivals() == i + 1; }));
        ASSERT_EQ(arrived(i), 1);
        m_gates[1 + i]->Open();
        ASSERT_TRUE(WaitFor(e[i], EPISODE_DOWNLOADED));
    }
    ASSERT_TRUE(WaitIdle(p));
}

// Under ThreadSanitizer: a re-read that retitles the podcast and its episode is merged on
// the UI thread while the episode's download ends and its worker tags the file with those
// texts. Both sides go through the podcast's lock.
TEST_F(DownloadQueueTest, AReReadMergedWhileTheDownloadTagsItsFileTakesThePodcastsLock)
{
    CPodcast* p = AddPodcast();
    p->m_bLoaded = TRUE;
    p->m_strTitle = QStringLiteral("Old show");
    const QString tone = m_dir.filePath(QStringLiteral("tone.mp3"));
    ASSERT_TRUE(WriteAudioFixture(tone, FixtureFormat::Mp3));
    const QByteArray mp3 = ReadFile(tone);
    ASSERT_GT(mp3.size(), 8 * 1024);
    // The body stops near its end until the gate opens, then the last chunks come slowly: the
    // worker reads the texts for the tags only after the merge below has begun.
    CLoopbackServer::Options options = Gated(mp3.size() - 3 * 2048);
    options.chunkSize = 2048;
    options.delayPerChunkMs = 50;
    CEpisode* e = AddEpisode(p, "/tagged.mp3", mp3, options);
    e->m_strTitle = QStringLiteral("Old title");

    const QString feed = m_dir.filePath(QStringLiteral("retitled.xml"));
    ASSERT_TRUE(WriteFile(feed, "<rss><channel><title>New show</title><item><title>New title</title>"
                                "<pubDate>Fri, 10 May 2024 08:00:00 +0000</pubDate>"
                                "<description>New text</description><enclosure url='"
                                    + e->m_strUrl.toUtf8() + "' type='audio/mpeg'/></item></channel></rss>"));
    CFeedResult result;
    result.strUrl = feed;
    ASSERT_EQ(p->LoadFeed(result), FETCH_OK);

    Request(p, {e});
    ASSERT_TRUE(PumpUntil([&] { return m_gates[0]->Arrived() == 1; }));
    m_gates[0]->Open();
    p->ApplyFetchResult(result);
    // Waits on the status alone: taking the lock here would order the two sides for the
    // sanitizer and hide a merge that does not take it.
    ASSERT_TRUE(PumpUntil([&] { return e->m_nStatus == EPISODE_DOWNLOADED; }));
    ASSERT_TRUE(WaitIdle(p));

    EXPECT_EQ(e->m_strTitle, "New title");
    EXPECT_EQ(p->m_strTitle, "New show");
    // The tags hold one side's texts whole, whichever came first.
    CMusicTagInfo tags;
    tags.SetFileName(e->m_strLocalPath);
    MUSIC_TAG_INFO info;
    ASSERT_TRUE(tags.GetBrellinMP3FileInfo(&info, 1));
    const QString title = info[MUSIC_TAG_INFO::TAG_TITLE];
    EXPECT_TRUE(title == "New title" || title == "Old title") << title.toStdString();
    const QString album = info[MUSIC_TAG_INFO::TAG_ALBUM];
    EXPECT_TRUE(album == "New show" || album == "Old show") << album.toStdString();
}

TEST_F(DownloadQueueTest, CancelRemovesWaitingAtOnceAndStopsRunningBeforeReturning)
{
    CPodcast* p = AddPodcast();
    g_pShownPodcast = p;
    const QByteArray big = MakeWav(30000);
    CEpisode* e1 = AddEpisode(p, "/e1.wav", big, Gated(big.size() / 2));
    CEpisode* e2 = AddEpisode(p, "/e2.wav", m_wav, Gated());
    CEpisode* e3 = AddEpisode(p, "/e3.wav", m_wav);
    ASSERT_TRUE(QDir().mkpath(p->m_strFolder));
    ASSERT_TRUE(GiveOwnFile(e1, m_wav)); // an earlier good file

    Request(p, {e1, e2, e3});
    ASSERT_TRUE(PumpUntil([&] {
        return m_gates[0]->Arrived() == 1 && m_gates[1]->Arrived() == 1 && e1->m_nStatus == EPISODE_DOWNLOADING;
    }));
    EXPECT_EQ(Queue(p), Episodes{e3});

    p->CancelDownloads({e3});
    EXPECT_EQ(e3->m_nStatus, EPISODE_NONE);
    EXPECT_TRUE(Queue(p).empty());
    ASSERT_TRUE(PumpUntil([&] { return m_list.ChangesOf(e3, EPISODE_COLUMN_STATUS) == 1; }));

    p->CancelDownloads({e1});
    EXPECT_FALSE(e1->m_hThread.IsRunning());
    EXPECT_FALSE(WorkerCounted(e1));
    // The earlier file is intact, so the episode is downloaded again rather than forgotten.
    EXPECT_EQ(e1->m_nStatus, EPISODE_DOWNLOADED);
    EXPECT_EQ(e1->m_nResult, 0);
    EXPECT_EQ(ReadFile(e1->m_strLocalPath), m_wav);
    for (const QString& name : FolderEntries(p->m_strFolder))
        EXPECT_FALSE(name.startsWith(QStringLiteral(".e1.wav"))) << name.toStdString();
    EXPECT_EQ(Active(p), 1u);

    m_gates[1]->Open();
    ASSERT_TRUE(WaitFor(e2, EPISODE_DOWNLOADED));
    ASSERT_TRUE(WaitIdle(p));
    ASSERT_TRUE(PumpUntil([&] { return !m_host.m_newFiles.empty(); }));
    PumpEvents();
    ASSERT_EQ(m_host.m_newFiles.size(), 1u);
    EXPECT_EQ(m_host.m_newFiles[0], QStringList{e2->m_strLocalPath});
    EXPECT_EQ(m_server.RequestCount("/e3.wav"), 0);
}

TEST_F(DownloadQueueTest, ProgressRepaintsOnlyWhenTheWholePercentageChanges)
{
    const QByteArray body = MakeWav(60000);
    struct Case {
        bool withLength;
        int halfwayPercent;
        size_t minRepaints;
        size_t maxRepaints; // per percentage step, the end, and the worker's last repaint
    } cases[] = {{true, 50, 50, 102}, {false, 0, 2, 2}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withLength);
        CPodcast* p = AddPodcast();
        g_pShownPodcast = p;
        m_list.m_invalidates.clear();
        CLoopbackServer::Options options = Gated(body.size() / 2);
        options.withLength = c.withLength;
        options.chunkSize = 4096;
        CEpisode* e = AddEpisode(p, "/progress" + std::to_string(n++) + ".wav", body, options);
        e->m_nSize = 12345; // the feed's length, replaced by what the transfer announces
        const CRect cell{10, 20, 90, 37};
        e->m_rcProgress = cell;

        Request(p, {e});
        ASSERT_TRUE(PumpUntil([&] {
            return m_gates.back()->Arrived() == 1 && e->m_nStatus == EPISODE_DOWNLOADING &&
                   e->m_nPercent == c.halfwayPercent;
        }));
        EXPECT_EQ(e->m_nSize, c.withLength ? body.size() : 0);
        m_gates.back()->Open();
        ASSERT_TRUE(WaitFor(e, EPISODE_DOWNLOADED));
        EXPECT_EQ(e->m_nPercent, 100);
        EXPECT_EQ(e->m_nSize, body.size()); // measured by the file check
        ASSERT_TRUE(PumpUntil([&] { return m_list.ChangesOf(e, EPISODE_COLUMN_STATUS) == 2; }));
        PumpEvents();

        EXPECT_GE(m_list.m_invalidates.size(), c.minRepaints);
        EXPECT_LE(m_list.m_invalidates.size(), c.maxRepaints);
        for (const CRect& r : m_list.m_invalidates)
            EXPECT_EQ(r, cell);
        // Begin: status and size; end: status, duration and size.
        EXPECT_EQ(m_list.ChangesOf(e, EPISODE_COLUMN_SIZE), 2);
        EXPECT_EQ(m_list.ChangesOf(e, EPISODE_COLUMN_DURATION), 1);
        ASSERT_TRUE(WaitIdle(p));
    }
}

TEST_F(DownloadQueueTest, AnEpisodeCancelledAfterItsDownloadIsNotHandedOver)
{
    CPodcast* p = AddPodcast();
    CEpisode* slow = AddEpisode(p, "/slow.wav", m_wav, Gated());
    CEpisode* quick = AddEpisode(p, "/quick.wav", m_wav);
    Request(p, {slow, quick});
    ASSERT_TRUE(WaitFor(quick, EPISODE_DOWNLOADED));
    p->CancelDownloads({quick}); // not running any more: only the flag is set
    EXPECT_EQ(quick->m_nStatus, EPISODE_DOWNLOADED);

    m_gates[0]->Open();
    ASSERT_TRUE(WaitFor(slow, EPISODE_DOWNLOADED));
    ASSERT_TRUE(WaitIdle(p));
    ASSERT_TRUE(PumpUntil([&] { return !m_host.m_newFiles.empty(); }));
    PumpEvents();
    ASSERT_EQ(m_host.m_newFiles.size(), 1u);
    EXPECT_EQ(m_host.m_newFiles[0], QStringList{slow->m_strLocalPath});
    EXPECT_TRUE(QFile::exists(quick->m_strLocalPath));
}

TEST_F(DownloadQueueTest, AutoDownloadFollowsTheProfileSetting)
{
    struct Case {
        int mode;
        std::vector<CTimeValue> dates;
        std::vector<int> downloaded; // indexes
    } cases[] = {
        {1, {100, 200, 200}, {1}},      // equal dates: the earlier in the list
        {1, {300, 300, 100}, {0}},
        {1, {-5, -1, -9}, {1}},         // signed comparison
        {0, {1, 2, 3}, {0, 1, 2}},
        {2, {1, 2, 3}, {}},
    };
    IAppProfile* profile = AfxGetProfile();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        profile->WriteProfileInt(QStringLiteral("POD_STATUS"), QStringLiteral("POD_EPISODES_DOWNLAOD"), c.mode);
        CPodcast* p = AddPodcast();
        Episodes e;
        for (size_t i = 0; i < c.dates.size(); ++i) {
            e.push_back(AddEpisode(p, "/auto" + std::to_string(n) + "-" + std::to_string(i) + ".wav", m_wav));
            e.back()->m_timePublished = c.dates[i];
        }
        p->AutoDownload();
        for (int i : c.downloaded)
            ASSERT_TRUE(WaitFor(e[static_cast<size_t>(i)], EPISODE_DOWNLOADED));
        ASSERT_TRUE(WaitIdle(p));
        for (size_t i = 0; i < e.size(); ++i) {
            bool wanted = std::find(c.downloaded.begin(), c.downloaded.end(), int(i)) != c.downloaded.end();
            EXPECT_EQ(e[i]->m_nStatus, wanted ? EPISODE_DOWNLOADED : EPISODE_NONE) << i;
            EXPECT_EQ(QFile::exists(e[i]->m_strLocalPath), wanted) << i;
        }
        ++n;
    }
    profile->DeleteProfileEntry(QStringLiteral("POD_STATUS"), QStringLiteral("POD_EPISODES_DOWNLAOD"));
    AddPodcast()->AutoDownload(); // no episodes: nothing happens
}

// A new download folder (Preferences) takes the next download of every podcast, those
// subscribed before included, into that podcast's folder under it; files already there stay.
TEST_F(DownloadQueueTest, ANewDownloadFolderTakesEveryPodcastsNextDownloads)
{
    CPodcast* first = AddPodcast();
    CPodcast* second = AddPodcast();
    CEpisode* done = AddEpisode(first, "/done.wav", m_wav);
    CEpisode* a = AddEpisode(first, "/a.wav", m_wav);
    CEpisode* b = AddEpisode(second, "/b.wav", m_wav);
    Request(first, {done});
    ASSERT_TRUE(WaitFor(done, EPISODE_DOWNLOADED));
    const QString kept = done->m_strLocalPath;

    IAppProfile* profile = AfxGetProfile();
    const QString root = m_dir.filePath("elsewhere") + u'/';
    profile->WriteProfileString(SECTION_SETTINGS, ENTRY_DOWNLOAD_FOLDER, root);
    Request(first, {a});
    Request(second, {b});
    ASSERT_TRUE(WaitFor(a, EPISODE_DOWNLOADED));
    ASSERT_TRUE(WaitFor(b, EPISODE_DOWNLOADED));
    profile->DeleteProfileEntry(SECTION_SETTINGS, ENTRY_DOWNLOAD_FOLDER);
    EXPECT_EQ(a->m_strLocalPath, root + first->m_strFolderName + "/a.wav");
    EXPECT_EQ(b->m_strLocalPath, root + second->m_strFolderName + "/b.wav");
    EXPECT_NE(first->m_strFolderName, second->m_strFolderName);
    EXPECT_TRUE(QFile::exists(a->m_strLocalPath));
    EXPECT_TRUE(QFile::exists(b->m_strLocalPath));
    EXPECT_EQ(done->m_strLocalPath, kept);
    EXPECT_TRUE(QFile::exists(kept));
    ASSERT_TRUE(WaitIdle(first));
    ASSERT_TRUE(WaitIdle(second));
}

TEST_F(DownloadQueueTest, TheLimitBoundsEachPodcastAndTheQueueDrainsForEveryLimit)
{
    struct Case {
        unsigned limit;
        unsigned running; // a limit of 0 counts as 2
    } cases[] = {{1, 1}, {0, 2}, {3, 3}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        g_nMaxConnections = c.limit;
        m_host.m_newFiles.clear();
        CPodcast* p = AddPodcast();
        Episodes e;
        auto gate = CLoopbackServer::MakeGate();
        m_gates.push_back(gate);
        CLoopbackServer::Options options;
        options.gate = gate;
        for (int i = 0; i < 4; ++i)
            e.push_back(AddEpisode(p, "/limit" + std::to_string(n) + "-" + std::to_string(i) + ".wav", m_wav, options));
        Request(p, e);
        ASSERT_TRUE(PumpUntil([&] { return gate->Arrived() == int(c.running); }));
        EXPECT_EQ(Active(p), c.running);
        EXPECT_EQ(Queue(p).size(), 4 - c.running);
        EXPECT_FALSE(p->m_bPumpRunning); // the server has room: only the podcast's limit holds them

        gate->Open();
        for (CEpisode* episode : e)
            ASSERT_TRUE(WaitFor(episode, EPISODE_DOWNLOADED));
        ASSERT_TRUE(WaitIdle(p));
        ASSERT_TRUE(PumpUntil([&] { return !m_host.m_newFiles.empty(); }));
        PumpEvents();
        // One busy period, also with a limit of 1.
        ASSERT_EQ(m_host.m_newFiles.size(), 1u);
        EXPECT_EQ(Sorted(m_host.m_newFiles[0]), PathsOf(e));
        ++n;
    }
}

// A cancel gives "downloaded" back only for the episode's own earlier file as it was when
// the download was asked for; a file someone else put at its path, or changed, is not taken
// for it. Queued cancels, which no worker settles.
TEST_F(DownloadQueueTest, ACancelledQueuedDownloadKeepsOnlyTheEpisodesOwnIntactFile)
{
    g_nMaxConnections = 1;
    CPodcast* p = AddPodcast();
    CEpisode* running = AddEpisode(p, "/busy.wav", m_wav, Gated(1000));
    struct Case {
        const char* name;
        CEpisode* episode;
        bool own;           // the file is what the episode's earlier download left
        bool changedAfter;  // and it changed after the request
        int status;
    } cases[] = {
        {"own and intact", AddEpisode(p, "/own.wav", m_wav), true, false, EPISODE_DOWNLOADED},
        {"own but changed since", AddEpisode(p, "/changed.wav", m_wav), true, true, EPISODE_NONE},
        {"a stray file", AddEpisode(p, "/stray.wav", m_wav), false, false, EPISODE_NONE},
    };
    ASSERT_TRUE(QDir().mkpath(p->m_strFolder));
    for (const Case& c : cases)
        ASSERT_TRUE(c.own ? GiveOwnFile(c.episode, m_wav) : WriteFile(c.episode->m_strLocalPath, "15 stray bytes."));
    Request(p, {running});
    ASSERT_TRUE(PumpUntil([&] { return m_gates[0]->Arrived() == 1; }));
    for (const Case& c : cases)
        Request(p, {c.episode});
    ASSERT_EQ(Queue(p).size(), 3u);
    for (const Case& c : cases)
        if (c.changedAfter) {
            ASSERT_TRUE(WriteFile(c.episode->m_strLocalPath, m_wav + "more"));
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.episode->m_strLocalPath;
        p->CancelDownloads({c.episode});
        EXPECT_EQ(c.episode->m_nStatus, c.status);
        EXPECT_EQ(c.episode->m_strLocalPath, path);
        EXPECT_TRUE(QFile::exists(path)); // nothing is deleted
    }
    m_gates[0]->Open();
    ASSERT_TRUE(WaitFor(running, EPISODE_DOWNLOADED));
    for (const Case& c : cases)
        EXPECT_EQ(m_server.RequestCount("/" + c.episode->m_strFileName.toStdString()), 0);
}

TEST_F(DownloadQueueTest, FailedDownloadsKeepTheEarlierFile)
{
    CPodcast* p = AddPodcast();
    g_pShownPodcast = p;
    CLoopbackServer::Options drop;
    drop.dropAfterBytes = 1000;
    QTemporaryDir local;
    ASSERT_TRUE(WriteFile(local.path() + QStringLiteral("/local.wav"), m_wav));
    const QString localUrl = QStringLiteral("file://") + local.path() + QStringLiteral("/local.wav");

    struct Case {
        CEpisode* episode;
        int result;
        bool keepsEarlierFile;
    } cases[] = {
        {AddEpisode(p, "/missing.wav", {}), -1, true},
        {AddEpisode(p, "/dropped.wav", m_wav, drop), -1, true},
        {AddEpisode(p, "/remote-to-local.wav", {}, {}, localUrl), -1, true}, // a remote feed names a local file
        {AddEpisode(p, "/text.wav", "this is not media"), -2, false},       // arrived, stays, not playable
    };
    m_endpoints.push_back(m_server.ServeStatus("/missing.wav", 404));
    m_endpoints.push_back(m_server.ServeRedirect("/redirect.wav", localUrl.toStdString()));
    CEpisode* redirected = AddEpisode(p, "/redirect.wav", {}, {}, m_server.url("/redirect.wav"));

    ASSERT_TRUE(QDir().mkpath(p->m_strFolder));
    Episodes all{redirected};
    for (const Case& c : cases) {
        ASSERT_TRUE(GiveOwnFile(c.episode, m_wav));
        all.push_back(c.episode);
    }
    ASSERT_TRUE(GiveOwnFile(redirected, m_wav));
    Request(p, all);
    // A folder that cannot be made: its place is taken by a file.
    CPodcast* blocked = AddPodcast();
    ASSERT_TRUE(WriteFile(blocked->m_strFolder.chopped(1), "x"));
    CEpisode* noFolder = AddEpisode(blocked, "/nofolder.wav", m_wav);
    all.push_back(noFolder);
    Request(blocked, {noFolder});

    for (CEpisode* e : all)
        ASSERT_TRUE(WaitFor(e, EPISODE_FAILED)) << e->m_strFileName.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.episode->m_strFileName.toStdString());
        EXPECT_EQ(c.episode->m_nResult, c.result);
        EXPECT_EQ(ReadFile(c.episode->m_strLocalPath) == m_wav, c.keepsEarlierFile);
        EXPECT_TRUE(QFile::exists(c.episode->m_strLocalPath));
    }
    EXPECT_EQ(redirected->m_nResult, -1);
    EXPECT_EQ(ReadFile(redirected->m_strLocalPath), m_wav);
    EXPECT_EQ(noFolder->m_nResult, -1);
    EXPECT_EQ(noFolder->m_strError.Get(), "cannot create the folder");
    EXPECT_EQ(m_server.RequestCount("/nofolder.wav"), 0); // nothing is downloaded without a folder
    ASSERT_TRUE(WaitIdle(p));
    PumpEvents();
    EXPECT_TRUE(m_host.m_newFiles.empty());
    EXPECT_EQ(FolderEntries(p->m_strFolder).size(), 5);
}

TEST_F(DownloadQueueTest, AFeedReadFromALocalFileMayNameLocalFiles)
{
    QTemporaryDir local;
    const QString source = local.path() + QStringLiteral("/local.wav");
    ASSERT_TRUE(WriteFile(source, m_wav));
    struct Case {
        QString enclosure;
    } cases[] = {{source}, {QStringLiteral("file://") + source}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enclosure.toStdString());
        CPodcast* p = AddPodcast(local.path() + QStringLiteral("/feed.xml"));
        CEpisode* e = AddEpisode(p, "/copy" + std::to_string(n++) + ".wav", {}, {}, c.enclosure);
        Request(p, {e});
        ASSERT_TRUE(WaitFor(e, EPISODE_DOWNLOADED));
        EXPECT_EQ(ReadFile(e->m_strLocalPath), m_wav);
        ASSERT_TRUE(WaitIdle(p));
    }
}

TEST_F(DownloadQueueTest, ARequestForARunningEpisodeIsRefused)
{
    CPodcast* p = AddPodcast();
    CEpisode* e = AddEpisode(p, "/once.wav", m_wav, Gated());
    e->m_nStatus = EPISODE_WAITING;
    EXPECT_EQ(p->StartDownload(e), 1);
    ASSERT_TRUE(PumpUntil([&] { return m_gates[0]->Arrived() == 1; }));
    e->m_nStatus = EPISODE_WAITING; // the Get command again
    EXPECT_EQ(p->StartDownload(e), 0);
    EXPECT_TRUE(Queue(p).empty());
    EXPECT_EQ(Active(p), 1u);
    EXPECT_EQ(e->m_nStatus, EPISODE_DOWNLOADING);

    m_gates[0]->Open();
    ASSERT_TRUE(WaitFor(e, EPISODE_DOWNLOADED));
    EXPECT_EQ(m_server.RequestCount("/once.wav"), 1);
    // Once it has ended, the episode can be downloaded again over its file.
    e->m_nStatus = EPISODE_WAITING;
    EXPECT_EQ(p->StartDownload(e), 1);
    ASSERT_TRUE(WaitFor(e, EPISODE_DOWNLOADED));
    EXPECT_EQ(m_server.RequestCount("/once.wav"), 2);
    ASSERT_TRUE(WaitIdle(p));
}

TEST_F(DownloadQueueTest, DeleteEpisodesStopsPlaybackCancelsAndRemoves)
{
    CFakePlayWnd player;
    g_pPlayer = &player;
    // What the player had been asked when the host was told to stop playback.
    std::vector<std::vector<std::string>> callsAtStop;
    m_host.m_onCommand = [&](UINT id) {
        if (id == ID_HOST_STOP_PLAYBACK)
            callsAtStop.push_back(player.Calls());
    };
    int n = 0;
    for (BOOL deleteFiles : {FALSE, TRUE}) {
        SCOPED_TRACE(deleteFiles);
        player.ClearCalls();
        callsAtStop.clear();
        CPodcast* p = AddPodcast();
        const std::string tag = std::to_string(n++);
        CEpisode* withFile = AddEpisode(p, "/file" + tag + ".wav", m_wav);
        CEpisode* noFile = AddEpisode(p, "/none" + tag + ".wav", m_wav);
        CEpisode* playing = AddEpisode(p, "/playing" + tag + ".wav", m_wav);
        CEpisode* running = AddEpisode(p, "/running" + tag + ".wav", m_wav, Gated());
        CEpisode* kept = AddEpisode(p, "/kept" + tag + ".wav", m_wav);
        ASSERT_TRUE(QDir().mkpath(p->m_strFolder));
        for (CEpisode* e : {withFile, playing, kept})
            ASSERT_TRUE(WriteFile(e->m_strLocalPath, m_wav));
        const QString withFilePath = withFile->m_strLocalPath;
        const QString playingPath = playing->m_strLocalPath;
        Request(p, {running});
        ASSERT_TRUE(PumpUntil([&] { return m_gates.back()->Arrived() == 1; }));
        g_pNowPlaying = playing;
        g_pPlayTarget = playing;

        p->DeleteEpisodes({withFile, noFile, playing, running, withFile}, deleteFiles);
        EXPECT_EQ(Episodes(p->m_pEpisodes->begin(), p->m_pEpisodes->end()), Episodes{kept});
        // The host stops playback first, then the player lets go of the file.
        EXPECT_EQ(callsAtStop, std::vector<std::vector<std::string>>{{}});
        EXPECT_EQ(player.Calls(), std::vector<std::string>{"CleanMedia"});
        EXPECT_EQ(g_pNowPlaying, nullptr);
        EXPECT_EQ(g_pPlayTarget, nullptr);
        EXPECT_EQ(Active(p), 0u);
        EXPECT_EQ(QFile::exists(withFilePath), !deleteFiles);
        EXPECT_EQ(QFile::exists(playingPath), !deleteFiles);
        EXPECT_TRUE(QFile::exists(kept->m_strLocalPath));
        for (const QString& name : FolderEntries(p->m_strFolder))
            EXPECT_FALSE(name.endsWith(QStringLiteral(".part"))) << name.toStdString();

        // Deleting what the player does not hold leaves the player alone.
        player.ClearCalls();
        callsAtStop.clear();
        p->DeleteEpisodes(*p->m_pEpisodes, deleteFiles);
        EXPECT_TRUE(p->m_pEpisodes->empty());
        EXPECT_TRUE(callsAtStop.empty());
        EXPECT_TRUE(player.Calls().empty());
    }
    g_pPlayer = nullptr;
}

TEST_F(DownloadQueueTest, DeletingFilesKeepsAFileAnotherEpisodeStillHas)
{
    // An older archive may hold two episodes with one local path: removing one of them with
    // its files must not take the other one's file.
    CPodcast* p = AddPodcast();
    CEpisode* first = AddEpisode(p, "/shared.wav", m_wav);
    CEpisode* second = AddEpisode(p, "/other.wav", m_wav);
    second->m_strLocalPath = first->m_strLocalPath;
    GetLocalPaths().Register(first, first->m_strLocalPath);
    GetLocalPaths().Register(second, second->m_strLocalPath);
    const QString path = first->m_strLocalPath;
    ASSERT_TRUE(QDir().mkpath(p->m_strFolder));
    ASSERT_TRUE(WriteFile(path, m_wav));

    p->DeleteEpisodes({first}, TRUE);
    EXPECT_TRUE(QFile::exists(path));
    p->DeleteEpisodes({second}, TRUE);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(DownloadQueueTest, SortEpisodesOrdersByTheEpisodeListsColumn)
{
    CPodcast* p = AddPodcast();
    struct Row {
        int status;
        const char* title;
        const char* duration;
        CTimeValue published;
        qint64 size;
        const char* summary;
    } rows[] = {
        {3, "beta", "00:10:00", 300, 50, "b"},
        {0, "Alpha", "00:02:00", 100, 70, "C"},
        {4, "gamma", "01:00:00", 200, -1, "a"},
    };
    Episodes e;
    for (const Row& r : rows) {
        auto* episode = new CEpisode(p);
        episode->m_nStatus = r.status;
        episode->m_strTitle = QString::fromLatin1(r.title);
        episode->m_strDuration = QString::fromLatin1(r.duration);
        episode->m_timePublished = r.published;
        episode->m_nSize = r.size;
        episode->m_strSummary = QString::fromLatin1(r.summary);
        p->m_pEpisodes->push_back(episode);
        e.push_back(episode);
    }
    struct Case {
        int column;
        std::vector<int> ascending; // descending is the reverse
    } cases[] = {
        {0, {1, 0, 2}}, {2, {1, 0, 2}}, {3, {1, 0, 2}}, {4, {1, 2, 0}}, {5, {2, 0, 1}}, {6, {2, 0, 1}},
    };
    const int savedColumn = g_nEpisodeSortColumn;
    const BOOL savedAscending = g_bEpisodeSortAscending;
    for (const Case& c : cases) {
        for (BOOL ascending : {TRUE, FALSE}) {
            SCOPED_TRACE(std::to_string(c.column) + (ascending ? " up" : " down"));
            g_nEpisodeSortColumn = c.column;
            g_bEpisodeSortAscending = ascending;
            p->SortEpisodes();
            Episodes expected;
            for (int i : c.ascending)
                expected.push_back(e[static_cast<size_t>(i)]);
            if (!ascending)
                std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(Episodes(p->m_pEpisodes->begin(), p->m_pEpisodes->end()), expected);
        }
    }
    // Column 1 and unknown columns leave the order as it is.
    const Episodes before(p->m_pEpisodes->begin(), p->m_pEpisodes->end());
    for (int column : {1, 7, -1}) {
        g_nEpisodeSortColumn = column;
        p->SortEpisodes();
        EXPECT_EQ(Episodes(p->m_pEpisodes->begin(), p->m_pEpisodes->end()), before);
    }
    g_nEpisodeSortColumn = savedColumn;
    g_bEpisodeSortAscending = savedAscending;
}

// The episode list's Update command starts a fetch without looking at running downloads:
// the fetch recomputes the server key and the folder that the workers read meanwhile. Run
// under ThreadSanitizer this shows any unlocked access. Many short downloads and many
// fetches, so that workers read while a fetch writes.
TEST_F(DownloadQueueTest, ARefetchWhileDownloadsRunSharesTheServerKeyAndFolderSafely)
{
    const QByteArray savedHome = qgetenv("MEDIAHOST_HOME");
    qputenv("MEDIAHOST_HOME", QFile::encodeName(m_dir.filePath("home")));
    g_nMaxConnections = 4;
    CPodcast* p = AddPodcast();
    auto feed = m_server.Serve("/refetch.xml", ReadFile(QStringLiteral(PODCAST_FIXTURES "/feeds/sample.xml")));
    p->m_strUrl = m_server.url("/refetch.xml");
    p->m_bLoaded = TRUE;
    // Not media: each download is one short request that ends in a failed file check.
    Episodes e;
    for (int i = 0; i < 24; ++i)
        e.push_back(AddEpisode(p, "/r" + std::to_string(i) + ".wav", QByteArray("x")));
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        Request(p, e);
        for (int fetch = 0; fetch < 4; ++fetch)
            EXPECT_EQ(FetchNow(*p), FETCH_OK);
        ASSERT_TRUE(WaitIdle(p));
    }
    for (CEpisode* episode : e)
        EXPECT_EQ(episode->m_nResult, -2);
    EXPECT_EQ(p->m_strServer, ServerKey());
    EXPECT_EQ(g_serverConnections.Count(ServerKey()), 0u);
    qputenv("MEDIAHOST_HOME", savedHome);
}

// A podcast destroyed while a download runs (no caller cancelled first) stops that download
// before its records go: the worker never walks freed records, nothing of the transfer is
// left behind, and the server's count is free again.
TEST_F(DownloadQueueTest, DestroyingAPodcastStopsItsRunningDownloadsFirst)
{
    CPodcast* p = AddPodcast();
    CEpisode* running = AddEpisode(p, "/held.wav", m_wav, Gated(1000));
    CEpisode* waiting = AddEpisode(p, "/next.wav", m_wav);
    g_nMaxConnections = 1;
    Request(p, {running, waiting});
    ASSERT_TRUE(PumpUntil([&] { return m_gates[0]->Arrived() == 1; }));
    const QString folder = p->m_strFolder;

    std::unique_ptr<CPodcast> doomed = std::move(m_podcasts.back());
    m_podcasts.pop_back();
    std::atomic<bool> destroyed{false};
    CThread destroy;
    destroy.Start([&] {
        doomed.reset();
        destroyed = true;
    });
    // The gate stays shut: only a cancelled transfer lets the destructor return.
    EXPECT_TRUE(PumpUntil([&] { return destroyed.load(); }));
    m_gates[0]->Open();
    destroy.Join();
    EXPECT_EQ(m_server.RequestCount("/next.wav"), 0);
    EXPECT_EQ(g_serverConnections.Count(ServerKey()), 0u);
    EXPECT_EQ(FolderEntries(folder), QStringList());
}

TEST_F(DownloadQueueTest, AFailedDownloadKeepsAShortReasonAndASuccessClearsIt)
{
    CPodcast* p = AddPodcast();
    auto missing = m_server.ServeStatus("/gone.wav", 404);
    CEpisode* gone = AddEpisode(p, "/unused.wav", m_wav, {}, m_server.url("/gone.wav"));
    CEpisode* notMedia = AddEpisode(p, "/text.wav", QByteArray("plain text"));
    Request(p, {gone, notMedia});
    ASSERT_TRUE(WaitFor(gone, EPISODE_FAILED));
    ASSERT_TRUE(WaitFor(notMedia, EPISODE_FAILED));
    EXPECT_EQ(gone->m_strError.Get(), "HTTP 404 Not Found");
    // No reason of its own: the list names it with the resource text of result -2.
    EXPECT_TRUE(notMedia->m_strError.Get().isEmpty());
    EXPECT_EQ(notMedia->m_nResult.load(), -2);

    auto back = m_server.Serve("/gone.wav", m_wav);
    Request(p, {gone});
    ASSERT_TRUE(WaitFor(gone, EPISODE_DOWNLOADED));
    EXPECT_TRUE(gone->m_strError.Get().isEmpty());
}
