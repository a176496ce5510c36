// The clean-up rules: which downloads they let go (a table over the pure selection), and a
// clean-up of real files in a temporary home, with the podcast's disk use.
#include "download/cleanup.h"
#include "download/downloadfolder.h"
#include "framework/core/profile.h"
#include "store/globals.h"
#include "store/localpaths.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "store/settings.h"
#include "downloadtesthelpers.h"
#include "eventloop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr CTimeValue kDay = 86400;
// A fixed clock, passed in by each call, makes the day rules exact: a download played 7 days ago
// lies exactly 7 * 86400 seconds back.
constexpr CTimeValue kNow = 1767225600; // 2026-01-01

struct SelectCase {
    const char* name;
    CCleanupRules rules;
    std::vector<CCleanupCandidate> candidates;
    // Indexes into candidates, not dates. The comparison is between vectors, so their order counts
    // too.
    std::vector<size_t> selected;
};

// Shorthands: an own download published at day d, played or not, last played days ago.
CCleanupCandidate Own(int d, bool played = false, int daysAgo = 0)
{
    // Own(1, true, 30) gives a publishing time of 86400 and a last play 2592000 seconds before
    // kNow. An unplayed download gets 0 as its last play, whatever daysAgo says.
    return {d * kDay, true, false, false, played, played && daysAgo >= 0 ? kNow - daysAgo * kDay : 0};
}

TEST(CleanupSelect, RulesDeleteExactlyWhatTheySay)
{
    CCleanupCandidate playing = Own(1, true, 30);
    playing.bPlaying = true;
    CCleanupCandidate notOwn = Own(1, true, 30);
    notOwn.bOwnDownload = false; // the user's file, another episode's, or missing from the disk
    // Day 9 is newer than the downloads beside it, so with keep 2 it takes the first place, Own(2)
    // the second, and Own(1) goes.
    CCleanupCandidate pending{9 * kDay, false, true, false, false, 0};
    // Own defaults to played 0 days ago, which sets the last play to kNow; the next line has to
    // take that date away again.
    CCleanupCandidate neverPlayedDate = Own(1, true);
    neverPlayedDate.timeLastPlayed = 0; // marked played, never played here

    // The rules are the number to keep, then the days after playing; 0 turns a rule off. In the
    // last row keep 2 spares days 9 and 8, so indexes 2 and 3 go. Index 0 goes as well, played 10
    // days ago against a limit of 3, yet it still used up one of the two places.
    const std::vector<SelectCase> cases = {
        {"no rules", {0, 0}, {Own(1, true, 100), Own(2)}, {}},
        {"keep 2 of 4: the two oldest go, played or not", {2, 0}, {Own(3), Own(1), Own(4), Own(2, true, 1)}, {1, 3}},
        {"keep more than there are", {5, 0}, {Own(1), Own(2)}, {}},
        {"equal dates: the later in the list goes", {1, 0}, {Own(5), Own(5)}, {1}},
        {"a download under way takes a place", {2, 0}, {Own(1), pending, Own(2)}, {0}},
        {"played 7 days ago, rule 7 days", {0, 7}, {Own(1, true, 7)}, {0}},
        {"played 6 days ago, rule 7 days", {0, 7}, {Own(1, true, 6)}, {}},
        {"unplayed old download stays without keep-N", {0, 1}, {Own(1, false)}, {}},
        {"played without a date to count from stays", {0, 1}, {neverPlayedDate}, {}},
        {"the playing episode never goes", {1, 1}, {Own(5), playing}, {}},
        {"not own files never go, nor count", {1, 1}, {notOwn, Own(2), Own(3)}, {1}},
        {"both rules together", {2, 3}, {Own(9, true, 10), Own(8), Own(7), Own(6, false)}, {0, 2, 3}},
    };
    for (const SelectCase& c : cases)
        EXPECT_EQ(SelectCleanup(c.candidates, c.rules, kNow), c.selected) << c.name;
}

class CleanupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_savedHome = qgetenv("MEDIAHOST_HOME");
        qputenv("MEDIAHOST_HOME", QFile::encodeName(m_dir.filePath("home")));
        m_pProfile = std::make_unique<CIniProfile>(m_dir.filePath(QStringLiteral("profile.ini")));
        AfxSetProfile(m_pProfile.get());
        g_hEpisodeListWnd = m_list.hwnd();
        m_podcast.m_strTitle = QStringLiteral("Show");
        m_podcast.m_strUrl = QStringLiteral("http://127.0.0.1/feed.xml");
        // Works out m_strFolder from the home, the profile and the title, so all three must be set
        // before this call.
        PodcastDownloadFolder(m_podcast);
        ASSERT_TRUE(QDir().mkpath(m_podcast.m_strFolder));
        g_pShownPodcast = &m_podcast;
    }
    // The globals point at fixture members, which are destroyed after this returns, so they must
    // be cleared here.
    void TearDown() override
    {
        g_pNowPlaying = nullptr;
        g_pShownPodcast = nullptr;
        g_hEpisodeListWnd = 0;
        AfxSetProfile(nullptr);
        qputenv("MEDIAHOST_HOME", m_savedHome);
    }

    // An episode published at day d; with bytes, a downloaded file of that size.
    CEpisode* Add(const char* name, int d, int bytes)
    {
        auto* episode = new CEpisode(&m_podcast);
        episode->m_strTitle = QString::fromLatin1(name);
        episode->m_timePublished = d * kDay;
        // The folder already ends in a slash, so "old" becomes Show/old.mp3 below the episode
        // root.
        episode->m_strLocalPath = m_podcast.m_strFolder + QString::fromLatin1(name) + QStringLiteral(".mp3");
        GetLocalPaths().Register(episode, episode->m_strLocalPath);
        m_podcast.m_pEpisodes->push_back(episode);
        if (bytes > 0) {
            EXPECT_TRUE(WriteFile(episode->m_strLocalPath, QByteArray(bytes, 'x')));
            // Status, own file and good flag together mark the file as this episode's finished
            // download, not a stray file at its path.
            episode->m_nStatus = EPISODE_DOWNLOADED;
            episode->m_strOwnFile = episode->m_strLocalPath;
            episode->m_bOwnFileGood = true;
        }
        return episode;
    }

    // Declared first and so destroyed last: the folder outlives the profile and the podcast whose
    // paths lie in it.
    QTemporaryDir m_dir;
    QByteArray m_savedHome;
    std::unique_ptr<CIniProfile> m_pProfile;
    CRecordingEpisodeList m_list;
    CPodcast m_podcast;
};

TEST_F(CleanupTest, ACleanUpDeletesTheSelectedFilesAndKeepsTheirEpisodes)
{
    CEpisode* newest = Add("newest", 10, 1000);
    CEpisode* second = Add("second", 9, 2000);
    CEpisode* old = Add("old", 5, 3000);
    CEpisode* playedLongAgo = Add("played", 8, 4000);
    playedLongAgo->m_bPlayed = TRUE;
    playedLongAgo->m_timeLastPlayed = kNow - 30 * kDay;
    CEpisode* chosen = Add("chosen", 1, 5000);
    chosen->m_bUserFile = TRUE; // the user pointed it at this file
    CEpisode* playing = Add("playing", 2, 6000);
    g_pNowPlaying = playing;
    CEpisode* missing = Add("missing", 3, 7000);
    // The episode keeps its downloaded status, so only a look at the disk can tell that the file
    // is gone.
    ASSERT_TRUE(QFile::remove(missing->m_strLocalPath));
    Add("never", 11, 0);
    const QString oldPath = old->m_strLocalPath;

    // The user's own file (5000), the missing one (7000) and the episode without a download are
    // left out; the playing one counts.
    EXPECT_EQ(PodcastDiskUse(m_podcast).nBytes, 1000 + 2000 + 3000 + 4000 + 6000);
    EXPECT_EQ(PodcastDiskUse(m_podcast).nFiles, 5);
    // Global defaults: keep 3; the podcast's own rule: played downloads go after 7 days.
    m_pProfile->WriteProfileInt(SECTION_SETTINGS, ENTRY_CLEANUP_KEEP, 3);
    m_podcast.m_nCleanupPlayedDays = 7;
    const QStringList before = FolderEntries(m_podcast.m_strFolder);

    // By date the three kept are newest, second and played, so old goes under the keep rule. The
    // played one, last heard 30 days ago, then goes under the 7-day rule. Playing, from day 2, is
    // past the limit too but is spared.
    const CCleanupResult result = CleanUpPodcast(m_podcast, kNow);
    EXPECT_EQ(result.nDeleted, 2);
    EXPECT_EQ(result.nBytesFreed, 3000 + 4000);
    QStringList expected = before;
    expected.removeAll(QStringLiteral("old.mp3"));
    expected.removeAll(QStringLiteral("played.mp3"));
    // Comparing the whole listing also catches a wrongly deleted neighbour or a leftover file.
    EXPECT_EQ(FolderEntries(m_podcast.m_strFolder), expected);
    EXPECT_EQ(m_podcast.m_pEpisodes->size(), 8u);
    for (CEpisode* gone : {old, playedLongAgo}) {
        EXPECT_EQ(gone->m_nStatus.load(), EPISODE_NONE);
        EXPECT_TRUE(gone->m_strOwnFile.isEmpty());
    }
    EXPECT_EQ(old->m_strLocalPath, oldPath);
    EXPECT_TRUE(playedLongAgo->m_bPlayed);
    // The list's change notices are counted only after the event loop has run.
    PumpEvents();
    EXPECT_EQ(m_list.ChangesOf(old, EPISODE_COLUMN_STATUS), 1);
    for (CEpisode* kept : {newest, second, chosen, playing})
        EXPECT_EQ(kept->m_nStatus.load(), EPISODE_DOWNLOADED);
    EXPECT_EQ(PodcastDiskUse(m_podcast).nBytes, 1000 + 2000 + 6000);

    // Done once, a second clean-up finds nothing; the podcast's "no limit" overrides the default.
    m_podcast.m_nCleanupKeep = 0;
    // The episode loses its protection as the playing one, but it was never marked played, so the
    // 7-day rule still passes it by.
    g_pNowPlaying = nullptr;
    EXPECT_EQ(CleanUpPodcast(m_podcast, kNow).nDeleted, 0);
}

} // namespace
