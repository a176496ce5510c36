// The host's coloured static label: a text on a background of its own colour, painted by
// the control itself in the window's font. SetFormat chooses how the text is laid out; the
// horizontal alignment comes from the style (SS_LEFT, SS_CENTER, SS_RIGHT):
//   0  at the top, wrapped at word breaks
//   1  one line, vertically centred
//   2  one line, vertically centred, cut with an ellipsis when it does not fit
#pragma once

#include "framework/ui/wnd.h"

class CStaticEx : public CWnd {
public:
    enum Format : int { FORMAT_WRAP = 0, FORMAT_SINGLELINE = 1, FORMAT_SINGLELINE_ELLIPSIS = 2 };

    CStaticEx();
    BOOL Create(const QString& strText, DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID = 0xFFFF);
    void SetColor(COLORREF crText, COLORREF crBackground);
    // FORMAT_*; other values are taken as FORMAT_WRAP.
    void SetFormat(int nFormat);
    COLORREF GetTextColor() const { return m_crText; }
    COLORREF GetBackgroundColor() const { return m_crBackground; }
    int GetFormat() const { return m_nFormat; }
    // The DrawText flags the format and the style give.
    UINT GetDrawTextFlags() const;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;

private:
    COLORREF m_crText = RGB(0, 0, 0);
    COLORREF m_crBackground = RGB(255, 255, 255);
    int m_nFormat = FORMAT_WRAP;
};
