// The episode list on a real list window in an off-screen application: filling, cell
// texts, the change message, sorting by header clicks, the empty label, the tooltip of
// failed episodes, and the painting of rows, icons, progress and the now-playing mark on
// off-screen images.
#include "views/episodelist.h"

#include "download/filesize.h"
#include "eventloop.h"
#include "framework/core/resources.h"
#include "framework/core/timeutil.h"
#include "host/globalfunc.h"
#include "store/globals.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "ui/paintrecorder.h"
#include "ui/testhost.h"
#include "ui/uitest.h"
#include "views/episodepainter.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// Control ID for the list under test; the mirroring test creates a second list in the same parent
// and takes the next number, 11502.
constexpr UINT nListID = 11501;

// The values a test cares about for one episode. The defaults let a case stop early: {"Undated",
// 0} gives an episode with no status, size 0 and an empty duration.
struct CEpisodeFields {
    const char* title;
    CTimeValue published;
    int status = EPISODE_NONE;
    qint64 size = 0;
    const char* duration = "";
};

// The host's strings and the system's bitmaps, in the order the host sets them up.
struct CResourceChain {
    // Runs for each test, because the fixture holds this object as its first member, so strings
    // and bitmaps can be found before the list is created.
    CResourceChain()
    {
        AfxAddResourceModule(QStringLiteral(":/host"));
        AfxAddResourceModule(QStringLiteral(":/podcast"));
        // Date cells show local dates, so the zone is pinned and the expected texts don't depend
        // on the machine. 1700000000 is 22:13 UTC; a zone two hours or more east of UTC would
        // already show the next day. tzset makes the C library take up the changed variable.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
};

// Creates a real list inside a host window and gives the tests two ways to look at it: through its
// items (RowEpisode, Titles, RowOf) and through a picture of it (Render with Cell, At and the
// pixel counters). A test adds episodes to m_podcast first and then calls ShowPodcast, since Add
// touches the podcast alone.
class EpisodeListTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so tests can rely on a created
    // list that is 760 by 300 pixels.
    void SetUp() override
    {
        ASSERT_TRUE(m_list.Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | LVS_REPORT,
                                  CRect{0, 0, 760, 300}, &m_parent, nListID));
    }
    // The playing episode is a global that outlives the fixture. It is cleared here, before the
    // members are destroyed, so that the next test doesn't start with a pointer into this test's
    // podcast.
    void TearDown() override { g_pNowPlaying = nullptr; }

    // Appends in call order and leaves sorting to the list. The summary is derived from the title,
    // so the last column of episode "A" is expected to read "About A".
    CEpisode* Add(CPodcast& podcast, const CEpisodeFields& f)
    {
        auto* e = new CEpisode(&podcast);
        e->m_strTitle = QString::fromLatin1(f.title);
        e->m_timePublished = f.published;
        e->m_nStatus = f.status;
        e->m_nSize = f.size;
        e->m_strDuration = QString::fromLatin1(f.duration);
        e->m_strSummary = QStringLiteral("About ") + e->m_strTitle;
        podcast.m_pEpisodes->push_back(e);
        return e;
    }
    // Four episodes a day apart: "B" newest, then "D", "A", "C".
    void AddFour()
    {
        // The adding order matches the title order but not the date order, so a list that merely
        // kept the adding order would show ABCD instead of BDAC. Ascending titles give ABCD,
        // ascending dates CADB and ascending sizes DBAC, which lets the sort test tell these
        // columns apart.
        m_a = Add(m_podcast, {"A", 1700000000, EPISODE_DOWNLOADED, 2048, "00:05:30"});
        m_b = Add(m_podcast, {"B", 1700259200, EPISODE_NONE, 999, "01:02:03"});
        m_c = Add(m_podcast, {"C", 1699913600, EPISODE_FAILED, 5000000, "00:00:45"});
        m_d = Add(m_podcast, {"D", 1700172800, EPISODE_WAITING, 0, ""});
    }
    // The row's item data is the address of its episode. This ties a row to its record whatever
    // the current sort order is.
    CEpisode* RowEpisode(int nRow) const { return reinterpret_cast<CEpisode*>(m_list.GetItemData(nRow)); }
    // Joins the titles in row order without a separator, so "BDAC" means B in row 0. They come
    // from the records, not from the cells, which makes this a check of the order alone.
    QString Titles() const
    {
        QString titles;
        for (int i = 0; i < m_list.GetItemCount(); ++i)
            titles += RowEpisode(i)->m_strTitle;
        return titles;
    }
    // Gives -1 for an episode that has no row. A row number found before a sort may belong to
    // another episode afterwards, so ask again after each header click.
    int RowOf(const CEpisode* e) const
    {
        for (int i = 0; i < m_list.GetItemCount(); ++i)
            if (RowEpisode(i) == e)
                return i;
        return -1;
    }
    // Sorts the way a user does, with a mouse click on the header's own widget. The point is the
    // middle of the column, well away from the borders where a drag would resize it.
    void ClickHeader(int nColumn)
    {
        CRect rc;
        m_list.m_header.GetItemRect(nColumn, &rc);
        uitest::Click(m_list.m_header.GetWidget(), QPoint(rc.left + rc.Width() / 2, rc.Height() / 2));
    }
    // Counts from the top of the list's client area and takes no scroll position into account, so
    // it fits an unscrolled list. The row need not exist: the striping test uses it for row 4 of a
    // list with four episodes.
    int RowTop(int nRow) const { return m_list.GetHeaderHeight() + nRow * m_list.m_nRowHeight; }
    // Takes left and right from the header and top and bottom from the row. Right and bottom are
    // exclusive, as the pixel loops over these rectangles expect.
    CRect Cell(int nRow, int nColumn) const
    {
        CRect rc;
        m_list.m_header.GetItemRect(nColumn, &rc);
        return CRect{rc.left, RowTop(nRow), rc.right, RowTop(nRow) + m_list.m_nRowHeight};
    }
    // Paints the widget anew into an image, children included, so values written straight into a
    // record show up without a change message. The fixed format makes pixels comparable by plain
    // equality.
    QImage Render() { return m_list.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Repacks the pixel because the two colour types order their channels differently: QRgb has
    // red in the high byte, COLORREF has it in the low one.
    static COLORREF At(const QImage& image, int x, int y)
    {
        const QRgb p = image.pixel(x, y);
        return RGB(qRed(p), qGreen(p), qBlue(p));
    }
    // Whether the image shows frame nFrame of a strip with its top-left corner at (x, y).
    static bool ShowsFrame(const QImage& image, const CBitmap& strip, int nFrame, int x, int y)
    {
        const QImage& source = strip.GetImage();
        // A strip holds four frames side by side: 48 pixels give frames 12 wide, and frame 2 then
        // starts at source column 24. The comparison is exact, so one differing pixel is enough
        // for a no.
        const int w = source.width() / 4;
        for (int dy = 0; dy < source.height(); ++dy)
            for (int dx = 0; dx < w; ++dx)
                if (image.pixel(x + dx, y + dy) != source.pixel(nFrame * w + dx, dy))
                    return false;
        return true;
    }
    // Pixels clearly redder than blue (an orange text would be). The highlight, the greys,
    // the row backgrounds and the text colours never are.
    static int WarmPixels(const QImage& image, const CRect& r)
    {
        // Each comparison adds 0 or 1. The margin of 60 keeps neutral colours out: for the grey
        // 192, 192, 192 the test is 192 > 252, which fails.
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += qRed(image.pixel(x, y)) > qBlue(image.pixel(x, y)) + 60;
        return n;
    }
    // Pixels of anything drawn over the plain colours (text, antialiased edges included).
    static int TextPixels(const QImage& image, const CRect& r, std::initializer_list<COLORREF> plain)
    {
        // A pixel counts as soon as it equals none of the plain colours exactly, so the caller has
        // to list each background that can occur in the rectangle, or the background itself is
        // counted as text.
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += std::find(plain.begin(), plain.end(), At(image, x, y)) == plain.end();
        return n;
    }
    // Pixels within a small distance of the colour: the body of text drawn in it.
    static int PixelsNear(const QImage& image, const CRect& r, COLORREF colour)
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const QRgb p = image.pixel(x, y);
                // The three channel differences are summed before the comparison, and its result
                // adds 0 or 1. Against white, a pixel of 240, 240, 240 has distance 45 and counts,
                // while 230, 230, 230 has 75 and doesn't.
                n += std::abs(qRed(p) - GetRValue(colour)) + std::abs(qGreen(p) - GetGValue(colour)) +
                         std::abs(qBlue(p) - GetBValue(colour)) < 60;
            }
        return n;
    }
    void SetColumnWidth(int nColumn, int nWidth) { m_list.SetColumnWidth(nColumn, nWidth); }
    // Selected rows are painted differently with and without focus, so painting tests set it
    // explicitly before they render.
    void SetListFocus(bool focus)
    {
        if (focus)
            m_list.SetFocus();
        else
            m_list.GetWidget()->clearFocus();
        // A failure here leaves this helper but not the calling test, which goes on and reports
        // its own mismatches as well.
        ASSERT_EQ(CWnd::GetFocus() == &m_list, focus);
    }

    // The order of the members matters. They are built from top to bottom, so resources, test host
    // and parent window exist before the list, and destroyed in reverse, so the list goes while
    // its parent window and the podcast it may be showing are still there.
    CResourceChain m_chain;
    CTestHost m_host;
    uitest::CHostWnd m_parent{800, 400};
    CPodcast m_podcast;
    CEpisode* m_a = nullptr;
    CEpisode* m_b = nullptr;
    CEpisode* m_c = nullptr;
    CEpisode* m_d = nullptr;
    CEpisodeList m_list;
};

} // namespace

TEST_F(EpisodeListTest, CreationSetsColumnsSortStateAndGlobals)
{
    CHeaderCtrl* header = m_list.GetHeaderCtrl();
    ASSERT_EQ(header, &m_list.m_header);
    ASSERT_EQ(header->GetItemCount(), 7);
    EXPECT_EQ(header->GetItemText(2), QStringLiteral("Title"));
    // Column 4 is the publication date; with ascending off, a new list starts with the newest
    // episode on top. The globals checked below must carry the same state as the header.
    EXPECT_EQ(m_list.m_header.m_nSortColumn, 4);
    EXPECT_FALSE(m_list.m_header.m_bAscending);
    EXPECT_EQ(g_nEpisodeSortColumn.load(), 4);
    EXPECT_FALSE(g_bEpisodeSortAscending.load());
    EXPECT_EQ(g_hEpisodeListWnd.load(), m_list.GetSafeHwnd());
    EXPECT_EQ(m_list.GetExtendedStyle(), 0x4030u);
    EXPECT_EQ(m_list.m_pShownPodcast, nullptr);
    for (const CBitmap* strip : {&m_list.m_bmpWaiting, &m_list.m_bmpDownloading, &m_list.m_bmpDownloaded,
                                 &m_list.m_bmpFailed})
        EXPECT_EQ(strip->GetSize(), (CSize{48, 12}));
    // Four frames again, here 16 by 14 pixels each, while the status strips above have frames of
    // 12 by 12.
    EXPECT_EQ(m_list.m_bmpNowPlaying.GetSize(), (CSize{64, 14}));
}

TEST_F(EpisodeListTest, RightToLeftMirrorsEachStripFrameInItsPlace)
{
    // The reading direction is a global setting that must be on while Create runs, for that is
    // when this list gets its bitmaps.
    CGlobalFunc::SetRTLReading(true);
    CEpisodeList mirrored;
    const bool created = mirrored.Create(WS_CHILD | LVS_REPORT, CRect{0, 0, 300, 100}, &m_parent, nListID + 1);
    // Switched back before the result is asserted, so that a failed creation can't leave later
    // tests with mirrored lists.
    CGlobalFunc::SetRTLReading(false);
    ASSERT_TRUE(created);
    const struct {
        UINT id;
        const CBitmap* strip;
    } cases[] = {{11514, &mirrored.m_bmpDownloaded}, {11516, &mirrored.m_bmpFailed},
                 {11518, &mirrored.m_bmpDownloading}, {11520, &mirrored.m_bmpWaiting},
                 {11641, &mirrored.m_bmpNowPlaying}};
    for (const auto& c : cases) {
        CBitmap original;
        ASSERT_TRUE(original.LoadBitmap(c.id));
        const QImage& a = original.GetImage();
        const QImage& b = c.strip->GetImage();
        ASSERT_EQ(a.size(), b.size()) << c.id;
        const int w = a.width() / 4;
        bool same = true;
        // Mirrors within a frame: with w = 12, column 13 is the second column of frame 1 and must
        // equal column 12 + (11 - 1) = 22 of the original. Flipping the whole strip instead would
        // exchange frames 0 and 3, and rows would show the picture of another state.
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                same = same && b.pixel(x, y) == a.pixel((x / w) * w + (w - 1 - x % w), y);
        EXPECT_TRUE(same) << c.id;
        // The picture is not symmetric, so the copy really is mirrored.
        EXPECT_NE(a, b) << c.id;
    }
}

TEST_F(EpisodeListTest, ShowPodcastFillsRowsNewestFirstWithTheirCellTexts)
{
    AddFour();
    // Times of zero and below count as no date. In descending order both come after the dated
    // four, 0 before -5, and their date cells stay empty.
    Add(m_podcast, {"Undated", 0});
    Add(m_podcast, {"Before 1970", -5});
    m_list.ShowPodcast(&m_podcast);
    EXPECT_EQ(m_list.m_pShownPodcast, &m_podcast);
    EXPECT_EQ(g_pShownPodcast.load(), &m_podcast);
    ASSERT_EQ(Titles(), QStringLiteral("BDACUndatedBefore 1970"));

    const int a = RowOf(m_a);
    // One text per column, from status to summary. The title cell carries six trailing blanks, and
    // the progress cell holds the bare number. Status and size are built with the same functions
    // the program offers, so what is checked is which text lands in which cell.
    const QString cells[] = {LoadResourceString(11666), QStringLiteral("0"), QStringLiteral("A      "),
                             QStringLiteral("00:05:30"), QStringLiteral("2023-11-14"), FormatFileSize(2048),
                             QStringLiteral("About A")};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(m_list.GetItemText(a, c), cells[c]) << "column " << c;
    // The date is local: 1700000000 is 23:13 on the 14th in Berlin.
    EXPECT_EQ(m_list.GetItemText(RowOf(m_b), 4), QStringLiteral("2023-11-17"));
    // Rows 4 and 5 are the two undated episodes, behind the four of AddFour.
    EXPECT_EQ(m_list.GetItemText(4, 4), QString());
    EXPECT_EQ(m_list.GetItemText(5, 4), QString());

    m_list.ShowPodcast(nullptr);
    EXPECT_EQ(m_list.GetItemCount(), 0);
    EXPECT_EQ(m_list.m_pShownPodcast, nullptr);
    EXPECT_EQ(g_pShownPodcast.load(), nullptr);
}

TEST_F(EpisodeListTest, StatusTextByStatusAndFailure)
{
    // This record is in no podcast's episode list and no row shows it; the static GetStatusText
    // works from the record alone.
    CEpisode e(&m_podcast);
    // The result code matters only together with the failed status, and only -1 to -3 have a text.
    // The last case pairs a known code with an unknown status and must stay empty.
    const struct {
        int status;
        int result;
        UINT text; // 0: empty
    } cases[] = {
        {EPISODE_NONE, 0, 0},        {EPISODE_WAITING, 0, 11664}, {EPISODE_DOWNLOADING, 0, 11665},
        {EPISODE_DOWNLOADED, 0, 11666}, {EPISODE_FAILED, -1, 11677}, {EPISODE_FAILED, -2, 11678},
        {EPISODE_FAILED, -3, 11679}, {EPISODE_FAILED, 0, 0},      {EPISODE_FAILED, -4, 0},
        {9, -1, 0},
    };
    for (const auto& c : cases) {
        e.m_nStatus = c.status;
        e.m_nResult = c.result;
        const QString expected = c.text ? LoadResourceString(c.text) : QString();
        EXPECT_EQ(CEpisodeList::GetStatusText(&e), expected) << c.status << " " << c.result;
        // Without this check, a text that came back empty would equal an empty status text and the
        // comparison above would pass for nothing.
        if (c.text) {
            EXPECT_FALSE(expected.isEmpty()) << c.text;
        }
    }
}

TEST_F(EpisodeListTest, EmptyLabelOnlyForAPodcastWithoutEpisodes)
{
    // A local podcast, destroyed before the fixture's list is. The final ShowPodcast(nullptr) also
    // makes sure that the list no longer refers to it by then.
    CPodcast empty;
    EXPECT_FALSE(m_list.m_wndEmpty.IsWindowVisible());
    m_list.ShowPodcast(&empty);
    EXPECT_TRUE(m_list.m_wndEmpty.IsWindowVisible());
    EXPECT_EQ(m_list.m_wndEmpty.GetWindowText(), LoadResourceString(11675));
    // The label's rectangle comes in screen coordinates and is converted to the list's own.
    // Expected is a strip 16 pixels high across the whole client width, directly below the header.
    CRect rc;
    m_list.m_wndEmpty.GetWindowRect(&rc);
    m_list.ScreenToClient(&rc);
    CRect client;
    m_list.GetClientRect(&client);
    EXPECT_EQ(rc, (CRect{0, m_list.GetHeaderHeight(), client.Width(), m_list.GetHeaderHeight() + 16}));

    AddFour();
    m_list.ShowPodcast(&m_podcast);
    EXPECT_FALSE(m_list.m_wndEmpty.IsWindowVisible());
    m_list.ShowPodcast(&empty);
    EXPECT_TRUE(m_list.m_wndEmpty.IsWindowVisible());
    m_list.ShowPodcast(nullptr);
    EXPECT_FALSE(m_list.m_wndEmpty.IsWindowVisible());
    EXPECT_EQ(m_list.GetItemCount(), 0);
}

TEST_F(EpisodeListTest, EpisodeChangedRewritesTheNamedCellFromTheRecord)
{
    AddFour();
    m_list.ShowPodcast(&m_podcast);
    const int d = RowOf(m_d);
    // All four fields change before the first message goes out. Each case then first asserts that
    // its cell still has the old text, which shows that the messages for the other columns left it
    // alone.
    m_d->m_nStatus = EPISODE_DOWNLOADED;
    m_d->m_strDuration = QStringLiteral("00:42:00");
    m_d->m_nSize = 3000000;
    m_d->m_strTitle = QStringLiteral("Renamed");
    const struct {
        int column;
        QString text;
    } cases[] = {{0, LoadResourceString(11666)},
                 {3, QStringLiteral("00:42:00")},
                 {5, FormatFileSize(3000000)},
                 {2, QStringLiteral("Renamed      ")}};
    for (const auto& c : cases) {
        const QString before = m_list.GetItemText(d, c.column);
        ASSERT_NE(before, c.text);
        // The message carries the episode's address in wParam and the column in lParam. It is
        // posted, not sent, so the cell changes only once the event loop has run; hence the wait.
        PostMessage(m_list.GetSafeHwnd(), WM_PODCAST_EPISODE_CHANGED, reinterpret_cast<WPARAM>(m_d), c.column);
        EXPECT_TRUE(PumpUntil([&] { return m_list.GetItemText(d, c.column) == c.text; })) << c.column;
    }
}

TEST_F(EpisodeListTest, EpisodeChangedForAnEpisodeNotShownChangesNoCell)
{
    AddFour();
    m_list.ShowPodcast(&m_podcast);
    // Reads all seven cells of each row, so a change in a wrong row or a wrong column would be
    // noticed too.
    auto snapshot = [&] {
        QStringList texts;
        for (int i = 0; i < m_list.GetItemCount(); ++i)
            for (int c = 0; c < 7; ++c)
                texts << m_list.GetItemText(i, c);
        return texts;
    };
    const QStringList before = snapshot();
    CPodcast other;
    CEpisode* stranger = Add(other, {"Elsewhere", 1, EPISODE_DOWNLOADED});
    for (int c = 0; c < 7; ++c)
        m_list.SendMessage(WM_PODCAST_EPISODE_CHANGED, reinterpret_cast<WPARAM>(stranger), c);
    // An address that no longer holds an episode is only compared, never read.
    m_list.SendMessage(WM_PODCAST_EPISODE_CHANGED, static_cast<WPARAM>(0x10), 0);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(EpisodeListTest, ChangeMessagesAndVerticalScrollingRepaintTheWholeList)
{
    AddFour();
    m_list.ShowPodcast(&m_podcast);
    CPodcast other;
    CEpisode* stranger = Add(other, {"Elsewhere", 1, EPISODE_DOWNLOADED});
    CRect rcClient;
    m_list.GetClientRect(&rcClient);
    // Everything below the header, which is a window of its own.
    const int top = m_list.GetHeaderHeight();
    // QRect takes a width and a height, not a right and a bottom edge, so the header's height is
    // subtracted from the client height.
    const QRect rows(0, top, rcClient.Width(), rcClient.Height() - top);
    const struct {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } cases[] = {
        {"a shown episode's status", WM_PODCAST_EPISODE_CHANGED, reinterpret_cast<WPARAM>(m_d), 0},
        {"a shown episode's size", WM_PODCAST_EPISODE_CHANGED, reinterpret_cast<WPARAM>(m_d), 5},
        {"an episode that is not shown", WM_PODCAST_EPISODE_CHANGED, reinterpret_cast<WPARAM>(stranger), 0},
        // Four rows fit: a scroll request moves nothing, and still repaints.
        {"the end of a scroll", WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0},
        {"a line up at the top", WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), 0},
    };
    CPaintRecorder painted(m_list.GetWidget());
    for (const auto& c : cases) {
        // Forgets what earlier cases painted, so that each message has to cover the whole area
        // below the header by itself.
        painted.Clear();
        m_list.SendMessage(c.message, c.wParam, c.lParam);
        painted.Flush();
        EXPECT_TRUE(painted.Covers(rows)) << c.name;
    }
}

TEST_F(EpisodeListTest, HeaderClicksSortFirstAscendingThenFlipIgnoringColumnOne)
{
    AddFour();
    m_list.ShowPodcast(&m_podcast);
    ASSERT_EQ(Titles(), QStringLiteral("BDAC"));
    // The steps build on one another. Each accepted click flips the one direction flag, even when
    // the column changes: it starts descending on column 4, then runs ascending, descending,
    // ignored, ascending, descending, ascending. Moving or removing a step changes what the later
    // ones must expect.
    const struct {
        int column;
        int sortColumn;
        BOOL ascending;
        const char* titles;
    } steps[] = {
        {2, 2, TRUE, "ABCD"},  // first click ascending, whatever the column
        {2, 2, FALSE, "DCBA"}, // same column flips
        {1, 2, FALSE, "DCBA"}, // progress column: nothing changes
        {5, 5, TRUE, "DBAC"},  // another column flips again: sizes 0, 999, 2048, 5000000
        {4, 4, FALSE, "BDAC"},
        {0, 0, TRUE, "BDAC"},  // statuses 0 none, 1 waiting, 3 downloaded, 4 failed
    };
    for (const auto& s : steps) {
        ClickHeader(s.column);
        EXPECT_EQ(m_list.m_header.m_nSortColumn, s.sortColumn) << s.column;
        EXPECT_EQ(m_list.m_header.m_bAscending, s.ascending) << s.column;
        EXPECT_EQ(g_nEpisodeSortColumn.load(), s.sortColumn);
        EXPECT_EQ(g_bEpisodeSortAscending.load(), s.ascending);
        EXPECT_EQ(Titles(), QString::fromLatin1(s.titles)) << s.column;
    }
}

// A serial podcast is meant to be heard in order: until the user picks an order by a header
// click, it shows oldest first and every other podcast newest first; the user's order, once
// picked, holds for all of them.
TEST_F(EpisodeListTest, SerialPodcastsShowOldestFirstUntilTheUserSorts)
{
    AddFour();
    CPodcast serial;
    serial.m_bSerial = TRUE;
    Add(serial, {"2", 1700100000});
    Add(serial, {"3", 1700200000});
    // Feeds often date by the day: the trailer and episode 1 came out on one, listed newest
    // first; their numbering puts them in order.
    CEpisode* first = Add(serial, {"1", 1700000000});
    CEpisode* trailer = Add(serial, {"T", 1700000000});
    first->EditFeedInfo().nSeason = 1;
    first->EditFeedInfo().strEpisodeNumber = QStringLiteral("1");
    trailer->EditFeedInfo().nSeason = 1;
    trailer->EditFeedInfo().strEpisodeType = QStringLiteral("trailer");
    const struct {
        CPodcast* podcast;
        int click; // a header column clicked after showing it; -1 none
        BOOL ascending;
        const char* titles;
    } steps[] = {
        {&serial, -1, TRUE, "T123"},
        {&m_podcast, -1, FALSE, "BDAC"},
        {&serial, -1, TRUE, "T123"},
        {&serial, CEpisodeList::COLUMN_DATE, FALSE, "321T"}, // the click flips the order shown
        {&m_podcast, -1, FALSE, "BDAC"},
        {&serial, -1, FALSE, "321T"},
        {&m_podcast, CEpisodeList::COLUMN_DATE, TRUE, "CADB"},
        {&serial, -1, TRUE, "T123"},
        {&m_podcast, -1, TRUE, "CADB"},
    };
    for (const auto& s : steps) {
        m_list.ShowPodcast(s.podcast);
        if (s.click >= 0)
            ClickHeader(s.click);
        SCOPED_TRACE(testing::Message() << s.titles);
        EXPECT_EQ(m_list.m_header.m_nSortColumn, CEpisodeList::COLUMN_DATE);
        EXPECT_EQ(m_list.m_header.m_bAscending, s.ascending);
        EXPECT_EQ(g_bEpisodeSortAscending.load(), s.ascending);
        EXPECT_EQ(Titles(), QString::fromLatin1(s.titles));
    }
}

TEST_F(EpisodeListTest, DurationsStoredInAnyFormShowNormalisedAndSortBySeconds)
{
    // As archives of earlier versions hold them: plain seconds and minutes past 59 kept as read.
    m_a = Add(m_podcast, {"A", 1700000000, EPISODE_NONE, 0, "00:00:2865"});
    m_b = Add(m_podcast, {"B", 1700259200, EPISODE_NONE, 0, "01:02:03"});
    m_c = Add(m_podcast, {"C", 1699913600, EPISODE_NONE, 0, "00:75:30"});
    m_d = Add(m_podcast, {"D", 1700172800, EPISODE_NONE, 0, ""});
    m_list.ShowPodcast(&m_podcast);
    // Excess seconds and minutes are carried over: 2865 seconds are 47 * 60 + 45, shown as
    // 00:47:45, and 75 minutes 30 seconds become 01:15:30. An empty duration stays empty.
    const struct {
        CEpisode* episode;
        const char* shown;
    } cells[] = {{m_a, "00:47:45"}, {m_b, "01:02:03"}, {m_c, "01:15:30"}, {m_d, ""}};
    for (const auto& c : cells)
        EXPECT_EQ(m_list.GetItemText(RowOf(c.episode), CEpisodeList::COLUMN_DURATION), QString::fromLatin1(c.shown));
    // By text "00:75:30" would come after "01:02:03" and "00:00:2865" first.
    ClickHeader(CEpisodeList::COLUMN_DURATION);
    // Ascending by seconds: the empty duration first, then 2865, 3723 and 4530. The list starts
    // out descending, so this first click is the ascending one.
    EXPECT_EQ(Titles(), QStringLiteral("DABC"));
    ClickHeader(CEpisodeList::COLUMN_DURATION);
    EXPECT_EQ(Titles(), QStringLiteral("CBAD"));
}

TEST_F(EpisodeListTest, HeaderClickKeepsSelectionAndFocusWithTheirEpisodes)
{
    AddFour();
    m_list.ShowPodcast(&m_podcast);
    // Before the click the rows are B, D, A, C, so rows 0 and 2 are selected and row 3 has the
    // focus. If these states stayed with the row numbers, the order ABCD would show A and C
    // selected and D focused, which the loop below would report.
    m_list.SetItemState(RowOf(m_b), LVIS_SELECTED, LVIS_SELECTED);
    m_list.SetItemState(RowOf(m_a), LVIS_SELECTED, LVIS_SELECTED);
    m_list.SetItemState(RowOf(m_c), LVIS_FOCUSED, LVIS_FOCUSED);
    ClickHeader(2);
    ASSERT_EQ(Titles(), QStringLiteral("ABCD"));
    for (CEpisode* e : {m_a, m_b, m_c, m_d}) {
        const UINT state = m_list.GetItemState(RowOf(e), LVIS_SELECTED | LVIS_FOCUSED);
        EXPECT_EQ((state & LVIS_SELECTED) != 0, e == m_a || e == m_b) << e->m_strTitle.toStdString();
        EXPECT_EQ((state & LVIS_FOCUSED) != 0, e == m_c) << e->m_strTitle.toStdString();
    }
    EXPECT_EQ(m_list.GetSelectedCount(), 2u);
}

TEST_F(EpisodeListTest, TooltipNamesTheFailureOfFailedEpisodesOnly)
{
    AddFour();
    m_list.ShowPodcast(&m_podcast);
    const int c = RowOf(m_c);
    // For a failed episode the download's own reason wins over the text for the result code, and
    // with neither there is no tip. Any other status gives no tip, even if an old reason or code
    // is still in the record.
    const struct {
        int status;
        int result;
        QString error; // the reason the download gave
        QString tip;
    } cases[] = {{EPISODE_FAILED, -2, {}, LoadResourceString(11678)},
                 {EPISODE_FAILED, -1, {}, LoadResourceString(11677)},
                 {EPISODE_FAILED, 0, {}, QString()},
                 {EPISODE_FAILED, -1, "HTTP 404 Not Found", "HTTP 404 Not Found"},
                 {EPISODE_FAILED, -2, "not audio or video", "not audio or video"},
                 {EPISODE_DOWNLOADED, -2, "HTTP 404 Not Found", QString()},
                 {EPISODE_DOWNLOADED, -2, {}, QString()}};
    for (const auto& k : cases) {
        m_c->m_nStatus = k.status;
        m_c->m_nResult = k.result;
        m_c->m_strError.Set(k.error);
        EXPECT_EQ(m_list.GetToolTipText(c), k.tip) << k.status << " " << k.result;
    }
    // Removes the reason left by the last case, so that the mouse part below has to fall back on
    // the text for the result code.
    m_c->m_strError.Set(QString());
    // Row 4 is one past the last of the four rows and -1 is no row; both must give an empty tip.
    EXPECT_EQ(m_list.GetToolTipText(4), QString());
    EXPECT_EQ(m_list.GetToolTipText(-1), QString());

    // Through the mouse: the tip shows the reason.
    m_c->m_nStatus = EPISODE_FAILED;
    m_c->m_nResult = -2;
    // The pointer goes to the duration column on purpose: the tip belongs to the whole row, not
    // just to its status icon.
    const CRect cell = Cell(c, 3);
    uitest::MoveMouse(m_list.GetWidget(), QPoint(cell.left + 5, cell.top + 5));
    EXPECT_TRUE(m_list.m_wndToolTip.IsTracking());
    EXPECT_EQ(m_list.m_wndToolTip.GetText(), LoadResourceString(11678));
}

// ---- Painting ---------------------------------------------------------------------------

TEST_F(EpisodeListTest, RowFillsFollowIndexSelectionAndFocus)
{
    AddFour();
    m_list.ShowPodcast(&m_podcast);
    // Row 2 selected, row 3 focused only; the rest plain. Sampled in the empty progress cell.
    m_list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    m_list.SetItemState(3, LVIS_FOCUSED, LVIS_FOCUSED);
    const int x = Cell(0, 1).left + 10;
    // Even rows are tinted and odd rows white. A selected row is filled in the highlight colour
    // with list focus and in grey without it. A row with just the focus keeps its fill but has a
    // grey line at top and bottom, in both focus states.
    const struct {
        bool listFocus;
        int row;
        COLORREF fill, top, bottomLine;
    } cases[] = {
        {true, 0, RGB(246, 247, 251), RGB(246, 247, 251), RGB(238, 239, 244)},
        {true, 1, RGB(255, 255, 255), RGB(255, 255, 255), RGB(238, 239, 244)},
        {true, 2, RGB(126, 69, 166), RGB(126, 69, 166), RGB(146, 89, 186)},
        {true, 3, RGB(255, 255, 255), RGB(179, 179, 179), RGB(179, 179, 179)},
        {false, 2, RGB(192, 192, 192), RGB(192, 192, 192), RGB(224, 224, 224)},
        {false, 3, RGB(255, 255, 255), RGB(179, 179, 179), RGB(179, 179, 179)},
        // Rows past the last episode keep the striping without content.
        {false, 4, RGB(246, 247, 251), RGB(246, 247, 251), RGB(238, 239, 244)},
    };
    for (bool focus : {true, false}) {
        // One picture serves all cases of a focus state; the cases of the other state are skipped
        // in this round.
        SetListFocus(focus);
        const QImage image = Render();
        for (const auto& c : cases) {
            if (c.listFocus != focus)
                continue;
            const int top = RowTop(c.row);
            EXPECT_EQ(At(image, x, top + 5), c.fill) << "row " << c.row << " focus " << focus;
            EXPECT_EQ(At(image, x, top), c.top) << "row " << c.row << " focus " << focus;
            EXPECT_EQ(At(image, x, top + 16), c.bottomLine) << "row " << c.row << " focus " << focus;
        }
    }
}

TEST_F(EpisodeListTest, StatusIconsUseTheFrameOfTheRowState)
{
    AddFour(); // rows: B none, D waiting, A downloaded, C failed
    m_d->m_nStatus = EPISODE_DOWNLOADING;
    m_list.ShowPodcast(&m_podcast);
    // Indexed by row. Row 0 has no status and so no strip, which is why the frame loop starts at
    // row 1. D was set to downloading above so that rows 1 to 3 use three different strips.
    const CBitmap* strips[] = {nullptr, &m_list.m_bmpDownloading, &m_list.m_bmpDownloaded, &m_list.m_bmpFailed};
    // Frame 0 is for even rows, 1 for odd rows, 2 for a selected row in a focused list and 3 for a
    // selected row in an unfocused one. Selecting row 2 thus changes its frame from 0 to 2.
    const struct {
        bool focus;
        int selectedRow; // -1: none
        int frames[4];
    } cases[] = {
        {true, -1, {0, 1, 0, 1}},
        {true, 2, {0, 1, 2, 1}},
        {false, 3, {0, 1, 0, 3}},
    };
    for (const auto& c : cases) {
        // Index -1 addresses all rows and clears the selection of the case before.
        m_list.SetItemState(-1, 0, LVIS_SELECTED);
        if (c.selectedRow >= 0)
            m_list.SetItemState(c.selectedRow, LVIS_SELECTED, LVIS_SELECTED);
        SetListFocus(c.focus);
        const QImage image = Render();
        for (int row = 1; row < 4; ++row) {
            const CRect cell = Cell(row, 0);
            // The 12 by 12 icon is expected in the middle of its cell. All four frames are
            // compared there, so the right one must match and the other three must not.
            const int x = cell.left + (cell.Width() - 12) / 2;
            const int y = cell.top + (cell.Height() - 12) / 2;
            for (int frame = 0; frame < 4; ++frame)
                EXPECT_EQ(ShowsFrame(image, *strips[row], frame, x, y), frame == c.frames[row])
                    << "row " << row << " frame " << frame << " selected " << c.selectedRow;
        }
        // An episode without a download status shows no icon: its cell is plain background.
        const CRect cell = Cell(0, 0);
        for (int x = cell.left; x < cell.right; ++x)
            ASSERT_EQ(At(image, x, cell.top + 8), RGB(246, 247, 251)) << x;
    }
}

TEST_F(EpisodeListTest, ProgressBarFillsItsShareAndShowsThePercentOnWideBars)
{
    CEpisode* e = Add(m_podcast, {"Loading", 1700000000, EPISODE_DOWNLOADING, 100000});
    m_list.ShowPodcast(&m_podcast);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    // The bar is 10 pixels narrower than its column, and the fill is rounded down: column 41 gives
    // a bar of 31, of which 50 percent are 15; column 40 gives 30, of which 42 percent are 12. The
    // text needs a bar wider than 30, and a percent of -1 gives neither fill nor text.
    const struct {
        int columnWidth;
        int percent;
        int fill;
        bool text;
    } cases[] = {
        {110, 42, 42, true}, {110, 0, 0, true}, {110, 100, 100, true}, {41, 50, 15, true},
        {40, 50, 15, false}, {40, 42, 12, false}, {110, -1, 0, false},
    };
    for (const auto& c : cases) {
        SetColumnWidth(1, c.columnWidth);
        e->m_nPercent = c.percent;
        const QImage image = Render();
        const CRect cell = Cell(0, 1);
        const CRect bar{cell.left + 5, cell.top + 2, cell.right - 5, cell.bottom - 2};
        // Painting stores the bar's rectangle in the episode, so this value is current only after
        // Render.
        EXPECT_EQ(e->m_rcProgress.Get(), bar) << c.columnWidth;
        // The frame's rows are the bar colour across the bar.
        for (int x = bar.left; x < bar.right; ++x) {
            ASSERT_EQ(At(image, x, bar.top), highlight) << x;
            ASSERT_EQ(At(image, x, bar.bottom - 1), highlight) << x;
        }
        // The row below the frame's top shows the fill, clear of the text.
        const int y = bar.top + 1;
        // The fill is measured from the bar's outer left edge, frame included: with 42, columns 1
        // to 41 of the bar are highlighted here. At 0 the condition holds for no column.
        for (int x = bar.left + 1; x < bar.right - 1; ++x)
            EXPECT_EQ(At(image, x, y) == highlight, x < bar.left + c.fill)
                << "x " << x - bar.left << " width " << c.columnWidth << " percent " << c.percent;
        // Leaves out the frame, so that beside the fill and the tint of even row 0 only text can
        // be left.
        const CRect inside{bar.left + 1, bar.top + 1, bar.right - 1, bar.bottom - 1};
        EXPECT_EQ(TextPixels(image, inside, {highlight, RGB(246, 247, 251)}) > 0, c.text)
            << "width " << c.columnWidth << " percent " << c.percent;
    }
}

// The percentage reads wherever it stands: over the fill in the highlight's text colour,
// over the rest of the bar in the row's text colour; never in a colour near the fill's.
TEST_F(EpisodeListTest, PercentageReadsOnTheFillAndBesideIt)
{
    CEpisode* e = Add(m_podcast, {"Loading", 1700000000, EPISODE_DOWNLOADING, 100000});
    e->m_nPercent = 50;
    m_list.ShowPodcast(&m_podcast);
    SetColumnWidth(1, 110);
    const QImage image = Render();
    const CRect cell = Cell(0, 1);
    const CRect bar{cell.left + 5, cell.top + 2, cell.right - 5, cell.bottom - 2};
    // The bar is 100 wide, so the fill ends at 50, in the middle. The number has to show on both
    // sides of that edge, which makes both text colours testable in a single picture.
    const int fill = CEpisodePainter::ProgressFillWidth(bar.Width(), 50);
    const CRect filled{bar.left + 1, bar.top + 1, bar.left + fill, bar.bottom - 1};
    const CRect rest{bar.left + fill, bar.top + 1, bar.right - 1, bar.bottom - 1};
    EXPECT_GT(PixelsNear(image, filled, GetSysColor(COLOR_HIGHLIGHTTEXT)), 0);
    EXPECT_GT(PixelsNear(image, rest, GetSysColor(COLOR_WINDOWTEXT)), 0);
    EXPECT_EQ(WarmPixels(image, bar), 0);
}

TEST_F(EpisodeListTest, ProgressOfASelectedRowInAnUnfocusedListIsGrey)
{
    CEpisode* e = Add(m_podcast, {"Loading", 1700000000, EPISODE_DOWNLOADING, 100000});
    e->m_nPercent = 50;
    m_list.ShowPodcast(&m_podcast);
    SetColumnWidth(1, 110);
    m_list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    SetListFocus(false);
    const QImage image = Render();
    const CRect cell = Cell(0, 1);
    const CRect bar{cell.left + 5, cell.top + 2, cell.right - 5, cell.bottom - 2};
    // Without focus the fill and frame are the lighter grey and the rest of the bar keeps the grey
    // of the selected row. With a fill of 50 out of 100, 10 pixels from the left lie inside it and
    // 10 from the right outside.
    EXPECT_EQ(At(image, bar.left + 10, bar.top), RGB(224, 224, 224));
    EXPECT_EQ(At(image, bar.left + 10, bar.top + 1), RGB(224, 224, 224));
    EXPECT_EQ(At(image, bar.right - 10, bar.top + 1), RGB(192, 192, 192));
    // The percentage is there, in the row's text colour rather than orange.
    EXPECT_EQ(WarmPixels(image, bar), 0);
    int text = 0;
    for (int y = bar.top + 1; y < bar.bottom - 1; ++y)
        for (int x = bar.left + 1; x < bar.right - 1; ++x)
            text += At(image, x, y) != RGB(224, 224, 224) && At(image, x, y) != RGB(192, 192, 192);
    // Anything that is neither of the two greys must come from the percentage.
    EXPECT_GT(text, 0);
}

TEST_F(EpisodeListTest, NowPlayingMarkBesideTheTitle)
{
    AddFour();
    m_list.ShowPodcast(&m_podcast);
    const int row = RowOf(m_a); // row 2: even
    const CRect cell = Cell(row, 2);
    const int x = cell.left + 5;
    const int y = cell.top + (cell.Height() - 14) / 2;
    // Checked while nothing plays, so that the match further down can't come from something that
    // is drawn there anyway.
    EXPECT_FALSE(ShowsFrame(Render(), m_list.m_bmpNowPlaying, 0, x, y));
    g_pNowPlaying = m_a;
    EXPECT_TRUE(ShowsFrame(Render(), m_list.m_bmpNowPlaying, 0, x, y));
    m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    SetListFocus(true);
    // A selected row in a focused list uses frame 2, as with the status icons.
    EXPECT_TRUE(ShowsFrame(Render(), m_list.m_bmpNowPlaying, 2, x, y));
}

TEST_F(EpisodeListTest, TitlesKeepTheMarksPlaceWhenNothingPlays)
{
    // Two rows with the same title; the first plays.
    CEpisode* playing = Add(m_podcast, {"Hello", 1700000000, EPISODE_DOWNLOADED});
    // Published 100000 seconds earlier, so it lands in row 1, below the playing one.
    Add(m_podcast, {"Hello", 1699900000, EPISODE_DOWNLOADED});
    m_list.ShowPodcast(&m_podcast);
    ASSERT_EQ(RowOf(playing), 0);
    g_pNowPlaying = playing;
    const QImage image = Render();
    // The first column of the title cell with ink, from x on.
    const auto firstInk = [&](int row, int from) {
        // Scans column by column and leaves out the row's top and bottom lines. Without dark
        // pixels the result is -1, which fails the lower bound below. The start column lets the
        // caller skip the mark, whose own dark pixels would otherwise be taken for the title.
        const CRect cell = Cell(row, 2);
        for (int x = from; x < cell.right; ++x)
            for (int y = cell.top + 1; y < cell.bottom - 1; ++y)
                if (qGray(image.pixel(x, y)) < 128)
                    return x;
        return -1;
    };
    const CRect cell = Cell(1, 2);
    // 5 pixels, the mark's 16, then the text's own 5.
    const int textLeft = cell.left + 5 + 16 + 5;
    const int plain = firstInk(1, cell.left);
    EXPECT_GE(plain, textLeft);
    // Up to 3 pixels are allowed for the blank space a letter has at its left side.
    EXPECT_LT(plain, textLeft + 4);
    // The playing row's title, right of its mark, starts at the same place.
    EXPECT_EQ(firstInk(0, cell.left + 5 + 16), plain);
}

// The numbering stands in front of the title in muted grey, in a slot as wide as the
// podcast's widest numbering, so that all titles start at one place, numbered or not.
TEST_F(EpisodeListTest, NumberingShowsMutedInFrontOfAlignedTitles)
{
    CEpisode* trailer = Add(m_podcast, {"Hello", 1700000000, EPISODE_DOWNLOADED});
    CEpisode* numbered = Add(m_podcast, {"Hello", 1699900000, EPISODE_DOWNLOADED});
    CEpisode* plain = Add(m_podcast, {"Hello", 1699800000, EPISODE_DOWNLOADED});
    trailer->EditFeedInfo().strEpisodeType = QStringLiteral("trailer");
    numbered->EditFeedInfo().nSeason = 10;
    numbered->EditFeedInfo().strEpisodeNumber = QStringLiteral("100");
    m_list.ShowPodcast(&m_podcast);
    ASSERT_EQ(Titles(), QStringLiteral("HelloHelloHello"));
    EXPECT_EQ(m_list.GetNumberingText(trailer), LoadResourceString(11873));
    EXPECT_EQ(m_list.GetNumberingText(numbered), QStringLiteral("S10 E100"));
    EXPECT_EQ(m_list.GetNumberingText(plain), QString());
    ASSERT_GT(m_list.m_nNumberingWidth, CEpisodePainter::nNumberingGap);

    const QImage image = Render();
    // The title's black ink; the grey numbering and its edges are never this dark.
    const auto firstDark = [&](int row) {
        const CRect cell = Cell(row, 2);
        for (int x = cell.left; x < cell.right; ++x)
            for (int y = cell.top + 1; y < cell.bottom - 1; ++y)
                if (qGray(image.pixel(x, y)) < 100)
                    return x;
        return -1;
    };
    const int textLeft = Cell(0, 2).left + 5 + 16 + 5;
    const int titleLeft = firstDark(0);
    EXPECT_GE(titleLeft, textLeft + m_list.m_nNumberingWidth);
    EXPECT_LT(titleLeft, textLeft + m_list.m_nNumberingWidth + 4);
    EXPECT_EQ(firstDark(1), titleLeft);
    EXPECT_EQ(firstDark(2), titleLeft);
    for (int row = 0; row < 3; ++row) {
        const CRect slot{textLeft, Cell(row, 2).top, textLeft + m_list.m_nNumberingWidth - CEpisodePainter::nNumberingGap,
                         Cell(row, 2).bottom - 1};
        const COLORREF fill = row % 2 ? EpisodeColors::crOddRow : EpisodeColors::crEvenRow;
        if (row < 2) {
            EXPECT_GT(PixelsNear(image, slot, EpisodeColors::crNumberingText), 5) << row;
        } else {
            EXPECT_EQ(TextPixels(image, slot, {fill}), 0);
        }
    }
    // In a selected row it reads on the selection like the rest of the row.
    EXPECT_EQ(CEpisodePainter::NumberingColor({0, TRUE, FALSE, TRUE}), RGB(255, 255, 255));
    EXPECT_EQ(CEpisodePainter::NumberingColor({0, TRUE, FALSE, FALSE}), RGB(0, 0, 0));
    EXPECT_EQ(CEpisodePainter::NumberingColor({1, FALSE, TRUE, TRUE}), EpisodeColors::crNumberingText);
}

// The listener's state shows in the title: a new episode's in bold (more ink than the same
// title plain), a played one's muted.
TEST_F(EpisodeListTest, NewTitlesAreBoldAndPlayedOnesMuted)
{
    CEpisode* fresh = Add(m_podcast, {"Hello there", 1700000000, EPISODE_DOWNLOADED});
    CEpisode* plain = Add(m_podcast, {"Hello there", 1699900000, EPISODE_DOWNLOADED});
    CEpisode* played = Add(m_podcast, {"Hello there", 1699800000, EPISODE_DOWNLOADED});
    fresh->m_bNew = TRUE;
    played->m_bPlayed = TRUE;
    m_list.ShowPodcast(&m_podcast);
    ASSERT_EQ(RowOf(fresh), 0);
    ASSERT_EQ(RowOf(plain), 1);
    ASSERT_EQ(RowOf(played), 2);
    const auto dark = [&](const QImage& image, int row) {
        const CRect cell = Cell(row, 2);
        int n = 0;
        for (int y = cell.top + 1; y < cell.bottom - 1; ++y)
            for (int x = cell.left; x < cell.right; ++x)
                n += qGray(image.pixel(x, y)) < 100;
        return n;
    };
    const QImage image = Render();
    EXPECT_GT(dark(image, 0), dark(image, 1) * 11 / 10);
    EXPECT_EQ(dark(image, 2), 0); // muted text has no dark pixels
    // Muted in its own colour, not in the grey of episodes without a file.
    EXPECT_GT(PixelsNear(image, Cell(2, 2), EpisodeColors::crPlayedText), 10);
    // Its slate is bluer than it is red; the grey has equal channels.
    const auto bluish = [&](int row) {
        int n = 0;
        const CRect cell = Cell(row, 2);
        for (int y = cell.top; y < cell.bottom; ++y)
            for (int x = cell.left; x < cell.right; ++x)
                n += qBlue(image.pixel(x, y)) > qRed(image.pixel(x, y)) + 20;
        return n;
    };
    EXPECT_GT(bluish(2), 10);
    EXPECT_EQ(bluish(1), 0);
    EXPECT_EQ(CEpisodePainter::TitleColor(RGB(0, 0, 0), TRUE, TRUE), RGB(0, 0, 0)); // the selection's colour
    fresh->m_bNew = FALSE;
    const QImage after = Render();
    EXPECT_EQ(dark(after, 0), dark(after, 1));
}

// Selected rows stay readable whatever the row shows: a new title in bold, a played one,
// an episode without a file; in the focused list (white on purple) and in the other (the
// window colour would be white on light grey: the text turns dark).
TEST_F(EpisodeListTest, SelectedRowsReadInBothFocusStates)
{
    CEpisode* fresh = Add(m_podcast, {"Fresh title", 1700000000, EPISODE_DOWNLOADED});
    CEpisode* played = Add(m_podcast, {"Played title", 1699900000, EPISODE_DOWNLOADED});
    Add(m_podcast, {"Not fetched", 1699800000, EPISODE_NONE});
    fresh->m_bNew = TRUE;
    played->m_bPlayed = TRUE;
    m_list.ShowPodcast(&m_podcast);
    m_list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
    for (bool focus : {true, false}) {
        SetListFocus(focus);
        const CEpisodeRowState state{0, TRUE, FALSE, focus ? TRUE : FALSE};
        const COLORREF fill = CEpisodePainter::SelectionFill(state);
        const COLORREF readable = focus ? RGB(255, 255, 255) : RGB(0, 0, 0);
        const QImage image = Render();
        for (int row = 0; row < 3; ++row)
            for (int column : {2, 4}) {
                SCOPED_TRACE(testing::Message() << "row " << row << " column " << column << (focus ? " focused" : ""));
                const CRect cell = Cell(row, column);
                EXPECT_EQ(At(image, cell.right - 2, cell.top + 2), fill);
                EXPECT_GT(PixelsNear(image, cell, readable), 10);
            }
    }
}

// A summary (or a title) longer than its column can be read: its label tip is the whole
// text; cells that fit, and the icon and progress cells, have none.
TEST_F(EpisodeListTest, LabelTipsGiveTheWholeTextOfCutCells)
{
    CEpisode* e = Add(m_podcast, {"Short", 1700000000, EPISODE_DOWNLOADED, 2048, "00:05:30"});
    e->m_strSummary = QString(QStringLiteral("The whole summary of this episode, which is long. ")).repeated(6).trimmed();
    CEpisode* longTitle = Add(m_podcast, {"A title that is far too long for the title column as it is set up here, surely", 1690000000,
                                          EPISODE_NONE});
    // Numbered: a cut title's tip has the numbering in front, as the row shows them.
    CEpisode* longNumbered = Add(m_podcast, {"Another title that is far too long for the title column as set up here", 1680000000});
    longNumbered->EditFeedInfo().nSeason = 2;
    longNumbered->EditFeedInfo().strEpisodeNumber = QStringLiteral("5");
    CEpisode* shortNumbered = Add(m_podcast, {"Brief", 1670000000});
    shortNumbered->EditFeedInfo().strEpisodeType = QStringLiteral("bonus");
    m_list.ShowPodcast(&m_podcast);
    SetColumnWidth(CEpisodeList::COLUMN_SUMMARY, 200);
    ASSERT_EQ(RowOf(e), 0);
    const struct {
        int row, column;
        QString tip;
    } cases[] = {
        {0, CEpisodeList::COLUMN_SUMMARY, e->m_strSummary},
        {0, CEpisodeList::COLUMN_TITLE, {}},
        {0, CEpisodeList::COLUMN_DURATION, {}},
        {0, CEpisodeList::COLUMN_STATUS, {}},
        {0, CEpisodeList::COLUMN_PROGRESS, {}},
        {1, CEpisodeList::COLUMN_TITLE, longTitle->m_strTitle},
        {2, CEpisodeList::COLUMN_TITLE, QStringLiteral("S2 E5 ") + longNumbered->m_strTitle},
        {3, CEpisodeList::COLUMN_TITLE, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_list.GetLabelTipText(c.row, c.column), c.tip) << c.row << "," << c.column;
    EXPECT_TRUE(m_list.GetExtendedStyle() & LVS_EX_LABELTIP);
}

TEST_F(EpisodeListTest, PaintingNeverCoversTheHeader)
{
    AddFour();
    m_list.ShowPodcast(&m_podcast);
    // The list alone, without its children, on a marked image: the header's place keeps
    // the mark while the rows below are painted.
    QImage image(m_list.GetWidget()->size(), QImage::Format_RGB32);
    const QRgb mark = qRgb(1, 2, 3);
    image.fill(mark);
    // Empty flags switch off both defaults, the window background and the children. What reaches
    // the image is what the list itself paints, so the header widget can't hide a stroke across
    // its place.
    m_list.GetWidget()->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    const int headerHeight = m_list.GetHeaderHeight();
    ASSERT_GT(headerHeight, 0);
    for (int y = 0; y < headerHeight; ++y)
        for (int x = 0; x < image.width(); x += 7)
            ASSERT_EQ(image.pixel(x, y), mark) << x << "," << y;
    // Proves that the list did paint: without this, an image left wholly untouched would pass the
    // loop above.
    EXPECT_EQ(At(image, Cell(0, 1).left + 10, headerHeight + 5), RGB(246, 247, 251));
}
