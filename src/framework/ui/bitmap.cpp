/*
 * Keeps the image behind a bitmap handle and swaps it as a whole. Loading and creating both end in
 * Attach, which stores only 32-bit RGB pixels. Attach, Detach, DeleteObject and the destructor
 * first release the bitmap from the DC it is selected into, so the image never changes hands while
 * that DC holds it.
 */
#include "framework/ui/bitmap.h"

#include "framework/core/resources.h"
#include "framework/ui/dc.h"

CBitmap::~CBitmap() { LeaveDC(); }

void CBitmap::LeaveDC()
{
    if (m_pSelectedDC)
        m_pSelectedDC->ReleaseBitmap(this);
    m_pSelectedDC = nullptr;
}

BOOL CBitmap::LoadBitmap(UINT nIDResource) { return LoadBitmap(QString::number(nIDResource)); }

BOOL CBitmap::LoadBitmap(const QString& strResourceName)
{
    const QString path = FindResourceFile(QStringLiteral("bitmaps"), strResourceName, QStringLiteral(".png"));
    if (path.isEmpty())
        return FALSE;
    return Attach(QImage(path));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int nWidth, int nHeight) { return CreateBitmap(nWidth, nHeight); }

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight)
{
    // Raised to at least 1 each way because a zero or negative size gives a null image, which
    // Attach refuses: 0 x 20 becomes 1 x 20.
    QImage image(std::max(1, nWidth), std::max(1, nHeight), QImage::Format_RGB32);
    image.fill(Qt::black);
    return Attach(image);
}

BOOL CBitmap::Attach(const QImage& image)
{
    if (image.isNull())
        return FALSE;
    // Comes after the null check, so a failed load keeps both the old image and the DC selection.
    LeaveDC();
    m_image = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    m_bCreated = true;
    return TRUE;
}

QImage CBitmap::Detach()
{
    LeaveDC();
    QImage image = std::move(m_image);
    m_image = QImage();
    m_bCreated = false;
    return image;
}

BOOL CBitmap::DeleteObject()
{
    LeaveDC();
    m_image = QImage();
    return CGdiObject::DeleteObject();
}

int CBitmap::GetBitmap(BITMAP* pBitMap) const
{
    if (!pBitMap || !m_bCreated)
        return 0;
    pBitMap->bmWidth = m_image.width();
    pBitMap->bmHeight = m_image.height();
    pBitMap->bmBitsPixel = 32;
    return 1;
}
