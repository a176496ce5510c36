/*
 * Collects drawing in an RGB image and sends it to the target DC with one BitBlt. The constructor
 * fixes the area, opens a painter on the image and fills it; Close, also run by the destructor,
 * ends the painter and copies. The target is kept as a plain pointer, so it must outlive an open
 * buffer.
 */
#include "framework/ui/buffereddc.h"

#include <QPainter>

CBufferedDC::CBufferedDC(CDC* pDC, const CRect* pRect, BOOL bCopy) : m_pTarget(pDC)
{
    if (!pDC)
        return;
    if (pRect)
        m_rcArea = *pRect;
    else
        pDC->GetClipBox(&m_rcArea);
    if (m_rcArea.IsRectEmpty())
        return;
    m_image = QImage(m_rcArea.Width(), m_rcArea.Height(), QImage::Format_RGB32);
    // Makes the area's top left corner land on image pixel (0, 0), so callers keep using the
    // target's coordinates.
    SetWindowOrg(m_rcArea.left, m_rcArea.top);
    BeginOwnedPainter(&m_image);
    m_bOpen = GetPainter() != nullptr;
    const QImage* source = pDC->GetImage();
    if (bCopy && source) {
        const CPoint org = pDC->GetWindowOrg();
        // Logical to image coordinates: an area starting at 30 with a target origin of 10 is read
        // from column 20.
        const QRect area(m_rcArea.left - org.x, m_rcArea.top - org.y, m_rcArea.Width(), m_rcArea.Height());
        m_image.fill(Qt::black);
        GetPainter()->save();
        GetPainter()->setCompositionMode(QPainter::CompositionMode_Source);
        GetPainter()->drawImage(QPoint(m_rcArea.left, m_rcArea.top), *source, area);
        GetPainter()->restore();
    } else {
        FillSolidRect(m_rcArea, pDC->GetBkColor());
    }
}

CBufferedDC::~CBufferedDC() { Close(); }

void CBufferedDC::Close()
{
    if (!m_bOpen)
        return;
    // Cleared first, so a second Close copies nothing. The painter must end before the image it
    // draws on is handed over.
    m_bOpen = false;
    EndPainter();
    CBitmap buffer;
    buffer.Attach(m_image);
    m_pTarget->BitBlt(m_rcArea.left, m_rcArea.top, m_rcArea.Width(), m_rcArea.Height(), buffer, 0, 0);
}
