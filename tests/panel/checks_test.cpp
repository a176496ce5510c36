// Checks while the panel runs: what a check's new episodes get by the podcast's rule, the
// host's note of them, the clean-up after a check, and the periodic check itself against a
// loopback feed (a short interval through the timer's test seam; the test waits for what the
// check does, never for a time).
#include "ui/panelfixture.h"

#include "dialogs/podcastsettingdlg.h"
#include "panel/checkresults.h"
#include "panel/checktimer.h"

#include <QComboBox>
#include <QLabel>

namespace {

constexpr CTimeValue kMay6 = 1714996800;
constexpr CTimeValue kDay = 86400;

// A feed of these enclosure paths of the server, the first the oldest.
QByteArray FeedOf(const CLoopbackServer& server, const std::vector<std::string>& paths)
{
    QByteArray xml = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Checked</title>";
    int day = 0;
    for (const std::string& path : paths) {
        ++day;
        xml += "<item><title>" + QByteArray::fromStdString(path) + "</title><pubDate>" +
               QByteArray::number(day) + " May 2024 08:00:00 +0000</pubDate><enclosure url=\"" +
               server.url(path).toUtf8() + "\" type=\"audio/mpeg\"/></item>";
    }
    return xml + "</channel></rss>";
}

// A podcast read before, holding the episode of "/old.mp3", downloaded before when
// oldFile is given.
void WriteCheckedArchive(const CLoopbackServer& server, int checkDownload, const QByteArray& oldFile = {})
{
    CArchiveContents contents;
    auto podcast = std::make_unique<CPodcast>();
    podcast->m_strUrl = server.url("/feed.xml");
    podcast->m_strTitle = QStringLiteral("Checked");
    podcast->m_bLoaded = TRUE;
    podcast->m_nCheckDownload = checkDownload;
    auto* old = new CEpisode(podcast.get());
    old->m_strTitle = QStringLiteral("/old.mp3");
    old->m_strUrl = server.url("/old.mp3");
    old->m_strFileName = QStringLiteral("old.mp3");
    old->m_timePublished = kMay6 - 30 * kDay;
    if (!oldFile.isEmpty()) {
        old->m_strLocalPath = GetEpisodeRoot() + QStringLiteral("Checked/old.mp3");
        ASSERT_TRUE(QDir().mkpath(GetEpisodeRoot() + QStringLiteral("Checked")));
        QFile file(old->m_strLocalPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(oldFile) == oldFile.size());
        old->m_nStatus = EPISODE_DOWNLOADED;
    }
    podcast->m_pEpisodes->push_back(old);
    contents.m_arrPodcasts.push_back(std::move(podcast));
    ASSERT_EQ(SavePodcastArchive(PodcastArchivePath(), contents).nStatus, ARCHIVE_OK);
}

bool Requested(const CPodcast& podcast, const QString& url)
{
    for (const CEpisode* episode : *podcast.m_pEpisodes)
        if (episode->m_strUrl == url)
            return episode->m_nStatus.load() != EPISODE_NONE;
    return false;
}

bool DownloadsEnded(CPodcast& podcast)
{
    CSingleLock lock(podcast.m_lock);
    return podcast.m_nActive == 0 && podcast.m_pWaitQueue->empty();
}

} // namespace

class ChecksTest : public CPanelTest {
protected:
    void TearDown() override
    {
        CCheckTimer::SetMinuteForTests(0);
        CPanelTest::TearDown();
    }
};

TEST_F(ChecksTest, ACheckDownloadsNewEpisodesByThePodcastsRuleAndTellsTheHost)
{
    const QByteArray mp3 = ToneMp3();
    ASSERT_FALSE(mp3.isEmpty());
    CLoopbackServer server;
    std::vector<CLoopbackServer::EndpointPtr> media;
    for (const char* path : {"/old.mp3", "/new1.mp3", "/new2.mp3"})
        media.push_back(server.Serve(path, mp3));
    auto feed = server.Serve("/feed.xml", FeedOf(server, {"/old.mp3", "/new1.mp3", "/new2.mp3"}), FeedOptions());
    struct Case {
        const char* name;
        int podcastRule; // -1: as the global setting
        int globalRule;
        bool newest; // new2.mp3, the later one
        bool other;
    };
    const Case cases[] = {
        {"as the global setting: newest", -1, DOWNLOAD_NEWEST, true, false},
        {"as the global setting: none", -1, DOWNLOAD_NONE, false, false},
        {"own rule all over global none", DOWNLOAD_ALL, DOWNLOAD_NONE, true, true},
        {"own rule newest over global all", DOWNLOAD_NEWEST, DOWNLOAD_ALL, true, false},
        {"own rule nothing over global all", DOWNLOAD_NONE, DOWNLOAD_ALL, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteCheckedArchive(server, c.podcastRule);
        m_env.Profile().WriteProfileInt(SECTION_POD_STATUS, ENTRY_EPISODES_DOWNLOAD, c.globalRule);
        m_env.m_host.Clear();
        CreatePanel();
        CPodcast* podcast = Podcasts().GetPodcast(0);
        podcast->StartFetch();
        ASSERT_TRUE(PumpUntil([&] { return m_env.m_host.Count(WM_HOST_NEW_EPISODES) == 1; }));
        EXPECT_EQ(m_env.m_host.Received(WM_HOST_NEW_EPISODES)[0].strings,
                  (QStringList{QStringLiteral("Checked"), server.url("/feed.xml"), QStringLiteral("2")}));
        EXPECT_EQ(podcast->m_pEpisodes->size(), 3u);
        EXPECT_FALSE(Requested(*podcast, server.url("/old.mp3")));
        EXPECT_EQ(Requested(*podcast, server.url("/new2.mp3")), c.newest);
        EXPECT_EQ(Requested(*podcast, server.url("/new1.mp3")), c.other);
        ASSERT_TRUE(PumpUntil([&] { return DownloadsEnded(*podcast); }));

        // A check that brings nothing new tells the host nothing.
        podcast->StartFetch();
        ASSERT_TRUE(PumpUntil([&] { return !podcast->m_bFetching; }));
        EXPECT_EQ(m_env.m_host.Count(WM_HOST_NEW_EPISODES), 1);
        DestroyPanel();
        QFile::remove(PodcastArchivePath());
    }
}

// With a minute of the setting made a few milliseconds long, the panel checks its podcast
// while it runs: the new episodes arrive, the newest is downloaded, and the clean-up after
// the check (keep 1) deletes the older download, saying so in the status bar.
TEST_F(ChecksTest, APeriodicCheckFetchesDownloadsAndCleansUp)
{
    const QByteArray mp3 = ToneMp3();
    ASSERT_FALSE(mp3.isEmpty());
    CLoopbackServer server;
    auto old = server.Serve("/old.mp3", mp3);
    auto fresh = server.Serve("/new1.mp3", mp3);
    auto feed = server.Serve("/feed.xml", FeedOf(server, {"/old.mp3", "/new1.mp3"}), FeedOptions());
    WriteCheckedArchive(server, DOWNLOAD_NEWEST, mp3);
    m_env.Profile().WriteProfileInt(SECTION_SETTINGS, ENTRY_CHECK_INTERVAL, 1);
    m_env.Profile().WriteProfileInt(SECTION_SETTINGS, ENTRY_CLEANUP_KEEP, 1);
    CCheckTimer::SetMinuteForTests(20);
    g_bFirstShowDone = false;
    CreatePanel();
    CPodcast* podcast = Podcasts().GetPodcast(0);
    CEpisode* oldEpisode = podcast->m_pEpisodes->front();
    const QString oldPath = oldEpisode->m_strLocalPath;

    ASSERT_TRUE(PumpUntil([&] { return m_env.m_host.Count(WM_HOST_NEW_EPISODES) >= 1; }));
    ASSERT_TRUE(PumpUntil([&] { return m_env.m_host.Count(WM_HOST_SHOW_STATUS) >= 1; }));
    EXPECT_EQ(m_env.m_host.Received(WM_HOST_SHOW_STATUS)[0].strings,
              QStringList{CleanupStatusText(1, mp3.size())});
    EXPECT_FALSE(QFile::exists(oldPath));
    EXPECT_EQ(oldEpisode->m_nStatus.load(), EPISODE_NONE);
    CEpisode* newEpisode = nullptr;
    for (CEpisode* episode : *podcast->m_pEpisodes)
        if (episode->m_strUrl == server.url("/new1.mp3"))
            newEpisode = episode;
    ASSERT_NE(newEpisode, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return newEpisode->m_nStatus.load() == EPISODE_DOWNLOADED; }));
    EXPECT_TRUE(QFile::exists(newEpisode->m_strLocalPath));
    // It goes on checking.
    const int requests = server.RequestCount("/feed.xml");
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount("/feed.xml") > requests; }));
}

// The settings command of the selected podcast shows its disk use and stores what the user
// chose in the podcast.
TEST_F(ChecksTest, PodcastSettingsShowTheDiskUseAndStoreTheRules)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, kMay6, FETCH_OK, 2}});
    CreatePanel();
    CPodcast* podcast = Podcasts().GetPodcast(0);
    CEpisode* episode = podcast->m_pEpisodes->front();
    {
        CSingleLock lock(podcast->m_lock);
        episode->m_strLocalPath = m_env.Home() + QStringLiteral("/a.mp3");
        episode->m_strOwnFile = episode->m_strLocalPath;
        episode->m_bOwnFileGood = true;
        episode->m_nStatus = EPISODE_DOWNLOADED;
    }
    QFile file(episode->m_strLocalPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(1536, 'x')) == 1536);
    file.close();
    Podcasts().SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    QString disk;
    m_env.m_seam.m_dialogScripts.push_back([&](CDialog& d) {
        disk = qobject_cast<QLabel*>(d.GetDlgItem(CPodcastSettingDlg::IDC_DISK_USE)->GetWidget())->text();
        qobject_cast<QComboBox*>(d.GetDlgItem(CPodcastSettingDlg::IDC_DOWNLOAD_RULE)->GetWidget())->setCurrentIndex(3);
        qobject_cast<QComboBox*>(d.GetDlgItem(CPodcastSettingDlg::IDC_KEEP_CHOICE)->GetWidget())->setCurrentIndex(1);
        ClickDlgButton(d, IDOK);
    });
    Podcasts().SendMessage(WM_COMMAND, ID_PODCAST_SETTING);
    EXPECT_EQ(m_env.m_seam.m_dialogsShown, std::vector<UINT>{CPodcastSettingDlg::IDD});
    EXPECT_EQ(disk, DiskUseText(1536, 1));
    EXPECT_EQ(disk, QStringLiteral("1.5 KB in 1 downloaded file"));
    EXPECT_EQ(podcast->m_nCheckDownload, DOWNLOAD_ALL);
    EXPECT_EQ(podcast->m_nCleanupKeep, 0);
    EXPECT_EQ(podcast->m_nCleanupPlayedDays, -1);
    // Stored with the podcast.
    DestroyPanel();
    EXPECT_EQ(ReadArchive()->m_arrPodcasts[0]->m_nCheckDownload, DOWNLOAD_ALL);
}

// An episode the user removed is not brought back by the next check (so neither announced
// nor downloaded again), also after a restart; once the feed no longer lists it, it is
// forgotten.
TEST_F(ChecksTest, ARemovedEpisodeStaysRemovedWhileTheFeedListsIt)
{
    CLoopbackServer server;
    auto feed = server.Serve("/feed.xml", FeedOf(server, {"/old.mp3", "/new1.mp3", "/new2.mp3"}), FeedOptions());
    WriteCheckedArchive(server, DOWNLOAD_NONE);
    CreatePanel();
    CPodcast* podcast = Podcasts().GetPodcast(0);
    const auto check = [&] {
        podcast->StartFetch();
        return PumpUntil([&] { return !podcast->m_bFetching; });
    };
    ASSERT_TRUE(check());
    ASSERT_EQ(m_env.m_host.Count(WM_HOST_NEW_EPISODES), 1);
    CEpisode* removed = nullptr;
    for (CEpisode* episode : *podcast->m_pEpisodes)
        if (episode->m_strUrl == server.url("/new2.mp3"))
            removed = episode;
    ASSERT_NE(removed, nullptr);
    podcast->DeleteEpisodes({removed}, FALSE);

    ASSERT_TRUE(check());
    EXPECT_EQ(podcast->m_pEpisodes->size(), 2u);
    EXPECT_EQ(m_env.m_host.Count(WM_HOST_NEW_EPISODES), 1);
    DestroyPanel();
    EXPECT_EQ(ReadArchive()->m_arrPodcasts[0]->m_setRemoved, (QSet<QString>{server.url("/new2.mp3")}));

    CreatePanel();
    podcast = Podcasts().GetPodcast(0);
    ASSERT_TRUE(check());
    EXPECT_EQ(podcast->m_pEpisodes->size(), 2u);
    EXPECT_EQ(m_env.m_host.Count(WM_HOST_NEW_EPISODES), 1);
    // The feed dropped it: nothing is kept of it.
    feed.reset();
    feed = server.Serve("/feed.xml", FeedOf(server, {"/old.mp3", "/new1.mp3"}), FeedOptions());
    ASSERT_TRUE(check());
    EXPECT_TRUE(podcast->m_setRemoved.isEmpty());
}

// What a load of older pages tells: how many came, that the feed has more pages, or why it
// failed; a title's own "%1" and "%2" stay as written.
TEST_F(ChecksTest, OlderEpisodesStatusSaysWhatCameAndWhatIsLeft)
{
    CPodcast podcast;
    podcast.m_strTitle = QStringLiteral("Deals %2 %1");
    EXPECT_EQ(OlderEpisodesStatusText(podcast), QString()); // the last fetch was a check
    const struct {
        int status;
        const char* error;
        qsizetype added;
        bool more;
        const char* text;
    } cases[] = {
        {FETCH_OK, "", 1, false, "Deals %2 %1: 1 older episode loaded."},
        {FETCH_OK, "", 12, true,
         "Deals %2 %1: 12 older episodes loaded. The feed has more pages: choose Load Older Episodes again."},
        {FETCH_OK, "", 0, false, "Deals %2 %1: no older episodes found."},
        {FETCH_FAILED, "HTTP 500", 0, true, "Deals %2 %1: older episodes could not be loaded (HTTP 500)."},
        {FETCH_FAILED, "timed out", 3, true,
         "Deals %2 %1: 3 older episodes loaded. Deals %2 %1: older episodes could not be loaded (timed out)."},
    };
    for (const auto& c : cases) {
        podcast.m_olderPagesRead = CPodcast::COlderPagesRead{c.status, QString::fromUtf8(c.error), c.added};
        podcast.m_strOlderPage = c.more ? QStringLiteral("http://h.example/feed?page=3") : QString();
        EXPECT_EQ(OlderEpisodesStatusText(podcast).toStdString(), c.text);
    }
}
