// Fetching a document into memory over libcurl: http, https, ftp, file:// URLs and plain
// paths. One blocking call; the caller's abort flag stops the transfer and any wait between
// tries.
#pragma once

#include "framework/core/curlhandle.h"
#include "framework/core/types.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <atomic>
#include <utility>
#include <vector>

// A body larger than this (after decoding) is refused: a server that streams without end
// must not exhaust memory, and the XML parser takes sizes as int.
constexpr qint64 kMaxFetchBytes = 512LL * 1024 * 1024;

// Takes a body as the transfer delivers it, instead of the result's data. Each try that
// delivers a body begins with Begin (a retry starts the body again); Write is called on the
// transfer's thread with the bytes in order. The size limit still holds.
class CUrlBodySink {
public:
    virtual ~CUrlBodySink() = default;
    // announcedSize: the body's length as the server announced it; -1 when it did not.
    // contentType: the Content-Type it gave; empty when none.
    virtual void Begin(qint64 announcedSize, const QString& contentType) = 0;
    virtual void Write(QByteArrayView bytes) = 0;
};

struct CUrlRequest {
    CNetworkSettings settings;
    // The validators of an earlier read of the same document, sent as If-None-Match and
    // If-Modified-Since: a server whose document has not changed answers 304 without it.
    QString strETag;
    QString strLastModified;
    // When the fetch must have ended, all tries and waits between them included; each try
    // also keeps to the settings' feed deadline. A fetch begun after it fails at once.
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
    // Set: the body goes there as it arrives, and the result's data stays empty.
    CUrlBodySink* pBody = nullptr;
    // Request headers of the caller's own (a service's credentials): name and value, sent
    // as given; those with an empty value are not sent.
    std::vector<std::pair<QByteArray, QByteArray>> headers;
};

struct CUrlFetchResult {
    HRESULT hr = E_FAIL; // S_OK (also for 304), E_ABORT (the abort flag was set) or E_FAIL
    long nHttpStatus = 0; // of the last response; 0 for file transfers
    QByteArray data;     // the body; empty unless hr is S_OK
    QString strError;    // the short reason of a failure ("HTTP 404 Not Found", "timed out")
    // The server answered 304: the document is the one the validators belong to.
    bool bNotModified = false;
    // The validators of this response (empty when the server gave none).
    QString strETag;
    QString strLastModified;
    // Where permanent redirects (301, 308) at the start of the transfer led: the document's
    // new address. Empty when the first answer was no permanent redirect.
    QString strPermanentUrl;
    int nTries = 0;
    QString strContentType; // the server's Content-Type, as sent; empty when it gave none
};

// Fetches pathOrUrl (ToCurlUrl turns a plain path into a file:// URL). An HTTP status of 400
// or more is a failure. A failure that IsRetryable (urltransfer.h) is tried again, at most
// settings.nMaxTries times in all. abort may be null; while it is set the transfer stops at the
// next progress or data callback and the result is E_ABORT.
CUrlFetchResult FetchUrl(const QString& pathOrUrl, CUrlPolicy policy, const CUrlRequest& request,
                         const std::atomic<bool>* abort = nullptr, qint64 maxBytes = kMaxFetchBytes);
inline CUrlFetchResult FetchUrl(const QString& pathOrUrl, CUrlPolicy policy, const std::atomic<bool>* abort = nullptr,
                                qint64 maxBytes = kMaxFetchBytes)
{
    return FetchUrl(pathOrUrl, policy, CUrlRequest{}, abort, maxBytes);
}
