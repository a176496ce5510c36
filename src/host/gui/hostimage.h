// The host product's bitmap helpers on the UI side.
#pragma once

#include <QImage>

class CGraph;

// A left-right mirrored copy of a bitmap, for right-to-left layouts. The caller keeps the
// returned image in place of the one it passed in.
QImage CreateMirroredBitmap(const QImage& bitmap);

// The graph's video thumbnail as an image (null when the graph made none).
QImage ThumbnailToImage(const CGraph& graph);

// Sets CGlobalFunc::IsRTLReading from the application's layout direction; the host calls
// it at start-up and whenever it changes the direction.
void SyncRTLReading();
