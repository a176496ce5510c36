/*
 * Cuts each frame out of the strip, flips it and draws it back at the same offset, so a strip 64
 * wide with 4 frames has its flipped frame 1 at 16 again.
 */
#include "views/mirroredframes.h"

#include "framework/ui/bitmap.h"
#include "host/gui/hostimage.h"

#include <QPainter>

QImage CreateMirroredFrames(const QImage& strip, int nFrames)
{
    if (strip.isNull() || nFrames <= 0 || strip.width() % nFrames != 0)
        return strip;
    const int frameWidth = strip.width() / nFrames;
    QImage mirrored(strip.size(), strip.format());
    QPainter painter(&mirrored);
    // Source mode replaces pixels, alpha included; the default blending would mix the frames with
    // the new image's uninitialised contents.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int frame = 0; frame < nFrames; ++frame) {
        const QImage one = strip.copy(frame * frameWidth, 0, frameWidth, strip.height());
        painter.drawImage(frame * frameWidth, 0, CreateMirroredBitmap(one));
    }
    return mirrored;
}

void MirrorFramesInPlace(CBitmap& bitmap, int nFrames)
{
    if (bitmap.GetSafeHandle())
        bitmap.Attach(CreateMirroredFrames(bitmap.Detach(), nFrames));
}
