/*
 * Puts text or a bitmap on a QLabel, created here or taken over by SubclassWidget, translating
 * style bits into Qt alignment once at creation.
 */
#include "framework/ui/static.h"

#include <QLabel>
#include <QPixmap>

BOOL CStatic::Create(const QString& strText, DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID)
{
    if (!pParentWnd || !pParentWnd->GetWidget())
        return FALSE;
    auto* label = new QLabel(strText, pParentWnd->GetWidget());
    // Without this, QLabel could detect markup in the text and render it as rich text.
    label->setTextFormat(Qt::PlainText);
    const DWORD align = dwStyle & 0x3;
    label->setAlignment((align == SS_CENTER ? Qt::AlignHCenter : align == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) |
                        ((dwStyle & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop));
    return AttachCreatedWidget(label, dwStyle, rect, nID);
}

BOOL CStatic::SubclassWidget(QWidget* pWidget)
{
    return qobject_cast<QLabel*>(pWidget) ? CWnd::SubclassWidget(pWidget) : FALSE;
}

HBITMAP CStatic::SetBitmap(HBITMAP hBitmap)
{
    const HBITMAP old = m_hBitmap;
    m_hBitmap = hBitmap;
    // The handle is remembered even when there is no label to show it; a null one clears the
    // picture.
    if (auto* label = qobject_cast<QLabel*>(GetWidget()))
        label->setPixmap(hBitmap ? QPixmap::fromImage(*hBitmap) : QPixmap());
    return old;
}
