// Pictures of podcasts and episodes, decoded within bounds: a picture comes from whoever
// answers at its address, so a file that is too large, claims too many pixels or is no PNG,
// JPEG, GIF or WebP picture is refused instead of decoded. The artwork a feed names comes
// from the artwork cache (download/artworkcache.h); a directory's from FetchArtwork.
#pragma once

#include "download/artworkcache.h"
#include "framework/core/curlhandle.h"
#include "framework/core/export.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <atomic>
#include <QStringList>

// At most this many bytes are fetched (by FetchArtwork) of a directory's picture.
constexpr qint64 kMaxArtworkBytes = 2 * 1024 * 1024;
// A picture that claims more pixels on a side than this is refused before it is decoded.
constexpr int kMaxArtworkSide = 4096;

// The picture scaled to fit nSide x nSide (a smaller one only when bEnlarge, else it keeps
// its size); a null image when it is refused or broken (more than kMaxArtworkFileBytes,
// more than kMaxArtworkSide pixels on a side, no picture).
PODCAST_API QImage DecodeArtwork(const QByteArray& data, int nSide, bool bEnlarge = true);
// The picture in a file, as DecodeArtwork decodes it; a null image when the file is missing,
// larger than kMaxArtworkFileBytes or refused.
PODCAST_API QImage ReadArtworkFile(const QString& path, int nSide);

// The artwork of the first address in urls that the cache holds and that decodes, scaled to
// fit nSide x nSide; a null image while there is none. Asks the cache for each address it
// passes over, so a picture not fetched yet is on its way (the listeners of the cache hear
// when it arrives). Decoded pictures are kept for the next call. UI thread only.
QImage CachedArtwork(const QStringList& urls, int nSide);
// The file of the picture CachedArtwork shows for urls; empty while there is none.
QString CachedArtworkFile(const QStringList& urls);

// Fetches the picture at an http or https address (one try, a short deadline) and decodes
// it as DecodeArtwork does; a null image when that fails. Blocking: for a worker thread.
QImage FetchArtwork(const QString& url, int nSide, const CNetworkSettings& settings, const std::atomic<bool>* abort,
                    bool bEnlarge = true);
