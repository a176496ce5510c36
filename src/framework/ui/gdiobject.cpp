/*
 * Fills pens, brushes and fonts as plain values and marks them created, which is what
 * GetSafeHandle reports. No system resource is held, so creating an object again just overwrites
 * it. The stock objects are shared statics.
 */
#include "framework/ui/gdiobject.h"

#include <QGuiApplication>
#include <algorithm>

// Only clears the mark; the values stay. A second call returns FALSE.
BOOL CGdiObject::DeleteObject()
{
    const BOOL was = m_bCreated;
    m_bCreated = false;
    return was;
}

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor) : CGdiObject(Kind::Pen)
{
    CreatePen(nPenStyle, nWidth, crColor);
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor)
{
    m_nStyle = nPenStyle;
    // A width of 0 becomes 1.
    m_nWidth = std::max(1, nWidth);
    m_crColor = crColor;
    m_bCreated = true;
    return TRUE;
}

CBrush::CBrush(COLORREF crColor) : CGdiObject(Kind::Brush) { CreateSolidBrush(crColor); }

BOOL CBrush::CreateSolidBrush(COLORREF crColor)
{
    m_crColor = crColor;
    m_bNull = false;
    m_bCreated = true;
    return TRUE;
}

BOOL CFont::CreateFont(int nHeight, const QString& strFaceName, int nWeight, BOOL bItalic, BOOL bUnderline)
{
    QFont font(strFaceName);
    // -16 and 16 both give 16 pixels; 0 gives 13.
    font.setPixelSize(std::max(1, std::abs(nHeight == 0 ? 13 : nHeight)));
    // Qt's weights use the same 100..900 scale; 0 asks for the normal weight.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(nWeight == 0 ? FW_NORMAL : nWeight, 100, 900)));
    font.setItalic(bItalic != FALSE);
    font.setUnderline(bUnderline != FALSE);
    return CreateFromQFont(font);
}

BOOL CFont::CreatePointFont(int nPointSize, const QString& strFaceName)
{
    QFont font(strFaceName);
    // 110 gives 11.0 points. The lower bound keeps the size above zero, which Qt requires.
    font.setPointSizeF(std::max(1, nPointSize) / 10.0);
    return CreateFromQFont(font);
}

BOOL CFont::CreateFromQFont(const QFont& font)
{
    m_font = font;
    m_bCreated = true;
    return TRUE;
}

CGdiObject* GetStockObject(int nIndex)
{
    static CBrush s_white(RGB(255, 255, 255));
    static CBrush s_black(RGB(0, 0, 0));
    static CBrush s_null = [] {
        CBrush b(RGB(0, 0, 0));
        // The brush still counts as created, so its HBRUSH is not null; users must ask
        // IsNullBrush.
        b.m_bNull = true;
        return b;
    }();
    static CPen s_whitePen(PS_SOLID, 1, RGB(255, 255, 255));
    static CPen s_blackPen(PS_SOLID, 1, RGB(0, 0, 0));
    static CPen s_nullPen(PS_NULL, 1, RGB(0, 0, 0));
    static CFont s_guiFont = [] {
        CFont f;
        // Taken once, on the first call of GetStockObject; a later change of the application font
        // is not followed.
        f.CreateFromQFont(qApp ? QGuiApplication::font() : QFont());
        return f;
    }();
    switch (nIndex) {
    case WHITE_BRUSH: return &s_white;
    case BLACK_BRUSH: return &s_black;
    case NULL_BRUSH: return &s_null;
    case WHITE_PEN: return &s_whitePen;
    case BLACK_PEN: return &s_blackPen;
    case NULL_PEN: return &s_nullPen;
    case DEFAULT_GUI_FONT: return &s_guiFont;
    default: return nullptr;
    }
}
