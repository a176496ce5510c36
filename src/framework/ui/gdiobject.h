// Drawing objects: pens, brushes and fonts that a CDC selects, plus the stock objects. Each
// is a small value that the DC reads while drawing; a selected object must outlive its use
// in the DC (select the previous object back before destroying it).
#pragma once

#include "framework/ui/uidefs.h"

#include <QFont>

class CGdiObject {
public:
    enum class Kind { Pen, Brush, Font, Bitmap };
    virtual ~CGdiObject() = default;
    Kind GetKind() const { return m_kind; }
    // Non-null once the object was created (and not deleted since).
    const void* GetSafeHandle() const { return m_bCreated ? this : nullptr; }
    virtual BOOL DeleteObject();

protected:
    explicit CGdiObject(Kind kind) : m_kind(kind) {}
    CGdiObject(const CGdiObject&) = default;
    CGdiObject& operator=(const CGdiObject&) = default;
    bool m_bCreated = false;

private:
    Kind m_kind;
};

class CPen : public CGdiObject {
public:
    CPen() : CGdiObject(Kind::Pen) {}
    CPen(int nPenStyle, int nWidth, COLORREF crColor);
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor); // PS_SOLID, PS_DASH, PS_DOT, PS_NULL
    int GetStyle() const { return m_nStyle; }
    int GetWidth() const { return m_nWidth; }
    COLORREF GetColor() const { return m_crColor; }

private:
    int m_nStyle = PS_SOLID;
    int m_nWidth = 1;
    COLORREF m_crColor = 0;
};

class CBrush : public CGdiObject {
public:
    CBrush() : CGdiObject(Kind::Brush) {}
    explicit CBrush(COLORREF crColor);
    BOOL CreateSolidBrush(COLORREF crColor);
    COLORREF GetColor() const { return m_crColor; }
    bool IsNullBrush() const { return m_bNull; }
    operator HBRUSH() const { return GetSafeHandle() ? this : nullptr; }

private:
    friend CGdiObject* GetStockObject(int nIndex);
    COLORREF m_crColor = 0;
    bool m_bNull = false;
};

class CFont : public CGdiObject {
public:
    CFont() : CGdiObject(Kind::Font) {}
    // nHeight is the pixel height (its sign is ignored). The face is asked for by name;
    // where it is missing Qt's closest match is used.
    BOOL CreateFont(int nHeight, const QString& strFaceName, int nWeight = FW_NORMAL, BOOL bItalic = FALSE,
                    BOOL bUnderline = FALSE);
    // nPointSize in tenths of a point (110 is 11 points).
    BOOL CreatePointFont(int nPointSize, const QString& strFaceName);
    BOOL CreateFromQFont(const QFont& font);
    const QFont& GetQFont() const { return m_font; }

private:
    QFont m_font;
};

// WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN, BLACK_PEN, NULL_PEN, DEFAULT_GUI_FONT;
// nullptr for other indexes. The objects live for the whole process.
CGdiObject* GetStockObject(int nIndex);
