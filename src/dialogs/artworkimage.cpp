#include "dialogs/artworkimage.h"

#include "framework/core/urlfetch.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QImageReader>

#include <algorithm>

namespace {

// The decoders that a picture from a remote address may reach.
constexpr const char* kFormats[] = {"png", "jpeg", "jpg", "gif", "webp"};
// What decoding one picture may allocate, in megabytes (a 4096 x 4096 picture at 4 bytes a
// pixel is 64 MB).
constexpr int kAllocationLimitMb = 64;
constexpr int kArtworkTimeoutMs = 10000;
// Decoded pictures kept for the views; beyond this many, the next decode starts over.
constexpr qsizetype kMaxDecodedPictures = 512;
// The side at which CachedArtworkFile proves that a file decodes.
constexpr int kProofSide = 64;

// A picture of the cache as decoded for a side; a null image when it was refused.
QImage DecodedCachedPicture(const QString& url, const QString& path, int nSide)
{
    static QHash<QString, QImage> decoded;
    const QString key = QString::number(nSide) + u' ' + url;
    if (const auto it = decoded.constFind(key); it != decoded.constEnd())
        return *it;
    if (decoded.size() >= kMaxDecodedPictures)
        decoded.clear();
    QImage image = ReadArtworkFile(path, nSide);
    decoded.insert(key, image);
    return image;
}

} // namespace

QImage DecodeArtwork(const QByteArray& data, int nSide, bool bEnlarge)
{
    if (data.isEmpty() || data.size() > kMaxArtworkFileBytes || nSide <= 0)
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

QImage ReadArtworkFile(const QString& path, int nSide)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxArtworkFileBytes)
        return {};
    return DecodeArtwork(file.read(kMaxArtworkFileBytes), nSide);
}

QImage CachedArtwork(const QStringList& urls, int nSide)
{
    for (const QString& url : urls) {
        const QString path = GetArtworkCache().Request(url);
        if (path.isEmpty())
            continue;
        QImage image = DecodedCachedPicture(url, path, nSide);
        if (!image.isNull())
            return image;
    }
    return {};
}

QString CachedArtworkFile(const QStringList& urls)
{
    for (const QString& url : urls) {
        const QString path = GetArtworkCache().Request(url);
        if (!path.isEmpty() && !DecodedCachedPicture(url, path, kProofSide).isNull())
            return path;
    }
    return {};
}
