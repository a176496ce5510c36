// What the fetch of a document and the download of a file share: the setup of a transfer,
// the response headers they look at, the short reasons a failure shows the user, and the
// rule for trying again.
#pragma once

#include "framework/core/curlhandle.h"

#include <curl/curl.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

// What the responses of one transfer said about themselves. A transfer that follows
// redirects gets one response per address; the fields below describe the last one.
struct CResponseHeaders {
    struct CHop {
        long nStatus = 0;
        QByteArray url; // the address that gave this response
    };
    std::vector<CHop> hops; // every final (non-1xx) response, in order
    QByteArray etag;
    QByteArray lastModified;
    QByteArray contentRange;
    qint64 nRetryAfterMs = -1; // -1: none given (or none usable: a negative number of seconds)

    // The address that the leading permanent redirects (301, 308) lead to, when the first
    // response was one; empty otherwise. A temporary redirect after them ends the chain.
    QByteArray PermanentAddress() const;

    CURL* curl = nullptr; // the transfer, set by CaptureHeaders
};

// A header value as a server sent it, trimmed; empty when it holds control characters or is
// longer than maxBytes (by default longer than any validator a server means): it may be sent
// back to a server, and shown.
constexpr qsizetype kMaxHeaderValueBytes = 1024;
QByteArray CleanHeaderValue(QByteArrayView text, qsizetype maxBytes = kMaxHeaderValueBytes);

// The wait a Retry-After value asks for, in milliseconds: a number of seconds or an HTTP
// date, at most 60 s and at least 0 (a date already past); -1 when it names no usable wait
// (not readable, or a negative number of seconds), so that the normal back-off applies.
qint64 ParseRetryAfter(const QByteArray& value);

// Lets libcurl hand every response header of the transfer to headers.
void CaptureHeaders(CURL* curl, CResponseHeaders* headers);

// What a transfer asks for and where its data goes.
struct CTransferRequest {
    QByteArray url; // as libcurl takes it (ToCurlUrl)
    CUrlPolicy policy = CUrlPolicy::NetworkOnly;
    const CNetworkSettings* settings = nullptr;
    CTransferKind kind = CTransferKind::Feed;
    // Request headers: name and value (a conditional "If-None-Match" with an ETag, a
    // service's credentials); those with an empty value are not sent.
    std::vector<std::pair<const char*, QByteArray>> validators;
    curl_write_callback onWrite = nullptr;
    void* writeData = nullptr;
    curl_xferinfo_callback onProgress = nullptr; // also called while no data flows
    void* progressData = nullptr;
};

// One transfer set up as every transfer of the system is: the shared options
// (ApplyCommonOptions: agent, proxy, TLS, protocols, the kind's limits), the address and the
// validators, an HTTP status of 400 or more as a failure, the body and progress callbacks,
// libcurl's error text and the response headers captured. Options of its own the caller
// sets on Handle() between Prepare and Perform; they win over the shared ones.
class CTransferSetup {
public:
    CTransferSetup() = default;
    ~CTransferSetup();
    CTransferSetup(const CTransferSetup&) = delete;
    CTransferSetup& operator=(const CTransferSetup&) = delete;

    // False when libcurl cannot make a handle.
    bool Prepare(const CTransferRequest& request);
    CURL* Handle() const { return m_handle.get(); }
    // Runs the transfer to its end (blocking).
    CURLcode Perform();
    // The status of the last response; 0 for a file transfer or none.
    long ResponseCode() const;
    const CResponseHeaders& Headers() const { return m_headers; }
    // libcurl's detail of a failure, empty when it gave none.
    const char* ErrorText() const { return m_errorBuffer; }

private:
    CCurlHandle m_handle;
    curl_slist* m_pRequestHeaders = nullptr;
    CResponseHeaders m_headers;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};

// "HTTP 404 Not Found" (the standard phrase; "HTTP 599" for a code without one).
QString HttpStatusText(long status);
// The short reason of a failed transfer: "host not found", "connection refused", "timed
// out", "certificate problem: ...", or the HTTP status. errorBuffer is libcurl's detail.
QString TransferErrorText(CURLcode code, long httpStatus, const char* errorBuffer);
// The reason of a failed write of the received data (errno): "disk full", ...
QString WriteErrorText(int error);

// Failures worth another try: connection errors, time-outs, and the statuses 408, 429, 500,
// 502, 503, 504. Other 4xx and everything else are final.
bool IsRetryable(CURLcode code, long httpStatus);

// The wait before the next try, after tries so far (1 or 2): the server's Retry-After when
// it gave one (at most 60 s), else firstDelayMs and then twice that, each shifted by up to a
// fifth either way so that clients turned away together do not come back together.
qint64 RetryDelayMs(int triesSoFar, qint64 retryAfterMs, qint64 firstDelayMs);
// Waits that long unless stop() becomes true first (looked at every 10 ms). Returns false
// when stopped.
bool WaitUnlessStopped(qint64 milliseconds, const std::function<bool()>& stop);
