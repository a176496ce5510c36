// Right-to-left copies of the frame strips (icons and button skins): every frame is
// mirrored in its own place. Mirroring the whole strip would also reverse the order of the
// frames, and the painters pick frames by their position from the left.
#pragma once

#include <QImage>

class CBitmap;

// A copy of strip with each of its nFrames equal frames mirrored left-right in place; the
// strip itself when it cannot be cut into nFrames frames.
QImage CreateMirroredFrames(const QImage& strip, int nFrames);
// Replaces the bitmap's picture by CreateMirroredFrames of it.
void MirrorFramesInPlace(CBitmap& bitmap, int nFrames);
