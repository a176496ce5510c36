/*
 * Wraps a QProgressBar, either created here or taken over by SubclassWidget. The range and
 * position live in the Qt widget, looked up on each call, so without one the setters do nothing
 * and the getters give 0.
 */
#include "framework/ui/progressctrl.h"

#include <QProgressBar>

BOOL CProgressCtrl::Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID)
{
    if (!pParentWnd || !pParentWnd->GetWidget())
        return FALSE;
    auto* bar = new QProgressBar(pParentWnd->GetWidget());
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return AttachCreatedWidget(bar, dwStyle, rect, nID);
}

BOOL CProgressCtrl::SubclassWidget(QWidget* pWidget)
{
    return qobject_cast<QProgressBar*>(pWidget) ? CWnd::SubclassWidget(pWidget) : FALSE;
}

QProgressBar* CProgressCtrl::GetProgressBar() const { return qobject_cast<QProgressBar*>(GetWidget()); }

void CProgressCtrl::SetRange(int nLower, int nUpper)
{
    // A reversed range shrinks to its lower bound: (10, 5) becomes 10 to 10.
    if (QProgressBar* bar = GetProgressBar())
        bar->setRange(nLower, std::max(nLower, nUpper));
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const
{
    QProgressBar* bar = GetProgressBar();
    nLower = bar ? bar->minimum() : 0;
    nUpper = bar ? bar->maximum() : 0;
}

int CProgressCtrl::SetPos(int nPos)
{
    QProgressBar* bar = GetProgressBar();
    if (!bar)
        return 0;
    // A reset QProgressBar holds minimum - 1, which is reported as the minimum.
    const int old = bar->value() < bar->minimum() ? bar->minimum() : bar->value();
    // QProgressBar ignores values outside its range, so 150 in 0 to 100 is clamped to 100.
    bar->setValue(std::clamp(nPos, bar->minimum(), bar->maximum()));
    return old;
}

int CProgressCtrl::GetPos() const
{
    QProgressBar* bar = GetProgressBar();
    return bar ? std::max(bar->minimum(), bar->value()) : 0;
}
