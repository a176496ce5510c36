// The podcast panel on a real window: first layout, resizing, the splitter drag with its
// overlay bar, the splitter band and status text painting, the Get and Cancel buttons with
// their update handlers, the first appearance, subscribing, and the playback state when a
// podcast goes.
#include "ui/panelfixture.h"

#include "download/downloadfolder.h"
#include "framework/core/timeutil.h"
#include "framework/core/urldownload.h"
#include "framework/ui/overlaywnd.h"
#include "directory/directorysearch.h"
#include "directoryfakes.h"
#include "loopbackserver.h"
#include "ui/paintrecorder.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <functional>

namespace {

// The panel's first layout depends on the screen height; these tests run on an off-screen
// screen 1280 x 1024. The platform reads its screens when the application starts, so the
// setting is made before main runs.
const bool g_bScreenConfigured = [] {
    // Static, because the platform opens the file when the application starts, long after this
    // lambda has returned; a plain local would have deleted the directory by then.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("screens.json"));
    QFile file(path);
    // A failed write is not reported here. The first layout test asserts a screen height of 1024,
    // so it would stop there rather than compare rectangles laid out for another screen.
    if (file.open(QIODevice::WriteOnly))
        file.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1280, "height": 1024,)"
                   R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + path.toLocal8Bit());
    return true;
}();

QColor Pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }
QColor Rgb(int r, int g, int b) { return QColor(r, g, b); }

// The grab paints the widget with its children. The conversion to RGB32 drops the alpha channel,
// so a pixel compares equal to an opaque Rgb() colour, and at the configured ratio of 1 image
// coordinates are client coordinates.
QImage Grab(CWnd& wnd) { return wnd.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Goes through screen coordinates, so the result does not depend on where the host window stands
// or on how deep the child is nested.
CRect WindowRectIn(CWnd& child, CWnd& parent)
{
    CRect rc;
    child.GetWindowRect(&rc);
    parent.ScreenToClient(&rc);
    return rc;
}

// Mouse input as the user gives it, through the panel's widget.
void MouseMove(CPodcastPanel& panel, int y, bool buttonDown)
{
    // The x of 60 is arbitrary: the splitter runs across the whole panel, so the tests vary y
    // alone.
    uitest::MoveMouse(panel.GetWidget(), QPoint(60, y), buttonDown ? Qt::LeftButton : Qt::NoButton);
}
void MousePress(CPodcastPanel& panel, int y)
{
    uitest::SendMouse(panel.GetWidget(), QEvent::MouseButtonPress, Qt::LeftButton, QPoint(60, y));
}
void MouseRelease(CPodcastPanel& panel, int y)
{
    uitest::SendMouse(panel.GetWidget(), QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(60, y));
}

} // namespace

// Adds nothing to the fixture and gives the tests their suite name. The window helpers, the test
// environment m_env and the host size come from CPanelTest.
class PanelTest : public CPanelTest {};

TEST_F(PanelTest, ListHeightFollowsTheScreenHeight)
{
    // The heights fit a third of the screen height less 127: 1024 gives 341 - 127 = 214, 768 gives
    // 256 - 127 = 129 and 600 gives 200 - 127 = 73. At 383 less than one pixel is left of that
    // sum, and a height of 1 is still expected.
    struct Case {
        int screen;
        int height;
    };
    for (const Case& c : {Case{1024, 214}, Case{768, 129}, Case{600, 73}, Case{383, 1}})
        EXPECT_EQ(CPodcastPanel::InitialListHeight(c.screen), c.height) << c.screen;
}

TEST_F(PanelTest, FirstLayoutOnA1024HighScreen)
{
    // The expected numbers below hold for this screen height alone, so a run on another screen
    // stops here instead of failing at each rectangle.
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().height(), 1024);
    CPodcastPanel& panel = CreatePanel();

    EXPECT_EQ(WindowRectIn(Podcasts(), panel), (CRect{0, 0, nHostWidth, 214}));
    // The parts follow each other without a gap: the splitter starts where the list ends at 214,
    // is 7 high and so puts the bar at 221; the bar's 23 rows end at 244, where the episode list
    // begins.
    EXPECT_EQ(panel.m_nSplitterTop, 214);
    EXPECT_EQ(panel.m_nBarHeight, 23);
    EXPECT_EQ(panel.m_nBarTop, 221);
    EXPECT_EQ(WindowRectIn(Episodes(), panel), (CRect{0, 244, nHostWidth, nHostHeight}));
    EXPECT_EQ(panel.m_nGetWidth, 27);
    EXPECT_EQ(panel.m_nCancelWidth, 27);
    // The buttons are placed from the right edge: a margin of 10, then Cancel with its width of
    // 27, then Get directly to its left, which makes 10 + 27 = 37 and 37 + 27 = 64. Both start one
    // row below the bar's top and are 20 high.
    EXPECT_EQ(WindowRectIn(panel.m_btnCancel, panel), (CRect{nHostWidth - 37, 222, nHostWidth - 10, 242}));
    EXPECT_EQ(WindowRectIn(panel.m_btnGet, panel), (CRect{nHostWidth - 64, 222, nHostWidth - 37, 242}));
    // One row below the bar's top and 23 high, so the rectangle ends at 245, one row past the
    // bar's end at 244. The painting tests below therefore stop at the bar's end and not at this
    // bottom.
    EXPECT_EQ(panel.m_rcStatus, (CRect{10, 222, 300, 245}));
}

TEST_F(PanelTest, ResizingKeepsTheListHeightAndGivesTheRestToTheEpisodes)
{
    CPodcastPanel& panel = CreatePanel();
    // Narrower than the podcast list's columns, so that it shows a horizontal scroll bar.
    for (const CSize size : {CSize{500, 600}, CSize{nHostWidth, nHostHeight}, CSize{400, 300}, CSize{700, 650}}) {
        // The lowest panel here is 300 high. Less 7 for the splitter, 23 for the bar and 50 kept
        // for the episode list that leaves 220, so the wanted 214 still fits and the list is not
        // shortened at any of these sizes.
        panel.MoveWindow(0, 0, size.cx, size.cy, TRUE);
        // Events still queued by the resize are handled before the rectangles are read.
        PumpEvents();
        EXPECT_EQ(WindowRectIn(Podcasts(), panel), (CRect{0, 0, size.cx, 214})) << size.cx;
        EXPECT_EQ(WindowRectIn(Episodes(), panel), (CRect{0, 244, size.cx, size.cy})) << size.cx;
        EXPECT_EQ(WindowRectIn(panel.m_btnCancel, panel).left, size.cx - 37);
    }
}

TEST_F(PanelTest, SplitterDragMovesTheListWithinTheMargins)
{
    // The new top is the pointer's y less the distance at which the splitter was grabbed: 203 is 3
    // below the top, so a release at 300 gives 297. The pointer is clamped before that distance is
    // taken off, which is why a release at 50 ends at 100 - 3 = 97 and not at 100.
    struct Case {
        int press;    // the splitter top is at 200
        int release;
        int top;      // the splitter top afterwards
    };
    // The band that can be grabbed runs from 201 to 206 for a top of 200. The last two cases press
    // on the pixels just outside it, 200 and 207, and must leave the splitter alone although the
    // pointer then moves and is released as in a drag.
    const Case cases[] = {
        {203, 300, 297},                 // grabbed 3 below the top
        {203, 50, 97},                   // clamped to 100 below the client top
        {201, 690, nHostHeight - 101},   // clamped to 100 above the client bottom
        {206, 260, 254},
        {200, 300, 200},                 // the band's bounds are outside it
        {207, 300, 200},
    };
    CPodcastPanel& panel = CreatePanel();
    for (const Case& c : cases) {
        // Puts the splitter back to 200, since the press positions in the table are relative to
        // that top and the case before has moved it.
        panel.ResizeList(200);
        // A real pointer arrives over the splitter before a button goes down, so a move without a
        // button comes before the press.
        MouseMove(panel, c.press, false);
        MousePress(panel, c.press);
        // A stop halfway shows that the result depends on where the button is released and does
        // not add up over the moves.
        MouseMove(panel, (c.press + c.release) / 2, true);
        MouseMove(panel, c.release, true);
        MouseRelease(panel, c.release);
        EXPECT_EQ(panel.m_nSplitterTop, c.top) << c.press << " -> " << c.release;
        EXPECT_EQ(WindowRectIn(Podcasts(), panel).bottom, c.top);
        EXPECT_FALSE(panel.m_bSplitterHot);
        // Holds for the presses outside the band as well: whichever way the press was taken,
        // nobody may keep the mouse after the release.
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
    }
}

TEST_F(PanelTest, DragBarIsATranslucentTiledBarFollowingThePointer)
{
    CPodcastPanel& panel = CreatePanel();
    panel.ResizeList(200);
    MouseMove(panel, 203, false);
    MousePress(panel, 203);
    // With the mouse captured the panel goes on receiving moves and the release when the pointer
    // leaves it; without the capture a drag could lose its end.
    EXPECT_EQ(CWnd::GetCapture(), &panel);
    MouseMove(panel, 300, true);

    // The overlay belongs to the drag in progress, so it is fetched after the press and the first
    // move with the button down.
    COverlayWnd* overlay = panel.GetDragOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->IsWindowVisible());
    EXPECT_EQ(overlay->GetAlpha(), 120);
    CRect rcPanel;
    panel.GetWindowRect(&rcPanel);
    CRect rcBar;
    // The pointer is at panel y 300 and the bar 4 high, so it covers 300 - 2 = 298 up to, but not
    // including, 302. The comparison is in screen coordinates, as the overlay is a window of its
    // own and not a child placed in client coordinates.
    overlay->GetWindowRect(&rcBar);
    // Centred on the pointer, across the panel, as high as the tile (4).
    EXPECT_EQ(rcBar, (CRect{rcPanel.left, rcPanel.top + 298, rcPanel.right, rcPanel.top + 302}));
    const QImage& bar = overlay->GetImage();
    const QImage& tile = panel.m_bmpSplitter.GetImage();
    ASSERT_EQ(bar.size(), QSize(nHostWidth, 4));
    // Columns near the left edge, one in the middle and the last one are compared with the tile
    // column they repeat, x modulo the tile's width. The last column shows that the tiling reaches
    // the right edge even where a tile is cut off.
    for (int x : {0, 3, 4, 5, 450, nHostWidth - 1})
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(bar.pixelColor(x, y), tile.pixelColor(x % tile.width(), y)) << x << "," << y;

    // The release hides the overlay but must not delete it: the pointer fetched during the drag is
    // used again right after.
    MouseRelease(panel, 300);
    EXPECT_FALSE(overlay->IsWindowVisible());
}

TEST_F(PanelTest, LosingTheMouseMidDragLeavesTheSplitterWhereItWas)
{
    CPodcastPanel& panel = CreatePanel();
    panel.ResizeList(200);
    MouseMove(panel, 203, false);
    MousePress(panel, 203);
    MouseMove(panel, 300, true);
    // Windows sends this message to make a window give up modes such as a mouse capture. It ends
    // the drag without a release, so the position reached is dropped: a release at 300 would have
    // moved the top to 297, here it stays at 200.
    panel.SendMessage(WM_CANCELMODE);
    EXPECT_EQ(panel.m_nSplitterTop, 200);
    EXPECT_FALSE(panel.m_bSplitterHot);
    EXPECT_FALSE(panel.GetDragOverlay()->IsWindowVisible());
}

TEST_F(PanelTest, PaintsTheSplitterBandAndLeavesTheBarToTheBackground)
{
    CPodcastPanel& panel = CreatePanel();
    panel.ResizeList(200);
    const QImage image = Grab(panel);
    // A column between the status text, whose rectangle ends at x 300, and the buttons at the
    // right edge, so that the samples meet neither. The rows 200 to 206 are the 7 rows of the
    // splitter; the bar follows from 207 to 229 and is sampled at 207, 212, 217, 222 and 227.
    const int x = 400;
    EXPECT_EQ(Pixel(image, x, 200), Rgb(212, 211, 216));
    EXPECT_EQ(Pixel(image, x, 201), Rgb(255, 255, 255));
    for (int y = 202; y <= 204; ++y)
        EXPECT_EQ(Pixel(image, x, y), Rgb(237, 237, 237)) << y;
    EXPECT_EQ(Pixel(image, x, 205), Rgb(212, 212, 212));
    EXPECT_EQ(Pixel(image, x, 206), Rgb(179, 179, 179));
    // The button bar between the splitter and the episode list.
    for (int y = 207; y < 230; y += 5)
        EXPECT_EQ(Pixel(image, x, y), Rgb(244, 244, 244)) << y;
}

TEST_F(PanelTest, StatusTextFormatTakesOneNumberAndNothingElse)
{
    // The text is filled in by replacement and not by a printf call: the first %d becomes the
    // number, %% becomes one percent sign, and the rest stays as it is. A format with %s or %n
    // thus cannot make the code read arguments that were not passed, and a second %d stays visible
    // as text.
    struct Case {
        const char* format;
        int count;
        const char* text;
    };
    const Case cases[] = {
        {"Selected: %d", 3, "Selected: 3"},
        {"%d%% of them", 5, "5% of them"},
        {"%s %n %x: %d", 2, "%s %n %x: 2"},
        {"%d of %d", 1, "1 of %d"},
        {"no number", 4, "no number"},
        {"trailing %", 4, "trailing %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPodcastPanel::FormatSelectedCount(QString::fromLatin1(c.format), c.count),
                  QString::fromLatin1(c.text))
            << c.format;
}

TEST_F(PanelTest, StatusTextShowsOnlyWithSelectedEpisodes)
{
    // The archive has to be written before the panel is created, because the panel loads its
    // podcasts from it then. The last number of each entry is how many episodes the podcast gets,
    // 3 here, as the item count below confirms.
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, 1715000000, FETCH_OK, 3}});
    CPodcastPanel& panel = CreatePanel();
    Episodes().ShowPodcast(Podcasts().GetPodcast(0));
    ASSERT_EQ(Episodes().GetItemCount(), 3);

    // Counts the pixels that differ from the bar's background colour, so the test needs to know
    // neither the font nor the wording. With no text the count must be exactly 0.
    const auto inkInStatus = [&] {
        const QImage image = Grab(panel);
        int ink = 0;
        // The rectangle's last row lies on the episode list's top edge.
        for (int y = panel.m_rcStatus.top; y < panel.m_nBarTop + panel.m_nBarHeight; ++y)
            for (int x = panel.m_rcStatus.left; x < panel.m_rcStatus.right; ++x)
                ink += Pixel(image, x, y) != Rgb(244, 244, 244) ? 1 : 0;
        return ink;
    };
    EXPECT_EQ(inkInStatus(), 0);
    // Two rows that are not neighbours are selected, so a selection of several separate rows
    // counts too.
    Episodes().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    Episodes().SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    // The threshold only tells text from no text; the exact number of pixels depends on the font.
    EXPECT_GT(inkInStatus(), 20);
    // For looking at the picture by eye: with the variable set to a file name the grabbed panel is
    // saved there. Without it the test does nothing more.
    if (qEnvironmentVariableIsSet("PANEL_TEST_SAVE"))
        Grab(panel).save(qEnvironmentVariable("PANEL_TEST_SAVE"));
    // Row -1 stands for every row, as in the list view messages; state 0 under the mask
    // LVIS_SELECTED clears the selection and leaves the other state bits alone.
    Episodes().SetItemState(-1, 0, LVIS_SELECTED);
    EXPECT_EQ(inkInStatus(), 0);
}

TEST_F(PanelTest, ASelectionChangeRepaintsTheStatusText)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, 1715000000, FETCH_OK, 3}});
    CPodcastPanel& panel = CreatePanel();
    Episodes().ShowPodcast(Podcasts().GetPodcast(0));
    // The rectangle's last row lies on the episode list, a child the panel does not paint.
    const QRect status(panel.m_rcStatus.left, panel.m_rcStatus.top, panel.m_rcStatus.Width(),
                       panel.m_nBarTop + panel.m_nBarHeight - panel.m_rcStatus.top);
    CPaintRecorder painted(panel.GetWidget());
    // The steps go from no selected row to one, then to two, then back to none, so the text
    // appears, changes its number and disappears. Each must repaint the whole status area, or
    // parts of the old text would stay on the screen.
    for (const int row : {0, 2, -1}) {
        // What the step before painted is forgotten, so the area found covered comes from this
        // change alone.
        painted.Clear();
        Episodes().SetItemState(row, row < 0 ? 0 : LVIS_SELECTED, LVIS_SELECTED);
        painted.Flush();
        EXPECT_TRUE(painted.Covers(status)) << "row " << row;
    }
    // A change that leaves the selection as it is repaints nothing of the panel.
    painted.Clear();
    // The loop's last step has already cleared the selection, so this call changes nothing. A
    // panel that repainted on any call, and not on a change, would fail here.
    Episodes().SetItemState(-1, 0, LVIS_SELECTED);
    painted.Flush();
    EXPECT_TRUE(painted.Region().isEmpty());
}

TEST_F(PanelTest, OnAPanelUnder200PixelsTheUpperMarginWins)
{
    // 100 pixels from the top and from the bottom cannot both hold: the lower bound is
    // applied first, then the upper one, so every drag ends 100 pixels above the bottom.
    CPodcastPanel& panel = CreatePanel(CRect{0, 0, nHostWidth, 150});
    for (const int release : {10, 75, 120, 149}) {
        // A top of 30 is well within the room left for the list, 150 - 7 - 23 - 50 = 70, so it is
        // not shortened and the press at 33 lands 3 below the top in every pass.
        panel.ResizeList(30);
        MouseMove(panel, 33, false);
        MousePress(panel, 33);
        MouseMove(panel, release, true);
        MouseRelease(panel, release);
        // Worked for a release at 10: the pointer is first raised to 100, then lowered to 150 -
        // 100 = 50, and the grab distance of 3 gives 47. A release at 120 passes the first bound
        // unchanged and ends at the same 50.
        EXPECT_EQ(panel.m_nSplitterTop, 150 - 100 - 3) << release;
    }
}

TEST_F(PanelTest, GetAndCancelFollowTheSelectedEpisodes)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, 1715000000, FETCH_OK, 5}});
    CPodcastPanel& panel = CreatePanel();
    CPodcast* podcast = Podcasts().GetPodcast(0);
    Episodes().ShowPodcast(podcast);
    // A copy in the podcast's own order, so an index in the tables below names the same episode
    // throughout.
    std::vector<CEpisode*> episodes(podcast->m_pEpisodes->begin(), podcast->m_pEpisodes->end());
    // Rows are in the list's sort order; the test names episodes, not rows.
    const int states[] = {EPISODE_NONE, EPISODE_DOWNLOADED, EPISODE_WAITING, EPISODE_DOWNLOADING,
                          EPISODE_DOWNLOADING};
    for (int i = 0; i < 5; ++i)
        episodes[i]->m_nStatus = states[i];
    // Two episodes are downloading and differ in their progress alone: the one at 50 percent can
    // be cancelled, the one at 100 percent has nothing left to stop, so Cancel stays grey for it.
    episodes[3]->m_nPercent = 50;
    episodes[4]->m_nPercent = 100;

    // The numbers in selected are indices into episodes and the two last fields the expected
    // button states. Get needs every selected episode to be fetchable: episode 0 alone enables it,
    // 0 together with the downloaded 1 does not. A podcast whose feed is being fetched keeps Get
    // grey even for episode 0.
    struct Case {
        std::vector<int> selected;
        bool fetching;
        bool get;
        bool cancel;
    };
    const Case cases[] = {
        {{}, false, false, false},    {{0}, false, true, false},     {{1}, false, false, false},
        {{2}, false, false, true},    {{3}, false, false, true},     {{4}, false, false, false},
        {{0, 1}, false, false, false}, {{2, 3}, false, false, true}, {{0}, true, false, false},
    };
    for (const Case& c : cases) {
        // Selecting a row does not deselect the others in a list that allows several, so each case
        // starts from an empty selection.
        Episodes().SetItemState(-1, 0, LVIS_SELECTED);
        for (int i : c.selected) {
            LVFINDINFO find;
            // Each row carries its episode's pointer as item data, so the search finds the row
            // wherever the sort order has put the episode.
            find.lParam = reinterpret_cast<LPARAM>(episodes[i]);
            Episodes().SetItemState(Episodes().FindItem(&find), LVIS_SELECTED, LVIS_SELECTED);
        }
        podcast->m_bFetching = c.fetching;
        // The buttons are refreshed whenever the pointer moves over the panel.
        panel.SendMessage(WM_SETCURSOR, panel.GetSafeHwnd(), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        // IsWindowEnabled returns a BOOL; the comparison with 0 turns it into a bool before it is
        // compared with the expected one.
        EXPECT_EQ(panel.m_btnGet.IsWindowEnabled() != 0, c.get) << c.selected.size() << " " << c.fetching;
        EXPECT_EQ(panel.m_btnCancel.IsWindowEnabled() != 0, c.cancel) << c.selected.size() << " " << c.fetching;
    }
    // The fetch and the episode states were set by hand, with no worker behind them. They are
    // taken back before the fixture takes the panel down, so that its closing work finds nothing
    // in progress.
    podcast->m_bFetching = FALSE;
    for (CEpisode* episode : episodes)
        episode->m_nStatus = EPISODE_NONE;
}

TEST_F(PanelTest, GetButtonDownloadsAndCancelButtonStopsTheSelectedEpisodes)
{
    // The bytes have to be real audio: a file that downloads but does not play counts as failed,
    // and the first episode is expected to end as downloaded.
    const QByteArray bytes = ToneMp3();
    ASSERT_FALSE(bytes.isEmpty());

    CLoopbackServer server;
    auto done = server.Serve("/ep/done.mp3", bytes);
    CLoopbackServer::Options held;
    // The server stops after half the bytes until the gate opens. The download is therefore
    // certainly unfinished when Cancel is clicked, however fast the machine is.
    held.gate = CLoopbackServer::MakeGate();
    held.gateAtBytes = bytes.size() / 2;
    auto slow = server.Serve("/ep/held.mp3", bytes, held);

    WritePreparedArchive({{server.url("/feed"), QStringLiteral("A"), {}, 1715000000, FETCH_OK, 2}});
    CPodcastPanel& panel = CreatePanel();
    CPodcast* podcast = Podcasts().GetPodcast(0);
    std::vector<CEpisode*> episodes(podcast->m_pEpisodes->begin(), podcast->m_pEpisodes->end());
    const QString folder = m_env.Home() + QStringLiteral("/Podcast/test/");
    episodes[0]->m_strUrl = server.url("/ep/done.mp3");
    episodes[0]->m_strLocalPath = folder + QStringLiteral("done.mp3");
    episodes[1]->m_strUrl = server.url("/ep/held.mp3");
    episodes[1]->m_strLocalPath = folder + QStringLiteral("held.mp3");
    podcast->m_strServer = CPodcast::ServerKey(podcast->m_strUrl);
    // The addresses and target paths above replace those the prepared archive gave the episodes,
    // so they are set before the podcast is shown and a download can be started.
    Episodes().ShowPodcast(podcast);

    // Selects a single episode and then sends the message a pointer movement causes, so that the
    // buttons are up to date before they are checked or clicked.
    const auto selectOnly = [&](CEpisode* episode) {
        Episodes().SetItemState(-1, 0, LVIS_SELECTED);
        LVFINDINFO find;
        find.lParam = reinterpret_cast<LPARAM>(episode);
        Episodes().SetItemState(Episodes().FindItem(&find), LVIS_SELECTED, LVIS_SELECTED);
        panel.SendMessage(WM_SETCURSOR, panel.GetSafeHwnd(), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    };
    // Sends mouse events to the middle of the real button, so a grey button ignores the click as
    // it would for the user.
    const auto click = [](CWnd& button) {
        uitest::Click(button.GetWidget(), button.GetWidget()->rect().center());
    };

    selectOnly(episodes[0]);
    ASSERT_TRUE(panel.m_btnGet.IsWindowEnabled());
    click(panel.m_btnGet);
    // Checked without pumping events: the click itself must move the status on, to waiting or
    // further. The status is read with load() because the worker thread writes it too.
    EXPECT_NE(episodes[0]->m_nStatus.load(), EPISODE_NONE);
    // The worker's report reaches the host through the message loop, which therefore has to run
    // while the test waits.
    ASSERT_TRUE(PumpUntil([&] { return m_env.m_host.Count(WM_HOST_NEW_FILES) == 1; }));
    EXPECT_EQ(episodes[0]->m_nStatus.load(), EPISODE_DOWNLOADED);
    EXPECT_EQ(m_env.m_host.Received(WM_HOST_NEW_FILES)[0].strings, QStringList{episodes[0]->m_strLocalPath});

    selectOnly(episodes[1]);
    click(panel.m_btnGet);
    // Both conditions are needed: the status shows that the worker has begun, the gate's count
    // that the server has reached the halting point, so the transfer stands in the middle of the
    // file.
    ASSERT_TRUE(PumpUntil([&] { return episodes[1]->m_nStatus == EPISODE_DOWNLOADING && held.gate->Arrived() > 0; }));
    panel.SendMessage(WM_SETCURSOR, panel.GetSafeHwnd(), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    ASSERT_TRUE(panel.m_btnCancel.IsWindowEnabled());
    click(panel.m_btnCancel);
    // Opened after the cancel, so the server can finish its held request while the download can no
    // longer complete.
    held.gate->Open();
    // No events were pumped since the click: the cancel puts the status back at once and does not
    // wait for the worker's message.
    EXPECT_EQ(episodes[1]->m_nStatus.load(), EPISODE_NONE);
}

// Downloads survive the end of a run. A run that quits stops its downloads but keeps their
// partial data and stores them as waiting; a run that is killed leaves them stored as the
// last save had them. The next start goes on with each from where it stopped.
TEST_F(PanelTest, DownloadsOfAnEndedRunGoOnAtTheNextStartFromWhereTheyStopped)
{
    const QByteArray bytes = ToneMp3();
    ASSERT_FALSE(bytes.isEmpty());
    CLoopbackServer server;
    CLoopbackServer::Options held;
    // The server answers range requests and names the version of its file by an ETag. A resumed
    // download needs both: the range for the missing part, the tag to know that the part on disk
    // belongs to the same file.
    held.ranges = true;
    held.headers = {{"ETag", "\"t1\""}};
    held.chunkSize = 1024;
    held.gate = CLoopbackServer::MakeGate();
    held.gateAtBytes = bytes.size() / 2;
    auto quitting = server.Serve("/ep/quit.mp3", bytes, held);
    CLoopbackServer::Options resumable = held;
    // Drops the gate from this copy of the options alone; held keeps its own reference. The killed
    // run's file is thus served without a stop, while quit.mp3 halts in the middle.
    resumable.gate.reset();
    auto killed = server.Serve("/ep/killed.mp3", bytes, resumable);

    // What a killed run's last save and the partial file it was writing leave behind.
    CPreparedPodcast def{server.url("/feed"), QStringLiteral("A"), {}, 1715000000, FETCH_OK, 2};
    {
        // The archive is built by hand here, since it needs a stored status and paths that match
        // the partial file. The block closes everything before the panel reads it.
        CArchiveContents contents;
        contents.m_arrPodcasts.push_back(MakePodcast(def));
        CPodcast& podcast = *contents.m_arrPodcasts[0];
        podcast.m_strServer = CPodcast::ServerKey(podcast.m_strUrl);
        podcast.m_strFolderName = QStringLiteral("A");
        std::vector<CEpisode*> e(podcast.m_pEpisodes->begin(), podcast.m_pEpisodes->end());
        const QString folder = GetEpisodeRoot() + QStringLiteral("A/");
        e[0]->m_strUrl = server.url("/ep/quit.mp3");
        e[0]->m_strLocalPath = folder + QStringLiteral("quit.mp3");
        e[1]->m_strUrl = server.url("/ep/killed.mp3");
        e[1]->m_strLocalPath = folder + QStringLiteral("killed.mp3");
        // The status as a killed run leaves it: nothing turned it into waiting. The other episode
        // has no download in progress, so the first start resumes this one alone.
        e[1]->m_nStatus = EPISODE_DOWNLOADING;
        ASSERT_TRUE(QDir().mkpath(PartialDownloadFolder(e[1]->m_strLocalPath)));
        QFile partial(PartialDownloadPath(e[1]->m_strLocalPath));
        ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
        // The first 3000 bytes of the real file, so that the resumed download has to ask for the
        // byte at offset 3000 next and the joined file plays.
        partial.write(bytes.left(3000));
        partial.close();
        QFile state(PartialDownloadStatePath(e[1]->m_strLocalPath));
        ASSERT_TRUE(state.open(QIODevice::WriteOnly));
        // The state file has two lines, the address and the ETag with its quotes, and both match
        // what the server gives. That is what lets the partial file be continued instead of
        // fetched anew.
        state.write(server.url("/ep/killed.mp3").toUtf8() + "\n\"t1\"\n");
        state.close();
        ASSERT_EQ(SavePodcastArchive(PodcastArchivePath(), contents).nStatus, ARCHIVE_OK);
    }

    CreatePanel();
    CPodcast* podcast = Podcasts().GetPodcast(0);
    std::vector<CEpisode*> episodes(podcast->m_pEpisodes->begin(), podcast->m_pEpisodes->end());
    CEpisode* resumed = episodes[1];
    // The status changes while the worker is still at its end, so the wait also covers the thread.
    ASSERT_TRUE(PumpUntil([&] { return resumed->m_nStatus == EPISODE_DOWNLOADED && !resumed->m_hThread.IsRunning(); }));
    // Offsets count from 0: bytes 0 to 2999 are on disk, so the request starts at 3000 and is open
    // at its end. The count below shows that the server really sent the rest alone.
    EXPECT_EQ(server.RequestHeader("/ep/killed.mp3", 0, "Range"), "bytes=3000-");
    EXPECT_EQ(server.BytesSent("/ep/killed.mp3"), bytes.size() - 3000);

    // Quit while the other one downloads.
    CEpisode* running = episodes[0];
    // Started without the buttons: the episode is marked as waiting and then handed to the
    // podcast, the state a queued download has.
    running->m_nStatus = EPISODE_WAITING;
    podcast->StartDownloads({running});
    ASSERT_TRUE(PumpUntil([&] { return running->m_nStatus == EPISODE_DOWNLOADING && held.gate->Arrived() > 0; }));
    // Copied, because the podcasts and episodes are loaded anew with the next panel; pointers from
    // this run must not be used once it is destroyed.
    const QString target = running->m_strLocalPath;
    DestroyPanel();
    // Read after the panel is gone, when nothing is written to the file any more. The size is the
    // offset at which the next run has to go on.
    const qint64 kept = QFileInfo(PartialDownloadPath(target)).size();
    EXPECT_GT(kept, 0);
    {
        const auto archive = ReadArchive();
        ASSERT_EQ(archive->m_arrPodcasts.size(), 1u);
        EXPECT_EQ(archive->m_arrPodcasts[0]->m_pEpisodes->front()->m_nStatus.load(), EPISODE_WAITING);
    }
    // Opened only after the run has ended, so the quit is what stopped the download. The same gate
    // serves the next run's request, which would otherwise halt at it again.
    held.gate->Open();

    CreatePanel();
    podcast = Podcasts().GetPodcast(0);
    CEpisode* again = podcast->m_pEpisodes->front();
    ASSERT_TRUE(PumpUntil([&] { return again->m_nStatus == EPISODE_DOWNLOADED && !again->m_hThread.IsRunning(); }));
    // The episode keeps its target path; a new file name would leave the partial data behind
    // unused.
    EXPECT_EQ(again->m_strLocalPath, target);
    // The same address was already requested by the run that quit, so the request to examine is
    // the last one and not number 0.
    const int last = server.RequestCount("/ep/quit.mp3") - 1;
    EXPECT_EQ(server.RequestHeader("/ep/quit.mp3", last, "Range"), "bytes=" + std::to_string(kept) + "-");
    // With If-Range the server sends the missing part only if its file still has this tag, and the
    // whole file otherwise. Without it, halves of two different versions could be joined.
    EXPECT_EQ(server.RequestHeader("/ep/quit.mp3", last, "If-Range"), "\"t1\"");
}

// The buttons follow the selection and the shown episodes' status at once (no pointer moves
// over the panel here), Get never starts a second download of a downloaded episode, and a
// cancelled download of an episode whose earlier file is intact keeps it downloaded.
TEST_F(PanelTest, GetAndCancelFollowStatusChangesAndACancelKeepsTheEarlierFile)
{
    const QByteArray bytes = ToneMp3();
    ASSERT_FALSE(bytes.isEmpty());
    CLoopbackServer server;
    CLoopbackServer::Options held;
    // One gate holds the requests of both episodes, which share an address. Its arrival count
    // tells them apart: above 0 the first has come, above 1 the second too.
    held.gate = CLoopbackServer::MakeGate();
    held.gateAtBytes = bytes.size() / 2;
    auto slow = server.Serve("/ep/held.mp3", bytes, held);

    WritePreparedArchive({{server.url("/feed"), QStringLiteral("A"), {}, 1715000000, FETCH_OK, 2}});
    CPodcastPanel& panel = CreatePanel();
    CPodcast* podcast = Podcasts().GetPodcast(0);
    podcast->m_strServer = CPodcast::ServerKey(podcast->m_strUrl);
    std::vector<CEpisode*> episodes(podcast->m_pEpisodes->begin(), podcast->m_pEpisodes->end());
    const QString folder = m_env.Home() + QStringLiteral("/Podcast/test/");
    ASSERT_TRUE(QDir().mkpath(folder));
    CEpisode* downloaded = episodes[0];
    CEpisode* fresh = episodes[1];
    downloaded->m_strLocalPath = folder + QStringLiteral("kept.mp3");
    {
        // The block closes the file, and so writes out its buffer, before anything else looks at
        // it.
        QFile file(downloaded->m_strLocalPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // As a finished download leaves it: the file is the episode's own.
    downloaded->m_nStatus = EPISODE_DOWNLOADED;
    // The path alone does not make the file the episode's: it is recorded as its own and as good.
    // The cancel further down relies on this state when it leaves the episode downloaded.
    downloaded->m_strOwnFile = downloaded->m_strLocalPath;
    downloaded->m_bOwnFileGood = true;
    fresh->m_strLocalPath = folder + QStringLiteral("fresh.mp3");
    for (CEpisode* episode : episodes)
        episode->m_strUrl = server.url("/ep/held.mp3");
    Episodes().ShowPodcast(podcast);
    // Unlike its namesake in the test before, this one sends no WM_SETCURSOR, so the buttons must
    // follow the selection by themselves.
    const auto selectOnly = [&](CEpisode* episode) {
        Episodes().SetItemState(-1, 0, LVIS_SELECTED);
        LVFINDINFO find;
        find.lParam = reinterpret_cast<LPARAM>(episode);
        Episodes().SetItemState(Episodes().FindItem(&find), LVIS_SELECTED, LVIS_SELECTED);
    };
    const auto click = [](CWnd& button) { uitest::Click(button.GetWidget(), button.GetWidget()->rect().center()); };

    selectOnly(fresh);
    EXPECT_TRUE(panel.m_btnGet.IsWindowEnabled());
    EXPECT_FALSE(panel.m_btnCancel.IsWindowEnabled());
    click(panel.m_btnGet);
    ASSERT_TRUE(PumpUntil([&] { return fresh->m_nStatus == EPISODE_DOWNLOADING && held.gate->Arrived() > 0; }));
    // The worker announces the change by a posted message, which may come a little after
    // the status itself: the buttons follow it without any pointer movement.
    EXPECT_TRUE(PumpUntil([&] { return panel.m_btnCancel.IsWindowEnabled(); }));
    EXPECT_FALSE(panel.m_btnGet.IsWindowEnabled());

    // Downloaded: Get is grey, and asked all the same it starts nothing.
    selectOnly(downloaded);
    EXPECT_FALSE(panel.m_btnGet.IsWindowEnabled());
    // Goes past the grey button straight to the list's own function, which has to refuse as well.
    Episodes().DownloadSelected();
    EXPECT_EQ(downloaded->m_nStatus.load(), EPISODE_DOWNLOADED);
    PumpEvents();
    // The one request is that of the fresh episode, still held at the gate. Events are pumped
    // first, so a wrongly started download would have had its chance to show.
    EXPECT_EQ(server.RequestCount("/ep/held.mp3"), 1);

    // A download of it started otherwise (the automatic downloads of a new subscription)
    // and cancelled: the complete earlier file is there, so the episode stays downloaded.
    podcast->StartDownloads({downloaded});
    // The status was already changed from downloaded to downloading here, so the cancel has to
    // find its way back to it from the file and not from the status.
    ASSERT_TRUE(PumpUntil([&] { return downloaded->m_nStatus == EPISODE_DOWNLOADING && held.gate->Arrived() > 1; }));
    EXPECT_TRUE(PumpUntil([&] { return panel.m_btnCancel.IsWindowEnabled(); }));
    click(panel.m_btnCancel);
    // The first cancel dealt with the selected episode alone; the fresh one is still downloading
    // and needs a selection and a click of its own.
    selectOnly(fresh);
    click(panel.m_btnCancel);
    held.gate->Open();
    EXPECT_EQ(downloaded->m_nStatus.load(), EPISODE_DOWNLOADED);
    EXPECT_EQ(fresh->m_nStatus.load(), EPISODE_NONE);
    QFile kept(downloaded->m_strLocalPath);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The server had sent half the bytes when the cancel came. Had the download written over the
    // target, the file would now be shorter than the original, so equal content proves that it was
    // left alone.
    EXPECT_EQ(kept.readAll(), bytes);
    EXPECT_FALSE(QFileInfo::exists(fresh->m_strLocalPath));
    // The fresh episode is selected and back at no status, so Cancel turns grey and Get is offered
    // again once the worker's message has been handled.
    EXPECT_TRUE(PumpUntil([&] { return !panel.m_btnCancel.IsWindowEnabled(); }));
    EXPECT_TRUE(panel.m_btnGet.IsWindowEnabled());
}

// A download that fails tells the host what failed and why; the row's tooltip says why.
TEST_F(PanelTest, AFailedDownloadTellsTheHostItsReason)
{
    CLoopbackServer server;
    // The request is answered, but with an error status, so the failure comes from the reply and
    // not from a missing connection.
    auto missing = server.ServeStatus("/ep/missing.mp3", 404);
    WritePreparedArchive({{server.url("/feed"), QStringLiteral("A"), {}, 1715000000, FETCH_OK, 1}});
    CreatePanel();
    CPodcast* podcast = Podcasts().GetPodcast(0);
    podcast->m_strServer = CPodcast::ServerKey(podcast->m_strUrl);
    CEpisode* episode = podcast->m_pEpisodes->front();
    episode->m_strUrl = server.url("/ep/missing.mp3");
    episode->m_strLocalPath = m_env.Home() + QStringLiteral("/Podcast/test/missing.mp3");
    Episodes().ShowPodcast(podcast);
    Episodes().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    Episodes().DownloadSelected();
    // The host's message arrives through the loop and comes with the failed status already set, so
    // the status can be checked right after the wait.
    ASSERT_TRUE(PumpUntil([&] { return m_env.m_host.Count(WM_HOST_SHOW_FAILURE) == 1; }));
    EXPECT_EQ(episode->m_nStatus.load(), EPISODE_FAILED);
    // One text serves both places: the host gets it behind the episode's title and a colon, the
    // tooltip shows it alone. Comparing with the function's result keeps the test free of the
    // wording.
    const QString reason = CEpisodeList::GetFailureText(episode);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(m_env.m_host.Received(WM_HOST_SHOW_FAILURE)[0].strings, QStringList{episode->m_strTitle + ": " + reason});
    EXPECT_EQ(Episodes().GetToolTipText(0), reason);

    // A file that downloaded but does not play is named by the host's text for it.
    CEpisode notMedia(podcast);
    // An episode on the stack that is not in the podcast's list: the text depends on the status
    // and the result alone, so no download is needed.
    notMedia.m_nStatus = EPISODE_FAILED;
    notMedia.m_nResult = -2;
    EXPECT_EQ(CEpisodeList::GetFailureText(&notMedia), LoadResourceString(11678));
}

// The splitter position and the column widths the user made come back at the next run;
// entries a hand-edited profile damaged leave the first layout.
// A list height remembered on a larger screen never hides the splitter, the button bar
// and the episode list; the panel grown again shows the height that was wanted.
TEST_F(PanelTest, ARememberedListHeightTallerThanThePanelLeavesTheEpisodeListUsable)
{
    // Written before the panel is created, because the remembered height is read for the first
    // layout.
    m_env.Profile().WriteProfileInt(QStringLiteral("Podcast Layout"), QStringLiteral("PodcastListHeight"), 1500);
    CPodcastPanel& panel = CreatePanel();
    CRect rcEpisodes;
    Episodes().GetWindowRect(&rcEpisodes);
    // What is left for the list after the splitter with 7, the bar with 23 and the 50 kept for the
    // episodes.
    EXPECT_EQ(panel.m_nSplitterTop, nHostHeight - 7 - 23 - 50);
    EXPECT_EQ(rcEpisodes.Height(), 50);

    // The splitter is 7 high and the bar 23: 30 and 50 for the episode list below the list.
    struct Case {
        // The list gets at most the client height less 80: 1580 leaves exactly the wanted 1500,
        // 1579 leaves 1499. That limit holds from a client height of 130 on, where the list itself
        // still gets 50; at 129 it would get 49, and the wanted height comes back uncut. A
        // negative height becomes 0.
        int nWanted;
        int nClientHeight;
        int nExpected;
    } cases[] = {{1500, 700, 620}, {1500, 2000, 1500}, {1500, 1580, 1500}, {1500, 1579, 1499},
                 {300, 700, 300},  {1500, 129, 1500}, {1500, 130, 50},    {-5, 700, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(panel.ListHeightFor(c.nWanted, c.nClientHeight), c.nExpected) << c.nWanted << " in " << c.nClientHeight;

    // Made higher, the panel gives the list the height it was to have.
    panel.MoveWindow(0, 0, nHostWidth, 1800, TRUE);
    PumpEvents();
    EXPECT_EQ(panel.m_nSplitterTop, 1500);
}

TEST_F(PanelTest, LayoutTheUserMadeIsKeptForTheNextRun)
{
    // Asks through the global list pointer, so the same lambda works for each of the panels
    // created one after the other.
    const auto listHeight = [] {
        CRect rc;
        g_pPodcastList->GetWindowRect(&rc);
        return rc.Height();
    };
    CPodcastPanel& panel = CreatePanel();
    // The values of the untouched layout are noted first; the damaged entries at the end have to
    // lead back to them.
    const int firstHeight = listHeight();
    const int firstTitle = Podcasts().GetColumnWidth(PODCAST_COLUMN_TITLE);
    const int firstEpisodeTitle = Episodes().GetColumnWidth(CEpisodeList::COLUMN_TITLE);
    // A splitter drag from the band to y 300.
    const int grab = panel.m_nSplitterTop + 3;
    MouseMove(panel, grab, false);
    MousePress(panel, grab);
    MouseMove(panel, 300, true);
    MouseRelease(panel, 300);
    ASSERT_EQ(listHeight(), 297);
    Podcasts().SetColumnWidth(PODCAST_COLUMN_TITLE, 321);
    Episodes().SetColumnWidth(CEpisodeList::COLUMN_TITLE, 333);
    // Destroying the panel stores the layout, and the next creation reads it.
    DestroyPanel();

    CPodcastPanel& again = CreatePanel();
    EXPECT_EQ(listHeight(), 297);
    EXPECT_EQ(again.m_nSplitterTop, 297);
    EXPECT_EQ(Podcasts().GetColumnWidth(PODCAST_COLUMN_TITLE), 321);
    EXPECT_EQ(Episodes().GetColumnWidth(CEpisodeList::COLUMN_TITLE), 333);
    DestroyPanel();

    // Each entry is wrong in its own way: no number, too few columns, a negative width, a width
    // far too large. One bad width makes the whole entry void, as the title column is expected at
    // its first width and not at the usable 90 beside it.
    for (const char* damaged : {"abc", "1,2", "24,-5,90,500", "24,99999,90,500"}) {
        SCOPED_TRACE(damaged);
        // Written anew in every pass, since destroying the panel at the end of a pass stores a
        // good layout over the damaged one.
        m_env.Profile().WriteProfileString(QStringLiteral("Podcast Layout"), QStringLiteral("PodcastListHeight"), "x");
        m_env.Profile().WriteProfileString(QStringLiteral("Podcast Layout"), QStringLiteral("PodcastColumns"), damaged);
        m_env.Profile().WriteProfileString(QStringLiteral("Podcast Layout"), QStringLiteral("EpisodeColumns"), damaged);
        CreatePanel();
        EXPECT_EQ(listHeight(), firstHeight);
        EXPECT_EQ(Podcasts().GetColumnWidth(PODCAST_COLUMN_TITLE), firstTitle);
        EXPECT_EQ(Episodes().GetColumnWidth(CEpisodeList::COLUMN_TITLE), firstEpisodeTitle);
        DestroyPanel();
    }
}

TEST_F(PanelTest, FirstAppearanceShowsTheFirstPodcastAndRunsTheDueUpdate)
{
    CLoopbackServer server;
    const auto feed = [](const char* title) {
        return QByteArray(R"(<?xml version="1.0"?><rss version="2.0"><channel><title>)") + title +
               "</title><description>d</description></channel></rss>";
    };
    // The feeds are held until the state right after the first appearance has been seen.
    const CLoopbackServer::GatePtr gate = CLoopbackServer::MakeGate();
    // Both feeds wait at one gate, and the archive holds other titles than the feeds. A changed
    // title thus shows that the fetched feed has arrived.
    auto a = server.Serve("/a.xml", feed("Feed A"), FeedOptions(gate));
    auto b = server.Serve("/b.xml", feed("Feed B"), FeedOptions(gate));
    WritePreparedArchive({{server.url("/a.xml"), QStringLiteral("Old A"), {}, 1715000000, FETCH_OK, 2},
                          {server.url("/b.xml"), QStringLiteral("Old B"), {}, 1715000000, FETCH_OK, 1}});
    // Never checked before: the update is due.
    m_env.Profile().WriteProfileString(SECTION_POD_STATUS, ENTRY_EPISODES_CHECK_TIME, QString());
    // The flag is global and outlives a panel, so a test that ran earlier may have left it set;
    // the selection and the update happen only while it is false.
    g_bFirstShowDone = false;

    CreatePanel();
    EXPECT_TRUE(g_bFirstShowDone);
    EXPECT_EQ(Podcasts().GetItemState(0, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(Episodes().m_pShownPodcast, Podcasts().GetPodcast(0));
    EXPECT_EQ(Episodes().GetItemCount(), 2);
    EXPECT_EQ(CWnd::GetFocus(), &Podcasts());
    // The gate is still closed, so the time is stored when the update starts and does not wait for
    // the feeds.
    EXPECT_EQ(m_env.Profile().GetProfileString(SECTION_POD_STATUS, ENTRY_EPISODES_CHECK_TIME),
              FormatLocalTime(GetCurrentTime(), PROFILE_DATE_FORMAT));
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(Podcasts().GetItemText(row, 0), LoadResourceString(11665)) << row;
    EXPECT_TRUE(Podcasts().GetPodcast(0)->m_bFetching);
    // From here on the replies can arrive, in either order: each of the waits below handles events
    // for both rows.
    gate->Open();

    ASSERT_TRUE(PumpUntil([&] { return Podcasts().GetItemText(1, 1) == QStringLiteral("Feed B"); }));
    ASSERT_TRUE(PumpUntil([&] { return Podcasts().GetItemText(0, 1) == QStringLiteral("Feed A"); }));
    // The state text goes away once the fetch has succeeded and leaves the column empty.
    EXPECT_EQ(Podcasts().GetItemText(0, 0), QString());
}

TEST_F(PanelTest, LaterAppearancesOrANotYetDueUpdateFetchNothing)
{
    CLoopbackServer server;
    // Any request would be answered and counted; the test needs the count to stay at 0 and has no
    // use for the content.
    auto a = server.ServeStatus("/a.xml", 404);
    WritePreparedArchive({{server.url("/a.xml"), QStringLiteral("A"), {}, 1715000000, FETCH_OK, 1}});
    struct Case {
        bool firstShowDone;
        bool selected; // row 0 is selected at the first appearance
    };
    // In the first case the panel has its first appearance, but the update is not yet due, so the
    // row is selected and nothing is fetched. In the second the appearance is taken as done, so
    // not even the selection is made.
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        g_bFirstShowDone = c.firstShowDone;
        CreatePanel();
        EXPECT_EQ(Podcasts().GetItemState(0, LVIS_SELECTED) != 0, c.selected);
        EXPECT_FALSE(Podcasts().GetPodcast(0)->m_bFetching);
        // A second appearance gives the list the focus again and nothing else.
        m_pPanel->ShowWindow(SW_HIDE);
        m_pPanel->ShowWindow(SW_SHOW);
        EXPECT_EQ(CWnd::GetFocus(), &Podcasts());
        EXPECT_FALSE(Podcasts().GetPodcast(0)->m_bFetching);
        DestroyPanel();
    }
    // Taken over both cases, so it also covers a fetch that began and ended between two of the
    // checks above.
    EXPECT_EQ(server.RequestCount("/a.xml"), 0);
}

TEST_F(PanelTest, SubscribingSelectsAKnownAddressOrAddsARowAndFetchesIt)
{
    CLoopbackServer server;
    auto feed = server.Serve("/new.xml",
                             R"(<?xml version="1.0"?><rss version="2.0"><channel><title>New feed</title>)"
                             R"(<item><title>One</title><enclosure url="http://127.0.0.1:1/x.mp3" type="audio/mpeg"/>)"
                             R"(</item></channel></rss>)",
                             FeedOptions());
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, 1715000000, FETCH_OK, 1},
                          {QStringLiteral("http://feeds.test/b"), QStringLiteral("B"), {}, 1715000000, FETCH_OK, 1}});
    CPodcastPanel& panel = CreatePanel();

    // Known: selected, nothing made; the address is compared exactly.
    panel.Subscribe(QStringLiteral("http://feeds.test/b"));
    EXPECT_EQ(Podcasts().GetItemCount(), 2);
    EXPECT_EQ(Podcasts().GetItemState(1, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(Podcasts().GetItemState(0, LVIS_SELECTED), 0u);
    // Differs from the known address in the case of one letter of the path, which may name another
    // resource on a server, so a third row is made.
    panel.Subscribe(QStringLiteral("http://feeds.test/B"));
    EXPECT_EQ(Podcasts().GetItemCount(), 3);

    // New: a row with the address, fetched at once.
    panel.Subscribe(server.url("/new.xml"));
    ASSERT_EQ(Podcasts().GetItemCount(), 4);
    // Until the feed has been read its title is unknown, and the address stands in the title
    // column.
    EXPECT_EQ(Podcasts().GetItemText(3, 1), server.url("/new.xml"));
    EXPECT_EQ(Podcasts().GetItemState(3, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
    ASSERT_TRUE(PumpUntil([&] { return Podcasts().GetItemText(3, 1) == QStringLiteral("New feed"); }));
    // The new row was selected by the subscription, so the episode list already shows this podcast
    // and fills when the feed arrives.
    EXPECT_EQ(Episodes().m_pShownPodcast, Podcasts().GetPodcast(3));
    EXPECT_EQ(Episodes().GetItemCount(), 1);

    // An empty address makes a row whose fetch fails.
    panel.Subscribe(QString());
    ASSERT_EQ(Podcasts().GetItemCount(), 5);
    // The wait is for the end of the fetch, and the row stays: a failed subscription is shown with
    // its state text instead of being removed.
    ASSERT_TRUE(PumpUntil([&] { return !Podcasts().GetPodcast(4)->m_bFetching; }));
    EXPECT_EQ(Podcasts().GetItemText(4, 0), LoadResourceString(11677));
}

// One subscription per feed: the same address written differently, a page that links the
// feed and a permanent move to it each select the subscribed podcast and say so; nothing
// is added, and no episode is downloaded a second time.
TEST_F(PanelTest, AnAddressOfASubscribedFeedSelectsItInsteadOfAddingIt)
{
    CLoopbackServer server;
    // Put together at run time, because the server's port is known only once it runs.
    const QByteArray rss = R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Known feed</title>)"
                           R"(<item><title>One</title><enclosure url=")" +
                           server.url("/one.mp3").toUtf8() + R"(" type="audio/mpeg"/></item></channel></rss>)";
    auto feed = server.Serve("/feed/known.xml", rss, FeedOptions());
    CLoopbackServer::Options html;
    html.contentType = "text/html";
    auto page = server.Serve("/page.html",
                             R"(<html><head><link rel="alternate" type="application/rss+xml" href="/feed/known.xml">)"
                             R"(</head><body>Listen</body></html>)",
                             html);
    // A permanent redirect (301) names the address that holds from now on, so the feed behind it
    // is the subscribed one.
    auto moved = server.ServeRedirect("/old.xml", "/feed/known.xml", 301);
    const QString known = server.url("/feed/known.xml");
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, 1715000000, FETCH_OK, 1},
                          {known, QStringLiteral("Known feed"), {}, 1715000000, FETCH_OK, 1}});
    CPodcastPanel& panel = CreatePanel();

    // Differs in the case of the scheme and in a slash at the end, and still has to be recognised
    // as the same feed.
    const QString sameWrittenDifferently =
        QStringLiteral("HTTP://127.0.0.1:%1/feed/known.xml/").arg(server.port());
    // A web page's podcast link names the feed too.
    const QString podcastLink = QStringLiteral("itpc://127.0.0.1:%1/feed/known.xml").arg(server.port());
    const QString addresses[] = {sameWrittenDifferently, server.url("/page.html"), server.url("/old.xml"), podcastLink};
    int told = 0;
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        // Clears what the address before selected, so that row 1 can be selected only by this
        // subscription.
        Podcasts().SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        panel.Subscribe(address);
        ++told;
        // The host's messages add up over the loop, so the count to wait for grows by one with
        // each address. For the page and the redirect the match is known only after a reply from
        // the server.
        ASSERT_TRUE(PumpUntil([&] { return m_env.m_host.Count(WM_HOST_SHOW_FAILURE) == told; }));
        // Handles what is still queued before the rows are counted, so a row added late would be
        // seen.
        PumpEvents();
        ASSERT_EQ(Podcasts().GetItemCount(), 2);
        // The podcast keeps its address; neither the page's nor the old one takes its place.
        EXPECT_EQ(Podcasts().GetPodcast(1)->m_strUrl, known);
        EXPECT_EQ(Podcasts().GetItemState(1, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
        EXPECT_EQ(Podcasts().GetItemState(0, LVIS_SELECTED), 0u);
        EXPECT_EQ(m_env.m_host.Received(WM_HOST_SHOW_FAILURE).back().strings,
                  QStringList{LoadResourceString(11565).arg(QStringLiteral("Known feed"))});
    }
    EXPECT_EQ(server.RequestCount("/one.mp3"), 0);
}

TEST_F(PanelTest, RemovingThePlayingPodcastClearsThePlaybackState)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, 1715000000, FETCH_OK, 2},
                          {QStringLiteral("http://feeds.test/b"), QStringLiteral("B"), {}, 1715000000, FETCH_OK, 2}});
    CPodcastPanel& panel = CreatePanel();
    CPodcast* playing = Podcasts().GetPodcast(0);
    // Sets by hand what playing would set: the podcast, the episode now playing and the target,
    // here two different episodes of the same podcast.
    panel.m_pPlayPodcast = playing;
    g_pNowPlaying = playing->m_pEpisodes->front();
    g_pPlayTarget = playing->m_pEpisodes->back();

    Podcasts().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    // The answer is prepared before the command is sent, because the confirmation is modal and
    // SendMessage does not return until it has been answered.
    AnswerNextDialog(m_env.m_seam, IDOK);
    Podcasts().SendMessage(WM_COMMAND, ID_PODCAST_REMOVE);
    // Another podcast went: the playback state stays.
    EXPECT_EQ(panel.m_pPlayPodcast, playing);
    EXPECT_NE(g_pNowPlaying, nullptr);

    // Row 0 is the playing podcast and now the only one left.
    Podcasts().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    AnswerNextDialog(m_env.m_seam, IDOK);
    Podcasts().SendMessage(WM_COMMAND, ID_PODCAST_REMOVE);
    EXPECT_EQ(Podcasts().GetItemCount(), 0);
    EXPECT_EQ(panel.m_pPlayPodcast, nullptr);
    EXPECT_EQ(g_pNowPlaying, nullptr);
    EXPECT_EQ(g_pPlayTarget, nullptr);
    // The host let go of the playing file first.
    EXPECT_EQ(m_env.m_host.CommandCount(ID_HOST_STOP_PLAYBACK), 1);
}

TEST_F(PanelTest, DestroyingThePanelForgetsThePlaybackState)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, 1715000000, FETCH_OK, 2}});
    CPodcastPanel& panel = CreatePanel();
    CPodcast* playing = Podcasts().GetPodcast(0);
    panel.m_pPlayPodcast = playing;
    g_pNowPlaying = playing->m_pEpisodes->front();
    g_pPlayTarget = playing->m_pEpisodes->front();
    // Destroys the window alone; the panel object lives on, so its member can still be read below.
    // The global pointers must be cleared, as the episodes they point to go with the lists.
    panel.DestroyWindow();
    EXPECT_EQ(panel.m_pPlayPodcast, nullptr);
    EXPECT_EQ(g_pNowPlaying, nullptr);
    EXPECT_EQ(g_pPlayTarget, nullptr);
    EXPECT_EQ(g_pShownPodcast.load(), nullptr);
}

TEST_F(PanelTest, SubscribeRequestsRunTheOpenDialog)
{
    CPodcastPanel& panel = CreatePanel();
    // Queues a script that is run when the dialog opens, fills in the address and presses the
    // given button. The address and the button are captured by value, since the script runs after
    // this call has returned.
    const auto typeAddress = [this](const QString& url, int button) {
        m_env.m_seam.m_dialogScripts.push_back([url, button](CDialog& dlg) {
            auto* combo = qobject_cast<QComboBox*>(dlg.GetDlgItem(11506)->GetWidget());
            ASSERT_NE(combo, nullptr);
            combo->setEditText(url);
            ClickDlgButton(dlg, button);
        });
    };
    struct Case {
        const char* how;
        std::function<void()> request;
        int button;   // 0: no dialog is expected
        int rows;     // rows afterwards
    };
    // The last argument of the open setting message decides: 0 opens the dialog, 1 does not. The
    // others send the command to the list or to the panel, and both have to lead to the same
    // dialog.
    const Case cases[] = {
        {"open setting 0", [&] { panel.SendMessage(WM_PODCAST_OPEN_SETTING, 0, 0); }, IDOK, 1},
        {"open setting 1", [&] { panel.SendMessage(WM_PODCAST_OPEN_SETTING, 0, 1); }, 0, 1},
        {"list command", [&] { Podcasts().SendMessage(WM_COMMAND, ID_PODCAST_OPEN); }, IDOK, 2},
        {"cancelled", [&] { panel.SendMessage(WM_COMMAND, ID_PODCAST_OPEN); }, IDCANCEL, 2},
        {"known address", [&] { panel.SendMessage(WM_COMMAND, ID_PODCAST_OPEN); }, IDOK, 2},
    };
    // Counts the dialogs, not the cases, so the addresses alternate: feed0 makes the first row,
    // feed1 the second, feed0 is cancelled, and the last one is feed1 again, already known, so the
    // rows stay at 2.
    int n = 0;
    for (const Case& c : cases) {
        m_env.m_seam.m_dialogsShown.clear();
        if (c.button)
            typeAddress(QStringLiteral("http://127.0.0.1:1/feed%1.xml").arg(n++ % 2), c.button);
        c.request();
        EXPECT_EQ(m_env.m_seam.m_dialogsShown.size(), c.button ? 1u : 0u) << c.how;
        EXPECT_EQ(Podcasts().GetItemCount(), c.rows) << c.how;
    }
    EXPECT_EQ(Podcasts().GetItemText(1, 1), QStringLiteral("http://127.0.0.1:1/feed1.xml"));
    // No script may be left over to answer a dialog that is not meant for it.
    m_env.m_seam.m_dialogScripts.clear();
}

// A podcast found by its name is subscribed to as its typed address would be: its feed is
// read, and the row shows the feed's title.
TEST_F(PanelTest, APodcastFoundByNameIsSubscribedToThroughItsFeed)
{
    CFakeDirectories fakes;
    QFile feed(QStringLiteral(PODCAST_FIXTURES "/feeds/sample.xml"));
    ASSERT_TRUE(feed.open(QIODevice::ReadOnly));
    const auto served = fakes.Server().Serve("/feeds/found.xml", feed.readAll());
    const QString feedUrl = fakes.Server().url("/feeds/found.xml");
    fakes.SetPodcasts({{"Found By Name", "Someone", feedUrl, "", 3, 7, false}});
    // Sends the search to the fake directory on this machine, and the next entry restricts it to
    // that one directory, so no request goes out to a real one.
    m_env.Profile().WriteProfileString(SECTION_SEARCH, ENTRY_ITUNES_URL, fakes.ItunesUrl());
    m_env.Profile().WriteProfileString(SECTION_SEARCH, ENTRY_DIRECTORIES, QStringLiteral("itunes"));
    CPodcastPanel& panel = CreatePanel();
    // The dialog takes two presses of OK. The first finds a name and not an address in the box, so
    // it starts a search and leaves the dialog open; the second, with a result chosen, subscribes.
    // The events are pumped inside the script, since the results arrive while it runs.
    m_env.m_seam.m_dialogScripts.push_back([](CDialog& dlg) {
        qobject_cast<QComboBox*>(dlg.GetDlgItem(11506)->GetWidget())->setEditText(QStringLiteral("found by"));
        ClickDlgButton(dlg, IDOK);
        auto* list = qobject_cast<QTreeWidget*>(dlg.GetDlgItem(11841)->GetWidget());
        ASSERT_TRUE(PumpUntil([&] { return list->topLevelItemCount() == 1; }));
        list->setCurrentItem(list->topLevelItem(0));
        ClickDlgButton(dlg, IDOK);
    });
    // Returns after the modal dialog has closed, so the new row can be counted at once.
    panel.SendMessage(WM_COMMAND, ID_PODCAST_OPEN);
    ASSERT_EQ(Podcasts().GetItemCount(), 1);
    const CPodcast* podcast = Podcasts().GetPodcast(0);
    EXPECT_EQ(podcast->m_strUrl, feedUrl);
    // Both are checked, because a fetch that failed would also end; loaded shows that the feed was
    // read.
    EXPECT_TRUE(PumpUntil([&] { return podcast->m_bLoaded && !podcast->m_bFetching; }));
    EXPECT_FALSE(podcast->m_strTitle.isEmpty());
    EXPECT_EQ(Podcasts().GetItemText(0, 1), podcast->m_strTitle);
}
