// The podcast list on a real panel: the archive at creation and destruction, fetch results
// posted by fetch threads, removal, sorting by header clicks, the context menu, the
// tooltip and the row painting.
#include "ui/panelfixture.h"
#include "ui/paintrecorder.h"

#include "dialogs/descriptiondlg.h"
#include "dialogs/podcastdeletedlg.h"
#include "dialogs/podcasthistorydlg.h"
#include "framework/core/resources.h"
#include "framework/core/timeutil.h"
#include "framework/ui/dc.h"
#include "loopbackserver.h"
#include "silentserver.h"
#include "testfiles.h"
#include "store/feedresult.h"
#include "views/episodepainter.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QPainter>

namespace {

// Expected texts come from the string resources by id, so a reworded string does not break a test
// while a wrong id still does.
QString Text(UINT id) { return LoadResourceString(id); }

// 2024-05-06 12:00 UTC and the days after it.
constexpr CTimeValue kMay6 = 1714996800;
// 24 * 60 * 60 seconds. kMay6 is noon UTC, so kMay6 + kDay is noon on 7 May, and the calendar day
// stays the same in any zone less than twelve hours from UTC.
constexpr CTimeValue kDay = 86400;

// Builds an RSS feed with one item per enclosure address. The title goes into the markup
// unescaped, so callers must not pass '<' or '&' in it. Without enclosures the result is a
// complete channel that has no items.
QByteArray FeedXml(const QString& title, const QStringList& enclosures = {})
{
    QByteArray xml = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title.toUtf8() +
                     "</title><description>About " + title.toUtf8() + "</description>"
                     "<pubDate>Mon, 06 May 2024 09:00:00 +0000</pubDate>";
    int n = 0;
    for (const QString& url : enclosures) {
        ++n;
        // Item 1 is dated 10 May and each later one 8 May, so the first address passed is the
        // newest episode wherever it is compared with the others. The channel's own date, 6 May,
        // is older than both and is the one the podcast's row shows.
        xml += "<item><title>Item " + QByteArray::number(n) + "</title><pubDate>" +
               (n == 1 ? "Fri, 10 May 2024 08:00:00 +0000" : "Wed, 08 May 2024 08:00:00 +0000") +
               "</pubDate><enclosure url=\"" + url.toUtf8() + "\" type=\"audio/mpeg\"/></item>";
    }
    return xml + "</channel></rss>";
}

// Hands the list a fetch result as the fetch thread does: parked in the podcast, announced
// by a posted message.
void PostFetchResult(CPodcast* podcast, std::unique_ptr<CFeedResult> result, bool firstFetch)
{
    {
        // The lock covers the hand-over of the result and is released at the closing brace, before
        // the message is posted.
        CSingleLock lock(podcast->m_lock);
        podcast->m_pFetchResult = std::move(result);
    }
    // The message carries the bare podcast pointer, so the podcast must still exist when the queue
    // is pumped. The second parameter is 1 for a first fetch, which is what makes the list write a
    // history entry.
    PostMessage(g_hPodcastListWnd.load(), WM_PODCAST_FETCHED, reinterpret_cast<WPARAM>(podcast), firstFetch ? 1 : 0);
}

std::unique_ptr<CFeedResult> OkResult(const QString& title, int items, const QString& urlPrefix)
{
    auto result = std::make_unique<CFeedResult>();
    result->nStatus = FETCH_OK;
    result->title = title;
    for (int i = 0; i < items; ++i) {
        // Episodes inside a result have no podcast yet, hence the null owner.
        auto episode = std::make_unique<CEpisode>(nullptr);
        episode->m_strTitle = QStringLiteral("New %1").arg(i);
        episode->m_strUrl = QStringLiteral("%1/new%2.mp3").arg(urlPrefix).arg(i);
        episode->m_strFileName = QStringLiteral("new%1.mp3").arg(i);
        result->items.push_back(std::move(episode));
    }
    return result;
}

// Reads one column from top to bottom, so a single comparison with a vector checks the number of
// rows, their order and their texts.
std::vector<QString> Column(CPodcastList& list, int column)
{
    std::vector<QString> texts;
    for (int row = 0; row < list.GetItemCount(); ++row)
        texts.push_back(list.GetItemText(row, column));
    return texts;
}

} // namespace

// Drives the podcast list the way a user does: rows are selected through item states and sorting
// goes through real clicks on the header. A test writes its archive before it calls CreatePanel,
// because the list loads the archive while it is being created.
class PodcastListTest : public CPanelTest {
protected:
    // Replaces the whole selection and focus. Selection and focus are separate here:
    // SelectRows({2}, 1) selects row 2 and focuses row 1, and SelectRows({}) leaves no row with
    // either.
    void SelectRows(std::initializer_list<int> rows, int focused = -1)
    {
        // Index -1 addresses every row at once. Without this step the states left by an earlier
        // call, or by AddPodcastRow, which selects its new row, would mix with the requested ones.
        Podcasts().SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        for (int row : rows)
            Podcasts().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        if (focused >= 0)
            Podcasts().SetItemState(focused, LVIS_FOCUSED, LVIS_FOCUSED);
    }
    void ClickHeader(int column)
    {
        CHeaderCtrl* header = Podcasts().GetHeaderCtrl();
        // The click lands in the middle of the column, away from the dividers at its edges, where
        // a header takes the mouse as the start of a resize.
        CRect rc;
        header->GetItemRect(column, &rc);
        uitest::Click(header->GetWidget(), QPoint((rc.left + rc.right) / 2, rc.Height() / 2));
    }
};

TEST_F(PodcastListTest, CreationLoadsTheArchiveInRowOrder)
{
    // Three histories of a podcast: a good last fetch, a failed fetch after an earlier good one,
    // and no good fetch at all. The last number is how many episodes the record gets, and the
    // second list holds the addresses in the subscription history, which need not be subscribed
    // any more.
    WritePreparedArchive(
        {{QStringLiteral("http://feeds.test/ok"), QStringLiteral("Fine"), QStringLiteral("All good"), kMay6, FETCH_OK, 2},
         {QStringLiteral("http://feeds.test/failed"), QStringLiteral("Once fine"), QStringLiteral("Then broken"), kMay6,
          FETCH_FAILED, 1},
         {QStringLiteral("http://feeds.test/never"), {}, {}, 0, FETCH_FAILED, 0}},
        {QStringLiteral("http://feeds.test/ok"), QStringLiteral("http://feeds.test/gone")});
    CreatePanel();

    ASSERT_EQ(Podcasts().GetItemCount(), 3);
    EXPECT_EQ(Column(Podcasts(), 0), (std::vector<QString>{QString(), Text(11677), Text(11677)}));
    // A podcast whose last fetch failed still shows what an earlier fetch gave it.
    EXPECT_EQ(Column(Podcasts(), 1),
              (std::vector<QString>{QStringLiteral("Fine"), QStringLiteral("Once fine"), QStringLiteral("http://feeds.test/never")}));
    // A date of 0 stands for "no date" and gives an empty cell, not a day in 1970.
    EXPECT_EQ(Column(Podcasts(), 2), (std::vector<QString>{QStringLiteral("2024-05-06"), QStringLiteral("2024-05-06"), QString()}));
    EXPECT_EQ(Column(Podcasts(), 3), (std::vector<QString>{QStringLiteral("All good"), QStringLiteral("Then broken"), QString()}));
    EXPECT_EQ(Podcasts().GetPodcast(0)->m_pEpisodes->size(), 2u);
    // A podcast from the archive counts as loaded even if none of its fetches ever succeeded.
    EXPECT_TRUE(Podcasts().GetPodcast(2)->m_bLoaded);
    EXPECT_FALSE(Podcasts().GetPodcast(0)->m_bFetching);
    // The version is read from the prepared file; a list that found no archive keeps 0, as the
    // next test checks.
    EXPECT_EQ(Podcasts().m_nArchiveVersion, 2);
    EXPECT_EQ(Podcasts().m_mapHistory.size(), 2u);
    EXPECT_EQ(m_env.m_host.Count(WM_HOST_LIST_CREATED), 2);
}

TEST_F(PodcastListTest, MissingArchiveStartsEmptyAndDestructionWritesTheRowsAndHistory)
{
    CreatePanel();
    EXPECT_EQ(Podcasts().GetItemCount(), 0);
    EXPECT_EQ(Podcasts().m_nArchiveVersion, 0);

    for (const char* url : {"http://feeds.test/one", "http://feeds.test/two"}) {
        // The test never deletes these podcasts: adding the row hands them to the list.
        auto* podcast = new CPodcast;
        podcast->m_strUrl = QString::fromLatin1(url);
        podcast->m_bLoaded = TRUE;
        Podcasts().AddPodcastRow(podcast);
    }
    auto item = std::make_unique<CHistoryItem>();
    item->m_strUrl = QStringLiteral("http://feeds.test/old");
    Podcasts().m_mapHistory[item->m_strUrl] = std::move(item);
    // The archive is written while the panel is destroyed, so the file can be read back only after
    // this line.
    DestroyPanel();

    const auto archive = ReadArchive();
    ASSERT_EQ(archive->m_arrPodcasts.size(), 2u);
    EXPECT_EQ(archive->m_arrPodcasts[0]->m_strUrl, QStringLiteral("http://feeds.test/one"));
    EXPECT_EQ(archive->m_arrPodcasts[1]->m_strUrl, QStringLiteral("http://feeds.test/two"));
    EXPECT_EQ(archive->m_mapHistory.count(QStringLiteral("http://feeds.test/old")), 1u);
    // The published window handle is cleared with the window, so it no longer names a destroyed
    // list as the target for fetch results.
    EXPECT_EQ(g_hPodcastListWnd.load(), 0u);
}

// A host that ends its process right after the panel goes: the archive is written as ever,
// nothing keeps pointing at the podcasts, and they are left whole rather than freed.
TEST_F(PodcastListTest, RecordsLeftToTheProcessEndAreSavedAndForgotten)
{
    WritePreparedArchive(
        {{QStringLiteral("http://feeds.test/kept"), QStringLiteral("Kept"), QStringLiteral("Left whole"), kMay6, FETCH_OK, 2}});
    CPodcastPanel& panel = CreatePanel();
    ASSERT_EQ(Podcasts().GetItemCount(), 1);
    // Both pointers are used again after the panel is gone. That is allowed here only because the
    // panel is told below to leave its records unfreed.
    CPodcast* podcast = Podcasts().GetPodcast(0);
    CEpisode* episode = podcast->m_pEpisodes->front();
    // Showing the podcast and setting the two playback pointers gives every global that can refer
    // to a record a value, so the null checks further down prove that each was cleared.
    Episodes().ShowPodcast(podcast);
    g_pNowPlaying = episode;
    g_pPlayTarget = episode;
    episode->m_nStatus = EPISODE_DOWNLOADED; // a change the save must write

    // Must come before DestroyPanel, since the destruction decides whether the podcasts and
    // episodes are freed.
    panel.SetProcessEndsAfterDestroy(TRUE);
    DestroyPanel();

    EXPECT_EQ(g_pShownPodcast.load(), nullptr);
    EXPECT_EQ(g_pNowPlaying, nullptr);
    EXPECT_EQ(g_pPlayTarget, nullptr);
    // Still readable: a sanitizer would report a read of freed memory here.
    EXPECT_EQ(podcast->m_strTitle, QStringLiteral("Kept"));
    EXPECT_EQ(episode->m_pPodcast, podcast);
    const auto archive = ReadArchive();
    ASSERT_EQ(archive->m_arrPodcasts.size(), 1u);
    ASSERT_EQ(archive->m_arrPodcasts[0]->m_pEpisodes->size(), 2u);
    // Exactly the changed episode comes back as downloaded and its sibling stays untouched, which
    // shows that the save took the current state and not the one that was loaded.
    for (const CEpisode* saved : *archive->m_arrPodcasts[0]->m_pEpisodes)
        EXPECT_EQ(saved->m_nStatus.load(), saved->m_strUrl == episode->m_strUrl ? EPISODE_DOWNLOADED : EPISODE_NONE);
}

TEST_F(PodcastListTest, FirstFetchFillsTheRowRecordsHistoryAndDownloadsTheNewestEpisode)
{
    const QByteArray mp3 = ToneMp3();
    ASSERT_FALSE(mp3.isEmpty());
    CLoopbackServer server;
    auto newest = server.Serve("/media/newest.mp3", mp3);
    // The older episode's address answers 404 but still counts its requests, so an unwanted
    // download would show up in RequestCount below.
    auto older = server.ServeStatus("/media/older.mp3", 404);
    auto feed = server.Serve(
        "/feed.xml", FeedXml(QStringLiteral("Loopback Radio"), {server.url("/media/newest.mp3"), server.url("/media/older.mp3")}),
        FeedOptions());
    // With 1, a first fetch downloads the newest episode and leaves the others alone. The test of
    // the left-out items uses 2 for no download.
    m_env.Profile().WriteProfileInt(SECTION_POD_STATUS, ENTRY_EPISODES_DOWNLOAD, 1);
    CPodcastPanel& panel = CreatePanel();

    auto* podcast = new CPodcast;
    podcast->m_strUrl = server.url("/feed.xml");
    // The row has to exist before the fetch starts, because a result for a podcast that is not in
    // the list is dropped. Adding the row also selects it, which is why the episode list shows
    // this podcast without any further call.
    Podcasts().AddPodcastRow(podcast);
    podcast->StartFetch();
    // Nothing has been pumped yet, so the fetching text must have been set by StartFetch itself
    // and not by a message that comes later.
    EXPECT_EQ(Podcasts().GetItemText(0, 0), Text(11665));
    EXPECT_EQ(Episodes().m_pShownPodcast, podcast);
    EXPECT_EQ(Episodes().GetItemCount(), 0);

    // The title appears when the list handles the posted result, so this wait covers the request,
    // the parsing and the message together.
    ASSERT_TRUE(PumpUntil([&] { return Podcasts().GetItemText(0, 1) == QStringLiteral("Loopback Radio"); }));
    EXPECT_EQ(Podcasts().GetItemText(0, 0), QString());
    EXPECT_EQ(Podcasts().GetItemText(0, 2), QStringLiteral("2024-05-06"));
    EXPECT_EQ(Podcasts().GetItemText(0, 3), QStringLiteral("About Loopback Radio"));
    EXPECT_FALSE(podcast->m_bFetching);
    // The shown podcast is refilled.
    EXPECT_EQ(Episodes().GetItemCount(), 2);
    ASSERT_EQ(Podcasts().m_mapHistory.count(podcast->m_strUrl), 1u);
    EXPECT_EQ(Podcasts().m_mapHistory[podcast->m_strUrl]->m_strTitle, QStringLiteral("Loopback Radio"));

    // The newest episode alone is downloaded, and handed to the host.
    ASSERT_TRUE(PumpUntil([&] { return m_env.m_host.Count(WM_HOST_NEW_FILES) == 1; }));
    // Checked only after the host has got its file, when the choice of what to download has
    // already been made; checked earlier, a count of 0 would prove little.
    EXPECT_EQ(server.RequestCount("/media/older.mp3"), 0);
    const CEpisode* downloaded = nullptr;
    for (const CEpisode* episode : *podcast->m_pEpisodes)
        if (episode->m_nStatus == EPISODE_DOWNLOADED)
            downloaded = episode;
    ASSERT_NE(downloaded, nullptr);
    EXPECT_EQ(downloaded->m_strUrl, server.url("/media/newest.mp3"));
    // The message to the host carries the path of the file on disk, not the address it was loaded
    // from.
    EXPECT_EQ(m_env.m_host.Received(WM_HOST_NEW_FILES)[0].strings, QStringList{downloaded->m_strLocalPath});
    (void)panel;
}

TEST_F(PodcastListTest, FailedFirstFetchKeepsTheAddressAndStartsNothing)
{
    CLoopbackServer server;
    auto missing = server.ServeStatus("/missing.xml", 404);
    m_env.Profile().WriteProfileInt(SECTION_POD_STATUS, ENTRY_EPISODES_DOWNLOAD, 0);
    CreatePanel();
    auto* podcast = new CPodcast;
    podcast->m_strUrl = server.url("/missing.xml");
    Podcasts().AddPodcastRow(podcast);
    podcast->StartFetch();

    // The flag drops for a failure just as for a success, so a wait on it ends either way, and the
    // status has to be checked separately.
    ASSERT_TRUE(PumpUntil([&] { return !podcast->m_bFetching; }));
    EXPECT_EQ(podcast->m_nStatus, FETCH_FAILED);
    // A failed first fetch still marks the podcast as loaded. The row then shows the failure text
    // and, for want of a title, the address.
    EXPECT_TRUE(podcast->m_bLoaded);
    EXPECT_EQ(Podcasts().GetItemText(0, 0), Text(11677));
    EXPECT_EQ(Podcasts().GetItemText(0, 1), server.url("/missing.xml"));
    // A history entry is made by a first fetch that succeeds; a failed one leaves no trace there.
    EXPECT_TRUE(Podcasts().m_mapHistory.empty());
    EXPECT_TRUE(podcast->m_pEpisodes->empty());
    EXPECT_EQ(podcast->m_nActive, 0u);
    EXPECT_EQ(m_env.m_host.Count(WM_HOST_NEW_FILES), 0);
}

TEST_F(PodcastListTest, ResultOfAPodcastThatIsNoRowIsDropped)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, kMay6, FETCH_OK, 1}});
    CreatePanel();
    // A record the list does not own, as a removed podcast's late message would name.
    CPodcast stranger;
    stranger.m_strUrl = QStringLiteral("http://feeds.test/stranger");
    PostFetchResult(&stranger, OkResult(QStringLiteral("Stranger"), 2, stranger.m_strUrl), true);
    // The message must be handled before the stranger, a local object, goes out of scope, because
    // it holds a bare pointer to it.
    PumpEvents();
    EXPECT_EQ(Podcasts().GetItemCount(), 1);
    EXPECT_TRUE(Podcasts().m_mapHistory.empty());
    CSingleLock lock(stranger.m_lock);
    // The result is still parked, so the handler looked for the row first and left the podcast
    // alone when it found none.
    EXPECT_NE(stranger.m_pFetchResult, nullptr);
}

TEST_F(PodcastListTest, LaterFetchRefreshesTheEpisodeListOnlyForTheShownPodcast)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, kMay6, FETCH_OK, 1},
                          {QStringLiteral("http://feeds.test/b"), QStringLiteral("B"), {}, kMay6, FETCH_OK, 1}});
    CreatePanel();
    SelectRows({0}, 0);
    CPodcast* a = Podcasts().GetPodcast(0);
    CPodcast* b = Podcasts().GetPodcast(1);
    ASSERT_EQ(Episodes().m_pShownPodcast, a);

    // The result is for the podcast that is not shown. Its row and its episodes change, while the
    // episode list keeps showing the single episode of the other one.
    PostFetchResult(b, OkResult(QStringLiteral("B renamed"), 3, b->m_strUrl), false);
    ASSERT_TRUE(PumpUntil([&] { return Podcasts().GetItemText(1, 1) == QStringLiteral("B renamed"); }));
    EXPECT_EQ(Episodes().m_pShownPodcast, a);
    EXPECT_EQ(Episodes().GetItemCount(), 1);
    // 1 episode from the archive and 3 from the result make 4: a fetch adds to the known episodes
    // and does not drop those the feed no longer names.
    EXPECT_EQ(b->m_pEpisodes->size(), 4u);

    PostFetchResult(a, OkResult(QStringLiteral("A renamed"), 2, a->m_strUrl), false);
    ASSERT_TRUE(PumpUntil([&] { return Podcasts().GetItemText(0, 1) == QStringLiteral("A renamed"); }));
    // The shown podcast had 1 episode and gets 2 more, and the episode list follows without a new
    // selection.
    EXPECT_EQ(Episodes().GetItemCount(), 3);
    // Later fetches make no history entries.
    EXPECT_TRUE(Podcasts().m_mapHistory.empty());
}

// Once sorted by the user, a new subscription goes where the sort puts it, and again when
// its first read gives it a title; the selection and the focus go with it. A list the user
// never sorted keeps the archive's order and appends.
TEST_F(PodcastListTest, AddedRowsGoWhereTheSortPutsThem)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/1"), QStringLiteral("cherry"), {}, kMay6, FETCH_OK, 0},
                          {QStringLiteral("http://feeds.test/2"), QStringLiteral("apple"), {}, kMay6, FETCH_OK, 0}});
    CreatePanel();
    auto* unsorted = new CPodcast;
    unsorted->m_strUrl = QStringLiteral("http://feeds.test/3");
    Podcasts().AddPodcastRow(unsorted);
    // Before any header click a new row goes to the end, index 2 behind the two rows from the
    // archive.
    EXPECT_EQ(Podcasts().FindPodcastRow(unsorted), 2);
    PostFetchResult(unsorted, OkResult(QStringLiteral("banana"), 0, unsorted->m_strUrl), true);
    ASSERT_TRUE(PumpUntil([&] { return unsorted->m_strTitle == QStringLiteral("banana"); }));
    // "banana" would belong between the other two, but getting its title does not move it as long
    // as the user has not sorted.
    EXPECT_EQ(Column(Podcasts(), 1), (std::vector<QString>{"cherry", "apple", "banana"}));

    ClickHeader(1); // by title, ascending
    ASSERT_EQ(Column(Podcasts(), 1), (std::vector<QString>{"apple", "banana", "cherry"}));
    auto* added = new CPodcast;
    added->m_strUrl = QStringLiteral("http://feeds.test/4");
    Podcasts().AddPodcastRow(added);
    // No title yet: before every titled podcast.
    EXPECT_EQ(Podcasts().FindPodcastRow(added), 0);
    EXPECT_EQ(Podcasts().GetNextItem(-1, LVNI_SELECTED), 0);
    PostFetchResult(added, OkResult(QStringLiteral("blueberry"), 0, added->m_strUrl), true);
    ASSERT_TRUE(PumpUntil([&] { return added->m_strTitle == QStringLiteral("blueberry"); }));
    // The untitled row was at 0; with the title "blueberry" it passes "apple" and "banana" and
    // lands at 2.
    EXPECT_EQ(Column(Podcasts(), 1), (std::vector<QString>{"apple", "banana", "blueberry", "cherry"}));
    // Row indexes change when a row moves, so selection and focus have to travel with the podcast.
    // Had they stayed at index 0, "apple" would now be selected and shown.
    EXPECT_EQ(Podcasts().GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_EQ(Podcasts().GetNextItem(-1, LVNI_FOCUSED), 2);
    EXPECT_EQ(Episodes().m_pShownPodcast, added);

    // A read that renames a podcast moves it too.
    PostFetchResult(unsorted, OkResult(QStringLiteral("date"), 0, unsorted->m_strUrl), false);
    // The rename from "banana" to "date" takes this podcast from row 1 to row 3, although it is
    // neither selected nor a new subscription.
    ASSERT_TRUE(PumpUntil([&] { return unsorted->m_strTitle == QStringLiteral("date"); }));
    EXPECT_EQ(Column(Podcasts(), 1), (std::vector<QString>{"apple", "blueberry", "cherry", "date"}));
}

// Episodes a check brings go where the episode list's sort puts them, and the episodes the
// listener selected stay selected.
TEST_F(PodcastListTest, EpisodesACheckBringsGoWhereTheSortPutsThem)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/o"), QStringLiteral("O"), {}, kMay6, FETCH_OK, 2}});
    CreatePanel();
    SelectRows({0}, 0);
    CPodcast* podcast = Podcasts().GetPodcast(0);
    ASSERT_EQ(Episodes().m_pShownPodcast, podcast);
    CRect rc;
    Episodes().m_header.GetItemRect(CEpisodeList::COLUMN_TITLE, &rc);
    // One click on the title header sorts the episodes by title in ascending order, as the first
    // check of the titles confirms.
    uitest::Click(Episodes().m_header.GetWidget(), QPoint((rc.left + rc.right) / 2, rc.Height() / 2));
    // Each row's item data is the pointer to its episode, so the titles are read from the records
    // and do not depend on how a cell writes them.
    const auto titles = [&] {
        std::vector<QString> texts;
        for (int row = 0; row < Episodes().GetItemCount(); ++row)
            texts.push_back(reinterpret_cast<CEpisode*>(Episodes().GetItemData(row))->m_strTitle);
        return texts;
    };
    ASSERT_EQ(titles(), (std::vector<QString>{"O episode 1", "O episode 2"}));
    // Selects "O episode 2" at row 1. The two new episodes sort before it, so the same episode
    // must be found selected and focused at row 3 afterwards.
    Episodes().SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);

    PostFetchResult(podcast, OkResult(QStringLiteral("O"), 2, podcast->m_strUrl), false);
    ASSERT_TRUE(PumpUntil([&] { return Episodes().GetItemCount() == 4; }));
    EXPECT_EQ(titles(), (std::vector<QString>{"New 0", "New 1", "O episode 1", "O episode 2"}));
    EXPECT_EQ(Episodes().GetSelectedCount(), 1u);
    EXPECT_EQ(Episodes().GetNextItem(-1, LVNI_SELECTED), 3);
    EXPECT_EQ(Episodes().GetNextItem(-1, LVNI_FOCUSED), 3);
}

TEST_F(PodcastListTest, FocusedRowChoosesTheShownPodcast)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, kMay6, FETCH_OK, 1},
                          {QStringLiteral("http://feeds.test/b"), QStringLiteral("B"), {}, kMay6, FETCH_OK, 2}});
    CreatePanel();
    SelectRows({1}, 1);
    EXPECT_EQ(Episodes().m_pShownPodcast, Podcasts().GetPodcast(1));
    EXPECT_EQ(Episodes().GetItemCount(), 2);
    // Taking the focus away from every row empties the episode list as well; the last shown
    // podcast does not linger.
    SelectRows({}, -1);
    EXPECT_EQ(Episodes().m_pShownPodcast, nullptr);
}

TEST_F(PodcastListTest, SelectByUrlMatchesExactlyAndClearsTheOthers)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, kMay6, FETCH_OK, 0},
                          {QStringLiteral("http://feeds.test/b"), QStringLiteral("B"), {}, kMay6, FETCH_OK, 0}});
    CreatePanel();
    struct Case {
        const char* url;
        BOOL found;
        UINT state0;
        UINT state1;
    };
    const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
    // The third address differs from a known one in the case of one letter and must not match. The
    // empty address finds nothing either.
    for (const Case& c : {Case{"http://feeds.test/b", TRUE, 0, both}, Case{"http://feeds.test/a", TRUE, both, 0},
                          Case{"http://feeds.test/A", FALSE, 0, 0}, Case{"", FALSE, 0, 0}}) {
        // Every case starts with both rows selected, so the cleared states below are the work of
        // the call. They are cleared even if no podcast matches.
        SelectRows({0, 1}, 1);
        EXPECT_EQ(Podcasts().SelectPodcastByUrl(QString::fromLatin1(c.url)), c.found) << c.url;
        EXPECT_EQ(Podcasts().GetItemState(0, both), c.state0) << c.url;
        EXPECT_EQ(Podcasts().GetItemState(1, both), c.state1) << c.url;
    }
}

TEST_F(PodcastListTest, UpdateCommandsMarkTheRowsAndFetch)
{
    CLoopbackServer server;
    // The gate holds both answers back, so the rows stay in the fetching state for as long as the
    // checks need. Without it a quick local answer could clear the text first.
    const CLoopbackServer::GatePtr gate = CLoopbackServer::MakeGate();
    auto a = server.Serve("/a.xml", FeedXml(QStringLiteral("A")), FeedOptions(gate));
    auto b = server.Serve("/b.xml", FeedXml(QStringLiteral("B")), FeedOptions(gate));
    WritePreparedArchive({{server.url("/a.xml"), QStringLiteral("A"), {}, kMay6, FETCH_OK, 0},
                          {server.url("/b.xml"), QStringLiteral("B"), {}, kMay6, FETCH_OK, 0}});
    CreatePanel();

    SelectRows({1}, 1);
    // The command reaches the selected row alone: the second podcast starts to fetch and the first
    // stays idle.
    Podcasts().SendMessage(WM_COMMAND, ID_PODCAST_UPDATE);
    EXPECT_EQ(Column(Podcasts(), 0), (std::vector<QString>{QString(), Text(11665)}));
    EXPECT_FALSE(Podcasts().GetPodcast(0)->m_bFetching);
    EXPECT_TRUE(Podcasts().GetPodcast(1)->m_bFetching);

    // The second podcast is already fetching at this point; it keeps its state and the first one
    // joins it.
    Podcasts().UpdateAll();
    EXPECT_EQ(Column(Podcasts(), 0), (std::vector<QString>{Text(11665), Text(11665)}));
    EXPECT_TRUE(Podcasts().GetPodcast(0)->m_bFetching);
    // Opens before the wait, since neither fetch can end while its answer is held back.
    gate->Open();
    ASSERT_TRUE(PumpUntil([&] { return !Podcasts().GetPodcast(0)->m_bFetching && !Podcasts().GetPodcast(1)->m_bFetching; }));
    EXPECT_EQ(Column(Podcasts(), 0), (std::vector<QString>{QString(), QString()}));
}

TEST_F(PodcastListTest, HeaderClicksSortAndKeepSelectionAndFocus)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/1"), QStringLiteral("banana"), QStringLiteral("z"), kMay6 + 2 * kDay, FETCH_OK, 0},
                          {QStringLiteral("http://feeds.test/2"), QStringLiteral("Cherry"), QStringLiteral("Y"), kMay6, FETCH_FAILED, 0},
                          {QStringLiteral("http://feeds.test/3"), QStringLiteral("apple"), QStringLiteral("x"), kMay6 + kDay, FETCH_OK, 0}});
    CreatePanel();
    // The title column counts as the sort column before any click although the rows are in archive
    // order, so the first click on it sorts ascending and does not flip to descending.
    EXPECT_EQ(Podcasts().m_header.m_nSortColumn, 1);
    SelectRows({0, 1}, 0); // banana (focused) and Cherry

    struct Step {
        int column;
        BOOL ascending;
        std::vector<QString> titles;
    };
    // The direction flips with each click, even when the column changes: ascending, descending,
    // ascending, descending, ascending. That is why the first click on column 3 sorts downwards.
    // Texts compare without regard to case: downwards the descriptions run z, Y, x, where a
    // comparison by character code would put Y last.
    const Step steps[] = {
        {1, TRUE, {"apple", "banana", "Cherry"}},
        {1, FALSE, {"Cherry", "banana", "apple"}},
        {2, TRUE, {"Cherry", "apple", "banana"}},
        {3, FALSE, {"banana", "Cherry", "apple"}},
        {0, TRUE, {}}, // failed after the others; the order of equal ones is open
    };
    for (const Step& step : steps) {
        ClickHeader(step.column);
        EXPECT_EQ(Podcasts().m_header.m_nSortColumn, step.column);
        EXPECT_EQ(Podcasts().m_header.m_bAscending, step.ascending);
        if (!step.titles.empty()) {
            EXPECT_EQ(Column(Podcasts(), 1), step.titles) << step.column;
        } else {
            // The one failed podcast must be last. The other two have equal states and may stand
            // in either order, so only row 2 is compared.
            EXPECT_EQ(Podcasts().GetItemText(2, 1), QStringLiteral("Cherry"));
        }
        for (int row = 0; row < 3; ++row) {
            const QString title = Podcasts().GetItemText(row, 1);
            // The checks go by title because the rows move: "banana" and "Cherry" stay selected at
            // whatever index they reach, and "banana" keeps the focus.
            EXPECT_EQ(Podcasts().GetItemState(row, LVIS_SELECTED) != 0, title != QStringLiteral("apple")) << title.toStdString();
            EXPECT_EQ(Podcasts().GetItemState(row, LVIS_FOCUSED) != 0, title == QStringLiteral("banana")) << title.toStdString();
        }
    }
    EXPECT_EQ(Episodes().m_pShownPodcast->m_strTitle, QStringLiteral("banana"));
}

TEST_F(PodcastListTest, ContextMenuGreysUpdateAndDescription)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, kMay6, FETCH_OK, 0},
                          {QStringLiteral("http://feeds.test/b"), QStringLiteral("B"), {}, kMay6, FETCH_OK, 0}});
    CreatePanel();
    CPodcast* a = Podcasts().GetPodcast(0);
    CPodcast* b = Podcasts().GetPodcast(1);

    struct Case {
        std::vector<int> rows;
        BOOL fetchingB;
        unsigned activeB;
        bool update;
        bool description;
    };
    // Update needs every selected podcast to be idle: with rows 0 and 1 selected and one activity
    // on the second it is greyed, while the same activity does not matter if row 0 alone is
    // selected. Description needs exactly one selected row, fetching or not.
    const Case cases[] = {
        {{0}, FALSE, 0, true, true},   {{0, 1}, FALSE, 0, true, false}, {{1}, TRUE, 0, false, true},
        {{0, 1}, FALSE, 1, false, false}, {{0}, TRUE, 1, true, true},
    };
    for (const Case& c : cases) {
        Podcasts().SetItemState(-1, 0, LVIS_SELECTED);
        for (int row : c.rows)
            Podcasts().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        b->m_bFetching = c.fetchingB;
        {
            // The activity count is guarded by the podcast's lock, so the test takes it too, even
            // though it starts no thread here.
            CSingleLock lock(b->m_lock);
            b->m_nActive = c.activeB;
        }
        // The position travels in the message, and the seam records the menu that would have
        // opened there, so the test never has to close a real one.
        Podcasts().SendMessage(WM_CONTEXTMENU, Podcasts().GetSafeHwnd(), MAKELPARAM(40, 60));
        ASSERT_FALSE(m_env.m_seam.m_menus.empty());
        const CTrackedMenu& menu = m_env.m_seam.m_menus.back();
        EXPECT_EQ(menu.pt, (CPoint{40, 60}));
        ASSERT_NE(menu.Find(ID_PODCAST_UPDATE), nullptr);
        EXPECT_EQ(menu.Find(ID_PODCAST_UPDATE)->bEnabled, c.update) << c.rows.size() << c.fetchingB << c.activeB;
        EXPECT_EQ(menu.Find(ID_PODCAST_DESCRIPTION)->bEnabled, c.description) << c.rows.size();
        EXPECT_TRUE(menu.Find(ID_PODCAST_OPEN)->bEnabled);
        EXPECT_TRUE(menu.Find(ID_PODCAST_REMOVE)->bEnabled);
    }
    // No fetch or download stands behind the values set above, so they are put back before the
    // panel is destroyed.
    b->m_bFetching = FALSE;
    {
        CSingleLock lock(b->m_lock);
        b->m_nActive = 0;
    }

    // Without a selection: the short menu.
    Podcasts().SetItemState(-1, 0, LVIS_SELECTED);
    // With nothing selected the update command is missing from the menu altogether, not merely
    // greyed, while opening and the history remain.
    Podcasts().SendMessage(WM_CONTEXTMENU, Podcasts().GetSafeHwnd(), MAKELPARAM(10, 10));
    const CTrackedMenu& empty = m_env.m_seam.m_menus.back();
    EXPECT_EQ(empty.Find(ID_PODCAST_UPDATE), nullptr);
    EXPECT_NE(empty.Find(ID_PODCAST_OPEN), nullptr);
    EXPECT_NE(empty.Find(ID_PODCAST_HISTORY), nullptr);
    (void)a;
}

TEST_F(PodcastListTest, ToolTipNamesAFailedFetchOnly)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, kMay6, FETCH_OK, 0},
                          {QStringLiteral("http://feeds.test/b"), QStringLiteral("B"), {}, kMay6, FETCH_FAILED, 0}});
    CreatePanel();
    EXPECT_EQ(Podcasts().GetToolTipText(0), QString());
    EXPECT_EQ(Podcasts().GetToolTipText(1), Text(11677));
    // Index 2 is one past the last row and -1 is no row; both give an empty text.
    EXPECT_EQ(Podcasts().GetToolTipText(2), QString());
    EXPECT_EQ(Podcasts().GetToolTipText(-1), QString());
    // The reason of the failure, when the fetch gave one, in place of the bare text.
    Podcasts().GetPodcast(1)->m_strError = QStringLiteral("HTTP 404 Not Found");
    EXPECT_EQ(Podcasts().GetToolTipText(1), QStringLiteral("HTTP 404 Not Found"));
    Podcasts().GetPodcast(0)->m_strError = QStringLiteral("stale reason");
    // The status decides whether there is a tooltip and the stored reason only words it, so a
    // reason left on a podcast whose last fetch succeeded stays hidden.
    EXPECT_EQ(Podcasts().GetToolTipText(0), QString());
}

// A read that left the oldest items of a long feed out says how many, in the row and its
// tooltip.
TEST_F(PodcastListTest, ARowSaysHowManyItemsItsFeedLeftOut)
{
    CLoopbackServer server;
    QByteArray rss = R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Long</title><description>About</description>)";
    // Five items dated 1 to 5 May, oldest first. The number replaces every %1 at once: in the
    // title, the date and the file name.
    for (int i = 0; i < 5; ++i)
        rss += QStringLiteral(R"(<item><title>%1</title><pubDate>%1 May 2024 10:00:00 GMT</pubDate>)"
                              R"(<enclosure url="http://127.0.0.1:1/%1.mp3" type="audio/mpeg"/></item>)")
                   .arg(i + 1)
                   .toUtf8();
    auto feed = server.Serve("/long.xml", rss + "</channel></rss>");
    // The limit has to be in the profile before Subscribe starts the read it applies to.
    AfxGetProfile()->WriteProfileInt(SECTION_SETTINGS, ENTRY_MAX_FEED_ITEMS, 2);
    AfxGetProfile()->WriteProfileInt(SECTION_POD_STATUS, ENTRY_EPISODES_DOWNLOAD, 2); // none
    CreatePanel();
    m_pPanel->Subscribe(server.url("/long.xml"));
    CPodcast* podcast = Podcasts().GetPodcast(0);
    ASSERT_TRUE(PumpUntil([&] { return !podcast->m_bFetching; }));
    EXPECT_EQ(podcast->m_pEpisodes->size(), 2u);
    // Of 5 items the limit keeps 2, so 3 are left out; the text takes the left-out count first and
    // the kept count second.
    const QString leftOut = Text(11566).arg(3).arg(2);
    EXPECT_EQ(Podcasts().GetToolTipText(0), leftOut);
    // The note stands in front of the feed's own description, so it is still visible when a narrow
    // column cuts the text off.
    EXPECT_EQ(Podcasts().GetItemText(0, PODCAST_COLUMN_DESCRIPTION), leftOut + QStringLiteral(" About"));
}

// A paged feed whose first read stopped at the page bound offers Load Older Episodes (in
// the context menu too), and keeps offering it across a restart. Each use reads the next
// page, tells the host what it brought, adds the episodes as older ones (neither new nor
// downloaded, whatever the podcast's rule for checks) and is greyed at the last page.
TEST_F(PodcastListTest, LoadOlderEpisodesReadsTheNextPagesUntilTheLast)
{
    CLoopbackServer server;
    // An empty next address leaves the link out, which is how the last page is recognised. The
    // addresses are relative: "2.xml" on /p/1.xml means /p/2.xml.
    const auto page = [&server](const QByteArray& next, std::initializer_list<const char*> items) {
        QByteArray xml = "<rss xmlns:atom='http://www.w3.org/2005/Atom'><channel><title>Paged</title>";
        if (!next.isEmpty())
            xml += "<atom:link rel='next' href='" + next + "'/>";
        // Each item's title, guid and file name are the same word, so the request count of a file
        // can be looked up from the episode's title below.
        for (const char* item : items)
            xml += QByteArray("<item><title>") + item + "</title><guid>" + item + "</guid><enclosure url='" +
                   server.url(std::string("/") + item + ".mp3").toUtf8() + "' type='audio/mpeg'/></item>";
        return xml + "</channel></rss>";
    };
    auto first = server.Serve("/p/1.xml", page("2.xml", {"e6", "e5"}));
    auto second = server.Serve("/p/2.xml", page("3.xml", {"e4", "e3"}));
    auto third = server.Serve("/p/3.xml", page({}, {"e2", "e1"}));
    // One page per read, so subscribing stops after e6 and e5 with a next page still open.
    AfxGetProfile()->WriteProfileInt(SECTION_SETTINGS, ENTRY_MAX_FEED_PAGES, 1);
    CreatePanel();
    m_pPanel->Subscribe(server.url("/p/1.xml"));
    ASSERT_TRUE(PumpUntil([&] { return !Podcasts().GetPodcast(0)->m_bFetching; }));
    ASSERT_EQ(Podcasts().GetPodcast(0)->m_pEpisodes->size(), 2u);
    // A rule that would download everything a check brings. The older pages are loaded under it on
    // purpose, to show that they do not follow it.
    Podcasts().GetPodcast(0)->m_nCheckDownload = DOWNLOAD_ALL;
    DestroyPanel(); // where the first read stopped is kept
    CreatePanel();
    // Looked up again, because the podcast of the first panel went with that panel and this one
    // was read back from the archive.
    CPodcast* podcast = Podcasts().GetPodcast(0);
    SelectRows({0}, 0);
    // Opens the context menu and reads the state of the command. A missing entry counts as not
    // offered, the same as a greyed one.
    const auto offered = [&] {
        Podcasts().SendMessage(WM_CONTEXTMENU, Podcasts().GetSafeHwnd(), MAKELPARAM(10, 10));
        const CMenuItemRecord* item = m_env.m_seam.m_menus.back().Find(ID_PODCAST_LOAD_OLDER);
        return item && item->bEnabled;
    };
    EXPECT_TRUE(offered());

    // Each page brings 2 episodes: 2 + 2 = 4, then 6. After the first step page 3 is still to
    // come, so the outcome is wrapped in the text for more; after the second the plain outcome
    // stands alone and the command is greyed.
    const struct {
        size_t episodes;
        QString outcome;
        bool more;
    } steps[] = {
        {4, Text(11967).arg(Text(11964).arg(QStringLiteral("Paged"), QStringLiteral("2"))), true},
        {6, Text(11964).arg(QStringLiteral("Paged"), QStringLiteral("2")), false},
    };
    for (const auto& step : steps) {
        // The host's earlier messages are counted first, so each step can check exactly its own
        // two: the announcement at the start and the outcome at the end.
        const size_t notes = m_env.m_host.Received(WM_HOST_SHOW_STATUS).size();
        Podcasts().SendMessage(WM_COMMAND, ID_PODCAST_LOAD_OLDER);
        EXPECT_TRUE(podcast->m_bFetching);
        EXPECT_EQ(Podcasts().GetItemText(0, PODCAST_COLUMN_STATE), Text(11665));
        EXPECT_FALSE(offered()); // while it runs
        ASSERT_TRUE(PumpUntil([&] { return !podcast->m_bFetching; }));
        EXPECT_EQ(podcast->m_pEpisodes->size(), step.episodes);
        const auto received = m_env.m_host.Received(WM_HOST_SHOW_STATUS);
        ASSERT_EQ(received.size(), notes + 2);
        EXPECT_EQ(received[notes].strings, QStringList{Text(11962).arg(QStringLiteral("Paged"))});
        EXPECT_EQ(received[notes + 1].strings, QStringList{step.outcome});
        EXPECT_EQ(Podcasts().GetItemText(0, PODCAST_COLUMN_STATE), QString());
        EXPECT_EQ(offered(), step.more);
    }
    // Everything still queued is handled before the checks that something did not happen; a late
    // download or notice would slip past them otherwise.
    PumpEvents();
    for (const CEpisode* e : *podcast->m_pEpisodes) {
        EXPECT_FALSE(e->m_bNew) << e->m_strTitle.toStdString();
        EXPECT_EQ(e->m_nStatus.load(), EPISODE_NONE) << e->m_strTitle.toStdString();
        EXPECT_EQ(server.RequestCount("/" + e->m_strTitle.toStdString() + ".mp3"), 0);
    }
    EXPECT_EQ(m_env.m_host.Count(WM_HOST_NEW_EPISODES), 0);
    EXPECT_EQ(m_env.m_host.Count(WM_HOST_SHOW_FAILURE), 0);
}

// A panel destroyed at the process end leaves its records to the process, but no fetch runs
// on meanwhile: the waiting ones are dropped, the running one is aborted and waited for.
TEST_F(PodcastListTest, AtTheProcessEndNoFetchOutlivesThePanel)
{
    CSilentServer silent;
    CreatePanel();
    // Twelve subscriptions to a server that does not answer, so some fetches are still waiting for
    // their turn while another has its connection open.
    for (int i = 0; i < 12; ++i)
        m_pPanel->Subscribe(QStringLiteral("http://127.0.0.1:%1/feed%2.xml").arg(silent.port()).arg(i));
    // The list of pointers is copied now because the rows are gone after the panel's destruction;
    // the podcasts themselves are left in memory.
    const std::vector<CPodcast*> podcasts = Podcasts().GetPodcasts();
    // At least one connection must be open before the panel goes, or the test would cover the
    // waiting fetches alone and not the abort of a running one.
    ASSERT_TRUE(PumpUntil([&] { return silent.Open() > 0; }));
    m_pPanel->SetProcessEndsAfterDestroy(TRUE);
    DestroyPanel();
    for (const CPodcast* podcast : podcasts)
        EXPECT_FALSE(g_feedFetches.Holds(podcast));
    // The connection is closed from this side, since the server would hold it open; the pump gives
    // the server time to notice.
    EXPECT_TRUE(PumpUntil([&] { return silent.Open() == 0; }));
}

// A fetch that fails tells the host what failed and why, once per fetch.
TEST_F(PodcastListTest, AFailedFetchTellsTheHostItsReason)
{
    CLoopbackServer server;
    auto missing = server.ServeStatus("/missing.xml", 404);
    CreatePanel();
    m_pPanel->Subscribe(server.url("/missing.xml"));
    CPodcast* podcast = Podcasts().GetPodcast(0);
    ASSERT_TRUE(PumpUntil([&] { return m_env.m_host.Count(WM_HOST_SHOW_FAILURE) == 1; }));
    EXPECT_NE(podcast->m_nStatus, FETCH_OK);
    // The message names the podcast by its address, as it has no title yet, followed by the same
    // reason the tooltip shows.
    EXPECT_EQ(m_env.m_host.Received(WM_HOST_SHOW_FAILURE)[0].strings,
              QStringList{server.url("/missing.xml") + QStringLiteral(": ") + CPodcastList::GetFailureText(*podcast)});
    EXPECT_EQ(Podcasts().GetToolTipText(0), CPodcastList::GetFailureText(*podcast));
    // The first wait ends with the first message; pumping again gives a second one the chance to
    // arrive before the count is checked once more.
    PumpEvents();
    EXPECT_EQ(m_env.m_host.Count(WM_HOST_SHOW_FAILURE), 1);
}

TEST_F(PodcastListTest, RemovalAsksUnlessTurnedOffAndTheEpisodeListFollows)
{
    struct Case {
        int noQuery;
        int answer; // the button of the remove dialog
        bool asked;
        bool removed;
    };
    // Declining keeps all three podcasts, accepting removes the two selected ones, and the setting
    // 2 removes them without showing the dialog. The answer 0 means that no dialog is expected.
    for (const Case& c : {Case{0, IDCANCEL, true, false}, Case{0, IDOK, true, true}, Case{2, 0, false, true}}) {
        WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, kMay6, FETCH_OK, 1},
                              {QStringLiteral("http://feeds.test/b"), QStringLiteral("B"), {}, kMay6, FETCH_OK, 2},
                              {QStringLiteral("http://feeds.test/c"), QStringLiteral("C"), {}, kMay6, FETCH_OK, 3}});
        m_env.Profile().WriteProfileInt(SECTION_SETTINGS, ENTRY_NO_QUERY_PODCAST_REMOVE, c.noQuery);
        CreatePanel();
        m_env.m_seam.m_dialogsShown.clear();
        // An answer is queued only if a dialog will come; one that is left over would answer some
        // later dialog.
        if (c.answer)
            AnswerNextDialog(m_env.m_seam, c.answer);
        SelectRows({0, 1}, 1);
        ASSERT_EQ(Episodes().m_pShownPodcast, Podcasts().GetPodcast(1));

        Podcasts().SendMessage(WM_COMMAND, ID_PODCAST_REMOVE);
        EXPECT_EQ(m_env.m_seam.m_dialogsShown, c.asked ? std::vector<UINT>{11669} : std::vector<UINT>{});
        if (c.removed) {
            ASSERT_EQ(Podcasts().GetItemCount(), 1);
            EXPECT_EQ(Podcasts().GetItemText(0, 1), QStringLiteral("C"));
            // The shown podcast went: the list shows the podcast that took the focus.
            EXPECT_EQ(Episodes().m_pShownPodcast, Podcasts().GetPodcast(0));
            // The podcasts have 1, 2 and 3 episodes, so the count tells which one is shown: 3 can
            // only be "C".
            EXPECT_EQ(Episodes().GetItemCount(), 3);
        } else {
            EXPECT_EQ(Podcasts().GetItemCount(), 3);
        }
        // Each case needs a fresh panel. The destruction writes the rows that are left, and the
        // next case then replaces that file with its own archive.
        DestroyPanel();
    }
}

TEST_F(PodcastListTest, RemovingTheLastPodcastEmptiesTheEpisodeListAndKeepsItsFiles)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, kMay6, FETCH_OK, 2}});
    m_env.Profile().WriteProfileInt(SECTION_SETTINGS, ENTRY_NO_QUERY_PODCAST_REMOVE, 1);
    CreatePanel();
    CPodcast* podcast = Podcasts().GetPodcast(0);
    const QString path = m_env.Home() + QStringLiteral("/kept.mp3");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Makes the first episode look downloaded with a real file behind it, so that there is
    // something the removal could delete.
    podcast->m_pEpisodes->front()->m_strLocalPath = path;
    podcast->m_pEpisodes->front()->m_nStatus = EPISODE_DOWNLOADED;
    SelectRows({0}, 0);
    ASSERT_EQ(Episodes().GetItemCount(), 2);

    // The Delete key on the list is the remove command.
    uitest::Key(Podcasts().GetWidget(), Qt::Key_Delete);
    // The row goes at once, with no dialog scripted, because the setting above turns the question
    // off.
    EXPECT_EQ(Podcasts().GetItemCount(), 0);
    EXPECT_EQ(Episodes().m_pShownPodcast, nullptr);
    EXPECT_EQ(Episodes().GetItemCount(), 0);
    EXPECT_TRUE(QFile::exists(path));
}

// Removing a podcast with the dialog's delete box ticked deletes the files the application
// downloaded for it, and its folder when that leaves it empty; a file the user chose, and
// anything else in the folder, stays. Unticked, every file stays.
TEST_F(PodcastListTest, RemovingWithTheDeleteBoxDeletesOnlyTheDownloads)
{
    for (bool bDelete : {false, true}) {
        SCOPED_TRACE(bDelete);
        WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, kMay6, FETCH_OK, 3},
                              {QStringLiteral("http://feeds.test/b"), QStringLiteral("B"), {}, kMay6, FETCH_OK, 1}});
        CreatePanel();
        CPodcast* podcast = Podcasts().GetPodcast(0);
        const QString folder = GetEpisodeRoot() + QStringLiteral("A/");
        const QString chosen = m_env.Home() + QStringLiteral("/chosen.mp3");
        ASSERT_TRUE(QDir().mkpath(folder));
        std::vector<QString> downloads;
        int n = 0;
        // Episodes 0 and 1 get files in the podcast's folder as the application's downloads;
        // episode 2 gets a file elsewhere and is marked as the user's own. Each file holds the 4
        // bytes "data" and is closed at the end of its round, so the sizes on disk are complete
        // when they are added up.
        for (CEpisode* episode : *podcast->m_pEpisodes) {
            CSingleLock lock(podcast->m_lock);
            episode->m_strLocalPath = n == 2 ? chosen : folder + QStringLiteral("e%1.mp3").arg(n);
            episode->m_bUserFile = n == 2;
            episode->m_strOwnFile = episode->m_strLocalPath;
            episode->m_bOwnFileGood = true;
            episode->m_nStatus = EPISODE_DOWNLOADED;
            QFile file(episode->m_strLocalPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("data") == 4);
            if (n != 2)
                downloads.push_back(episode->m_strLocalPath);
            ++n;
        }
        // The podcast has to know its folder for the removal to clean it up. The tooltip counts 2
        // downloads * 4 bytes = "8 B"; with the user's file it would be 12.
        podcast->m_strFolder = folder;
        // The row's tooltip tells what its downloads take (the user's own file not counted).
        EXPECT_EQ(Podcasts().GetToolTipText(0), Text(11786).arg(QStringLiteral("8 B")));
        SelectRows({0}, 0);
        // The script sets the box to the wanted state instead of toggling it, so it does not
        // matter how the dialog opens.
        m_env.m_seam.m_dialogScripts.push_back([bDelete](CDialog& d) {
            if (auto* box = qobject_cast<QCheckBox*>(d.GetDlgItem(CPodcastDeleteDlg::IDC_DELETE_FILES)->GetWidget()))
                box->setChecked(bDelete);
            ClickDlgButton(d, IDOK);
        });
        Podcasts().SendMessage(WM_COMMAND, ID_PODCAST_REMOVE);
        ASSERT_EQ(Podcasts().GetItemCount(), 1);
        for (const QString& path : downloads)
            EXPECT_EQ(QFile::exists(path), !bDelete) << path.toStdString();
        EXPECT_TRUE(QFile::exists(chosen));
        // With the two downloads gone the folder is empty and goes as well. Unticked, it must
        // still be there with both files.
        EXPECT_EQ(QFileInfo::exists(folder), !bDelete);
        DestroyPanel();
        // The unticked round leaves its files behind; they are removed so that the next round
        // starts from an empty place.
        QFile::remove(chosen);
        QDir(folder).removeRecursively();
    }
}

// Row painting on an image: the background by row index, selection and focus, and the icon
// frame for the row's state.
class PodcastListPaintTest : public PodcastListTest {
protected:
    // Runs the list's own row painting on an image, without depending on the screen. The image
    // starts black, so an area the painting misses shows as black and not as a plausible
    // background.
    QImage Paint()
    {
        CRect rc;
        Podcasts().GetClientRect(&rc);
        QImage image(rc.Width(), rc.Height(), QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        CDC dc(&painter);
        Podcasts().PaintRows(dc, rc);
        return image;
    }
    // 17 is the height of a row in pixels, counted from below the header. The painting tests rely
    // on it throughout: offset 0 is a row's first line, 8 its middle and 16 its last.
    int RowTop(int row) const { return g_pPodcastList->GetHeaderHeight() + row * 17; }
    // The first header column gives the left edge and the width of the icon's cell; the vertical
    // place comes from RowTop.
    CRect IconCell() const
    {
        CRect rc;
        g_pPodcastList->GetHeaderCtrl()->GetItemRect(0, &rc);
        return rc;
    }
};

TEST_F(PodcastListPaintTest, RowFillsFollowIndexSelectionAndFocus)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, kMay6, FETCH_OK, 0},
                          {QStringLiteral("http://feeds.test/b"), QStringLiteral("B"), {}, kMay6, FETCH_OK, 0},
                          {QStringLiteral("http://feeds.test/c"), QStringLiteral("C"), {}, kMay6, FETCH_OK, 0},
                          {QStringLiteral("http://feeds.test/d"), QStringLiteral("D"), {}, kMay6, FETCH_OK, 0}});
    CreatePanel();
    // Row 2 is selected and row 1 focused, so the selection fill and the focus lines can be told
    // apart in a single picture.
    SelectRows({2}, 1);
    const int x = IconCell().right + 2; // left of any text
    struct Expect {
        int row;
        QColor fill;
        QColor bottom;
        QColor top;
    };
    // The purple fill belongs to a list that has the keyboard focus, so the test asserts the focus
    // before it looks at any colour.
    Podcasts().SetFocus();
    ASSERT_EQ(CWnd::GetFocus(), &Podcasts());
    QImage image = Paint();
    const QColor even(246, 247, 251), odd(255, 255, 255), line(238, 239, 244), focus(179, 179, 179);
    for (const Expect& e : {Expect{0, even, line, even}, Expect{1, odd, focus, focus},
                            Expect{2, QColor(126, 69, 166), QColor(146, 89, 186), QColor(126, 69, 166)},
                            Expect{3, odd, line, odd}, Expect{4, even, line, even}}) {
        EXPECT_EQ(image.pixelColor(x, RowTop(e.row) + 8), e.fill) << e.row;
        EXPECT_EQ(image.pixelColor(x, RowTop(e.row) + 16), e.bottom) << e.row;
        EXPECT_EQ(image.pixelColor(x, RowTop(e.row)), e.top) << e.row;
    }
    // Without the focus the selection is grey.
    Episodes().SetFocus();
    image = Paint();
    EXPECT_EQ(image.pixelColor(x, RowTop(2) + 8), QColor(192, 192, 192));
    EXPECT_EQ(image.pixelColor(x, RowTop(2) + 16), QColor(224, 224, 224));
}

TEST_F(PodcastListPaintTest, SelectedRowsDrawTheirTextInAReadableColour)
{
    // A run of H gives many pixels in the full text colour, and the same title in both rows makes
    // their counts comparable.
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("HHHH HHHH"), {}, kMay6, FETCH_OK, 0},
                          {QStringLiteral("http://feeds.test/b"), QStringLiteral("HHHH HHHH"), {}, kMay6, FETCH_OK, 0}});
    CreatePanel();
    SelectRows({1}, 1);
    CRect title;
    g_pPodcastList->GetHeaderCtrl()->GetItemRect(1, &title);
    const auto colour = [](COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); };
    const QColor window = colour(GetSysColor(COLOR_WINDOW));
    const QColor text = colour(GetSysColor(COLOR_WINDOWTEXT));
    // Pixels of the title cell in a colour, allowing for the blending of glyph edges.
    const auto count = [&](const QImage& image, int row, const QColor& wanted) {
        // A pixel counts if its three channel differences add up to less than 30. The first and
        // last line of the row are left out, because the focus and separator lines run there.
        int n = 0;
        for (int y = RowTop(row) + 1; y < RowTop(row) + 16; ++y)
            for (int x = title.left + 5; x < title.right; ++x) {
                const QColor p = image.pixelColor(x, y);
                n += std::abs(p.red() - wanted.red()) + std::abs(p.green() - wanted.green())
                         + std::abs(p.blue() - wanted.blue()) < 30;
            }
        return n;
    };
    for (const bool focus : {true, false}) {
        if (focus)
            Podcasts().SetFocus();
        else
            Episodes().SetFocus();
        // The window colour on the purple of the focused list; where it would not read (on
        // the grey of the unfocused one), black.
        const CEpisodeRowState state{1, TRUE, FALSE, focus ? TRUE : FALSE};
        // The expected colour comes from the painter's own rule, asked for a selected row with and
        // without the list's focus. The next check pins that rule down: window colour with the
        // focus, something else without it.
        const QColor selected = colour(CEpisodePainter::ReadableText(GetSysColor(COLOR_WINDOW), state));
        EXPECT_EQ(selected == window, focus);
        const QImage image = Paint();
        EXPECT_GT(count(image, 1, selected), 10) << "focus " << focus;
        // Checked with the focus only: without it the readable colour is black, which can be the
        // same as the window-text colour.
        if (focus) {
            EXPECT_EQ(count(image, 1, text), 0);
        }
        // The row that is not selected has window-text ink.
        EXPECT_GT(count(image, 0, text), 10) << "focus " << focus;
    }
}

// A podcast with new episodes says how many behind its title, "Title (2)", in bold; the
// count follows the episodes as they are opened, played or marked, and the list repaints
// when any of them changes (the change is noted for the archive).
TEST_F(PodcastListPaintTest, TitleShowsTheCountOfNewEpisodes)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("HHHH"), {}, kMay6, FETCH_OK, 0},
                          {QStringLiteral("http://feeds.test/b"), QStringLiteral("HHHH"), {}, kMay6, FETCH_OK, 0}});
    CreatePanel();
    CPodcast* podcast = Podcasts().GetPodcast(0);
    std::vector<CEpisode*> episodes;
    // Three episodes of which the first two are new. The second podcast has the same title and no
    // episodes, so its row is the measure for a title without a count.
    for (int i = 0; i < 3; ++i) {
        auto* e = new CEpisode(podcast);
        e->m_strTitle = QStringLiteral("Item %1").arg(i);
        e->m_bNew = i < 2;
        podcast->m_pEpisodes->push_back(e);
        episodes.push_back(e);
    }
    EXPECT_EQ(podcast->CountNewEpisodes(), 2);
    CRect title;
    g_pPodcastList->GetHeaderCtrl()->GetItemRect(1, &title);
    // The rightmost and the number of dark pixels of a row's title cell.
    const auto ink = [&](int row) {
        // Returns the rightmost dark pixel, or -1 if there is none, and the number of dark pixels.
        // The lines at offsets 0 and 16 are left out, so a focus frame does not count as ink.
        const QImage image = Paint();
        int right = -1, dark = 0;
        for (int y = RowTop(row) + 1; y < RowTop(row) + 16; ++y)
            for (int x = title.left; x < title.right; ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    right = std::max(right, x);
                    ++dark;
                }
        return std::pair{right, dark};
    };
    const auto plain = ink(1);
    const auto counted = ink(0);
    EXPECT_GT(counted.first, plain.first + 10); // " (2)" behind the title
    // The added " (2)" alone would not double the ink of four letters; the bold strokes make up
    // the rest.
    EXPECT_GT(counted.second, plain.second * 2);

    CPaintRecorder painted(Podcasts().GetWidget());
    painted.Clear();
    // MarkSeen reports that it changed something and takes the count from 2 to 1. The test
    // invalidates nothing itself, so the paint it waits for next must come from the list's own
    // reaction.
    EXPECT_TRUE(episodes[0]->MarkSeen());
    EXPECT_EQ(podcast->CountNewEpisodes(), 1);
    ASSERT_TRUE(PumpUntil([&] {
        painted.Flush();
        return painted.Paints() > 0;
    }));

    // The command works on the selected podcasts, so the row must be selected first.
    SelectRows({0}, 0);
    Podcasts().SendMessage(WM_COMMAND, ID_PODCAST_MARK_ALL_PLAYED, 0);
    EXPECT_EQ(podcast->CountNewEpisodes(), 0);
    for (const CEpisode* e : episodes)
        EXPECT_TRUE(e->m_bPlayed);
    // The selection is removed again so that the title is drawn in dark ink on a light row. The
    // focus may stay, as its lines lie outside the measured area.
    SelectRows({}, 0);
    // Without new episodes the row must match the plain one pixel for pixel in both measures: no
    // count and no bold.
    EXPECT_EQ(ink(0), plain);
}

// An empty first window says how to begin, where the first rows would be; the note goes
// with the first podcast.
TEST_F(PodcastListPaintTest, EmptyListSaysHowToSubscribe)
{
    CreatePanel();
    ASSERT_EQ(Podcasts().GetItemCount(), 0);
    EXPECT_TRUE(Text(11758).contains(QStringLiteral("Add Podcast")));
    const auto dark = [&](const QImage& image) {
        // Counts dark pixels in the place of the first three rows, where the note is drawn.
        int n = 0;
        for (int y = RowTop(0); y < RowTop(3); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) < 160;
        return n;
    };
    EXPECT_GT(dark(Paint()), 100);
    Podcasts().AddPodcastRow(new CPodcast);
    Podcasts().GetPodcast(0)->m_strUrl = QStringLiteral("http://feeds.test/a");
    // Blanks the title cell so that the row draws no letters and any ink that is left could only
    // come from the note.
    Podcasts().SetItemText(0, 1, QString());
    // Adding the podcast selected its row. The selection fill is dark enough to be counted, so it
    // has to go before the picture is taken.
    SelectRows({});
    EXPECT_EQ(dark(Paint()), 0);
}

TEST_F(PodcastListPaintTest, IconShowsFetchingOverFailedInTheRowsFrame)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, kMay6, FETCH_FAILED, 0},
                          {QStringLiteral("http://feeds.test/b"), QStringLiteral("B"), {}, kMay6, FETCH_FAILED, 0},
                          {QStringLiteral("http://feeds.test/c"), QStringLiteral("C"), {}, kMay6, FETCH_OK, 0},
                          {QStringLiteral("http://feeds.test/d"), QStringLiteral("D"), {}, kMay6, FETCH_FAILED, 0}});
    CreatePanel();
    // Row 2 was fetched well and row 3 failed; both now count as fetching, so row 3 shows which of
    // the two states wins.
    Podcasts().GetPodcast(2)->m_bFetching = TRUE;
    Podcasts().GetPodcast(3)->m_bFetching = TRUE;
    SelectRows({3}, 3);

    // The icon's frame (12 x 12) centred in the cell: compare it with the strip's frame.
    const auto frameMatches = [&](const QImage& image, int row, const CBitmap& strip, int frame) {
        // The 12 pixel icon is centred in the 17 pixel row: (17 - 12) / 2 = 2 lines from the top.
        // The comparison stops at the first pixel that differs, so a match means the whole frame,
        // background included.
        const CRect cell = IconCell();
        const int left = cell.left + (cell.Width() - 12) / 2;
        const int top = RowTop(row) + (17 - 12) / 2;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                if (image.pixelColor(left + x, top + y) != strip.GetImage().pixelColor(frame * 12 + x, y))
                    return false;
        return true;
    };
    struct Case {
        bool listFocus;
        int row;
        const CBitmap* strip;
        int frame;
    };
    const CBitmap& failed = Podcasts().m_bmpFailed;
    const CBitmap& fetching = Podcasts().m_bmpFetching;
    // The frames of a strip stand for the row's look: 0 for an even row, 1 for an odd one, 2 for a
    // selected row in the focused list and 3 for a selected row without the focus. Row 3 therefore
    // changes from frame 2 to 3 when the focus leaves the list.
    for (const Case& c : {Case{true, 0, &failed, 0}, Case{true, 1, &failed, 1}, Case{true, 2, &fetching, 0},
                          Case{true, 3, &fetching, 2}, Case{false, 3, &fetching, 3}}) {
        if (c.listFocus)
            Podcasts().SetFocus();
        else
            Episodes().SetFocus();
        EXPECT_TRUE(frameMatches(Paint(), c.row, *c.strip, c.frame)) << c.row << " " << c.listFocus;
    }
    // The flags were set by hand with no fetch behind them, so they are cleared before the panel
    // is destroyed.
    for (int row = 0; row < 4; ++row)
        Podcasts().GetPodcast(row)->m_bFetching = FALSE;
}

// A podcast's artwork shows as a thumbnail before its title once the cache has fetched it;
// every title then starts after the thumbnail's place, and a picture that is refused
// shows nothing and is fetched once like any other.
TEST_F(PodcastListPaintTest, TheThumbnailOfAPodcastsArtworkShowsOnceItHasArrived)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("HHHH"), {}, kMay6, FETCH_OK, 0},
                          {QStringLiteral("http://feeds.test/b"), QStringLiteral("HHHH"), {}, kMay6, FETCH_OK, 0},
                          {QStringLiteral("http://feeds.test/c"), QStringLiteral("HHHH"), {}, kMay6, FETCH_OK, 0}});
    CreatePanel();
    SelectRows({}, -1); // every title in the dark text of a row that is not selected
    CRect title;
    g_pPodcastList->GetHeaderCtrl()->GetItemRect(1, &title);
    // The leftmost dark pixel of a row's title, and whether the thumbnail's middle is the
    // fixture's red.
    const auto row = [&](const QImage& image, int r) {
        // Starts at the right edge, which is also the answer for a row without ink. A pixel counts
        // as title ink only if it is dark and not reddish, so the red thumbnail is not taken for
        // the first letter.
        int left = title.right;
        for (int y = RowTop(r) + 1; y < RowTop(r) + 16; ++y)
            for (int x = title.left; x < title.right; ++x)
                if (qGray(image.pixel(x, y)) < 100 && qRed(image.pixel(x, y)) < 150)
                    left = std::min(left, x);
        // The middle of the thumbnail: 5 pixels of margin and 7 more across, 1 and 7 down.
        const QRgb middle = image.pixel(title.left + 5 + 7, RowTop(r) + 1 + 7);
        return std::pair{left, qRed(middle) > 180 && qGreen(middle) < 70 && qBlue(middle) < 70};
    };
    // Taken before any podcast has an artwork address, so it gives the place where titles start
    // without thumbnails.
    const QImage before = Paint();
    const int plainLeft = row(before, 0).first;

    CLoopbackServer server;
    const auto cover = server.Serve("/cover.png", ReadFile(QStringLiteral(PODCAST_FIXTURES "/artwork/cover.png")));
    const auto hostile =
        server.Serve("/huge.png", ReadFile(QStringLiteral(PODCAST_FIXTURES "/artwork/huge-header.png")));
    Podcasts().GetPodcast(0)->m_strImage = server.url("/cover.png");
    Podcasts().GetPodcast(1)->m_strImage = server.url("/huge.png");
    // The first paint asks for the pictures; the list repaints when one has arrived.
    CPaintRecorder painted(Podcasts().GetWidget());
    // Painting is what requests the pictures, so nothing would arrive without this call.
    Paint();
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount("/cover.png") == 1 && server.RequestCount("/huge.png") == 1; }));
    // The file arriving at the server's side is not enough: the picture still has to be read and
    // put into the list, so the test paints again until the red shows.
    ASSERT_TRUE(PumpUntil([&] {
        painted.Flush();
        return row(Paint(), 0).second;
    }));
    const QImage after = Paint();
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(row(after, r).second, r == 0);
        EXPECT_GE(row(after, r).first, plainLeft + 15); // the titles move by the thumbnail's place
        // Rows without a picture, whether refused or never named, keep the same space free, so the
        // titles stay aligned in one column.
        EXPECT_EQ(row(after, r).first, row(after, 0).first);
    }
    EXPECT_FALSE(row(before, 0).second);
    PumpEvents();
    EXPECT_EQ(server.RequestCount("/cover.png"), 1);
    // The list has been painted several times since the refusal, so a count of 1 shows that a
    // refused picture is remembered and not asked for with every paint.
    EXPECT_EQ(server.RequestCount("/huge.png"), 1);
}

TEST_F(PodcastListTest, DescriptionAndHistoryCommandsRunTheirDialogs)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("Alpha"), QStringLiteral("About alpha"),
                           kMay6, FETCH_OK, 0},
                          {QStringLiteral("http://feeds.test/b"), QStringLiteral("Beta"), QStringLiteral("About beta"),
                           kMay6, FETCH_OK, 0}},
                         {QStringLiteral("http://feeds.test/a")});
    CreatePanel();
    // Both rows are selected and the focus is on "Beta", so the description of "Alpha" proves that
    // the topmost selected row counts, not the focused one.
    SelectRows({1, 0}, 1);

    CDescriptionDlg* described = nullptr;
    QString value1, value2, label1, label2, description;
    m_env.m_seam.m_dialogScripts.push_back([&](CDialog& dlg) {
        described = dynamic_cast<CDescriptionDlg*>(&dlg);
        // The texts are copied while the dialog is open. After the command returns the dialog may
        // be gone, and the pointer is then only compared with null.
        if (described) {
            label1 = described->m_strLabel1;
            value1 = described->m_strValue1;
            label2 = described->m_strLabel2;
            value2 = described->m_strValue2;
            description = described->m_strDescription;
        }
        // The script has to end the dialog, or the command that opened it would not return.
        dlg.EndDialog(IDCANCEL);
    });
    Podcasts().SendMessage(WM_COMMAND, ID_PODCAST_DESCRIPTION);
    ASSERT_NE(described, nullptr);
    // The first selected row, from the top.
    EXPECT_EQ(value1, QStringLiteral("Alpha"));
    EXPECT_EQ(value2, QStringLiteral("http://feeds.test/a"));
    EXPECT_EQ(description, QStringLiteral("About alpha"));
    EXPECT_EQ(label1, Text(11685));
    EXPECT_EQ(label2, Text(11687));

    CHistoryMap* history = nullptr;
    m_env.m_seam.m_dialogScripts.push_back([&](CDialog& dlg) {
        if (auto* shown = dynamic_cast<CPodcastHistoryDlg*>(&dlg))
            history = shown->m_pHistory;
        dlg.EndDialog(IDOK);
    });
    Podcasts().SendMessage(WM_COMMAND, ID_PODCAST_HISTORY);
    // The dialog works on the list's own map and not on a copy, so what it changes there is
    // changed in the list.
    EXPECT_EQ(history, &Podcasts().m_mapHistory);
    EXPECT_EQ(m_env.m_seam.m_dialogsShown, (std::vector<UINT>{11651, 11654}));

    // Without a selection there is nothing to describe.
    SelectRows({}, -1);
    Podcasts().SendMessage(WM_COMMAND, ID_PODCAST_DESCRIPTION);
    EXPECT_EQ(m_env.m_seam.m_dialogsShown.size(), 2u);
}

// Both lists end with their description column at the right edge, so they scroll sideways
// only when the other columns alone are wider than the list.
TEST_F(PodcastListTest, LastColumnTakesTheSpareWidthAndScrollingSidewaysOnlyWhenNeeded)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, kMay6, FETCH_OK, 3}});
    CPodcastPanel& panel = CreatePanel(CRect{0, 0, 700, 600});
    Episodes().ShowPodcast(Podcasts().GetPodcast(0));
    // Computes from the other columns whether the last one still fits at its minimum width and
    // expects one of two outcomes: the columns fill the client area exactly and scrolling has no
    // effect, or the last column is at its minimum and the list scrolls.
    const auto check = [&](CListCtrlEx& list, const char* name) {
        SCOPED_TRACE(name);
        CHeaderCtrl* header = list.GetHeaderCtrl();
        const int last = header->GetItemCount() - 1;
        CRect client;
        list.GetClientRect(&client);
        const int others = header->GetTotalWidth() - header->GetItemWidth(last);
        if (others + CListCtrlEx::nMinLastColumnWidth <= client.Width()) {
            EXPECT_EQ(header->GetTotalWidth(), client.Width());
            list.Scroll(CSize(50, 0));
            EXPECT_EQ(list.GetScrollPos(SB_HORZ), 0);
        } else {
            EXPECT_EQ(header->GetItemWidth(last), CListCtrlEx::nMinLastColumnWidth);
            list.Scroll(CSize(50, 0));
            EXPECT_EQ(list.GetScrollPos(SB_HORZ), 50);
            // Scrolls back, so that the next width starts from position 0.
            list.Scroll(CSize(-50, 0));
        }
    };
    // The width grows first and then shrinks, so the last column has to give spare width back as
    // well as take it.
    for (int width : {700, 1200, 500, 300}) {
        SCOPED_TRACE(width);
        panel.MoveWindow(0, 0, width, 600, TRUE);
        PumpEvents();
        check(Podcasts(), "podcasts");
        check(Episodes(), "episodes");
    }
    // A wider middle column takes its width from the last one.
    panel.MoveWindow(0, 0, 900, 600, TRUE);
    PumpEvents();
    const int before = Podcasts().GetColumnWidth(PODCAST_COLUMN_DESCRIPTION);
    // 40 pixels move from the description to the title and the total stays the same. The width of
    // 900 is chosen before this so that the last column can give up 40 without reaching its
    // minimum.
    Podcasts().SetColumnWidth(PODCAST_COLUMN_TITLE, Podcasts().GetColumnWidth(PODCAST_COLUMN_TITLE) + 40);
    EXPECT_EQ(Podcasts().GetColumnWidth(PODCAST_COLUMN_DESCRIPTION), before - 40);
    check(Podcasts(), "podcasts, wider title");
}
