// The base of both list views: a report list whose rows the derived class paints, with the
// skinned sortable header (CHeaderCtrlEx), a fixed row height, columns set up from a string
// resource, a tracking tooltip for the row under the mouse, Delete and Ctrl+A, a repaint
// on focus changes so selection colours follow the focus, and a hook for row state changes.
#pragma once

#include "controls/headerctrlex.h"
#include "framework/ui/gdiobject.h"
#include "framework/ui/listctrl.h"
#include "framework/ui/tooltipctrl.h"

#include <vector>

// The font both lists, their headers and the panel's status text draw with: the panel's
// g_pListFont, or, for a list living outside a panel, one of the same face and height.
CFont* GetListFont();

// One field of a column string: "name,width,alignment".
struct CListColumn {
    QString strName;
    int nWidth = 0;
    int nFormat = LVCFMT_LEFT;
    friend bool operator==(const CListColumn&, const CListColumn&) = default;
};

class CListCtrlEx : public CListCtrl {
public:
    CListCtrlEx();
    ~CListCtrlEx() override;

    // Fields separated by ";" (a trailing ";" gives one more, empty field); in each, the
    // name up to the first ",", the decimal width after it up to the next ",", and the
    // alignment after that: exactly "R" right, exactly "C" centred, anything else left. A
    // field without "," has no name and width 0. An empty text gives no columns.
    static std::vector<CListColumn> ParseColumns(const QString& strColumns);
    // Inserts the columns of string resource nStringID into the list; a missing or empty
    // string inserts none.
    static void SetupColumns(CListCtrl* pList, UINT nStringID);

    // Gives every row the selected state.
    void SelectAll();
    // Shows the tooltip at a screen point. While it stays shown only the position follows;
    // the text of its first showing is kept.
    void ShowToolTip(const QString& strText, CPoint point);
    void HideToolTip();

    // Hooks of the derived views: after a row's state changed, and the tooltip text of a
    // row (empty: no tooltip). Not pure: rows still change while the window goes down,
    // after the derived part is gone.
    virtual void OnItemStateChanged() {}
    virtual QString GetToolTipText(int /*nRow*/) { return {}; }
    // The label tip of a cell (with LVS_EX_LABELTIP, for a row without a tooltip of its
    // own): the whole text of a cell whose painting cuts it off, empty when it fits. By
    // default the cell's text, trimmed, in the list font, between nLabelPadding pixels at
    // each side of the column; views that paint a cell otherwise say so.
    virtual QString GetLabelTipText(int nRow, int nColumn);
    // The column at a client x (after horizontal scrolling); -1 when none.
    int ColumnAt(int x) const;
    // strText when it is wider than nWidth pixels in the font, else empty.
    static QString TextCutOff(const QString& strText, int nWidth, const QFont& font);

    CHeaderCtrlEx m_header;
    CFont m_fontHeader;
    int m_nLastChangedItem = -1;
    int m_nRowHeight = 0;
    CToolTipCtrl m_wndToolTip;
    BOOL m_bToolTipShown = FALSE;
    // The label tip shown now; empty while the tip shows a row's tooltip or nothing.
    QString m_strLabelTip;
    BOOL m_bTrackingLeave = FALSE;

    static constexpr int nDefaultRowHeight = 17;
    // The views' last column (the description) takes the spare width, so that they scroll
    // sideways only when the other columns do not fit; this is the narrowest it becomes.
    static constexpr int nMinLastColumnWidth = 80;
    // The tooltip keeps this far right of and below the mouse.
    static constexpr int nToolTipOffset = 20;
    // Cell texts keep this far from the column's edges (both views paint them so).
    static constexpr int nLabelPadding = 5;
    // Tips of long texts (a summary) wrap at this width.
    static constexpr int nMaxToolTipWidth = 480;

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnPaint() override;
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnKillFocus(CWnd* pNewWnd) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseLeave() override;
    BOOL OnLvnItemchanged(NMHDR* pNMHDR, LRESULT* pResult);

    DECLARE_MESSAGE_MAP()

private:
    // The first row from the top index to the end of the page whose bounds hold the point.
    int RowAt(CPoint point) const;
    void RepaintForFocus();
};
