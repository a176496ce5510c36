// A podcast's artwork as a directory names it, fetched small and decoded within bounds: the
// picture comes from whoever answers at its address, so a file that is too large, claims
// too many pixels or is no PNG, JPEG, GIF or WebP picture is refused instead of decoded.
#pragma once

#include "framework/core/curlhandle.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <atomic>

// At most this many bytes are fetched of one picture.
constexpr qint64 kMaxArtworkBytes = 2 * 1024 * 1024;
// A picture that claims more pixels on a side than this is refused before it is decoded.
constexpr int kMaxArtworkSide = 4096;

// The picture scaled to fit nSide x nSide (a smaller one only when bEnlarge, else it keeps
// its size); a null image when it is refused or broken.
QImage DecodeArtwork(const QByteArray& data, int nSide, bool bEnlarge = true);

// Fetches the picture at an http or https address (one try, a short deadline) and decodes
// it as DecodeArtwork does; a null image when that fails. Blocking: for a worker thread.
QImage FetchArtwork(const QString& url, int nSide, const CNetworkSettings& settings, const std::atomic<bool>* abort,
                    bool bEnlarge = true);
