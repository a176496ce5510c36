// An off-screen drawing surface standing in for another DC: drawing goes into an image of
// the area, in the target's coordinates, and closing copies the whole area to the target in
// one step (through the target's clipping). The target may itself draw into an image, so
// painting can be tested off screen.
//
//   CPaintDC dc(this);
//   CRect rcClient;
//   GetClientRect(&rcClient);
//   {
//       CBufferedDC buf(&dc, &rcClient, FALSE);
//       buf.FillSolidRect(rcClient, RGB(246, 247, 251));
//       ...
//   } // copied to the window here
#pragma once

#include "framework/ui/dc.h"

#include <QImage>

class CBufferedDC : public CDC {
public:
    // pRect nullptr: the target's clip box. The buffer starts filled with the target's
    // background colour; with bCopy, with the target's current content where the target
    // is an image (a window target cannot be read back, so it is filled then too).
    CBufferedDC(CDC* pDC, const CRect* pRect = nullptr, BOOL bCopy = FALSE);
    ~CBufferedDC() override;

    // Copies the buffer to the target now; later drawing is not shown. Called by the
    // destructor when not called before.
    void Close();
    const CRect& GetArea() const { return m_rcArea; }

private:
    CDC* m_pTarget;
    CRect m_rcArea;
    QImage m_image;
    bool m_bOpen = false;
};
