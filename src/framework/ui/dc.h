// Drawing surfaces over QPainter, with the operations the system's painting code uses.
//
// A CDC draws through a QPainter onto a widget (CPaintDC, inside OnPaint only), into an
// image (a memory DC with a selected CBitmap, CBufferedDC, or any painter on a QImage).
// Coordinates are logical pixels; SetWindowOrg moves the logical origin. Clipping starts as
// the whole surface (the paint area for CPaintDC) and can be narrowed by ExcludeClipRect and
// IntersectClipRect; every drawing operation respects it.
//
// Defaults of a new DC: black text, white background, opaque background mode, the
// black pen, the white brush and the application's GUI font.
#pragma once

#include "framework/ui/bitmap.h"
#include "framework/ui/gdiobject.h"

#include <QRegion>
#include <memory>

class QPainter;
class CWnd;

class CDC {
public:
    CDC();
    // Draws through an active painter that stays owned by the caller.
    explicit CDC(QPainter* pPainter);
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Makes this a memory DC: it draws into the bitmap selected into it (nothing until one is).
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();
    QPainter* GetPainter() const { return m_pPainter; }
    // The image this DC draws into; nullptr when it draws onto a window.
    const QImage* GetImage() const;

    // --- objects: each returns the object selected before --------------------------------
    CPen* SelectObject(CPen* pPen);
    CBrush* SelectObject(CBrush* pBrush);
    CFont* SelectObject(CFont* pFont);
    // Memory DCs only; returns the previous bitmap (a stock empty one at first).
    CBitmap* SelectObject(CBitmap* pBitmap);
    CGdiObject* SelectObject(CGdiObject* pObject);
    CGdiObject* SelectStockObject(int nIndex);
    CPen* GetCurrentPen() const { return m_pPen; }
    CBrush* GetCurrentBrush() const { return m_pBrush; }
    CFont* GetCurrentFont() const { return m_pFont; }
    CBitmap* GetCurrentBitmap() const { return m_pBitmap; }

    // --- attributes -------------------------------------------------------------------
    COLORREF SetTextColor(COLORREF crColor);
    COLORREF GetTextColor() const { return m_crText; }
    COLORREF SetBkColor(COLORREF crColor);
    COLORREF GetBkColor() const { return m_crBk; }
    int SetBkMode(int nBkMode); // TRANSPARENT or OPAQUE
    int GetBkMode() const { return m_nBkMode; }
    CPoint SetWindowOrg(int x, int y);
    CPoint GetWindowOrg() const { return m_ptOrg; }

    // --- clipping (logical coordinates) ------------------------------------------------
    int GetClipBox(CRect* lpRect) const; // NULLREGION, SIMPLEREGION or COMPLEXREGION
    int ExcludeClipRect(int x1, int y1, int x2, int y2);
    int ExcludeClipRect(const CRect& rect) { return ExcludeClipRect(rect.left, rect.top, rect.right, rect.bottom); }
    int IntersectClipRect(int x1, int y1, int x2, int y2);
    int IntersectClipRect(const CRect& rect) { return IntersectClipRect(rect.left, rect.top, rect.right, rect.bottom); }
    // Sets the clipping region in device pixels (the framework starts paint DCs with it).
    void SetDeviceClip(const QRegion& region);
    // The clipping region in device pixels, to be given back to SetDeviceClip after a part
    // was drawn with a narrower one.
    const QRegion& GetDeviceClip() const { return m_rgnClip; }

    // --- drawing ----------------------------------------------------------------------
    // Fills with the colour and, as the system's code expects, makes it the background colour.
    void FillSolidRect(const CRect& rect, COLORREF crColor);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF crColor);
    void FillRect(const CRect& rect, const CBrush* pBrush);
    // A one-pixel frame along the inside of the rectangle in the brush's colour.
    void FrameRect(const CRect& rect, const CBrush* pBrush);
    // Outline with the current pen along the rectangle's inner edge, inside with the brush.
    BOOL Rectangle(int x1, int y1, int x2, int y2);
    BOOL Rectangle(const CRect& rect) { return Rectangle(rect.left, rect.top, rect.right, rect.bottom); }
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(CPoint point) { return MoveTo(point.x, point.y); }
    // A line with the current pen from the current position to the point, the end point
    // itself not drawn; the point becomes the current position.
    BOOL LineTo(int x, int y);
    BOOL LineTo(CPoint point) { return LineTo(point.x, point.y); }
    // DT_LEFT / DT_CENTER / DT_RIGHT, DT_TOP / DT_VCENTER / DT_BOTTOM (single line),
    // DT_SINGLELINE, DT_WORDBREAK, DT_END_ELLIPSIS, DT_PATH_ELLIPSIS, DT_NOCLIP, DT_CALCRECT
    // (measures into lpRect, draws nothing). Text in the current font and text colour; in
    // OPAQUE mode the text's box is filled with the background colour first. "&" is drawn
    // as it stands. Returns the height of the text.
    int DrawText(const QString& strText, CRect* lpRect, UINT nFormat);
    BOOL TextOut(int x, int y, const QString& strText);
    CSize GetTextExtent(const QString& strText) const;

    // Copies from the image of a memory DC or buffer (SRCCOPY only; FALSE for a window DC).
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop = SRCCOPY);
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, const CBitmap& bitmap, int xSrc, int ySrc);
    // Scales without smoothing.
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop = SRCCOPY);
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, const CBitmap& bitmap, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight);
    // Blends the source over this DC with the constant alpha SourceConstantAlpha / 255.
    BOOL AlphaBlend(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, BLENDFUNCTION blend);
    BOOL AlphaBlend(int x, int y, int nWidth, int nHeight, const CBitmap& bitmap, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, BLENDFUNCTION blend);

    // Image DCs only; 0xFFFFFFFF outside the image or for a window DC.
    COLORREF GetPixel(int x, int y) const;
    COLORREF SetPixel(int x, int y, COLORREF crColor);

protected:
    // Starts drawing through a painter this DC owns (memory DCs and buffers).
    void BeginOwnedPainter(QPaintDevice* pDevice);
    void EndPainter();
    // The device rectangle in logical coordinates.
    QRect DeviceRect() const;

private:
    friend class CBitmap;
    void ReleaseBitmap(CBitmap* pBitmap);
    void ApplyClip();
    QFont CurrentQFont() const;
    BOOL DrawFromImage(const QImage* pImage, QPoint srcOrigin, const QRect& target, const QRect& source,
                       bool bSourceCopy, qreal opacity);

    QPainter* m_pPainter = nullptr;
    std::unique_ptr<QPainter> m_pOwnedPainter;
    bool m_bMemoryDC = false;
    CPen* m_pPen = nullptr;
    CBrush* m_pBrush = nullptr;
    CFont* m_pFont = nullptr;
    CBitmap* m_pBitmap = nullptr;
    COLORREF m_crText = RGB(0, 0, 0);
    COLORREF m_crBk = RGB(255, 255, 255);
    int m_nBkMode = OPAQUE;
    CPoint m_ptOrg;
    CPoint m_ptCurrent;
    QRegion m_rgnClip; // device coordinates
};

// The paint area of a PAINTSTRUCT-like record.
struct PAINTSTRUCT {
    CRect rcPaint;
};

// Paints the window inside OnPaint (drawing is a no-op anywhere else). Clipped to the area
// that needs painting (m_ps.rcPaint is its bounding rectangle).
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps;
};

// A DC for a window outside painting: for measuring text and as the reference of
// CreateCompatibleDC / CreateCompatibleBitmap. What is drawn on it is not shown; windows
// show what they paint in OnPaint.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

private:
    QImage m_scratch;
};
