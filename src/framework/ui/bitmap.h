// Bitmaps: 32-bit RGB images (the alpha byte unused), loaded from the resource chain or
// made to be drawn on with a memory DC (CDC::CreateCompatibleDC + SelectObject).
#pragma once

#include "framework/ui/gdiobject.h"

#include <QImage>

class CDC;

// A bitmap as passed around by handle: a view of the image a CBitmap holds. Receivers that
// keep the picture copy the image (CxSkinButtonEx::SetSkin5 does).
using HBITMAP = const QImage*;

struct BITMAP {
    int bmWidth = 0;
    int bmHeight = 0;
    int bmBitsPixel = 32;
};

class CBitmap : public CGdiObject {
public:
    CBitmap() : CGdiObject(Kind::Bitmap) {}
    // A bitmap destroyed (or detached) while selected into a DC leaves that DC first.
    ~CBitmap() override;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;
    CBitmap(CBitmap&& other) noexcept : CGdiObject(Kind::Bitmap) { Attach(other.Detach()); }
    CBitmap& operator=(CBitmap&& other) noexcept
    {
        if (this != &other) {
            DeleteObject();
            Attach(other.Detach());
        }
        return *this;
    }

    // bitmaps/<id>.png from the first module of the resource chain that has it. FALSE (and
    // nothing loaded) when none has it or the file is not an image.
    BOOL LoadBitmap(UINT nIDResource);
    BOOL LoadBitmap(const QString& strResourceName);
    // A black bitmap of the given size.
    BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
    BOOL CreateBitmap(int nWidth, int nHeight);
    // Takes an image (converted to 32-bit RGB); a null image leaves the bitmap empty.
    BOOL Attach(const QImage& image);
    // Gives the image up; the bitmap is empty afterwards.
    QImage Detach();
    BOOL DeleteObject() override;

    int GetBitmap(BITMAP* pBitMap) const; // non-zero on success
    CSize GetSize() const { return CSize{m_image.width(), m_image.height()}; }
    const QImage& GetImage() const { return m_image; }
    QImage& GetImage() { return m_image; }
    operator HBITMAP() const { return GetSafeHandle() ? &m_image : nullptr; }

private:
    friend class CDC;
    void LeaveDC();
    QImage m_image;
    CDC* m_pSelectedDC = nullptr;
};
