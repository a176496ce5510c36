// The header of a report list: items with a text, a width and an alignment, laid out left to
// right. A click on an item sends HDN_ITEMCLICK (NMHEADER, iItem the item) to the parent
// when the header has buttons (a list without LVS_NOSORTHEADER); dragging an item's right
// border resizes it, sending HDN_BEGINTRACK, HDN_ITEMCHANGED while the width changes and
// HDN_ENDTRACK. Its own painting (OnPaint) can be replaced by a derived class; the items
// belong to the window, so a class that subclasses the header (SubclassWindow) sees them.
#pragma once

#include "framework/ui/wnd.h"

class CHeaderCtrl : public CWnd {
public:
    CHeaderCtrl();
    BOOL Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID);

    int GetItemCount() const;
    // Inserts before nPos (past the end appends); HDI_TEXT, HDI_WIDTH, HDI_FORMAT, HDI_LPARAM
    // of the mask are taken. Returns the index, -1 on failure.
    int InsertItem(int nPos, const HDITEM* phdi);
    BOOL DeleteItem(int nPos);
    // Fills the fields the mask names.
    BOOL GetItem(int nPos, HDITEM* pHeaderItem) const;
    BOOL SetItem(int nPos, const HDITEM* pHeaderItem);
    // The item's rectangle in the header's client coordinates (full header height).
    BOOL GetItemRect(int nIndex, CRect* lpRect) const;
    QString GetItemText(int nPos) const;
    int GetItemWidth(int nPos) const;
    int GetItemFormat(int nPos) const;
    // Sum of the item widths.
    int GetTotalWidth() const;
    // The item at a client point, -1 outside every item.
    int HitTest(CPoint point) const;
    // The height the header wants for its font.
    int GetIdealHeight() const;
    // The DrawText alignment (DT_LEFT / DT_CENTER / DT_RIGHT) of an item's HDF_ format.
    static UINT AlignmentOf(int nFormat);
    // Whether clicks are reported (the list sets it from LVS_NOSORTHEADER).
    void SetButtons(BOOL bButtons);

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    void OnSetFont(CFont* pFont, BOOL bRedraw) override;
    void OnCancelMode() override;

private:
    struct CData;
    CData* Data() const;
    // The item whose right border is at x (within a few pixels), -1 when none.
    int DividerAt(int x) const;
    LRESULT Notify(UINT code, int nItem);
};
