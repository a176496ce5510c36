/*
 * Converts the media graph's pixels to a QImage, mirrors images, and passes the application's
 * layout direction on to CGlobalFunc.
 */
#include "host/gui/hostimage.h"

#include "host/globalfunc.h"
#include "host/graph.h"

#include <QGuiApplication>
#include <cstring>

QImage CreateMirroredBitmap(const QImage& bitmap)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 9, 0)
    return bitmap.flipped(Qt::Horizontal);
#else
    return bitmap.mirrored(true, false);
#endif
}

QImage ThumbnailToImage(const CGraph& graph)
{
    const int width = graph.GetThumbnailWidth();
    const int height = graph.GetThumbnailHeight();
    const auto& pixels = graph.GetThumbnailPixels();
    // The pixel count must match the size exactly, or the row copies below could read past the
    // vector.
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height))
        return {};
    // Format_RGB32 holds each pixel as one native 0xffRRGGBB value, the graph's layout.
    QImage image(width, height, QImage::Format_RGB32);
    // Copying through scanLine leaves the row layout to QImage.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels.data() + size_t(y) * width, size_t(width) * sizeof(std::uint32_t));
    return image;
}

void SyncRTLReading()
{
    CGlobalFunc::SetRTLReading(QGuiApplication::layoutDirection() == Qt::RightToLeft);
}
