/*
 * Draws a list header itself: a stretched background, then for each item a separator, the title
 * and, on the sort column, an arrow. OnPaint fills a buffer with the background and calls
 * PaintItem per item, which asks GetSortArrowPos whether the arrow fits. The bitmaps are loaded
 * once in the constructor, and their sizes decide what is drawn.
 */
#include "controls/headerctrlex.h"

#include "controls/listctrlex.h"
#include "framework/ui/buffereddc.h"
#include "framework/ui/dc.h"

namespace {

constexpr UINT nBmpArrows = 11642;
constexpr UINT nBmpSeparator = 11672;
constexpr UINT nBmpBackground = 11673;
// Header titles are read up to this length, as the header's text buffer holds.
constexpr int nMaxTitle = 255;
constexpr int nTitlePaddingX = 5;
constexpr int nTitlePaddingY = 2;

} // namespace

CHeaderCtrlEx::CHeaderCtrlEx()
{
    // A bitmap that is missing is simply not drawn.
    m_bmpArrows.LoadBitmap(nBmpArrows);
    m_bmpSeparator.LoadBitmap(nBmpSeparator);
    m_bmpBackground.LoadBitmap(nBmpBackground);
}

// The arrow stands one frame width after left-aligned text, or directly before right-aligned text.
// With text from 5 to 95, a title 40 wide and a frame 8 wide, x is 53 or 47. A left-aligned title
// 80 wide gives 93, and 93 + 8 passes 95, so the result is FALSE. The point is filled in even
// then.
BOOL CHeaderCtrlEx::GetSortArrowPos(const CRect& rcText, int nTextWidth, int nFormat, CSize frame, CPoint* pPoint)
{
    const bool right = !(nFormat & HDF_CENTER) && (nFormat & HDF_RIGHT);
    const int x = right ? rcText.right - nTextWidth - frame.cx : rcText.left + nTextWidth + frame.cx;
    const int y = rcText.top + (rcText.Height() - frame.cy) / 2;
    if (pPoint)
        *pPoint = CPoint{x, y};
    return x + frame.cx < rcText.right && x > rcText.left;
}

BOOL CHeaderCtrlEx::OnEraseBkgnd(CDC*)
{
    // The painting covers the whole header from a buffer: nothing to erase, no flicker.
    return FALSE;
}

void CHeaderCtrlEx::OnPaint()
{
    CPaintDC dc(this);
    CRect rcClient;
    GetClientRect(&rcClient);
    CBufferedDC buf(&dc, &rcClient, FALSE);
    const CSize background = m_bmpBackground.GetSize();
    if (background.cx > 0 && background.cy > 0)
        buf.StretchBlt(rcClient.left, rcClient.top, rcClient.Width(), rcClient.Height(), m_bmpBackground, 0, 0,
                       background.cx, background.cy);
    // Items by index: the header has no separate display order here.
    for (int i = 0; i < GetItemCount(); ++i)
        PaintItem(buf, i);
}

void CHeaderCtrlEx::PaintItem(CDC& dc, int nItem)
{
    const QString strText = GetItemText(nItem).left(nMaxTitle);
    const int nFormat = GetItemFormat(nItem);
    CRect rc;
    GetItemRect(nItem, &rc);
    rc.bottom -= 1;

    const CSize separator = m_bmpSeparator.GetSize();
    // Starts at the item's right edge, so it lies over the next item. It survives because
    // PaintItem never fills a background.
    if (separator.cx > 0 && separator.cy > 0)
        dc.BitBlt(rc.right, rc.top + (rc.Height() - separator.cy) / 2, separator.cx, separator.cy, m_bmpSeparator, 0,
                  0);
    if (strText.isEmpty())
        return;

    CRect rcText{rc.left + nTitlePaddingX, rc.top + nTitlePaddingY, rc.right - nTitlePaddingX,
                 rc.bottom - nTitlePaddingY};
    CFont* pOldFont = dc.SelectObject(GetListFont());
    const int nOldMode = dc.SetBkMode(TRANSPARENT);
    CRect rcDraw = rcText;
    dc.DrawText(strText, &rcDraw, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | AlignmentOf(nFormat));

    const CSize arrows = m_bmpArrows.GetSize();
    const CSize frame{arrows.cx / nArrowFrames, arrows.cy};
    CPoint pt;
    // The strip holds its frames side by side: descending uses the first, ascending the one after
    // it.
    if (nItem == m_nSortColumn && frame.cx > 0 && frame.cy > 0 &&
        GetSortArrowPos(rcText, dc.GetTextExtent(strText).cx, nFormat, frame, &pt))
        dc.BitBlt(pt.x, pt.y, frame.cx, frame.cy, m_bmpArrows, m_bAscending ? frame.cx : 0, 0);
    dc.SetBkMode(nOldMode);
    dc.SelectObject(pOldFont);
}
