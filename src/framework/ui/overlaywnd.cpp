/*
 * Shows a stored picture in a hidden-until-needed, click-through window. SetImage keeps the
 * picture and its opacity, ShowAt places and shows the window, and OnPaint draws from what was
 * stored. Either order of the two works, as both request a repaint, but ShowAt does nothing until
 * Create has made the widget.
 */
#include "framework/ui/overlaywnd.h"

#include "framework/ui/dc.h"
#include "framework/ui/wndimpl.h"

#include <QPainter>
#include <QWidget>

COverlayWnd::COverlayWnd() = default;

BOOL COverlayWnd::Create()
{
    if (!CreateEx(WS_EX_TOPMOST | WS_EX_TRANSPARENT, QString(), WS_POPUP, CRect{0, 0, 1, 1}, nullptr, 0))
        return FALSE;
    QWidget* w = GetWidget();
    w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                      Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
    w->setAttribute(Qt::WA_TranslucentBackground);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->hide();
    return TRUE;
}

void COverlayWnd::SetImage(const QImage& image, BYTE nAlpha)
{
    m_image = image;
    m_nAlpha = nAlpha;
    if (QWidget* w = GetWidget())
        w->update();
}

void COverlayWnd::ShowAt(const CRect& rcScreen)
{
    QWidget* w = GetWidget();
    if (!w)
        return;
    w->setGeometry(ToQRect(rcScreen));
    // Repeated calls during a drag only move and repaint; raising is kept for the change from
    // hidden to visible.
    if (!w->isVisible()) {
        w->show();
        RaiseWindow(w);
    }
    w->update();
}

void COverlayWnd::Hide()
{
    if (QWidget* w = GetWidget())
        w->hide();
}

BOOL COverlayWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void COverlayWnd::OnPaint()
{
    CPaintDC dc(this);
    QPainter* p = dc.GetPainter();
    if (!p)
        return;
    // Clear to transparent, then the picture at the constant opacity.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    // Source mode overwrites the old pixels; a transparent fill under SourceOver would leave the
    // previous picture in place.
    p->fillRect(GetWidget()->rect(), Qt::transparent);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setOpacity(m_nAlpha / 255.0);
    p->drawImage(QPoint(0, 0), m_image);
}
