/*
 * Keeps tip texts by tool id and shows one at a time in a small window that the caller turns on
 * and moves. Changing the shown text or the width limit while tracking measures the tip again at
 * once, and painting looks the text up in the same map. Texts and position may be set before the
 * window exists, but tracking starts only once it does.
 */
#include "framework/ui/tooltipctrl.h"

#include "framework/ui/dc.h"
#include "framework/ui/wndimpl.h"

#include <QApplication>
#include <QFontMetrics>
#include <QToolTip>
#include <QWidget>

namespace {
// Pixels between the one-pixel frame and the text, shared by measuring and painting so that the
// two agree.
constexpr int kPadX = 4;
constexpr int kPadY = 2;
} // namespace

CToolTipCtrl::CToolTipCtrl() = default;

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD)
{
    // One pixel square is enough here, because FitToText sets the real size when tracking starts.
    if (!CreateEx(WS_EX_TOPMOST, QString(), WS_POPUP, CRect{0, 0, 1, 1}, pParentWnd, 0))
        return FALSE;
    QWidget* w = GetWidget();
    w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setFont(QToolTip::font());
    w->hide();
    return TRUE;
}

BOOL CToolTipCtrl::AddTool(const QString& strText, UINT_PTR nIDTool)
{
    m_tools[nIDTool] = strText;
    if (m_bTracking && m_nTrackedTool == nIDTool)
        FitToText();
    return TRUE;
}

void CToolTipCtrl::DelTool(UINT_PTR nIDTool)
{
    m_tools.erase(nIDTool);
    if (m_bTracking && m_nTrackedTool == nIDTool)
        TrackActivate(FALSE, nIDTool);
}

void CToolTipCtrl::UpdateTipText(const QString& strText, UINT_PTR nIDTool)
{
    // AddTool would insert an unknown id, so only known ones get through.
    if (m_tools.count(nIDTool))
        AddTool(strText, nIDTool);
}

QString CToolTipCtrl::GetText(UINT_PTR nIDTool) const
{
    auto it = m_tools.find(nIDTool);
    return it != m_tools.end() ? it->second : QString();
}

void CToolTipCtrl::TrackActivate(BOOL bActivate, UINT_PTR nIDTool)
{
    QWidget* w = GetWidget();
    if (!w)
        return;
    // Activating an unknown id changes nothing, so a tip already showing stays. Deactivating hides
    // the tip whatever id is given.
    if (bActivate && m_tools.count(nIDTool)) {
        m_bTracking = true;
        m_nTrackedTool = nIDTool;
        FitToText();
        w->move(m_ptTrack.x, m_ptTrack.y);
        w->show();
        RaiseWindow(w);
    } else if (!bActivate) {
        m_bTracking = false;
        w->hide();
    }
}

void CToolTipCtrl::TrackPosition(int xPos, int yPos)
{
    // Kept even without a window, so that a later TrackActivate opens the tip here.
    m_ptTrack = CPoint{xPos, yPos};
    if (QWidget* w = GetWidget())
        w->move(xPos, yPos);
}

int CToolTipCtrl::SetMaxTipWidth(int nWidth)
{
    const int previous = m_nMaxTipWidth;
    m_nMaxTipWidth = nWidth > 0 ? nWidth : -1;
    if (m_bTracking)
        FitToText();
    return previous;
}

void CToolTipCtrl::FitToText()
{
    QWidget* w = GetWidget();
    const QFontMetrics fm(w->font());
    const QString text = GetText(m_nTrackedTool);
    QSize size(fm.horizontalAdvance(text), fm.height());
    if (m_nMaxTipWidth > 0 && size.width() > m_nMaxTipWidth)
        size = fm.boundingRect(QRect(0, 0, m_nMaxTipWidth, 0), Qt::TextWordWrap, text).size();
    // Padding and frame on both sides: a text of 100 by 16 pixels gives a window of 110 by 22.
    w->resize(size.width() + 2 * kPadX + 2, size.height() + 2 * kPadY + 2);
    w->update();
}

// OnPaint fills the whole client area, so erasing first would only add flicker.
BOOL CToolTipCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CToolTipCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(client, GetSysColor(COLOR_INFOBK));
    CBrush frame(GetSysColor(COLOR_INFOTEXT));
    dc.FrameRect(client, &frame);
    CFont font;
    font.CreateFromQFont(GetWidget()->font());
    CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_INFOTEXT));
    CRect text{client.left + kPadX + 1, client.top, client.right - kPadX - 1, client.bottom};
    // A tip of more lines than one (FitToText made it so) wraps as it was measured.
    const bool wraps = client.Height() > QFontMetrics(GetWidget()->font()).height() + 2 * kPadY + 2;
    if (wraps)
        text.top += kPadY + 1;
    dc.DrawText(GetText(m_nTrackedTool), &text, wraps ? DT_WORDBREAK | DT_LEFT : DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    // The local font is destroyed before dc, so it must not stay selected.
    dc.SelectObject(old);
}
