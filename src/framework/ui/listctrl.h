// Our own report-view list control: columns (the items of its header), rows of cell texts
// with item data and state bits, keyboard and mouse selection, vertical scrolling by rows
// and horizontal scrolling by pixels, and the notifications list views send their parent.
// Derived classes paint the rows themselves (override OnPaint); the default painting draws
// plain rows with check boxes, for simple lists.
//
// State bits: LVIS_SELECTED, LVIS_FOCUSED (at most one row), the check box image
// (LVIS_STATEIMAGEMASK: 1 unticked, 2 ticked, with LVS_EX_CHECKBOXES). Every change of a
// row's state, whatever made it (SetItemState, SetCheck, mouse, keyboard), sends one
// LVN_ITEMCHANGED (NMLISTVIEW: iItem, uOldState, uNewState, uChanged LVIF_STATE, lParam the
// item data) to the parent; SetItemState(-1, ...) sends one per row that changes. Text and
// data changes send none.
//
// Other notifications to the parent (WM_NOTIFY, records in uidefs.h):
//   LVN_DELETEITEM       before each row goes (also for DeleteAllItems, unless the parent
//                        answers LVN_DELETEALLITEMS with TRUE, and when the window is
//                        destroyed); the row can still be read
//   LVN_BEGINDRAG        the left button went down on a row and the mouse moved past the
//                        drag distance with it held; ptAction is where the button went down
//   NM_CLICK, NM_RCLICK  after a left / right click (NMITEMACTIVATE, iItem -1 off the rows),
//                        NM_RCLICK before WM_CONTEXTMENU
//   NM_DBLCLK            after a left double click; LVN_ITEMACTIVATE too when on a row
//   LVN_ITEMACTIVATE     Enter on the focused row
//   HDN_ITEMCLICK ...    the header's notifications, passed on unchanged (hwndFrom the header)
// A derived class sees each of them first through ON_NOTIFY_REFLECT(_EX) in its own map.
//
// Deleting the focused row moves the focus to the row that takes its place (or the new
// last row), with its LVN_ITEMCHANGED, so that followers of the focus move on.
//
// Mouse: a click selects the row alone and focuses it; Ctrl+click toggles it; Shift+click
// selects from the selection mark to it (Ctrl+Shift adds the range); a click on a row of a
// larger selection keeps the selection until the button comes up without a drag (so the
// selection can be dragged); a right click on a selected row keeps the selection, on another
// row selects it alone; a click below the rows clears the selection. Keyboard: arrows,
// Home/End, PageUp/PageDown move the focus and select, with Shift from the selection mark,
// with Ctrl moving the focus only; Ctrl+Space toggles the focused row, Space selects it (or
// ticks its box with check boxes).
#pragma once

#include "framework/ui/headerctrl.h"

#include <vector>

class QScrollBar;

struct CPositionTag;
using POSITION = CPositionTag*;

struct LVFINDINFO {
    UINT flags = LVFI_PARAM; // LVFI_PARAM or LVFI_STRING
    QString strText;         // LVFI_STRING: the whole column-0 text, case-insensitive
    LPARAM lParam = 0;       // LVFI_PARAM: the item data
};

class CListCtrl : public CWnd {
public:
    CListCtrl();
    ~CListCtrl() override;

    // A report view (the view styles other than LVS_REPORT are not offered).
    BOOL Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID);
    // Bound to a template control: our list takes the placeholder widget's place (same
    // parent, geometry, id and layout slot) and the placeholder goes.
    BOOL SubclassWidget(QWidget* pWidget) override;

    // --- columns ------------------------------------------------------------------------
    // nFormat LVCFMT_LEFT / RIGHT / CENTER; nWidth -1: the heading's width. Cell texts are
    // kept by column index.
    int InsertColumn(int nCol, const QString& strHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    BOOL DeleteColumn(int nCol);
    int GetColumnWidth(int nCol) const;
    BOOL SetColumnWidth(int nCol, int cx);
    // The last column takes the width the other columns leave, but never less than
    // nMinWidth (0, the start: every column keeps its own width). The list then scrolls
    // sideways only when the other columns alone leave too little.
    void SetStretchLastColumn(int nMinWidth);
    CHeaderCtrl* GetHeaderCtrl() const;

    // --- rows ---------------------------------------------------------------------------
    int GetItemCount() const;
    // Inserts before nItem (past the end appends); returns the index, -1 on failure.
    int InsertItem(int nItem, const QString& strItem);
    BOOL DeleteItem(int nItem);
    // Moves a row to index nTo (counted after it left its place), with its texts, data and
    // state; nothing is notified, as no row's state changes. FALSE for an index out of range.
    BOOL MoveItem(int nFrom, int nTo);
    BOOL DeleteAllItems();
    BOOL SetItemText(int nItem, int nSubItem, const QString& strText);
    QString GetItemText(int nItem, int nSubItem) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;
    // -1 when nothing matches; the search starts after nStart.
    int FindItem(const LVFINDINFO* pFindInfo, int nStart = -1) const;

    // --- state --------------------------------------------------------------------------
    // nItem -1: every row.
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetItemState(int nItem, UINT nMask) const;
    UINT GetSelectedCount() const;
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION& pos) const;
    // The next row after nItem (-1: from the start) that has the flags: LVNI_ALL,
    // LVNI_SELECTED, LVNI_FOCUSED. -1 when none.
    int GetNextItem(int nItem, int nFlags) const;
    int GetSelectionMark() const;
    int SetSelectionMark(int iIndex);
    BOOL GetCheck(int nItem) const;
    BOOL SetCheck(int nItem, BOOL fCheck = TRUE);
    DWORD GetExtendedStyle() const;
    // LVS_EX_CHECKBOXES gives every row an unticked box; the other bits are kept (full-row
    // selection is how this list always selects; header drag-and-drop and label tips are
    // accepted and not offered).
    DWORD SetExtendedStyle(DWORD dwNewStyle);

    // --- geometry -----------------------------------------------------------------------
    int GetTopIndex() const;
    // Rows fully visible below the header.
    int GetCountPerPage() const;
    // Row rectangles in client coordinates: LVIR_BOUNDS all columns, LVIR_ICON the check box
    // area, LVIR_LABEL column 0 without it. Rows scrolled away get rectangles outside.
    BOOL GetItemRect(int nItem, CRect* lpRect, UINT nCode) const;
    BOOL GetSubItemRect(int nItem, int nSubItem, int nArea, CRect& ref) const;
    // The row at a client point (-1 when none); pFlags gets LVHT_ONITEMLABEL,
    // LVHT_ONITEMSTATEICON (on the check box) or LVHT_NOWHERE.
    int HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    // Makes the row visible, scrolling as little as needed.
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
    // SB_VERT: the top row; SB_HORZ: the horizontal offset in pixels.
    int GetScrollPos(int nBar) const;
    // cx pixels horizontally, cy pixels vertically (rounded to rows).
    BOOL Scroll(CSize size);
    // Height of every row (the views set 17); the default follows the font.
    void SetRowHeight(int nHeight);
    int GetRowHeight() const;
    int GetHeaderHeight() const;

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDestroy() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnVScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) override;
    void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnKillFocus(CWnd* pNewWnd) override;
    void OnCancelMode() override;
    void OnSetFont(CFont* pFont, BOOL bRedraw) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    UINT OnGetDlgCode() override;

    // Lays out header and scroll bars after a change of size, rows or columns.
    void RecalcLayout();

private:
    struct CItem {
        std::vector<QString> texts;
        DWORD_PTR data = 0;
        UINT state = 0;
    };

    bool IsValid(int nItem) const { return nItem >= 0 && nItem < GetItemCount(); }
    // Changes one row's state and notifies; keeps the focus on one row.
    void ChangeState(int nItem, UINT nState, UINT nMask);
    void NotifyItemChanged(int nItem, UINT oldState, UINT newState);
    LRESULT NotifyParent(NMHDR& hdr, UINT code);
    LRESULT NotifyActivate(UINT code, int nItem, CPoint point, UINT keyFlags);
    void SelectOnly(int nItem);
    void SelectRange(int nFrom, int nTo, bool bKeepOthers);
    void MoveFocusTo(int nItem, bool bShift, bool bCtrl);
    void SetTopIndex(int nTop);
    void SetScrollX(int nX);
    int MaxTopIndex() const;
    void InvalidateItem(int nItem);
    void UpdateScrollBars();
    int DefaultRowHeight() const;

    std::vector<CItem> m_items;
    CHeaderCtrl m_wndHeader; // the header window's first owner; GetHeaderCtrl finds today's
    HWND m_hHeader = 0;
    QScrollBar* m_pVScroll = nullptr;
    QScrollBar* m_pHScroll = nullptr;
    bool m_bSyncingScroll = false;
    int m_nStretchMinWidth = 0;
    bool m_bStretching = false; // the last column's width is being set by the layout
    DWORD m_dwExStyle = 0;
    int m_nTopIndex = 0;
    int m_nScrollX = 0;
    int m_nRowHeight = 0; // 0: from the font
    int m_nSelectionMark = -1;
    // Mouse tracking between button down and up.
    bool m_bDragPending = false;
    int m_nDragItem = -1;
    CPoint m_ptDragStart;
    int m_nPendingSelectOnly = -1;
};
