/*
 * Paints a static text in its own colours, with the layout flags worked out from the format and
 * the window style at each paint. Setters only store values and invalidate.
 */
#include "host/gui/staticex.h"

#include "framework/ui/dc.h"

#include <QWidget>

CStaticEx::CStaticEx() = default;

BOOL CStaticEx::Create(const QString& strText, DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateEx(0, strText, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

void CStaticEx::SetColor(COLORREF crText, COLORREF crBackground)
{
    m_crText = crText;
    m_crBackground = crBackground;
    // No erase is requested, since the next paint covers the whole client area.
    Invalidate(FALSE);
}

void CStaticEx::SetFormat(int nFormat)
{
    m_nFormat = nFormat == FORMAT_SINGLELINE || nFormat == FORMAT_SINGLELINE_ELLIPSIS ? nFormat : FORMAT_WRAP;
    Invalidate(FALSE);
}

UINT CStaticEx::GetDrawTextFlags() const
{
    // The low two bits hold the alignment; a value other than centre or right counts as left.
    const DWORD align = GetStyle() & 0x3;
    UINT flags = align == SS_CENTER ? DT_CENTER : align == SS_RIGHT ? DT_RIGHT : DT_LEFT;
    switch (m_nFormat) {
    case FORMAT_SINGLELINE: flags |= DT_SINGLELINE | DT_VCENTER; break;
    case FORMAT_SINGLELINE_ELLIPSIS: flags |= DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS; break;
    default: flags |= DT_WORDBREAK; break;
    }
    return flags;
}

BOOL CStaticEx::OnEraseBkgnd(CDC*) { return TRUE; } // OnPaint fills everything

void CStaticEx::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(client, m_crBackground);
    CFont font;
    font.CreateFromQFont(GetWidget()->font());
    CFont* old = dc.SelectObject(GetFont() ? GetFont() : &font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_crText);
    dc.DrawText(GetWindowText(), &client, GetDrawTextFlags());
    // The old font goes back before the local one, which may be selected, is destroyed.
    dc.SelectObject(old);
}
