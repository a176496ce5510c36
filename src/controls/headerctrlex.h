// The skinned header of both list views: a light gradient, a separator at the right edge of
// every item, the titles in the list font, and an arrow beside the title of the sort column.
// The sort state lives here; the list view that sorts writes it.
#pragma once

#include "framework/ui/bitmap.h"
#include "framework/ui/headerctrl.h"

class CHeaderCtrlEx : public CHeaderCtrl {
public:
    // Loads the arrow, separator and background bitmaps from the resource chain.
    CHeaderCtrlEx();

    // Where an arrow frame of the given size goes for a title measured nTextWidth wide in
    // rcText: one frame width before a right-aligned title, one frame width after any other
    // (centred titles too, placed as if they were left aligned), vertically centred. FALSE
    // when the arrow would touch or pass either edge of the text rectangle: it is not drawn.
    static BOOL GetSortArrowPos(const CRect& rcText, int nTextWidth, int nFormat, CSize frame, CPoint* pPoint);

    BOOL m_bAscending = FALSE;
    int m_nSortColumn = 0;
    CBitmap m_bmpArrows;     // frame 0 points down, frame 1 up
    CBitmap m_bmpSeparator;
    CBitmap m_bmpBackground;

    // The arrow strip holds two frames side by side.
    static constexpr int nArrowFrames = 2;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;

private:
    void PaintItem(CDC& dc, int nItem);
};
