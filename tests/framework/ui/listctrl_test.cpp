/*
 * Drives a list control through its calls, scroll and wheel messages and simulated mouse and key
 * input, then checks the resulting state, geometry, pixels and notifications. Most tests share a
 * fixture that nests the list in a recording parent inside a host window. The parent logs
 * notifications in arrival order, and tests clear that log before a step and filter it by code
 * afterwards. Rows carry 1000 plus their fill index as data, so a row can still be recognised
 * after moves and deletions. Two tests build their own windows because they need another creation
 * style or derived classes that paint themselves.
 */
#include "framework/ui/buffereddc.h"
#include "framework/ui/listctrl.h"

#include "eventloop.h"
#include "ui/uitest.h"

#include <QImage>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr UINT ID_LIST = 11501;

// A copy of the notification's fields, so tests can look at them after the handler has returned.
// Fields a given code does not fill keep their defaults: item -1 and zeros.
struct CNote {
    UINT code;
    int item;
    UINT oldState;
    UINT newState;
    LPARAM data;
    CPoint pt;
};

// The list's parent: records every notification.
class CNotifyParent : public CWnd {
public:
    // Kept in arrival order across codes; the deletion test relies on this to check that the
    // delete notification precedes the focus change.
    std::vector<CNote> m_notes;
    // The answer given to LVN_DELETEALLITEMS. Zero lets the per-row LVN_DELETEITEM notifications
    // follow, TRUE suppresses them.
    LRESULT m_nDeleteAllAnswer = 0;

    // Returns copies and leaves the log as it is, so a second call with the same code finds the
    // same notes again. Clear m_notes to start a new step.
    std::vector<CNote> Take(UINT code)
    {
        std::vector<CNote> out;
        for (const CNote& n : m_notes)
            if (n.code == code)
                out.push_back(n);
        return out;
    }

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        // Every notification struct begins with an NMHDR, so the code can be read first and then
        // decides which larger struct the pointer may be cast to.
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        CNote note{hdr->code, -1, 0, 0, 0, {}};
        switch (hdr->code) {
        case LVN_ITEMCHANGED:
        case LVN_DELETEITEM:
        case LVN_DELETEALLITEMS:
        case LVN_BEGINDRAG: {
            auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
            note = CNote{hdr->code, nm->iItem, nm->uOldState, nm->uNewState, nm->lParam, nm->ptAction};
            break;
        }
        case NM_CLICK:
        case NM_DBLCLK:
        case NM_RCLICK:
        case LVN_ITEMACTIVATE: {
            auto* nm = reinterpret_cast<NMITEMACTIVATE*>(hdr);
            note = CNote{hdr->code, nm->iItem, 0, 0, nm->lParam, nm->ptAction};
            break;
        }
        // These come from the header control, and the item is a column index here, not a row.
        case HDN_ITEMCLICK:
        case HDN_ITEMCHANGED:
            note.item = reinterpret_cast<NMHEADER*>(hdr)->iItem;
            break;
        default: break;
        }
        // Logged before the base class runs, so the order in the log is not affected by anything
        // the base handler does.
        m_notes.push_back(note);
        if (hdr->code == LVN_DELETEALLITEMS)
            *pResult = m_nDeleteAllAnswer;
        CWnd::OnNotify(wParam, lParam, pResult);
        // The base class's return value is dropped: the parent reports each notification as
        // handled, which makes *pResult count.
        return TRUE;
    }
};

class ListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so tests may assume that both
        // windows exist.
        ASSERT_TRUE(parent.Create(WS_CHILD | WS_VISIBLE, CRect{0, 0, 400, 300}, &host, 1));
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, CRect{0, 0, 400, 300}, &parent, ID_LIST));
        // The fixed height makes row positions predictable: row i starts 17 * i pixels below the
        // header while the list is unscrolled. The columns total 300 of the 400 pixels, so there
        // is nothing to scroll sideways at first.
        list.SetRowHeight(17);
        list.InsertColumn(0, QStringLiteral("Title"), LVCFMT_LEFT, 200);
        list.InsertColumn(1, QStringLiteral("Size"), LVCFMT_RIGHT, 100);
    }

    // Expects an empty list: it inserts at indexes 0 to n - 1, which would push existing rows down
    // behind the new ones. The log is cleared last so that tests do not see notifications from the
    // filling.
    void Fill(int n)
    {
        for (int i = 0; i < n; ++i) {
            list.InsertItem(i, QStringLiteral("row %1").arg(i));
            list.SetItemData(i, static_cast<DWORD_PTR>(1000 + i));
        }
        parent.m_notes.clear();
    }

    // A point in list client coordinates, halfway down the row and 60 pixels in, which is inside
    // the first column. It comes from the current row rectangle, so it follows scrolling.
    QPoint RowPoint(int i) const
    {
        CRect rc;
        list.GetItemRect(i, &rc, LVIR_BOUNDS);
        return QPoint(rc.left + 60, (rc.top + rc.bottom) / 2);
    }

    std::set<int> Selected() const
    {
        std::set<int> out;
        // GetNextSelectedItem returns the row at pos and advances pos, which becomes null after
        // the last selected row. An empty selection gives null at once and the loop is skipped.
        POSITION pos = list.GetFirstSelectedItemPosition();
        while (pos)
            out.insert(list.GetNextSelectedItem(pos));
        return out;
    }

    QWidget* W() const { return list.GetWidget(); }

    // Members are destroyed in reverse order, so the list goes before the parent it notifies, and
    // the parent before its host.
    uitest::CHostWnd host{400, 300};
    CNotifyParent parent;
    CListCtrl list;
};

} // namespace

TEST_F(ListTest, EveryStateChangeNotifiesOldAndNewState)
{
    Fill(5);
    // Two state bits set in one call produce a single notification that carries both.
    list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    auto notes = parent.Take(LVN_ITEMCHANGED);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].item, 1);
    EXPECT_EQ(notes[0].oldState, 0u);
    EXPECT_EQ(notes[0].newState, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(notes[0].data, 1001);

    parent.m_notes.clear();
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED); // no change
    EXPECT_TRUE(parent.m_notes.empty());

    // The focus moves: the old row hears of it first.
    list.SetItemState(3, LVIS_FOCUSED, LVIS_FOCUSED);
    notes = parent.Take(LVN_ITEMCHANGED);
    // Only the bits in the mask change. Row 1 loses the focus but stays selected, and row 3 gains
    // the focus without being selected, hence two notifications.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].item, 1);
    EXPECT_EQ(notes[0].newState, LVIS_SELECTED);
    EXPECT_EQ(notes[1].item, 3);
    EXPECT_EQ(notes[1].newState, LVIS_FOCUSED);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 3);

    // Select all: one notification per row that changes.
    parent.m_notes.clear();
    // Index -1 addresses all rows. Row 1 is already selected and stays silent, so four rows notify
    // although five end up selected.
    list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
    notes = parent.Take(LVN_ITEMCHANGED);
    std::vector<int> items;
    for (const CNote& n : notes)
        items.push_back(n.item);
    EXPECT_EQ(items, (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(list.GetSelectedCount(), 5u);
    // The search starts after the given index, so starting at 1 finds row 2 even though row 1 is
    // selected too.
    EXPECT_EQ(list.GetNextItem(1, LVNI_SELECTED), 2);
    EXPECT_EQ(list.GetItemState(3, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
}

// A moved row takes its texts, data and state along; nothing is notified, and the
// selection mark stays on its row.
TEST_F(ListTest, MovedRowsKeepTheirTextsDataAndState)
{
    const struct {
        // The target is the row's final index. Moving 0 to 3 shifts rows 1 to 3 up by one and
        // leaves row 4 alone, giving 1001, 1002, 1003, 1000, 1004.
        int from, to;
        std::vector<int> data; // 1000 + the row's first index
        // Where the mark, set on index 2, must end up. Moving 0 to 3 shifts its row to 1, moving 4
        // to 1 shifts it to 3, and moving 1 to 0 does not touch it.
        int mark;
    } cases[] = {
        {0, 3, {1001, 1002, 1003, 1000, 1004}, 1}, {4, 1, {1000, 1004, 1001, 1002, 1003}, 3},
        {2, 2, {1000, 1001, 1002, 1003, 1004}, 2}, {1, 0, {1001, 1000, 1002, 1003, 1004}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        // Rows of the previous case must go before Fill, or the indexes and data would no longer
        // match the table.
        list.DeleteAllItems();
        Fill(5);
        list.SetItemText(c.from, 1, QStringLiteral("moved"));
        list.SetItemState(c.from, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        list.SetSelectionMark(2);
        parent.m_notes.clear();
        ASSERT_TRUE(list.MoveItem(c.from, c.to));
        EXPECT_TRUE(parent.m_notes.empty());
        std::vector<int> data;
        for (int i = 0; i < list.GetItemCount(); ++i)
            data.push_back(static_cast<int>(list.GetItemData(i)));
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(list.GetItemText(c.to, 1), QStringLiteral("moved"));
        EXPECT_EQ(list.GetItemText(c.to, 0), QStringLiteral("row %1").arg(c.from));
        EXPECT_EQ(Selected(), std::set<int>{c.to});
        EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), c.to);
        EXPECT_EQ(list.GetSelectionMark(), c.mark);
    }
    // With five rows the valid targets are 0 to 4; the position after the last row is refused, not
    // treated as an append.
    EXPECT_FALSE(list.MoveItem(0, 5));
    EXPECT_FALSE(list.MoveItem(-1, 0));
}

TEST_F(ListTest, MouseSelectionFollowsClicksAndModifiers)
{
    Fill(8);
    struct Step {
        const char* what;
        int row; // -1: below the rows
        Qt::KeyboardModifiers mods;
        Qt::MouseButton button;
        // The steps build on each other, so their order matters. Ctrl+click on 3 moves the mark
        // there, so shift+click on 5 selects 3 to 5 and drops row 1. Ctrl+shift+click on 0 still
        // ranges from 3 and adds 0 to 3 to what was selected.
        std::set<int> selected;
        // The focus is tracked apart from the selection: toggling row 4 off still focuses it, and
        // a click below the rows clears the selection but leaves the focus on 6.
        int focused;
    } steps[] = {
        {"click", 1, Qt::NoModifier, Qt::LeftButton, {1}, 1},
        {"ctrl+click adds", 3, Qt::ControlModifier, Qt::LeftButton, {1, 3}, 3},
        {"shift+click from the mark", 5, Qt::ShiftModifier, Qt::LeftButton, {3, 4, 5}, 5},
        {"ctrl+shift+click adds the range", 0, Qt::ControlModifier | Qt::ShiftModifier, Qt::LeftButton, {0, 1, 2, 3, 4, 5}, 0},
        {"ctrl+click toggles off", 4, Qt::ControlModifier, Qt::LeftButton, {0, 1, 2, 3, 5}, 4},
        {"right click keeps a selected row's selection", 2, Qt::NoModifier, Qt::RightButton, {0, 1, 2, 3, 5}, 2},
        {"click inside a selection narrows on release", 3, Qt::NoModifier, Qt::LeftButton, {3}, 3},
        {"right click on another row selects it alone", 6, Qt::NoModifier, Qt::RightButton, {6}, 6},
        {"click below the rows clears", -1, Qt::NoModifier, Qt::LeftButton, {}, 6},
    };
    for (const Step& s : steps) {
        const QPoint p = s.row >= 0 ? RowPoint(s.row) : QPoint(60, 280);
        uitest::Click(W(), p, s.mods, s.button);
        EXPECT_EQ(Selected(), s.selected) << s.what;
        EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), s.focused) << s.what;
    }
    // A right click tells the parent before the context menu.
    const auto rclicks = parent.Take(NM_RCLICK);
    // The two right clicks in the table hit rows 2 and 6, so the second note belongs to row 6.
    ASSERT_EQ(rclicks.size(), 2u);
    EXPECT_EQ(rclicks[1].item, 6);
    EXPECT_EQ(rclicks[1].data, 1006);
}

TEST_F(ListTest, KeyboardMovesFocusAndSelection)
{
    Fill(40);
    list.SetFocus();
    list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    list.SetSelectionMark(0);
    // Read at run time because the header height takes part in it. A 300 pixel window holds at
    // most 17 rows of 17 pixels, so 40 rows need scrolling.
    const int page = list.GetCountPerPage();
    ASSERT_GT(page, 3);
    struct Step {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        std::set<int> selected;
        int focused;
    } steps[] = {
        {"down", Qt::Key_Down, Qt::NoModifier, {1}, 1},
        {"shift+down", Qt::Key_Down, Qt::ShiftModifier, {1, 2}, 2},
        {"shift+down again", Qt::Key_Down, Qt::ShiftModifier, {1, 2, 3}, 3},
        {"ctrl+down moves the focus only", Qt::Key_Down, Qt::ControlModifier, {1, 2, 3}, 4},
        {"ctrl+space toggles the focused row", Qt::Key_Space, Qt::ControlModifier, {1, 2, 3, 4}, 4},
        {"end", Qt::Key_End, Qt::NoModifier, {39}, 39},
        {"home", Qt::Key_Home, Qt::NoModifier, {0}, 0},
        {"page down goes to the bottom of the page", Qt::Key_PageDown, Qt::NoModifier, {page - 1}, page - 1},
        {"up", Qt::Key_Up, Qt::NoModifier, {page - 2}, page - 2},
    };
    for (const Step& s : steps) {
        uitest::Key(W(), s.key, s.mods);
        EXPECT_EQ(Selected(), s.selected) << s.what;
        EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), s.focused) << s.what;
    }
    // End scrolled the last row into view; Home brought the top back.
    uitest::Key(W(), Qt::Key_End);
    // The last row sits at the bottom of the page, so the top row is the row count less one page.
    EXPECT_EQ(list.GetTopIndex(), 40 - page);
}

TEST_F(ListTest, DeletedRowsNotifyWhileTheyCanStillBeRead)
{
    Fill(4);
    list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    parent.m_notes.clear();
    ASSERT_TRUE(list.DeleteItem(1));
    ASSERT_GE(parent.m_notes.size(), 2u);
    EXPECT_EQ(parent.m_notes[0].code, LVN_DELETEITEM);
    EXPECT_EQ(parent.m_notes[0].item, 1);
    EXPECT_EQ(parent.m_notes[0].data, 1001);
    // The focus moved to the row in its place.
    EXPECT_EQ(parent.m_notes[1].code, LVN_ITEMCHANGED);
    EXPECT_EQ(parent.m_notes[1].item, 1);
    // Only the focus passes to the next row. The selection of the deleted row is not handed on.
    EXPECT_EQ(parent.m_notes[1].newState, LVIS_FOCUSED);
    EXPECT_EQ(list.GetItemData(1), 1002u);
    EXPECT_EQ(list.GetItemCount(), 3);

    parent.m_notes.clear();
    ASSERT_TRUE(list.DeleteAllItems());
    auto deleted = parent.Take(LVN_DELETEITEM);
    ASSERT_EQ(deleted.size(), 3u);
    // Rows 1000, 1002 and 1003 were left, and they are reported in index order, so the third note
    // carries 1003.
    EXPECT_EQ(deleted[2].data, 1003);
    EXPECT_EQ(parent.Take(LVN_DELETEALLITEMS).size(), 1u);

    // A parent that answers the "all" notification hears no more.
    Fill(2);
    parent.m_nDeleteAllAnswer = TRUE;
    list.DeleteAllItems();
    EXPECT_TRUE(parent.Take(LVN_DELETEITEM).empty());
    // The answer only silences the per-row notifications; the rows are deleted all the same.
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(ListTest, DestroyingTheListDeletesItsRowsWithNotifications)
{
    Fill(3);
    list.DestroyWindow();
    // Destroying the window also reports the rows one by one, giving the parent its chance to
    // release what the item data refers to.
    EXPECT_EQ(parent.Take(LVN_DELETEITEM).size(), 3u);
}

TEST_F(ListTest, DraggingASelectedRowStartsADragOnce)
{
    Fill(5);
    // Two rows are selected so that the press on row 2 has a selection it could wrongly collapse.
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    parent.m_notes.clear();
    const QPoint start = RowPoint(2);
    uitest::SendMouse(W(), QEvent::MouseButtonPress, Qt::LeftButton, start);
    uitest::MoveMouse(W(), start + QPoint(1, 0), Qt::LeftButton); // below the drag distance
    EXPECT_TRUE(parent.Take(LVN_BEGINDRAG).empty());
    uitest::MoveMouse(W(), start + QPoint(30, 20), Qt::LeftButton);
    // Still the same press: further movement must not start a second drag.
    uitest::MoveMouse(W(), start + QPoint(40, 30), Qt::LeftButton);
    const auto drags = parent.Take(LVN_BEGINDRAG);
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0].item, 2);
    // The reported point is where the button went down, not where the pointer was when the drag
    // distance was exceeded.
    EXPECT_EQ(drags[0].pt, (CPoint{start.x(), start.y()}));
    // A plain click would narrow the selection to row 2 on release; after a drag the release must
    // leave it alone.
    uitest::SendMouse(W(), QEvent::MouseButtonRelease, Qt::LeftButton, start + QPoint(40, 30));
    // The dragged selection stays whole.
    EXPECT_EQ(Selected(), (std::set<int>{1, 2}));
}

TEST_F(ListTest, DoubleClickAndEnterActivateTheRow)
{
    Fill(5);
    uitest::DoubleClick(W(), RowPoint(3));
    const auto dbl = parent.Take(NM_DBLCLK);
    ASSERT_EQ(dbl.size(), 1u);
    EXPECT_EQ(dbl[0].item, 3);
    auto activated = parent.Take(LVN_ITEMACTIVATE);
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated[0].item, 3);

    parent.m_notes.clear();
    // Enter acts on the focused row, and the double click above is what put the focus on row 3.
    uitest::Key(W(), Qt::Key_Return);
    activated = parent.Take(LVN_ITEMACTIVATE);
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated[0].item, 3);

    parent.m_notes.clear();
    uitest::DoubleClick(W(), QPoint(60, 280)); // below the rows
    // A double click on empty space is still reported, but activation needs a row.
    ASSERT_EQ(parent.Take(NM_DBLCLK).size(), 1u);
    EXPECT_TRUE(parent.Take(LVN_ITEMACTIVATE).empty());
}

TEST_F(ListTest, HeaderClicksReachTheListsParentAndBordersResizeColumns)
{
    Fill(2);
    CHeaderCtrl* header = list.GetHeaderCtrl();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetItemCount(), 2);
    CRect item;
    ASSERT_TRUE(header->GetItemRect(1, &item));
    EXPECT_EQ(item.left, 200);
    EXPECT_EQ(item.right, 300);
    // Rows start right below the header.
    CRect headerRect;
    header->GetWindowRect(&headerRect);
    // GetWindowRect gives screen coordinates, while item rectangles are relative to the list's
    // client area, so convert before comparing.
    list.ScreenToClient(&headerRect);
    CRect row0;
    list.GetItemRect(0, &row0, LVIR_BOUNDS);
    EXPECT_EQ(row0.top, headerRect.bottom);

    // The middle of column 1, well away from the borders at 200 and 300, where a press would start
    // a resize instead.
    uitest::Click(header->GetWidget(), QPoint(250, 5));
    auto clicks = parent.Take(HDN_ITEMCLICK);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].item, 1);

    // Dragging the border of column 0 from x 200 to 150.
    parent.m_notes.clear();
    QWidget* hw = header->GetWidget();
    uitest::SendMouse(hw, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(200, 5));
    uitest::MoveMouse(hw, QPoint(170, 5), Qt::LeftButton);
    uitest::MoveMouse(hw, QPoint(150, 5), Qt::LeftButton);
    uitest::SendMouse(hw, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(150, 5));
    EXPECT_EQ(list.GetColumnWidth(0), 150);
    EXPECT_FALSE(parent.Take(HDN_ITEMCHANGED).empty());
    EXPECT_TRUE(parent.Take(HDN_ITEMCLICK).empty()); // a resize is no click
    CRect bounds;
    list.GetItemRect(0, &bounds, LVIR_BOUNDS);
    // A row is as wide as its columns together, 150 + 100, and not as wide as the client area.
    EXPECT_EQ(bounds.Width(), 250);
}

TEST(ListControl, HeaderWithoutButtonsReportsNoClicks)
{
    uitest::CHostWnd host;
    CNotifyParent parent;
    ASSERT_TRUE(parent.Create(WS_CHILD | WS_VISIBLE, CRect{0, 0, 300, 200}, &host, 1));
    CListCtrl list;
    // The style is passed at creation, which is why the fixture's list is not used here.
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_NOSORTHEADER, CRect{0, 0, 300, 200}, &parent, 5));
    list.InsertColumn(0, QStringLiteral("Title"), LVCFMT_LEFT, 100);
    uitest::Click(list.GetHeaderCtrl()->GetWidget(), QPoint(50, 5));
    EXPECT_TRUE(parent.Take(HDN_ITEMCLICK).empty());
}

TEST_F(ListTest, ScrollsByRowsVerticallyAndByPixelsHorizontally)
{
    Fill(100);
    const int page = list.GetCountPerPage();
    const int header = list.GetHeaderHeight();
    CRect client;
    list.GetClientRect(&client);
    // Integer division: a row that is only partly visible at the bottom does not count.
    EXPECT_EQ(page, (client.Height() - header) / 17);
    EXPECT_EQ(list.GetTopIndex(), 0);

    ASSERT_TRUE(list.EnsureVisible(50, FALSE));
    // Scrolls no further than needed, so row 50 becomes the last full row. With a page of 15 the
    // top would be 36, showing rows 36 to 50.
    EXPECT_EQ(list.GetTopIndex(), 50 - page + 1);
    CRect rc;
    list.GetItemRect(50, &rc, LVIR_BOUNDS);
    EXPECT_EQ(rc.top, header + (page - 1) * 17);
    EXPECT_EQ(list.HitTest(CPoint{10, rc.top + 3}), 50);
    list.EnsureVisible(10, FALSE);
    // Coming from below, the least scrolling puts the row at the top instead.
    EXPECT_EQ(list.GetTopIndex(), 10);

    list.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(list.GetTopIndex(), 11);
    list.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(list.GetTopIndex(), 11 + page);
    list.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
    // The top index stops where the last page is full, so no blank space shows after the final
    // row.
    EXPECT_EQ(list.GetTopIndex(), 100 - page);
    list.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(120)), 0);
    // The high word holds the wheel delta. One positive notch of 120 moves three rows up.
    EXPECT_EQ(list.GetTopIndex(), 100 - page - 3);

    // Columns wider than the client scroll sideways by pixels; the header follows.
    list.InsertColumn(2, QStringLiteral("Description"), LVCFMT_LEFT, 400);
    list.SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
    EXPECT_EQ(list.GetScrollPos(SB_HORZ), 10);
    list.GetItemRect(list.GetTopIndex(), &rc, LVIR_BOUNDS);
    EXPECT_EQ(rc.left, -10);
    CRect headerRect;
    list.GetHeaderCtrl()->GetWindowRect(&headerRect);
    list.ScreenToClient(&headerRect);
    EXPECT_EQ(headerRect.left, -10);
}

TEST_F(ListTest, CheckBoxesTickByCallClickAndSpace)
{
    Fill(3);
    // Existing rows get check boxes too, and no LVN_ITEMCHANGED is sent for that: the single note
    // expected below comes from SetCheck.
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    EXPECT_FALSE(list.GetCheck(0));
    ASSERT_TRUE(list.SetCheck(1, TRUE));
    EXPECT_TRUE(list.GetCheck(1));
    auto notes = parent.Take(LVN_ITEMCHANGED);
    ASSERT_EQ(notes.size(), 1u);
    // The tick is part of the item state, as a state image index: 1 is unticked and 2 is ticked.
    // Ticking is therefore an ordinary state change that the parent hears about.
    EXPECT_EQ(notes[0].oldState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(1));
    EXPECT_EQ(notes[0].newState & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));

    CRect box;
    list.GetItemRect(2, &box, LVIR_ICON);
    // Eight pixels inside the left edge of the icon rectangle lands on the box rather than on the
    // text.
    uitest::Click(W(), QPoint(box.left + 8, (box.top + box.bottom) / 2));
    EXPECT_TRUE(list.GetCheck(2));
    EXPECT_EQ(list.GetSelectedCount(), 0u); // ticking selects nothing

    // Space ticks the focused row, which does not have to be selected.
    list.SetItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
    uitest::Key(W(), Qt::Key_Space);
    EXPECT_TRUE(list.GetCheck(0));

    // New rows start unticked.
    list.InsertItem(3, QStringLiteral("new"));
    EXPECT_EQ(list.GetItemState(3, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
}

TEST_F(ListTest, DefaultPaintingShowsTheSelectionWithTheFocusColour)
{
    Fill(3);
    list.SetFocus();
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    const QImage shot = W()->grab().toImage();
    CRect rc;
    list.GetItemRect(1, &rc, LVIR_BOUNDS);
    // Sampled near the right end and top of the row, in the empty Size column, so no text gets in
    // the way. The second sample is one row height lower, on an unselected row.
    const QColor selected = shot.pixelColor(rc.right - 5, rc.top + 2);
    const QColor other = shot.pixelColor(rc.right - 5, rc.top + 17 + 2);
    // Whether the list really holds the focus depends on the platform running the test, so the
    // expected colour follows the actual focus: highlight with it, button face without.
    EXPECT_EQ(RGB(selected.red(), selected.green(), selected.blue()),
              list.GetFocus() == &list ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(RGB(other.red(), other.green(), other.blue()), GetSysColor(COLOR_WINDOW));
}

TEST_F(ListTest, FindsRowsByDataOrText)
{
    Fill(4);
    LVFINDINFO byData;
    byData.flags = LVFI_PARAM;
    byData.lParam = 1002;
    EXPECT_EQ(list.FindItem(&byData), 2);
    // The start index itself is excluded, so searching from the matching row finds nothing.
    EXPECT_EQ(list.FindItem(&byData, 2), -1);
    LVFINDINFO byText;
    byText.flags = LVFI_STRING;
    // Text is compared without regard to case, while the stored text keeps its own.
    byText.strText = QStringLiteral("ROW 3");
    EXPECT_EQ(list.FindItem(&byText), 3);
    EXPECT_EQ(list.GetItemText(3, 0), QStringLiteral("row 3"));
    // Column 4 was never inserted, yet its text is kept. Skipped columns read back as empty, but a
    // row that does not exist is refused.
    EXPECT_TRUE(list.SetItemText(3, 4, QStringLiteral("far")));
    EXPECT_EQ(list.GetItemText(3, 4), QStringLiteral("far"));
    EXPECT_EQ(list.GetItemText(3, 2), QString());
    EXPECT_FALSE(list.SetItemText(9, 0, QStringLiteral("x")));
}

namespace {

// A header that paints itself, bound to a list's header window the way the views bind theirs.
class COwnHeader : public CHeaderCtrl {
protected:
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        // The buffer draws to dc and is declared after it, so it is destroyed first, while dc is
        // still valid.
        CBufferedDC buf(&dc, &client, FALSE);
        buf.FillSolidRect(client, RGB(10, 20, 30));
        CRect item;
        // Fails while there is no second column, in which case just the background is painted.
        // With 100 pixel columns the stripe covers x 100 to 103.
        if (GetItemRect(1, &item))
            buf.FillSolidRect(CRect{item.left, 0, item.left + 4, client.bottom}, RGB(200, 0, 0));
    }
};

// A list that paints its rows itself, below its header.
class COwnList : public CListCtrl {
public:
    COwnHeader m_header;

protected:
    int OnCreate(LPCREATESTRUCT cs) override
    {
        // The base class must run first, because the header window has to exist before m_header
        // can attach to it. Returning -1 aborts the creation.
        if (CListCtrl::OnCreate(cs) == -1)
            return -1;
        m_header.SubclassWindow(GetHeaderCtrl()->GetSafeHwnd());
        return 0;
    }
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        CRect header;
        GetHeaderCtrl()->GetWindowRect(&header);
        ScreenToClient(&header);
        // The list's own background covers the whole client area, so the header's part is clipped
        // out to keep the header's painting intact.
        dc.ExcludeClipRect(header);
        CBufferedDC buf(&dc, &client, FALSE);
        buf.FillSolidRect(client, RGB(246, 247, 251));
        // Starts at the first visible row; rows past the bottom are simply outside the client
        // area.
        for (int i = GetTopIndex(); i < GetItemCount(); ++i) {
            CRect row;
            GetItemRect(i, &row, LVIR_BOUNDS);
            // The row rectangle ends with the last column, so it is stretched to let the row
            // colour fill the full width.
            row.right = client.right;
            buf.FillSolidRect(row, GetItemState(i, LVIS_SELECTED) ? RGB(126, 69, 166) : RGB(255, 255, 255));
        }
    }
};

QColor PixelAt(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

} // namespace

TEST(ListControl, DerivedClassesPaintTheHeaderAndTheRows)
{
    uitest::CHostWnd host;
    COwnList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, CRect{0, 0, 300, 200}, &host, 11500));
    list.SetRowHeight(17);
    list.InsertColumn(0, QStringLiteral("A"), LVCFMT_LEFT, 100);
    list.InsertColumn(1, QStringLiteral("B"), LVCFMT_LEFT, 100);
    list.InsertItem(0, QStringLiteral("x"));
    list.InsertItem(1, QStringLiteral("y"));
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    // The subclassed header is the list's header now, with the items it had.
    ASSERT_EQ(list.GetHeaderCtrl(), &list.m_header);
    EXPECT_EQ(list.m_header.GetItemCount(), 2);

    // Grabbing the list's widget renders its child widgets too, so one image holds both the header
    // and the rows.
    const QImage shot = list.GetWidget()->grab().toImage();
    const int h = list.GetHeaderHeight();
    EXPECT_EQ(PixelAt(shot, 50, h / 2), QColor(10, 20, 30));
    EXPECT_EQ(PixelAt(shot, 101, h / 2), QColor(200, 0, 0));
    // The columns end at 200, so x 250 shows that rows are painted beyond them. Two rows end at h
    // + 34, so the last sample, at h + 39, must show the list background.
    EXPECT_EQ(PixelAt(shot, 250, h + 5), QColor(255, 255, 255));
    EXPECT_EQ(PixelAt(shot, 250, h + 17 + 5), QColor(126, 69, 166));
    EXPECT_EQ(PixelAt(shot, 250, h + 2 * 17 + 5), QColor(246, 247, 251));
}
