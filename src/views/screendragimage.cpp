/*
 * Keeps a picture's screen rectangle in step with the mouse. Move adds the distance from the
 * previous point, which Begin sets first. End only hides the overlay window, so the next drag
 * reuses it.
 */
#include "views/screendragimage.h"

#include "framework/core/wnd.h"
#include "framework/ui/overlaywnd.h"
#include "framework/ui/wnd.h"

#include <QWidget>

CScreenDragImage::CScreenDragImage() = default;

// Defined here because unique_ptr's deleter needs the complete COverlayWnd.
CScreenDragImage::~CScreenDragImage() = default;

void CScreenDragImage::Begin(CPoint ptScreen, const CRect& rcImage, QImage image)
{
    m_bActive = TRUE;
    m_ptLast = ptScreen;
    m_rcImage = rcImage;
    m_image = std::move(image);
    // A failed Create leaves this null, so the next Begin tries again.
    if (!m_pOverlay) {
        auto overlay = std::make_unique<COverlayWnd>();
        if (overlay->Create())
            m_pOverlay = std::move(overlay);
    }
    if (m_pOverlay) {
        m_pOverlay->Hide();
        m_pOverlay->SetImage(m_image, nImageAlpha);
    }
}

void CScreenDragImage::Move(CPoint ptScreen)
{
    if (!m_bActive)
        return;
    // Shifted even while hidden, so the picture reappears in place: mouse x 100 to 130 takes a
    // left edge of 90 to 120.
    OffsetRect(&m_rcImage, ptScreen.x - m_ptLast.x, ptScreen.y - m_ptLast.y);
    m_ptLast = ptScreen;
    if (!m_pOverlay)
        return;
    if (IsOverMainWnd(ptScreen))
        m_pOverlay->ShowAt(m_rcImage);
    else
        m_pOverlay->Hide();
}

void CScreenDragImage::End()
{
    if (!m_bActive)
        return;
    if (m_pOverlay)
        m_pOverlay->Hide();
    m_bActive = FALSE;
}

BOOL CScreenDragImage::IsShown() const
{
    return m_pOverlay && m_pOverlay->IsWindowVisible();
}

BOOL CScreenDragImage::IsOverMainWnd(CPoint ptScreen)
{
    const CWnd* pMain = CWnd::FromHandle(AfxGetMainWnd());
    const QWidget* pWidget = pMain ? pMain->GetWidget() : nullptr;
    if (!pWidget)
        return FALSE;
    // The host names a window inside its frame as the main window; the frame is what the
    // user sees as the application.
    const QWidget* pFrame = pWidget->window();
    // A hidden widget still has a geometry, hence the visibility test; frameGeometry includes the
    // title bar.
    return pFrame->isVisible() && pFrame->frameGeometry().contains(QPoint(ptScreen.x, ptScreen.y)) ? TRUE : FALSE;
}
