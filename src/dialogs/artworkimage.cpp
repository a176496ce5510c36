#include "dialogs/artworkimage.h"

#include "framework/core/urlfetch.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QImageReader>

#include <algorithm>

namespace {

// The decoders that a picture from a remote address may reach.
constexpr const char* kFormats[] = {"png", "jpeg", "jpg", "gif", "webp"};
// What decoding one picture may allocate, in megabytes (a 4096 x 4096 picture at 4 bytes a
// pixel is 64 MB).
constexpr int kAllocationLimitMb = 64;
constexpr int kArtworkTimeoutMs = 10000;

} // namespace

QImage DecodeArtwork(const QByteArray& data, int nSide, bool bEnlarge)
{
    if (data.isEmpty() || data.size() > kMaxArtworkBytes || nSide <= 0)
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kAllocationLimitMb);
    const QByteArray format = reader.format().toLower();
    if (std::none_of(std::begin(kFormats), std::end(kFormats), [&](const char* f) { return format == f; }))
        return {};
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxArtworkSide || size.height() > kMaxArtworkSide)
        return {};
    // Scaled while it is decoded where the format can (JPEG), so a large picture never
    // stands in memory at full size.
    if (bEnlarge || size.width() > nSide || size.height() > nSide)
        reader.setScaledSize(size.scaled(nSide, nSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

QImage FetchArtwork(const QString& url, int nSide, const CNetworkSettings& settings, const std::atomic<bool>* abort,
                    bool bEnlarge)
{
    CUrlRequest request;
    request.settings = settings;
    request.settings.nMaxTries = 1;
    request.deadline = QDeadlineTimer(kArtworkTimeoutMs);
    const CUrlFetchResult fetched = FetchUrl(url, CUrlPolicy::NetworkOnly, request, abort, kMaxArtworkBytes);
    return fetched.hr == S_OK ? DecodeArtwork(fetched.data, nSide, bEnlarge) : QImage();
}
