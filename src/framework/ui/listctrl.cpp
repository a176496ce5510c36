/*
 * Implements a report list that holds its rows in m_items, its columns in a child header window,
 * and paints itself. Selection and focus are set through ChangeState, which keeps the one-focus
 * and single-selection rules and sends LVN_ITEMCHANGED. RecalcLayout turns column widths, row
 * count and window size into scroll bars, client insets and the header's position, so it must run
 * after a change to any of them. Mouse and key handlers work out a row and hand it to the
 * selection helpers. Notifications run parent code that may change the rows, which is why
 * ChangeState and DeleteItem check their index again afterwards.
 */
#include "framework/ui/listctrl.h"

#include "framework/ui/buffereddc.h"
#include "framework/ui/dc.h"
#include "framework/ui/wndimpl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLayout>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

constexpr int kCheckBoxArea = 18; // width of the check box area at the left of column 0
constexpr int kCellPadding = 6;
constexpr int kWheelRows = 3;     // rows per wheel notch
constexpr int kHorzLine = 10;     // pixels per horizontal scroll step
// The check mark lives in the state image bits of a row's state. Image index 0 means that no box
// state was given yet, so the two real states start at 1.
constexpr UINT kUnchecked = INDEXTOSTATEIMAGEMASK(1);
constexpr UINT kChecked = INDEXTOSTATEIMAGEMASK(2);

// A POSITION is the row index plus one, which leaves nullptr free to mean "no more rows": row 0
// becomes 1, and FromPosition(nullptr) gives -1.
POSITION ToPosition(int index) { return reinterpret_cast<POSITION>(static_cast<quintptr>(index) + 1); }
int FromPosition(POSITION pos) { return static_cast<int>(reinterpret_cast<quintptr>(pos)) - 1; }

} // namespace

CListCtrl::CListCtrl() = default;
CListCtrl::~CListCtrl() = default;

BOOL CListCtrl::Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID)
{
    // LVS_REPORT is forced on, since the drawing and hit testing here know only the report layout.
    return CWnd::Create(dwStyle | WS_CHILD | LVS_REPORT, rect, pParentWnd, nID);
}

// Puts a new list window in the place of a template's placeholder widget. The new window takes
// over the placeholder's id, extra styles, geometry, size limits, layout slot, tab position and
// stacking position, and only then is the placeholder disposed of.
BOOL CListCtrl::SubclassWidget(QWidget* pWidget)
{
    if (!pWidget || GetSafeHwnd() || !pWidget->parentWidget())
        return FALSE;
    if (dynamic_cast<CWndWidget*>(pWidget))
        return CWnd::SubclassWidget(pWidget); // already one of our windows
    QWidget* parent = pWidget->parentWidget();
    // isHidden() tells whether the widget itself was hidden explicitly. isVisible() would also be
    // false while the surrounding dialog is not yet shown, and the list would then be created
    // hidden.
    DWORD style = WS_CHILD | WS_TABSTOP | LVS_REPORT | (pWidget->isHidden() ? 0 : WS_VISIBLE);
    style |= pWidget->property("style").toUInt();
    bool ok = false;
    const int id = pWidget->objectName().toInt(&ok);
    // The object name must be a decimal control id. Any other name ends the call here, with the
    // placeholder still in its layout.
    if (!ok || !CreateInWidget(0, QString(), style, ToCRect(pWidget->geometry()), parent, static_cast<UINT>(id)))
        return FALSE;
    QWidget* ours = GetWidget();
    ours->setSizePolicy(pWidget->sizePolicy());
    ours->setMinimumSize(pWidget->minimumSize());
    ours->setMaximumSize(pWidget->maximumSize());
    // replaceWidget() hands back the layout item it took out and leaves it to the caller, hence
    // the delete. That frees the item, not the placeholder widget.
    if (QLayout* layout = parent->layout())
        delete layout->replaceWidget(pWidget, ours);
    // This puts the list right behind the placeholder in the tab chain, so it inherits the
    // position once the placeholder is gone. It has to happen while the placeholder still exists.
    QWidget::setTabOrder(pWidget, ours);
    ours->stackUnder(pWidget);
    if (CWndRecord::FromWidget(pWidget))
        DestroyWindowTree(pWidget);
    DisposeWidget(pWidget);
    return TRUE;
}

// Creates the header first, then the scroll bars, then lays everything out. RecalcLayout returns
// early until the header and m_pVScroll exist, so a size message that arrives before this has
// finished changes nothing, and the call at the end makes the first real layout.
int CListCtrl::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    QWidget* w = GetWidget();
    w->setFocusPolicy(Qt::StrongFocus);
    const DWORD style = GetStyle();
    if (!m_wndHeader.Create(WS_CHILD | ((style & LVS_NOCOLUMNHEADER) ? 0 : WS_VISIBLE), CRect{}, this, 0))
        return -1;
    // GetHeaderCtrl goes by this handle and not by m_wndHeader, so the list works with whichever
    // CHeaderCtrl object is attached to the header window.
    m_hHeader = m_wndHeader.GetSafeHwnd();
    m_wndHeader.SetButtons(!(style & LVS_NOSORTHEADER));

    m_pVScroll = new QScrollBar(Qt::Vertical, w);
    m_pHScroll = new QScrollBar(Qt::Horizontal, w);
    m_pVScroll->hide();
    m_pHScroll->hide();
    // A move of the bar by the user becomes a scroll message, so it takes the same path as other
    // scrolling. The flag keeps out the value changes that UpdateScrollBars makes itself. The WORD
    // cast can cut the position (70000 arrives as 4464), so OnVScroll reads the value from the
    // visible bar.
    QObject::connect(m_pVScroll, &QScrollBar::valueChanged, w, [this](int value) {
        if (!m_bSyncingScroll)
            SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(value)), 0);
    });
    QObject::connect(m_pHScroll, &QScrollBar::valueChanged, w, [this](int value) {
        if (!m_bSyncingScroll)
            SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(value)), 0);
    });
    RecalcLayout();
    return 0;
}

// The rows are deleted before the base handler runs, while the notifications still have a window
// and a parent to go through.
void CListCtrl::OnDestroy()
{
    // Rows go with the window, and their owners hear of it as of any deletion.
    DeleteAllItems();
    CWnd::OnDestroy();
}

void CListCtrl::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    RecalcLayout();
}

// --- columns -------------------------------------------------------------------------------

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const { return dynamic_cast<CHeaderCtrl*>(CWnd::FromHandle(m_hHeader)); }

int CListCtrl::InsertColumn(int nCol, const QString& strHeading, int nFormat, int nWidth, int)
{
    CHeaderCtrl* header = GetHeaderCtrl();
    if (!header)
        return -1;
    HDITEM item;
    item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    item.strText = strHeading;
    item.fmt = HDF_STRING | (nFormat & HDF_JUSTIFYMASK);
    // A negative width asks for a column that fits its heading: the text's width in the header's
    // font plus 12 pixels, so a heading 40 pixels wide gives 52.
    item.cxy = nWidth >= 0 ? nWidth : QFontMetrics(header->GetWidget()->font()).horizontalAdvance(strHeading) + 12;
    const int index = header->InsertItem(nCol, &item);
    RecalcLayout();
    Invalidate(FALSE);
    return index;
}

// A positive minimum makes RecalcLayout fit the last column to the space the others leave. Zero or
// a negative value turns this off, and the column then keeps the width it has.
void CListCtrl::SetStretchLastColumn(int nMinWidth)
{
    m_nStretchMinWidth = std::max(0, nMinWidth);
    RecalcLayout();
    Invalidate(FALSE);
}

BOOL CListCtrl::DeleteColumn(int nCol)
{
    CHeaderCtrl* header = GetHeaderCtrl();
    if (!header || !header->DeleteItem(nCol))
        return FALSE;
    // Rows store their texts by column index, so the deleted column's entry must go too, or the
    // later columns would show their neighbour's text. A row may hold fewer texts than there are
    // columns, hence the size check.
    for (CItem& item : m_items)
        if (nCol < static_cast<int>(item.texts.size()))
            item.texts.erase(item.texts.begin() + nCol);
    RecalcLayout();
    Invalidate(FALSE);
    return TRUE;
}

int CListCtrl::GetColumnWidth(int nCol) const
{
    CHeaderCtrl* header = GetHeaderCtrl();
    return header ? header->GetItemWidth(nCol) : 0;
}

BOOL CListCtrl::SetColumnWidth(int nCol, int cx)
{
    CHeaderCtrl* header = GetHeaderCtrl();
    if (!header)
        return FALSE;
    HDITEM item;
    item.mask = HDI_WIDTH;
    item.cxy = cx;
    return header->SetItem(nCol, &item); // its HDN_ITEMCHANGED lays the list out again
}

// --- rows ----------------------------------------------------------------------------------

int CListCtrl::GetItemCount() const { return static_cast<int>(m_items.size()); }

// A negative index is refused and one past the end appends: inserting at 99 into five rows returns
// 5. Callers should go on with the returned index, not the one they passed.
int CListCtrl::InsertItem(int nItem, const QString& strItem)
{
    if (nItem < 0 || !GetSafeHwnd())
        return -1;
    const int index = std::min(nItem, GetItemCount());
    CItem item;
    item.texts.push_back(strItem);
    // With check boxes on, a new row starts with an explicit unchecked state. It is written
    // directly, so no LVN_ITEMCHANGED is sent.
    if (m_dwExStyle & LVS_EX_CHECKBOXES)
        item.state = kUnchecked;
    m_items.insert(m_items.begin() + index, std::move(item));
    // The mark stays on its row: with the mark at 3, an insertion at 2 or at 3 moves it to 4.
    if (m_nSelectionMark >= index)
        ++m_nSelectionMark;
    // The pending click and drag remember row indexes, which may now mean other rows, so both are
    // dropped.
    m_nPendingSelectOnly = m_nDragItem = -1;
    m_bDragPending = false;
    RecalcLayout();
    Invalidate(FALSE);
    return index;
}

// Takes one row out and puts it back so that nTo is its final index; the rows between shift by
// one. With rows A B C D, MoveItem(0, 2) gives B C A D. Texts, data and state travel with the row,
// and the parent is not notified.
BOOL CListCtrl::MoveItem(int nFrom, int nTo)
{
    if (!IsValid(nFrom) || !IsValid(nTo))
        return FALSE;
    if (nFrom == nTo)
        return TRUE;
    const auto first = m_items.begin();
    if (nFrom < nTo)
        std::rotate(first + nFrom, first + nFrom + 1, first + nTo + 1);
    else
        std::rotate(first + nTo, first + nFrom, first + nFrom + 1);
    // The selection mark stays on its row.
    if (m_nSelectionMark == nFrom)
        m_nSelectionMark = nTo;
    else if (nFrom < m_nSelectionMark && m_nSelectionMark <= nTo)
        --m_nSelectionMark;
    else if (nTo <= m_nSelectionMark && m_nSelectionMark < nFrom)
        ++m_nSelectionMark;
    m_nPendingSelectOnly = m_nDragItem = -1;
    m_bDragPending = false;
    Invalidate(FALSE);
    return TRUE;
}

BOOL CListCtrl::DeleteItem(int nItem)
{
    if (!IsValid(nItem))
        return FALSE;
    // The parent is told while the row still exists, so its handler can read the row and release
    // what the data refers to. That handler may itself change the list, so the index is checked
    // again before the erase.
    NMLISTVIEW nm;
    nm.iItem = nItem;
    nm.lParam = static_cast<LPARAM>(m_items[static_cast<size_t>(nItem)].data);
    NotifyParent(nm.hdr, LVN_DELETEITEM);
    if (!IsValid(nItem))
        return FALSE;
    // Read after the notification, which may have moved the focus, and before the erase, which
    // takes the state away.
    const bool wasFocused = m_items[static_cast<size_t>(nItem)].state & LVIS_FOCUSED;
    m_items.erase(m_items.begin() + nItem);
    // A mark behind the row moves up by one. A mark on the row passes to its successor, or to the
    // new last row: deleting row 4 of five gives min(4, 3) = 3. In an emptied list the result is
    // -1, meaning no mark.
    if (m_nSelectionMark > nItem)
        --m_nSelectionMark;
    else if (m_nSelectionMark == nItem)
        m_nSelectionMark = std::min(nItem, GetItemCount() - 1);
    m_nPendingSelectOnly = m_nDragItem = -1;
    m_bDragPending = false;
    RecalcLayout();
    Invalidate(FALSE);
    // The focus passes to the row that took the deleted one's place, or to the last row. The
    // selection is not passed on.
    if (wasFocused && GetItemCount() > 0)
        ChangeState(std::min(nItem, GetItemCount() - 1), LVIS_FOCUSED, LVIS_FOCUSED);
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems()
{
    if (m_items.empty())
        return TRUE;
    // The parent is asked once for the whole list. A nonzero answer means it needs no
    // LVN_DELETEITEM for the single rows; zero sends one for each.
    NMLISTVIEW all;
    all.iItem = -1;
    if (!NotifyParent(all.hdr, LVN_DELETEALLITEMS)) {
        // The count is read anew on each turn, so the index stays in range even if a handler
        // removes rows.
        for (int i = 0; i < GetItemCount(); ++i) {
            NMLISTVIEW nm;
            nm.iItem = i;
            nm.lParam = static_cast<LPARAM>(m_items[static_cast<size_t>(i)].data);
            NotifyParent(nm.hdr, LVN_DELETEITEM);
        }
    }
    // The rows go without LVN_ITEMCHANGED for a lost selection or focus. A parent that tracks
    // these must take them from the deletion notifications.
    m_items.clear();
    m_nTopIndex = 0;
    m_nSelectionMark = m_nPendingSelectOnly = m_nDragItem = -1;
    m_bDragPending = false;
    if (GetSafeHwnd()) {
        RecalcLayout();
        Invalidate(FALSE);
    }
    return TRUE;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, const QString& strText)
{
    if (!IsValid(nItem) || nSubItem < 0)
        return FALSE;
    auto& texts = m_items[static_cast<size_t>(nItem)].texts;
    // A row's texts grow only as far as needed, and skipped columns read as empty: setting subitem
    // 3 on a row with one text gives four entries. The index is not compared with the number of
    // columns.
    if (static_cast<int>(texts.size()) <= nSubItem)
        texts.resize(static_cast<size_t>(nSubItem) + 1);
    texts[static_cast<size_t>(nSubItem)] = strText;
    InvalidateItem(nItem);
    return TRUE;
}

QString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    if (!IsValid(nItem) || nSubItem < 0)
        return {};
    const auto& texts = m_items[static_cast<size_t>(nItem)].texts;
    return nSubItem < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(nSubItem)] : QString();
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    if (!IsValid(nItem))
        return FALSE;
    m_items[static_cast<size_t>(nItem)].data = dwData;
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    // The 0 for an invalid row looks the same as a stored 0, so a caller that must tell them apart
    // has to check the index first.
    return IsValid(nItem) ? m_items[static_cast<size_t>(nItem)].data : 0;
}

// The search starts behind nStart, so -1 begins at row 0. With both flags set, a row matches when
// either its data or its text does. The text comparison covers the whole text of column 0 and
// ignores case.
int CListCtrl::FindItem(const LVFINDINFO* pFindInfo, int nStart) const
{
    if (!pFindInfo)
        return -1;
    for (int i = std::max(0, nStart + 1); i < GetItemCount(); ++i) {
        const CItem& item = m_items[static_cast<size_t>(i)];
        if ((pFindInfo->flags & LVFI_PARAM) && item.data == static_cast<DWORD_PTR>(pFindInfo->lParam))
            return i;
        if ((pFindInfo->flags & LVFI_STRING) && !item.texts.empty() &&
            item.texts[0].compare(pFindInfo->strText, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// --- state ---------------------------------------------------------------------------------

void CListCtrl::NotifyItemChanged(int nItem, UINT oldState, UINT newState)
{
    NMLISTVIEW nm;
    nm.iItem = nItem;
    nm.uOldState = oldState;
    nm.uNewState = newState;
    nm.uChanged = LVIF_STATE;
    nm.lParam = static_cast<LPARAM>(GetItemData(nItem));
    NotifyParent(nm.hdr, LVN_ITEMCHANGED);
}

// Changes only the bits named in nMask: with a selected and focused row, state 0 and mask
// LVIS_SELECTED leave the focus alone. A call that would change nothing returns early, without
// repainting or notifying, so callers need not test the state first.
void CListCtrl::ChangeState(int nItem, UINT nState, UINT nMask)
{
    if (!IsValid(nItem))
        return;
    const UINT current = m_items[static_cast<size_t>(nItem)].state;
    const UINT wanted = (current & ~nMask) | (nState & nMask);
    if (wanted == current)
        return;
    // One focused row: the previous one loses it first.
    if ((wanted & LVIS_FOCUSED) && !(current & LVIS_FOCUSED)) {
        // The nested call clears a bit, so it does not enter this branch itself and recursion
        // stops there.
        for (int i = 0; i < GetItemCount(); ++i)
            if (i != nItem && (m_items[static_cast<size_t>(i)].state & LVIS_FOCUSED))
                ChangeState(i, 0, LVIS_FOCUSED);
    }
    // In a single-selection list the old row is deselected first, so the parent hears of the loss
    // before the gain.
    if ((GetStyle() & LVS_SINGLESEL) && (wanted & LVIS_SELECTED) && !(current & LVIS_SELECTED)) {
        for (int i = 0; i < GetItemCount(); ++i)
            if (i != nItem && (m_items[static_cast<size_t>(i)].state & LVIS_SELECTED))
                ChangeState(i, 0, LVIS_SELECTED);
    }
    // The notifications above may have changed the rows: look again.
    if (!IsValid(nItem))
        return;
    const UINT oldState = m_items[static_cast<size_t>(nItem)].state;
    const UINT newState = (oldState & ~nMask) | (nState & nMask);
    if (newState == oldState)
        return;
    // The new state is stored before the parent is told, so its handler reads the new value. The
    // notification comes last because the handler may delete this very row.
    m_items[static_cast<size_t>(nItem)].state = newState;
    InvalidateItem(nItem);
    NotifyItemChanged(nItem, oldState, newState);
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    // Index -1 means every row, and succeeds on an empty list too. In a single-selection list,
    // selecting all this way leaves just the last row selected, as each new selection clears the
    // one before.
    if (nItem == -1) {
        for (int i = 0; i < GetItemCount(); ++i)
            ChangeState(i, nState, nMask);
        return TRUE;
    }
    if (!IsValid(nItem))
        return FALSE;
    ChangeState(nItem, nState, nMask);
    return TRUE;
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const
{
    return IsValid(nItem) ? (m_items[static_cast<size_t>(nItem)].state & nMask) : 0;
}

UINT CListCtrl::GetSelectedCount() const
{
    UINT count = 0;
    for (const CItem& item : m_items)
        if (item.state & LVIS_SELECTED)
            ++count;
    return count;
}

// Starts a walk over the selected rows that GetNextSelectedItem continues until the position is
// null.
POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    const int first = GetNextItem(-1, LVNI_SELECTED);
    return first >= 0 ? ToPosition(first) : nullptr;
}

// Returns the row that pos stands for and moves pos on to the next selected one. With rows 2 and 5
// selected, pos 3 returns 2 and becomes 6. As pos holds an index, deleting or inserting rows
// during the walk shifts what it refers to.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const
{
    const int index = FromPosition(pos);
    const int next = GetNextItem(index, LVNI_SELECTED);
    pos = next >= 0 ? ToPosition(next) : nullptr;
    return index;
}

// Searches behind nItem, so -1 includes row 0. A row must have all the requested states; with
// neither flag set any row matches, and the result is simply the next row.
int CListCtrl::GetNextItem(int nItem, int nFlags) const
{
    UINT wanted = 0;
    if (nFlags & LVNI_SELECTED)
        wanted |= LVIS_SELECTED;
    if (nFlags & LVNI_FOCUSED)
        wanted |= LVIS_FOCUSED;
    for (int i = std::max(0, nItem + 1); i < GetItemCount(); ++i)
        if ((m_items[static_cast<size_t>(i)].state & wanted) == wanted)
            return i;
    return -1;
}

int CListCtrl::GetSelectionMark() const { return m_nSelectionMark; }

int CListCtrl::SetSelectionMark(int iIndex)
{
    const int old = m_nSelectionMark;
    // An invalid index clears the mark instead of failing.
    m_nSelectionMark = IsValid(iIndex) ? iIndex : -1;
    return old;
}

BOOL CListCtrl::GetCheck(int nItem) const
{
    // A row with no state image at all counts as unchecked.
    return (GetItemState(nItem, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) == kChecked;
}

BOOL CListCtrl::SetCheck(int nItem, BOOL fCheck)
{
    // The mask confines the change to the check bits, so selection and focus survive. As this goes
    // through ChangeState, the parent gets LVN_ITEMCHANGED when the check really changes.
    return SetItemState(nItem, fCheck ? kChecked : kUnchecked, LVIS_STATEIMAGEMASK);
}

DWORD CListCtrl::GetExtendedStyle() const { return m_dwExStyle; }

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle)
{
    const DWORD old = m_dwExStyle;
    m_dwExStyle = dwNewStyle;
    // Only rows without a box state become unchecked, so check marks survive when the boxes are
    // turned off and on again. The bits are written directly, without notifications.
    if ((dwNewStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES)) {
        for (CItem& item : m_items)
            if (!(item.state & LVIS_STATEIMAGEMASK))
                item.state |= kUnchecked;
    }
    Invalidate(FALSE);
    return old;
}

// --- geometry ------------------------------------------------------------------------------

int CListCtrl::DefaultRowHeight() const
{
    const QWidget* w = GetWidget();
    // The minimum of 16 keeps the check box and tiny fonts usable: a 14-pixel font gives 18, a
    // 10-pixel one 16. It also means that GetRowHeight never returns zero, which the divisions by
    // it rely on.
    return std::max(16, QFontMetrics(w ? w->font() : QFont()).height() + 4);
}

void CListCtrl::SetRowHeight(int nHeight)
{
    // Zero or a negative height goes back to the height derived from the font.
    m_nRowHeight = std::max(0, nHeight);
    RecalcLayout();
    Invalidate(FALSE);
}

int CListCtrl::GetRowHeight() const { return m_nRowHeight > 0 ? m_nRowHeight : DefaultRowHeight(); }

int CListCtrl::GetHeaderHeight() const
{
    const CHeaderCtrl* header = GetHeaderCtrl();
    if (!header || (GetStyle() & LVS_NOCOLUMNHEADER))
        return 0;
    return header->GetIdealHeight();
}

int CListCtrl::GetTopIndex() const { return m_nTopIndex; }

int CListCtrl::GetCountPerPage() const
{
    CRect client;
    GetClientRect(&client);
    // Counts whole rows only. With a client height of 210, a header of 20 and rows of 18, 190 / 18
    // gives 10 and the row cut off at the bottom is left out. The result can be 0, so callers that
    // page by it raise it to 1.
    return std::max(0, (client.Height() - GetHeaderHeight()) / GetRowHeight());
}

BOOL CListCtrl::GetItemRect(int nItem, CRect* lpRect, UINT nCode) const
{
    if (!lpRect || !IsValid(nItem))
        return FALSE;
    // Rows scrolled out of view get a rectangle too, above or below the visible part. With the top
    // row 10, a header of 20 and rows of 18, row 12 starts at 20 + 2 * 18 = 56.
    const int top = GetHeaderHeight() + (nItem - m_nTopIndex) * GetRowHeight();
    const CHeaderCtrl* header = GetHeaderCtrl();
    const int total = header ? header->GetTotalWidth() : 0;
    const int left = -m_nScrollX;
    const int boxes = (m_dwExStyle & LVS_EX_CHECKBOXES) ? kCheckBoxArea : 0;
    const int first = header && header->GetItemCount() > 0 ? header->GetItemWidth(0) : total;
    switch (nCode) {
    case LVIR_ICON: *lpRect = CRect{left, top, left + boxes, top + GetRowHeight()}; break;
    // The maximum keeps the rectangle from turning inside out when column 0 is narrower than the
    // check box area.
    case LVIR_LABEL: *lpRect = CRect{left + boxes, top, left + std::max(boxes, first), top + GetRowHeight()}; break;
    default: *lpRect = CRect{left, top, left + total, top + GetRowHeight()}; break;
    }
    return TRUE;
}

BOOL CListCtrl::GetSubItemRect(int nItem, int nSubItem, int nArea, CRect& ref) const
{
    const CHeaderCtrl* header = GetHeaderCtrl();
    CRect row;
    CRect cell;
    if (!header || !GetItemRect(nItem, &row, LVIR_BOUNDS) || !header->GetItemRect(nSubItem, &cell))
        return FALSE;
    // The header's rectangles are in its own coordinates, and the header window is shifted left by
    // m_nScrollX. Subtracting the scroll gives the list's client coordinates.
    ref = CRect{cell.left - m_nScrollX, row.top, cell.right - m_nScrollX, row.bottom};
    // Column 0 is split between box and text, both cut at the column's edge. A width of 50 gives a
    // box area of 0 to 18 and text from 18 to 50; a width of 10 leaves the text no room.
    if (nSubItem == 0 && nArea != static_cast<int>(LVIR_BOUNDS) && (m_dwExStyle & LVS_EX_CHECKBOXES)) {
        if (nArea == static_cast<int>(LVIR_ICON))
            ref.right = std::min(ref.right, ref.left + kCheckBoxArea);
        else
            ref.left = std::min(ref.right, ref.left + kCheckBoxArea);
    }
    return TRUE;
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    if (pFlags)
        *pFlags = LVHT_NOWHERE;
    const int header = GetHeaderHeight();
    CRect client;
    GetClientRect(&client);
    if (pt.y < header || !client.PtInRect(pt))
        return -1;
    // With the top row 10, a header of 20 and rows of 18, y = 60 gives 10 + 40 / 18 = 12.
    const int index = m_nTopIndex + (pt.y - header) / GetRowHeight();
    CRect bounds;
    // The index may lie past the last row, which GetItemRect refuses. A point to the right of the
    // last column misses as well, since the row is only as wide as the columns.
    if (!GetItemRect(index, &bounds, LVIR_BOUNDS) || !bounds.PtInRect(pt))
        return -1;
    if (pFlags) {
        CRect box;
        // Without check boxes this rectangle has no width, so the hit counts as one on the label.
        GetItemRect(index, &box, LVIR_ICON);
        *pFlags = box.PtInRect(pt) ? LVHT_ONITEMSTATEICON : LVHT_ONITEMLABEL;
    }
    return index;
}

// The highest top row that still fills the page: 30 rows at 10 per page give 20.
int CListCtrl::MaxTopIndex() const { return std::max(0, GetItemCount() - GetCountPerPage()); }

// Clamps its argument, so the scroll handlers can pass positions before the first row or past the
// end.
void CListCtrl::SetTopIndex(int nTop)
{
    nTop = std::clamp(nTop, 0, MaxTopIndex());
    if (nTop == m_nTopIndex)
        return;
    m_nTopIndex = nTop;
    UpdateScrollBars();
    Invalidate(FALSE);
}

void CListCtrl::SetScrollX(int nX)
{
    CRect client;
    GetClientRect(&client);
    const CHeaderCtrl* header = GetHeaderCtrl();
    const int total = header ? header->GetTotalWidth() : 0;
    nX = std::clamp(nX, 0, std::max(0, total - client.Width()));
    if (nX == m_nScrollX)
        return;
    m_nScrollX = nX;
    // The header is a window of its own and has to be moved along with the rows, which
    // RecalcLayout does.
    RecalcLayout();
    Invalidate(FALSE);
}

BOOL CListCtrl::EnsureVisible(int nItem, BOOL bPartialOK)
{
    if (!IsValid(nItem))
        return FALSE;
    // At least one row is assumed, so that a window too low for a whole row still scrolls to the
    // requested one.
    const int page = std::max(1, GetCountPerPage());
    if (nItem < m_nTopIndex) {
        SetTopIndex(nItem);
    } else if (nItem >= m_nTopIndex + page) {
        CRect client;
        GetClientRect(&client);
        CRect row;
        GetItemRect(nItem, &row, LVIR_BOUNDS);
        // With bPartialOK a row whose top is inside the client area is left where it is. Otherwise
        // it becomes the last whole row: row 25 at 10 per page puts row 16 on top.
        if (!(bPartialOK && row.top < client.bottom))
            SetTopIndex(nItem - page + 1);
    }
    return TRUE;
}

int CListCtrl::GetScrollPos(int nBar) const { return nBar == SB_HORZ ? m_nScrollX : m_nTopIndex; }

BOOL CListCtrl::Scroll(CSize size)
{
    if (size.cx)
        SetScrollX(m_nScrollX + size.cx);
    // The vertical distance is in pixels but the list scrolls by whole rows: 40 pixels at 18 per
    // row move it by 2, and less than one row moves nothing.
    if (size.cy)
        SetTopIndex(m_nTopIndex + size.cy / GetRowHeight());
    return TRUE;
}

void CListCtrl::InvalidateItem(int nItem)
{
    CRect row;
    CRect client;
    if (!GetSafeHwnd() || !GetItemRect(nItem, &row, LVIR_BOUNDS))
        return;
    GetClientRect(&client);
    // The strip is widened to the client area, so what lies right of the last column is repainted
    // as well.
    row.left = client.left;
    row.right = client.right;
    InvalidateRect(&row, FALSE);
}

void CListCtrl::UpdateScrollBars()
{
    if (!m_pVScroll)
        return;
    // Setting a range or value makes the bar emit valueChanged. Without the flag that would come
    // back as a scroll message while the bars are only half updated.
    m_bSyncingScroll = true;
    CRect client;
    GetClientRect(&client);
    const CHeaderCtrl* header = GetHeaderCtrl();
    m_pVScroll->setRange(0, MaxTopIndex());
    m_pVScroll->setPageStep(std::max(1, GetCountPerPage()));
    m_pVScroll->setValue(m_nTopIndex);
    m_pHScroll->setRange(0, std::max(0, (header ? header->GetTotalWidth() : 0) - client.Width()));
    m_pHScroll->setPageStep(std::max(1, client.Width()));
    m_pHScroll->setSingleStep(kHorzLine);
    m_pHScroll->setValue(m_nScrollX);
    m_bSyncingScroll = false;
}

void CListCtrl::RecalcLayout()
{
    QWidget* w = GetWidget();
    CHeaderCtrl* header = GetHeaderCtrl();
    if (!w || !m_pVScroll || !header)
        return;
    const int width = w->width();
    const int height = w->height();
    const int extent = w->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
    const int headerHeight = GetHeaderHeight();
    const int rowHeight = GetRowHeight();
    const int columns = header->GetItemCount();
    const bool stretch = m_nStretchMinWidth > 0 && columns > 0;
    const int others = stretch ? header->GetTotalWidth() - header->GetItemWidth(columns - 1) : 0;
    int total = header->GetTotalWidth();
    int lastWidth = 0;
    // Each bar can make room for the other one necessary.
    bool needV = false;
    bool needH = false;
    // The second pass lets one bar's space bring in the other. At 200 by 200 with bars of 16, a
    // header of 20, rows of 18, 11 rows and 195 pixels of columns, pass one needs only the
    // vertical bar; pass two has 184 pixels of width left and needs the horizontal one too.
    for (int pass = 0; pass < 2; ++pass) {
        const int clientW = width - (needV ? extent : 0);
        const int clientH = height - (needH ? extent : 0);
        needV = GetItemCount() > std::max(0, (clientH - headerHeight) / rowHeight);
        // With 300 pixels of client width, 220 in the other columns and a minimum of 50, the last
        // column gets 80. If the others take 280 it stays at 50, and the total of 330 calls for
        // the horizontal bar.
        if (stretch) {
            lastWidth = std::max(m_nStretchMinWidth, clientW - others);
            total = others + lastWidth;
        }
        needH = total > clientW;
    }
    // Setting the width brings HDN_ITEMCHANGED back through OnNotify into this method. The flag
    // stops that inner call from setting the width again.
    if (stretch && !m_bStretching && lastWidth != header->GetItemWidth(columns - 1)) {
        // The header tells the parent of the new width as of any other.
        m_bStretching = true;
        HDITEM item;
        item.mask = HDI_WIDTH;
        item.cxy = lastWidth;
        header->SetItem(columns - 1, &item);
        m_bStretching = false;
    }
    // The room for the bars is taken out of the client area here, before the clamping below works
    // out page and scroll range from it.
    SetClientInsets(needV ? extent : 0, needH ? extent : 0);
    m_pVScroll->setGeometry(width - extent, 0, extent, height - (needH ? extent : 0));
    m_pHScroll->setGeometry(0, height - extent, width - (needV ? extent : 0), extent);
    m_pVScroll->setVisible(needV);
    m_pHScroll->setVisible(needH);

    CRect client;
    GetClientRect(&client);
    // Rows may have gone or the window may have grown, so the old position can be too far down.
    // With the top at 20, 15 rows left and 10 per page, it becomes 5.
    m_nTopIndex = std::clamp(m_nTopIndex, 0, MaxTopIndex());
    m_nScrollX = std::clamp(m_nScrollX, 0, std::max(0, total - client.Width()));
    // The header moves left by the scroll distance and is made wide enough to still reach the
    // right edge: columns of 150 in a client width of 200 give a header of 200.
    header->GetWidget()->setGeometry(-m_nScrollX, 0, std::max(total, client.Width() + m_nScrollX), headerHeight);
    header->GetWidget()->setVisible(headerHeight > 0);
    UpdateScrollBars();
}

// --- notifications -------------------------------------------------------------------------

LRESULT CListCtrl::NotifyParent(NMHDR& hdr, UINT code)
{
    // The structure usually sits on the sender's stack and the message is sent synchronously, so a
    // handler must not keep the pointer.
    hdr.hwndFrom = GetSafeHwnd();
    hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    hdr.code = code;
    if (CWnd* parent = GetParent())
        return parent->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
    // Without a parent window the control still sees its own notification.
    LRESULT result = 0;
    OnChildNotify(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr), &result);
    return result;
}

LRESULT CListCtrl::NotifyActivate(UINT code, int nItem, CPoint point, UINT keyFlags)
{
    NMITEMACTIVATE nm;
    nm.iItem = nItem;
    nm.ptAction = point;
    nm.uKeyFlags = keyFlags;
    // Nothing changes with a click or activation, so old and new state are the same. For nItem -1,
    // a click outside the rows, both state and data are 0.
    nm.uNewState = nm.uOldState = GetItemState(nItem, ~0u);
    nm.lParam = static_cast<LPARAM>(GetItemData(nItem));
    return NotifyParent(nm.hdr, code);
}

// Receives the header's notifications, since the list is its parent. Width changes lay out the
// list first, so the list's own parent already sees the new geometry when the notification is
// passed on.
BOOL CListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    const bool fromHeader = hdr && m_hHeader && hdr->hwndFrom == m_hHeader;
    // An HDN_ITEMCHANGED with a negative item only asks for a new layout and is not passed on.
    const bool layoutOnly = fromHeader && hdr->code == HDN_ITEMCHANGED &&
                            reinterpret_cast<NMHEADER*>(lParam)->iItem < 0;
    if (fromHeader && (hdr->code == HDN_ITEMCHANGED || hdr->code == HDN_ENDTRACK)) {
        RecalcLayout();
        Invalidate(FALSE);
    }
    if (CWnd::OnNotify(wParam, lParam, pResult))
        return TRUE;
    // The header's message goes on unchanged to the list's parent, with the header still named as
    // the sender, and the parent's answer becomes the result.
    if (fromHeader && !layoutOnly) {
        if (CWnd* parent = GetParent())
            *pResult = parent->SendMessage(WM_NOTIFY, wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

// --- selection helpers ---------------------------------------------------------------------

void CListCtrl::SelectOnly(int nItem)
{
    // The others are deselected first. A target row that is already selected stays so throughout,
    // and no notification is sent for it.
    for (int i = 0; i < GetItemCount(); ++i)
        if (i != nItem)
            ChangeState(i, 0, LVIS_SELECTED);
    ChangeState(nItem, LVIS_SELECTED, LVIS_SELECTED);
}

void CListCtrl::SelectRange(int nFrom, int nTo, bool bKeepOthers)
{
    // The ends may come in either order: an anchor at 7 and a target at 3 select rows 3 to 7.
    const int lo = std::min(nFrom, nTo);
    const int hi = std::max(nFrom, nTo);
    for (int i = 0; i < GetItemCount(); ++i) {
        if (i >= lo && i <= hi)
            ChangeState(i, LVIS_SELECTED, LVIS_SELECTED);
        else if (!bKeepOthers)
            ChangeState(i, 0, LVIS_SELECTED);
    }
}

// The shared step behind keys and Shift clicks. Plain moves select the target alone and put the
// mark there; with Shift the range from the mark is selected; with Ctrl alone only the focus
// moves.
void CListCtrl::MoveFocusTo(int nItem, bool bShift, bool bCtrl)
{
    if (GetItemCount() == 0)
        return;
    // The key handler relies on this clamp: Up on row 0 passes -1 and stays on row 0.
    nItem = std::clamp(nItem, 0, GetItemCount() - 1);
    if (bShift) {
        // The mark is the fixed end of a Shift range and is not moved by it. With the mark at 2,
        // Shift to row 5 selects 2 to 5, and then Shift to row 4 selects 2 to 4. Without a mark
        // the focused row serves, or row 0.
        if (!IsValid(m_nSelectionMark))
            m_nSelectionMark = std::max(0, GetNextItem(-1, LVNI_FOCUSED));
        SelectRange(m_nSelectionMark, nItem, bCtrl);
    } else if (!bCtrl) {
        SelectOnly(nItem);
        m_nSelectionMark = nItem;
    }
    ChangeState(nItem, LVIS_FOCUSED, LVIS_FOCUSED);
    EnsureVisible(nItem, FALSE);
}

// --- mouse ---------------------------------------------------------------------------------

void CListCtrl::OnLButtonDown(UINT nFlags, CPoint point)
{
    SetFocus();
    m_bDragPending = false;
    m_nPendingSelectOnly = -1;
    UINT flags = 0;
    const int hit = HitTest(point, &flags);
    const bool ctrl = nFlags & MK_CONTROL;
    const bool shift = nFlags & MK_SHIFT;
    if (hit < 0) {
        // A press on empty space clears the selection, unless a modifier shows that the user is
        // extending it.
        if (!ctrl && !shift)
            SetItemState(-1, 0, LVIS_SELECTED);
        return;
    }
    // A press on the check box toggles it and leaves selection, focus and mark as they were.
    if ((m_dwExStyle & LVS_EX_CHECKBOXES) && (flags & LVHT_ONITEMSTATEICON)) {
        SetCheck(hit, !GetCheck(hit));
        return;
    }
    if (shift) {
        MoveFocusTo(hit, true, ctrl);
    } else if (ctrl) {
        ChangeState(hit, GetItemState(hit, LVIS_SELECTED) ^ LVIS_SELECTED, LVIS_SELECTED);
        ChangeState(hit, LVIS_FOCUSED, LVIS_FOCUSED);
        m_nSelectionMark = hit;
    } else if (GetItemState(hit, LVIS_SELECTED) && GetSelectedCount() > 1) {
        // Keep the selection for a drag; a plain click narrows it when the button comes up.
        m_nPendingSelectOnly = hit;
        ChangeState(hit, LVIS_FOCUSED, LVIS_FOCUSED);
        m_nSelectionMark = hit;
    } else {
        SelectOnly(hit);
        ChangeState(hit, LVIS_FOCUSED, LVIS_FOCUSED);
        m_nSelectionMark = hit;
    }
    // A Ctrl press may just have deselected the row, and handlers may have removed it. Only a row
    // that is still there and selected can start a drag.
    if (IsValid(hit) && GetItemState(hit, LVIS_SELECTED)) {
        m_bDragPending = true;
        m_nDragItem = hit;
        m_ptDragStart = point;
    }
}

void CListCtrl::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_bDragPending)
        return;
    // The button came up without this window seeing it, so the drag is off.
    if (!(nFlags & MK_LBUTTON)) {
        m_bDragPending = false;
        return;
    }
    // Horizontal and vertical distance are added: with a threshold of 10, 6 pixels right and 4
    // down are enough.
    const int distance = std::abs(point.x - m_ptDragStart.x) + std::abs(point.y - m_ptDragStart.y);
    if (distance < QApplication::startDragDistance() || !IsValid(m_nDragItem))
        return;
    // Both are cleared before the parent is told. Further moves then send no second LVN_BEGINDRAG,
    // and the button coming up does not narrow the selection that was dragged.
    m_bDragPending = false;
    m_nPendingSelectOnly = -1;
    NMLISTVIEW nm;
    nm.iItem = m_nDragItem;
    nm.ptAction = m_ptDragStart;
    nm.lParam = static_cast<LPARAM>(GetItemData(m_nDragItem));
    NotifyParent(nm.hdr, LVN_BEGINDRAG);
}

void CListCtrl::OnLButtonUp(UINT nFlags, CPoint point)
{
    m_bDragPending = false;
    // The pending row is taken and reset before SelectOnly, whose notifications may run other code
    // on this list.
    const int pending = m_nPendingSelectOnly;
    m_nPendingSelectOnly = -1;
    if (IsValid(pending))
        SelectOnly(pending);
    NotifyActivate(NM_CLICK, HitTest(point), point, nFlags);
}

void CListCtrl::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    UINT flags = 0;
    // The row is found before the press is handled, because the handlers that run then may scroll
    // or change the list.
    const int hit = HitTest(point, &flags);
    // The second press of a double click acts like a first one, so quick clicks on a check box
    // toggle it each time. The drag and the pending click it may set up are dropped again right
    // after.
    CListCtrl::OnLButtonDown(nFlags, point);
    m_bDragPending = false;
    m_nPendingSelectOnly = -1;
    NotifyActivate(NM_DBLCLK, hit, point, nFlags);
    // A double click on a check box does not activate the row. The index is checked again because
    // the NM_DBLCLK handler may have removed rows.
    if (IsValid(hit) && !(flags & LVHT_ONITEMSTATEICON && (m_dwExStyle & LVS_EX_CHECKBOXES)))
        NotifyActivate(LVN_ITEMACTIVATE, hit, point, nFlags);
}

void CListCtrl::OnRButtonDown(UINT nFlags, CPoint point)
{
    SetFocus();
    const int hit = HitTest(point);
    if (hit < 0) {
        if (!(nFlags & (MK_CONTROL | MK_SHIFT)))
            SetItemState(-1, 0, LVIS_SELECTED);
        return;
    }
    // A right press on a selected row keeps the whole selection, so that a context menu can act on
    // all of it. On any other row it selects that row alone.
    if (!GetItemState(hit, LVIS_SELECTED)) {
        SelectOnly(hit);
        m_nSelectionMark = hit;
    }
    ChangeState(hit, LVIS_FOCUSED, LVIS_FOCUSED);
}

void CListCtrl::OnRButtonUp(UINT nFlags, CPoint point)
{
    NotifyActivate(NM_RCLICK, HitTest(point), point, nFlags);
    CWnd::OnRButtonUp(nFlags, point);
}

void CListCtrl::OnCancelMode()
{
    // A press under way is forgotten, so a later move or release does not act on it.
    m_bDragPending = false;
    m_nPendingSelectOnly = -1;
    CWnd::OnCancelMode();
}

// --- keyboard and scrolling ----------------------------------------------------------------

UINT CListCtrl::OnGetDlgCode() { return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS; }

void CListCtrl::OnKeyDown(UINT nChar, UINT, UINT)
{
    const int count = GetItemCount();
    if (count == 0)
        return;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const int focus = GetNextItem(-1, LVNI_FOCUSED);
    const int page = std::max(1, GetCountPerPage());
    int target = -1;
    switch (nChar) {
    case VK_UP: target = focus < 0 ? 0 : focus - 1; break;
    case VK_DOWN: target = focus < 0 ? 0 : focus + 1; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = count - 1; break;
    // Page Up goes to the top visible row first and only then a page further. With the top at 10
    // and 10 rows per page, focus 15 goes to 10, and from there to 0.
    case VK_PRIOR: target = focus > m_nTopIndex ? m_nTopIndex : focus - page; break;
    case VK_NEXT: {
        const int bottom = std::min(count - 1, m_nTopIndex + page - 1);
        // The mirror of Page Up: with the top at 0 and 10 rows per page, focus 3 goes to 9, the
        // last whole row, and then to 19. MoveFocusTo cuts targets past the end.
        target = focus >= 0 && focus < bottom ? bottom : focus + page;
        break;
    }
    case VK_LEFT: SetScrollX(m_nScrollX - kHorzLine); return;
    case VK_RIGHT: SetScrollX(m_nScrollX + kHorzLine); return;
    case VK_SPACE:
        if (focus < 0)
            return;
        // Ctrl toggles the selection of the focused row. Without Ctrl the key toggles the check
        // box if there are boxes, and otherwise selects the row without touching the others.
        if (ctrl)
            ChangeState(focus, GetItemState(focus, LVIS_SELECTED) ^ LVIS_SELECTED, LVIS_SELECTED);
        else if (m_dwExStyle & LVS_EX_CHECKBOXES)
            SetCheck(focus, !GetCheck(focus));
        else
            ChangeState(focus, LVIS_SELECTED, LVIS_SELECTED);
        return;
    case VK_RETURN: {
        CRect row;
        // The rectangle is read before NM_RETURN goes out, as its handler may scroll or change the
        // rows.
        GetItemRect(focus, &row, LVIR_BOUNDS);
        NMHDR hdr;
        NotifyParent(hdr, NM_RETURN);
        // NM_RETURN is sent even when no row has the focus; the activation needs a focused row
        // that still exists after that call.
        if (IsValid(focus))
            NotifyActivate(LVN_ITEMACTIVATE, focus, CPoint{row.left, row.top}, 0);
        return;
    }
    default: return;
    }
    MoveFocusTo(target, shift, ctrl);
}

void CListCtrl::OnVScroll(UINT nSBCode, UINT nPos, CWnd*)
{
    const int page = std::max(1, GetCountPerPage());
    switch (nSBCode) {
    case SB_LINEUP: SetTopIndex(m_nTopIndex - 1); break;
    case SB_LINEDOWN: SetTopIndex(m_nTopIndex + 1); break;
    case SB_PAGEUP: SetTopIndex(m_nTopIndex - page); break;
    case SB_PAGEDOWN: SetTopIndex(m_nTopIndex + page); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        // The bar knows the whole position; the message's 16 bits may not hold it.
        SetTopIndex(m_pVScroll && m_pVScroll->isVisible() ? m_pVScroll->value() : static_cast<int>(nPos));
        break;
    case SB_TOP: SetTopIndex(0); break;
    case SB_BOTTOM: SetTopIndex(MaxTopIndex()); break;
    default: break;
    }
}

void CListCtrl::OnHScroll(UINT nSBCode, UINT nPos, CWnd*)
{
    CRect client;
    GetClientRect(&client);
    switch (nSBCode) {
    case SB_LINELEFT: SetScrollX(m_nScrollX - kHorzLine); break;
    case SB_LINERIGHT: SetScrollX(m_nScrollX + kHorzLine); break;
    case SB_PAGELEFT: SetScrollX(m_nScrollX - client.Width()); break;
    case SB_PAGERIGHT: SetScrollX(m_nScrollX + client.Width()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        // As with the vertical bar, a visible bar gives the full position; the message's value is
        // used only for a list without one.
        SetScrollX(m_pHScroll && m_pHScroll->isVisible() ? m_pHScroll->value() : static_cast<int>(nPos));
        break;
    case SB_TOP: SetScrollX(0); break;
    // A position of 1048576 is meant to lie past the columns, and SetScrollX clamps it to the real
    // end.
    case SB_BOTTOM: SetScrollX(1 << 20); break;
    default: break;
    }
}

BOOL CListCtrl::OnMouseWheel(UINT, short zDelta, CPoint)
{
    // A notch down (-120) gives 3 rows. Finer steps can round to 0: a delta of 30 gives -90 / 120
    // = 0 and then moves one row up, so small movements still scroll.
    const int rows = -zDelta * kWheelRows / 120;
    SetTopIndex(m_nTopIndex + (rows != 0 ? rows : (zDelta < 0 ? 1 : -1)));
    return TRUE;
}

void CListCtrl::OnSetFocus(CWnd* pOldWnd)
{
    CWnd::OnSetFocus(pOldWnd);
    // Selected rows and the focus frame are drawn differently with and without the focus, so the
    // list repaints on both changes.
    Invalidate(FALSE);
}

void CListCtrl::OnKillFocus(CWnd* pNewWnd)
{
    CWnd::OnKillFocus(pNewWnd);
    Invalidate(FALSE);
}

void CListCtrl::OnSetFont(CFont* pFont, BOOL bRedraw)
{
    CWnd::OnSetFont(pFont, bRedraw);
    // The header's height and the default row height come from the font, so page size and scroll
    // range change with it.
    RecalcLayout();
}

// --- default painting ----------------------------------------------------------------------

BOOL CListCtrl::OnEraseBkgnd(CDC*) { return TRUE; } // OnPaint covers the whole client area

void CListCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CBufferedDC buf(&dc, &client, FALSE);
    // OnEraseBkgnd paints nothing, so the space beside and below the rows has to be filled here.
    buf.FillSolidRect(client, GetSysColor(COLOR_WINDOW));
    CHeaderCtrl* header = GetHeaderCtrl();
    if (!header)
        return;
    CFont font;
    font.CreateFromQFont(GetWidget()->font());
    CFont* oldFont = buf.SelectObject(&font);
    buf.SetBkMode(TRANSPARENT);
    const bool focused = GetFocus() == this;
    // One row more than fits whole is drawn, so the one cut off at the bottom shows: top 0 with 10
    // per page paints rows 0 to 10.
    const int last = std::min(GetItemCount() - 1, m_nTopIndex + GetCountPerPage());
    CBrush boxFrame(GetSysColor(COLOR_BTNSHADOW));
    CBrush boxFill(RGB(255, 255, 255));
    CPen tick(PS_SOLID, 2, GetSysColor(COLOR_WINDOWTEXT));
    for (int i = m_nTopIndex; i <= last; ++i) {
        CRect row;
        GetItemRect(i, &row, LVIR_BOUNDS);
        const UINT state = GetItemState(i, ~0u);
        COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
        if (state & LVIS_SELECTED) {
            // Without the focus the selection stays visible in the button colour, and the text
            // keeps its normal colour.
            buf.FillSolidRect(row, GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
            if (focused)
                text = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
        buf.SetTextColor(text);
        for (int col = 0; col < header->GetItemCount(); ++col) {
            CRect cell;
            GetSubItemRect(i, col, static_cast<int>(LVIR_LABEL), cell);
            if (col == 0 && (m_dwExStyle & LVS_EX_CHECKBOXES)) {
                CRect area;
                GetSubItemRect(i, 0, static_cast<int>(LVIR_ICON), area);
                // Centres the 13-pixel box in the row: a height of 18 gives (18 - 13) / 2 = 2
                // pixels above it.
                const int top = area.top + (area.Height() - 13) / 2;
                const CRect box{area.left + 2, top, area.left + 15, top + 13};
                buf.FillRect(box, &boxFill);
                buf.FrameRect(box, &boxFrame);
                if (GetCheck(i)) {
                    CPen* old = buf.SelectObject(&tick);
                    buf.MoveTo(box.left + 3, box.top + 6);
                    buf.LineTo(box.left + 5, box.top + 9);
                    buf.LineTo(box.left + 10, box.top + 3);
                    buf.SelectObject(old);
                }
            }
            // The padding is split between both sides, 3 pixels each.
            CRect textRect{cell.left + kCellPadding / 2, cell.top, cell.right - kCellPadding / 2, cell.bottom};
            buf.DrawText(GetItemText(i, col), &textRect,
                         DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | CHeaderCtrl::AlignmentOf(header->GetItemFormat(col)));
        }
        if (focused && (state & LVIS_FOCUSED)) {
            // The frame takes the row's text colour so that it stands out from the highlight. The
            // null brush keeps the rectangle from painting over the texts already drawn.
            CPen dotted(PS_DOT, 1, text);
            CPen* oldPen = buf.SelectObject(&dotted);
            CGdiObject* oldBrush = buf.SelectStockObject(NULL_BRUSH);
            buf.Rectangle(row);
            buf.SelectObject(oldBrush);
            buf.SelectObject(oldPen);
        }
    }
    // font is destroyed before buf when the method ends, so it must not still be selected there.
    buf.SelectObject(oldFont);
}
