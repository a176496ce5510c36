/*
 * Draws lines, rectangles, text and images through a QPainter that a CDC either borrows from its
 * caller or owns. Selecting a bitmap into a memory DC starts an owned painter on its image, and a
 * new selection, ReleaseBitmap or DeleteDC ends it. The window origin is applied as a painter
 * transform, while the clip is kept in device pixels and translated whenever it is handed to the
 * painter. Blits and blends meet in DrawFromImage. Without a painter, drawing does nothing, but
 * text can still be measured.
 */
#include "framework/ui/dc.h"

#include "framework/ui/wnd.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace {

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// One shared instance marks "no bitmap selected" for the memory DCs. It is recognised by its
// address and never given an owning DC, since several DCs can hold it at once.
CBitmap& StockBitmap()
{
    static CBitmap s_bitmap;
    return s_bitmap;
}

} // namespace

COLORREF GetSysColor(int nIndex)
{
    // Without an application object a default palette is used, so colours can be asked for before
    // start-up is complete.
    const QPalette pal = qApp ? QApplication::palette() : QPalette();
    switch (nIndex) {
    case COLOR_WINDOW: return FromQColor(pal.color(QPalette::Base));
    case COLOR_WINDOWTEXT: return FromQColor(pal.color(QPalette::Text));
    case COLOR_HIGHLIGHT: return FromQColor(pal.color(QPalette::Highlight));
    case COLOR_HIGHLIGHTTEXT: return FromQColor(pal.color(QPalette::HighlightedText));
    case COLOR_BTNFACE: return FromQColor(pal.color(QPalette::Button));
    case COLOR_BTNSHADOW: return FromQColor(pal.color(QPalette::Mid));
    case COLOR_GRAYTEXT: return FromQColor(pal.color(QPalette::Disabled, QPalette::Text));
    case COLOR_BTNTEXT: return FromQColor(pal.color(QPalette::ButtonText));
    case COLOR_INFOTEXT: return FromQColor(pal.color(QPalette::ToolTipText));
    case COLOR_INFOBK: return FromQColor(pal.color(QPalette::ToolTipBase));
    default: return 0;
    }
}

BOOL IntersectRect(CRect* dst, const CRect& a, const CRect& b)
{
    // The result is built in a local first, so dst may be the same object as a or b. For example,
    // (0,0,10,10) and (5,5,20,20) give (5,5,10,10).
    CRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.IsRectEmpty()) {
        *dst = CRect{};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL UnionRect(CRect* dst, const CRect& a, const CRect& b)
{
    if (a.IsRectEmpty() && b.IsRectEmpty()) {
        *dst = CRect{};
        return FALSE;
    }
    // An empty rectangle must not stretch the result: (0,0,0,0) joined with (50,50,60,60) gives
    // the second one, not (0,0,60,60).
    if (a.IsRectEmpty()) {
        *dst = b;
        return TRUE;
    }
    if (b.IsRectEmpty()) {
        *dst = a;
        return TRUE;
    }
    *dst = CRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
    return TRUE;
}

// --- CDC -----------------------------------------------------------------------------------

CDC::CDC()
    : m_pPen(static_cast<CPen*>(GetStockObject(BLACK_PEN))), m_pBrush(static_cast<CBrush*>(GetStockObject(WHITE_BRUSH))),
      m_pFont(static_cast<CFont*>(GetStockObject(DEFAULT_GUI_FONT)))
{
}

CDC::CDC(QPainter* pPainter) : CDC()
{
    // m_pOwnedPainter stays empty here, which is how EndPainter knows to leave the caller's
    // painter alone.
    m_pPainter = pPainter;
    if (m_pPainter && m_pPainter->device())
        m_rgnClip = QRegion(QRect(0, 0, m_pPainter->device()->width(), m_pPainter->device()->height()));
}

CDC::~CDC() { DeleteDC(); }

void CDC::ReleaseBitmap(CBitmap* pBitmap)
{
    // Runs when another DC takes the bitmap over. The painter has to end before the other DC
    // starts its own on the same image; this DC then falls back to the stock bitmap and draws
    // nothing.
    if (m_pBitmap != pBitmap)
        return;
    EndPainter();
    m_pBitmap = &StockBitmap();
}

BOOL CDC::CreateCompatibleDC(CDC*)
{
    DeleteDC();
    m_bMemoryDC = true;
    m_pBitmap = &StockBitmap();
    return TRUE;
}

BOOL CDC::DeleteDC()
{
    // The painter ends before the bitmap is let go. A second call finds nothing left to release,
    // so the destructor can run this after an explicit DeleteDC.
    EndPainter();
    if (m_pBitmap)
        m_pBitmap->m_pSelectedDC = nullptr;
    m_bMemoryDC = false;
    m_pBitmap = nullptr;
    return TRUE;
}

void CDC::BeginOwnedPainter(QPaintDevice* pDevice)
{
    EndPainter();
    m_pOwnedPainter = std::make_unique<QPainter>();
    // If painting cannot begin, the DC is left without an owned painter and later drawing calls do
    // nothing.
    if (!m_pOwnedPainter->begin(pDevice)) {
        m_pOwnedPainter.reset();
        return;
    }
    m_pPainter = m_pOwnedPainter.get();
    // The clip starts again as the whole device, so any narrower clip must be set after this call.
    m_rgnClip = QRegion(QRect(0, 0, pDevice->width(), pDevice->height()));
    // An origin set earlier survives a change of bitmap. With origin (10,20), logical point
    // (10,20) lands on device pixel (0,0).
    m_pPainter->setWorldTransform(QTransform::fromTranslate(-m_ptOrg.x, -m_ptOrg.y));
}

void CDC::EndPainter()
{
    if (m_pOwnedPainter) {
        m_pOwnedPainter->end();
        m_pOwnedPainter.reset();
        m_pPainter = nullptr;
    }
}

const QImage* CDC::GetImage() const
{
    if (!m_pPainter)
        return nullptr;
    // The device type is checked before the cast because a widget is a paint device too. For a
    // widget the result is null, which makes copies from a window DC return FALSE.
    QPaintDevice* device = m_pPainter->device();
    return device && device->devType() == QInternal::Image ? static_cast<const QImage*>(device) : nullptr;
}

QRect CDC::DeviceRect() const
{
    if (!m_pPainter || !m_pPainter->device())
        return {};
    return QRect(m_ptOrg.x, m_ptOrg.y, m_pPainter->device()->width(), m_pPainter->device()->height());
}

namespace {

// Puts the object in the slot and answers the one that was there; nullptr changes nothing.
template <typename T>
T* Exchange(T*& slot, T* object)
{
    T* old = slot;
    if (object)
        slot = object;
    return old;
}

} // namespace

CPen* CDC::SelectObject(CPen* pPen) { return Exchange(m_pPen, pPen); }
CBrush* CDC::SelectObject(CBrush* pBrush) { return Exchange(m_pBrush, pBrush); }
CFont* CDC::SelectObject(CFont* pFont) { return Exchange(m_pFont, pFont); }

CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    // Null here means the selection was refused; a memory DC otherwise returns at least the stock
    // bitmap.
    if (!m_bMemoryDC || !pBitmap)
        return nullptr;
    CBitmap* old = m_pBitmap;
    // The old painter ends before the ownership marks change, so the old image is free for another
    // DC straight away.
    EndPainter();
    if (old)
        old->m_pSelectedDC = nullptr;
    // A bitmap is in one DC at a time, as on the platform this stands in for.
    if (pBitmap->m_pSelectedDC && pBitmap->m_pSelectedDC != this)
        pBitmap->m_pSelectedDC->ReleaseBitmap(pBitmap);
    m_pBitmap = pBitmap;
    // The stock bitmap and bitmaps with a null image get no painter, so drawing does nothing until
    // a bitmap with pixels is selected.
    if (pBitmap != &StockBitmap()) {
        pBitmap->m_pSelectedDC = this;
        if (!pBitmap->GetImage().isNull())
            BeginOwnedPainter(&pBitmap->GetImage());
    }
    return old;
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject)
{
    if (!pObject)
        return nullptr;
    // The casts rely on GetKind matching the real class of the object. They also pick the typed
    // overload, so a bitmap still goes through the memory DC check.
    switch (pObject->GetKind()) {
    case CGdiObject::Kind::Pen: return SelectObject(static_cast<CPen*>(pObject));
    case CGdiObject::Kind::Brush: return SelectObject(static_cast<CBrush*>(pObject));
    case CGdiObject::Kind::Font: return SelectObject(static_cast<CFont*>(pObject));
    case CGdiObject::Kind::Bitmap: return SelectObject(static_cast<CBitmap*>(pObject));
    }
    return nullptr;
}

CGdiObject* CDC::SelectStockObject(int nIndex) { return SelectObject(GetStockObject(nIndex)); }

COLORREF CDC::SetTextColor(COLORREF crColor)
{
    const COLORREF old = m_crText;
    m_crText = crColor;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF crColor)
{
    const COLORREF old = m_crBk;
    m_crBk = crColor;
    return old;
}

int CDC::SetBkMode(int nBkMode)
{
    const int old = m_nBkMode;
    // Other values are ignored, and the returned mode is then also the one still in force.
    if (nBkMode == TRANSPARENT || nBkMode == OPAQUE)
        m_nBkMode = nBkMode;
    return old;
}

CPoint CDC::SetWindowOrg(int x, int y)
{
    const CPoint old = m_ptOrg;
    m_ptOrg = CPoint{x, y};
    if (m_pPainter) {
        m_pPainter->setWorldTransform(QTransform::fromTranslate(-x, -y));
        // The painter reads a clip in logical coordinates, so the same device region has to be
        // passed again once the transform has changed.
        ApplyClip();
    }
    return old;
}

void CDC::ApplyClip()
{
    // With origin x = 10, a device clip covering x 0 to 49 is passed as 10 to 59, and the
    // transform moves it back to 0 to 49.
    if (m_pPainter)
        m_pPainter->setClipRegion(m_rgnClip.translated(m_ptOrg.x, m_ptOrg.y));
}

void CDC::SetDeviceClip(const QRegion& region)
{
    m_rgnClip = region;
    ApplyClip();
}

int CDC::GetClipBox(CRect* lpRect) const
{
    const QRegion logical = m_rgnClip.translated(m_ptOrg.x, m_ptOrg.y);
    *lpRect = logical.isEmpty() ? CRect{} : ToCRect(logical.boundingRect());
    if (logical.isEmpty())
        return NULLREGION;
    return logical.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int CDC::ExcludeClipRect(int x1, int y1, int x2, int y2)
{
    // Converts logical to device coordinates by subtracting the origin: with origin x = 10, x1 =
    // 15 becomes 5. x2 and y2 are exclusive. The stored region is changed first and ApplyClip then
    // passes on the whole of it.
    m_rgnClip -= QRegion(QRect(x1 - m_ptOrg.x, y1 - m_ptOrg.y, x2 - x1, y2 - y1));
    ApplyClip();
    CRect box;
    return GetClipBox(&box);
}

int CDC::IntersectClipRect(int x1, int y1, int x2, int y2)
{
    m_rgnClip &= QRegion(QRect(x1 - m_ptOrg.x, y1 - m_ptOrg.y, x2 - x1, y2 - y1));
    ApplyClip();
    CRect box;
    return GetClipBox(&box);
}

void CDC::FillSolidRect(const CRect& rect, COLORREF crColor)
{
    // The background colour changes even if the rectangle is empty or there is no painter.
    SetBkColor(crColor);
    if (m_pPainter && !rect.IsRectEmpty())
        m_pPainter->fillRect(ToQRect(rect), ToQColor(crColor));
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF crColor)
{
    FillSolidRect(CRect{x, y, x + cx, y + cy}, crColor);
}

void CDC::FillRect(const CRect& rect, const CBrush* pBrush)
{
    if (m_pPainter && pBrush && !pBrush->IsNullBrush() && !rect.IsRectEmpty())
        m_pPainter->fillRect(ToQRect(rect), ToQColor(pBrush->GetColor()));
}

void CDC::FrameRect(const CRect& rect, const CBrush* pBrush)
{
    if (!m_pPainter || !pBrush || pBrush->IsNullBrush() || rect.IsRectEmpty())
        return;
    const QColor c = ToQColor(pBrush->GetColor());
    // Right and bottom are exclusive, so the last row and column lie one pixel inside: (0,0,10,5)
    // has its edges at row 4 and column 9.
    m_pPainter->fillRect(QRect(rect.left, rect.top, rect.Width(), 1), c);
    m_pPainter->fillRect(QRect(rect.left, rect.bottom - 1, rect.Width(), 1), c);
    m_pPainter->fillRect(QRect(rect.left, rect.top, 1, rect.Height()), c);
    m_pPainter->fillRect(QRect(rect.right - 1, rect.top, 1, rect.Height()), c);
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2)
{
    if (!m_pPainter)
        return FALSE;
    const CRect rect{x1, y1, x2, y2};
    // The interior is filled first so that the outline ends up on top of it.
    FillRect(rect, m_pBrush);
    if (m_pPen && m_pPen->GetStyle() != PS_NULL) {
        CBrush edge(m_pPen->GetColor());
        // Limits the number of nested frames to what the rectangle can hold. A 5 by 5 rectangle
        // needs at most 5 / 2 + 1 = 3 passes, of sizes 5, 3 and 1; the +1 covers the middle pixel
        // of odd sizes. A pass that has shrunk to nothing is skipped by FrameRect.
        const int w = std::min({m_pPen->GetWidth(), rect.Width() / 2 + 1, rect.Height() / 2 + 1});
        CRect r = rect;
        for (int i = 0; i < w; ++i) {
            FrameRect(r, &edge);
            InflateRect(&r, -1, -1);
        }
    }
    return TRUE;
}

CPoint CDC::MoveTo(int x, int y)
{
    const CPoint old = m_ptCurrent;
    m_ptCurrent = CPoint{x, y};
    return old;
}

BOOL CDC::LineTo(int x, int y)
{
    const CPoint from = m_ptCurrent;
    // The position moves even when nothing is drawn, so a chain of calls stays connected with a
    // null pen or no painter.
    m_ptCurrent = CPoint{x, y};
    if (!m_pPainter || !m_pPen || m_pPen->GetStyle() == PS_NULL)
        return m_pPainter != nullptr;
    const QColor c = ToQColor(m_pPen->GetColor());
    const int w = m_pPen->GetWidth();
    // For y = 10, width 3 covers rows 9 to 11 and width 4 covers rows 9 to 12, the extra row
    // falling below the line.
    const int before = (w - 1) / 2; // a wide pen is centred on the line
    if (m_pPen->GetStyle() == PS_SOLID && (from.y == y || from.x == x)) {
        // Axis-aligned solid lines are filled exactly: the end point is left out.
        if (from.y == y && from.x != x) {
            // Going right from 4 to 10 fills 4 to 9. Going left from 10 to 4 gives left = 5 and
            // right = 11, which fills 5 to 10. The start is included and the end left out both
            // ways.
            const int left = x > from.x ? from.x : x + 1;
            const int right = x > from.x ? x : from.x + 1;
            m_pPainter->fillRect(QRect(left, y - before, right - left, w), c);
        } else if (from.x == x && from.y != y) {
            const int top = y > from.y ? from.y : y + 1;
            const int bottom = y > from.y ? y : from.y + 1;
            m_pPainter->fillRect(QRect(x - before, top, w, bottom - top), c);
        }
        return TRUE;
    }
    // Width 1 is passed as 0, Qt's cosmetic pen, which stays one pixel wide under any transform.
    QPen pen(c, w == 1 ? 0 : w, m_pPen->GetStyle() == PS_DASH  ? Qt::DashLine
                                : m_pPen->GetStyle() == PS_DOT ? Qt::DotLine
                                                               : Qt::SolidLine);
    // Flat caps keep wide lines from extending past their end points.
    pen.setCapStyle(Qt::FlatCap);
    m_pPainter->save();
    m_pPainter->setRenderHint(QPainter::Antialiasing, false);
    m_pPainter->setPen(pen);
    m_pPainter->drawLine(QPoint(from.x, from.y), QPoint(x, y));
    m_pPainter->restore();
    return TRUE;
}

QFont CDC::CurrentQFont() const
{
    // Measuring and drawing both take their font from here, so extents match the text drawn. A
    // font without a handle gives way to the application font.
    if (m_pFont && m_pFont->GetSafeHandle())
        return m_pFont->GetQFont();
    return qApp ? QGuiApplication::font() : QFont();
}

int CDC::DrawText(const QString& strText, CRect* lpRect, UINT nFormat)
{
    if (!lpRect)
        return 0;
    const QFont font = CurrentQFont();
    const QFontMetrics fm(font);
    const bool single = nFormat & DT_SINGLELINE;
    QString text = strText;
    if (single) {
        // The pair is replaced first; otherwise one "\r\n" would turn into two spaces.
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    }
    const QRect rect = ToQRect(*lpRect);
    // Shortening happens before measuring, so DT_CALCRECT reports the width of the shortened text.
    // When both ellipsis flags are set, the one at the end wins.
    if (single && (nFormat & DT_END_ELLIPSIS))
        text = fm.elidedText(text, Qt::ElideRight, std::max(0, rect.width()));
    else if (single && (nFormat & DT_PATH_ELLIPSIS))
        text = fm.elidedText(text, Qt::ElideMiddle, std::max(0, rect.width()));

    int flags = (nFormat & DT_CENTER) ? Qt::AlignHCenter : (nFormat & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    if (single)
        flags |= Qt::TextSingleLine |
                 ((nFormat & DT_VCENTER) ? Qt::AlignVCenter : (nFormat & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop);
    else
        flags |= Qt::AlignTop | ((nFormat & DT_WORDBREAK) ? Qt::TextWordWrap : 0);
    flags |= Qt::TextDontClip; // clipping to the rectangle is done below

    const QRect bounds = fm.boundingRect(rect, flags, text);
    // This branch comes before the painter check, so measuring works on a DC with nothing to draw
    // on. Only right and bottom are changed; the top left corner stays.
    if (nFormat & DT_CALCRECT) {
        // A single line measures as GetTextExtent does.
        lpRect->right = lpRect->left + (single ? fm.horizontalAdvance(text) : bounds.width());
        lpRect->bottom = lpRect->top + (single ? fm.height() : bounds.height());
        return lpRect->bottom - lpRect->top;
    }
    if (!m_pPainter)
        return 0;
    // The save and restore pair confines the font, pen and narrowed clip to this call. The text
    // rectangle is intersected with the DC's clip and does not replace it.
    m_pPainter->save();
    if (!(nFormat & DT_NOCLIP))
        m_pPainter->setClipRect(rect, Qt::IntersectClip);
    // Only the measured box of the text is filled, not the whole rectangle passed in.
    if (m_nBkMode == OPAQUE)
        m_pPainter->fillRect(bounds, ToQColor(m_crBk));
    m_pPainter->setFont(font);
    m_pPainter->setPen(ToQColor(m_crText));
    m_pPainter->drawText(rect, flags, text);
    m_pPainter->restore();
    return bounds.height();
}

BOOL CDC::TextOut(int x, int y, const QString& strText)
{
    if (!m_pPainter)
        return FALSE;
    const QFont font = CurrentQFont();
    const QFontMetrics fm(font);
    const QRect box(x, y, fm.horizontalAdvance(strText), fm.height());
    m_pPainter->save();
    if (m_nBkMode == OPAQUE)
        m_pPainter->fillRect(box, ToQColor(m_crBk));
    m_pPainter->setFont(font);
    m_pPainter->setPen(ToQColor(m_crText));
    // Qt places text by its baseline while y is the top of the box, so the ascent is added: y = 10
    // with an ascent of 12 draws at 22.
    m_pPainter->drawText(QPoint(x, y + fm.ascent()), strText);
    m_pPainter->restore();
    return TRUE;
}

CSize CDC::GetTextExtent(const QString& strText) const
{
    const QFontMetrics fm(CurrentQFont());
    return CSize{fm.horizontalAdvance(strText), fm.height()};
}

BOOL CDC::DrawFromImage(const QImage* pImage, QPoint srcOrigin, const QRect& target, const QRect& source,
                        bool bSourceCopy, qreal opacity)
{
    // These cases count as failure, whereas a source area lying wholly outside the image returns
    // TRUE below with nothing drawn.
    if (!m_pPainter || !pImage || pImage->isNull() || target.isEmpty() || source.isEmpty())
        return FALSE;
    // Only the part of the source inside its image is drawn; the target shrinks with it.
    const QRect src = source.translated(-srcOrigin);
    const QRect inside = src.intersected(pImage->rect());
    if (inside.isEmpty())
        return TRUE;
    // The scale comes from the full source, not the clipped part, so cropping does not stretch the
    // picture. A source 10 wide starting at -2, drawn to a target 20 wide at 0, has scale 2: the 8
    // columns inside the image go to x = 4 with width 16.
    const qreal sx = qreal(target.width()) / src.width();
    const qreal sy = qreal(target.height()) / src.height();
    const QRectF dst(target.left() + (inside.left() - src.left()) * sx, target.top() + (inside.top() - src.top()) * sy,
                     inside.width() * sx, inside.height() * sy);
    m_pPainter->save();
    m_pPainter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Source mode overwrites the target pixels, alpha included. Without it the painter blends,
    // which is what AlphaBlend needs.
    if (bSourceCopy)
        m_pPainter->setCompositionMode(QPainter::CompositionMode_Source);
    m_pPainter->setOpacity(opacity);
    // Drawing from the image being painted could read pixels already overwritten when the areas
    // overlap, so the needed part is copied first.
    if (pImage == GetImage())
        m_pPainter->drawImage(dst, pImage->copy(inside)); // copying within one image
    else
        m_pPainter->drawImage(dst, *pImage, QRectF(inside));
    m_pPainter->restore();
    return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop)
{
    if (!pSrcDC || dwRop != SRCCOPY)
        return FALSE;
    // xSrc and ySrc are logical coordinates of the source DC. With a source origin of x = 100,
    // xSrc = 105 reads image column 5.
    const CPoint org = pSrcDC->GetWindowOrg();
    return DrawFromImage(pSrcDC->GetImage(), QPoint(org.x, org.y), QRect(x, y, nWidth, nHeight),
                         QRect(xSrc, ySrc, nWidth, nHeight), true, 1.0);
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, const CBitmap& bitmap, int xSrc, int ySrc)
{
    // A bare bitmap has no window origin, so the source coordinates are image pixels directly.
    return DrawFromImage(&bitmap.GetImage(), QPoint(), QRect(x, y, nWidth, nHeight), QRect(xSrc, ySrc, nWidth, nHeight),
                         true, 1.0);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight, DWORD dwRop)
{
    if (!pSrcDC || dwRop != SRCCOPY)
        return FALSE;
    const CPoint org = pSrcDC->GetWindowOrg();
    return DrawFromImage(pSrcDC->GetImage(), QPoint(org.x, org.y), QRect(x, y, nWidth, nHeight),
                         QRect(xSrc, ySrc, nSrcWidth, nSrcHeight), true, 1.0);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, const CBitmap& bitmap, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight)
{
    return DrawFromImage(&bitmap.GetImage(), QPoint(), QRect(x, y, nWidth, nHeight),
                         QRect(xSrc, ySrc, nSrcWidth, nSrcHeight), true, 1.0);
}

BOOL CDC::AlphaBlend(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight, BLENDFUNCTION blend)
{
    if (!pSrcDC)
        return FALSE;
    // Of the blend record only SourceConstantAlpha is read: 128 gives an opacity of about 0.5.
    // Alpha stored in the image's own pixels takes effect as well.
    const CPoint org = pSrcDC->GetWindowOrg();
    return DrawFromImage(pSrcDC->GetImage(), QPoint(org.x, org.y), QRect(x, y, nWidth, nHeight),
                         QRect(xSrc, ySrc, nSrcWidth, nSrcHeight), false, blend.SourceConstantAlpha / 255.0);
}

BOOL CDC::AlphaBlend(int x, int y, int nWidth, int nHeight, const CBitmap& bitmap, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight, BLENDFUNCTION blend)
{
    return DrawFromImage(&bitmap.GetImage(), QPoint(), QRect(x, y, nWidth, nHeight),
                         QRect(xSrc, ySrc, nSrcWidth, nSrcHeight), false, blend.SourceConstantAlpha / 255.0);
}

COLORREF CDC::GetPixel(int x, int y) const
{
    const QImage* image = GetImage();
    // The image is read directly, bypassing the painter's transform, so the origin is subtracted
    // by hand. The clip plays no part in reading.
    const QPoint p(x - m_ptOrg.x, y - m_ptOrg.y);
    if (!image || !image->rect().contains(p))
        return 0xFFFFFFFFu;
    return FromQColor(image->pixelColor(p));
}

COLORREF CDC::SetPixel(int x, int y, COLORREF crColor)
{
    if (!m_pPainter)
        return 0xFFFFFFFFu;
    // Drawn through the painter, so origin and clip apply; the colour is returned even if the
    // pixel was clipped away.
    m_pPainter->fillRect(QRect(x, y, 1, 1), ToQColor(crColor));
    return crColor;
}

// --- CPaintDC, CClientDC -----------------------------------------------------------------

CPaintDC::CPaintDC(CWnd* pWnd)
{
    // The event exists only while the window is handling a paint. Without it no painter starts and
    // rcPaint keeps its default value.
    const QPaintEvent* event = pWnd ? pWnd->GetCurrentPaintEvent() : nullptr;
    if (!event || !pWnd->GetWidget())
        return;
    BeginOwnedPainter(pWnd->GetWidget());
    // Must follow BeginOwnedPainter, which resets the clip to the whole widget.
    SetDeviceClip(event->region());
    m_ps.rcPaint = ToCRect(event->region().boundingRect());
}

CPaintDC::~CPaintDC() { EndPainter(); }

CClientDC::CClientDC(CWnd* pWnd) : m_scratch(1, 1, QImage::Format_RGB32)
{
    // m_scratch is already constructed when this body runs, so the painter has a valid image to
    // begin on.
    BeginOwnedPainter(&m_scratch);
    if (pWnd && pWnd->GetFont())
        SelectObject(pWnd->GetFont());
}

// m_scratch is destroyed before the CDC destructor runs, so the painter has to end here while its
// image still exists.
CClientDC::~CClientDC() { EndPainter(); }
