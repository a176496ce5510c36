// A static control over QLabel: a text (SS_LEFT / SS_CENTER / SS_RIGHT) or a picture
// (SS_BITMAP, SetBitmap). "&" is shown as it stands.
#pragma once

#include "framework/ui/bitmap.h"
#include "framework/ui/wnd.h"

class CStatic : public CWnd {
public:
    BOOL Create(const QString& strText, DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID = 0xFFFF);
    BOOL SubclassWidget(QWidget* pWidget) override; // a QLabel only

    // Shows a copy of the bitmap; returns the handle given before (nullptr at first). The
    // caller keeps its bitmap.
    HBITMAP SetBitmap(HBITMAP hBitmap);
    HBITMAP GetBitmap() const { return m_hBitmap; }

private:
    HBITMAP m_hBitmap = nullptr;
};
