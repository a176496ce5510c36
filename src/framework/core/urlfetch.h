// Fetching a document into memory over libcurl: http, https, ftp, file:// URLs and plain
// paths. One blocking call; the caller's abort flag stops the transfer.
#pragma once

#include "framework/core/curlhandle.h"
#include "framework/core/types.h"

#include <QByteArray>
#include <QString>
#include <atomic>

// A body larger than this is refused: a server that streams without end must not exhaust
// memory, and the XML parser takes sizes as int.
constexpr qint64 kMaxFetchBytes = 512LL * 1024 * 1024;

struct CUrlFetchResult {
    HRESULT hr = E_FAIL; // S_OK, E_ABORT (the abort flag was set) or E_FAIL
    long nHttpStatus = 0; // 0 for file transfers
    QByteArray data;     // the body; empty unless hr is S_OK
    QString strError;    // what went wrong, for diagnostics
    QString strContentType; // the server's Content-Type, as sent; empty when it gave none
};

// Fetches pathOrUrl (ToCurlUrl turns a plain path into a file:// URL). An HTTP status of 400
// or more is a failure. abort may be null; while it is set the transfer stops at the next
// progress or data callback and the result is E_ABORT.
CUrlFetchResult FetchUrl(const QString& pathOrUrl, CUrlPolicy policy,
                         const std::atomic<bool>* abort = nullptr, qint64 maxBytes = kMaxFetchBytes);
