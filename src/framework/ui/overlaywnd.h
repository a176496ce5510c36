// Screen-drawn feedback (the splitter bar being dragged, the drag image of episodes): a
// frameless translucent window over everything that shows a picture with a constant
// opacity (120 of 255 by default) and lets the mouse through. It is moved instead of
// drawing on the screen.
#pragma once

#include "framework/ui/wnd.h"

#include <QImage>

class COverlayWnd : public CWnd {
public:
    static constexpr BYTE kDefaultAlpha = 120;

    COverlayWnd();
    BOOL Create();
    // The picture and its opacity (0 invisible, 255 opaque).
    void SetImage(const QImage& image, BYTE nAlpha = kDefaultAlpha);
    const QImage& GetImage() const { return m_image; }
    BYTE GetAlpha() const { return m_nAlpha; }
    // Shows the picture with its top-left corner at the rectangle's, in screen coordinates;
    // the window takes the rectangle's size.
    void ShowAt(const CRect& rcScreen);
    void Hide();

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;

private:
    QImage m_image;
    BYTE m_nAlpha = kDefaultAlpha;
};
