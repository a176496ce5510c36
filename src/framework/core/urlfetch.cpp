/*
 * Fetches a document through libcurl into memory or into the caller's sink, under a size cap, an
 * abort flag and an optional deadline. FetchUrl runs FetchOnce in a loop, waiting between tries,
 * until a try needs no repeat or the tries or the time run out. FetchOnce builds a new CFetchState
 * and a new transfer for each try, so no buffered bytes carry over. While Perform runs, WriteBody
 * and Progress work on that state through their user pointer, and FetchOnce then judges the
 * outcome from what they left there.
 */
#include "framework/core/urlfetch.h"

#include "framework/core/urltransfer.h"

#include <algorithm>

namespace {

// The body goes either to pBody or to data; received counts the bytes in both cases, so the size
// cap holds for a sink too.
struct CFetchState {
    QByteArray data;
    CUrlBodySink* pBody = nullptr;
    CURL* curl = nullptr;
    qint64 received = 0;
    const std::atomic<bool>* abort = nullptr;
    qint64 maxBytes = 0;
    bool tooLarge = false;

    bool Aborted() const { return abort && abort->load(std::memory_order_relaxed); }
};

size_t WriteBody(char* ptr, size_t size, size_t nmemb, void* user)
{
    auto* state = static_cast<CFetchState*>(user);
    const size_t n = size * nmemb;
    if (state->Aborted())
        return 0; // anything but n fails the transfer
    // Checked before the block is passed on, so neither data nor the sink gets more than maxBytes.
    // With a cap of 1000 and 900 received, a block of 100 is taken and one of 101 is refused
    // whole.
    if (state->received + static_cast<qint64>(n) > state->maxBytes) {
        state->tooLarge = true;
        return 0; // anything but n fails the transfer
    }
    if (state->pBody) {
        // True for the first block of each try. A retry after a partial body therefore calls Begin
        // on the same sink again, and the sink has to start over there.
        if (state->received == 0) {
            curl_off_t announced = -1;
            if (curl_easy_getinfo(state->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK)
                announced = -1;
            const char* contentType = nullptr;
            if (curl_easy_getinfo(state->curl, CURLINFO_CONTENT_TYPE, &contentType) != CURLE_OK)
                contentType = nullptr;
            state->pBody->Begin(announced, contentType ? QString::fromLatin1(contentType) : QString());
        }
        state->pBody->Write(QByteArrayView(ptr, static_cast<qsizetype>(n)));
    } else {
        state->data.append(ptr, static_cast<qsizetype>(n));
    }
    state->received += static_cast<qint64>(n);
    return n;
}

// Lets an abort take effect while no data arrives and WriteBody is not called; a nonzero return
// makes libcurl end the transfer.
int Progress(void* user, curl_off_t dlTotal, curl_off_t, curl_off_t, curl_off_t)
{
    auto* state = static_cast<CFetchState*>(user);
    if (state->Aborted())
        return 1;
    // The announced size is known once the headers are in: reserve once, or refuse early.
    if (!state->pBody && dlTotal > 0 && state->data.capacity() < dlTotal && dlTotal <= state->maxBytes)
        state->data.reserve(static_cast<qsizetype>(dlTotal));
    return 0;
}

// One try. retryAfterMs receives the server's Retry-After (-1: none); retry whether the
// failure is worth another try.
CUrlFetchResult FetchOnce(const QByteArray& url, CUrlPolicy policy, const CUrlRequest& request,
                          const std::atomic<bool>* abort, qint64 maxBytes, qint64* retryAfterMs, bool* retry)
{
    CUrlFetchResult result;
    *retryAfterMs = -1;
    *retry = false;
    // Declared before the transfer that holds its address, so it is destroyed after it.
    CFetchState state;
    state.abort = abort;
    state.maxBytes = maxBytes;
    state.pBody = request.pBody;
    std::vector<std::pair<const char*, QByteArray>> requestHeaders{
        {"If-None-Match", request.strETag.toUtf8()}, {"If-Modified-Since", request.strLastModified.toUtf8()}};
    // Bound by reference because the list stores only a pointer to each name, which has to stay
    // valid in request.headers.
    for (const auto& [name, value] : request.headers)
        requestHeaders.emplace_back(name.constData(), value);
    CTransferSetup transfer;
    if (!transfer.Prepare({url, policy, &request.settings, CTransferKind::Feed, std::move(requestHeaders), WriteBody, &state,
                           Progress, &state})) {
        result.strError = QStringLiteral("cannot create a transfer");
        return result;
    }
    CURL* h = transfer.Handle();
    state.curl = h;
    if (!request.deadline.isForever()) {
        const qint64 left = request.deadline.remainingTime();
        if (left <= 0) {
            result.strError = TransferErrorText(CURLE_OPERATION_TIMEDOUT, 0, "");
            return result;
        }
        // The shorter limit wins: with 12000 ms left and a 30 second setting, this try gets 12000
        // ms. The floor of one second keeps a setting of 0 from reaching libcurl, where a timeout
        // of 0 means no limit.
        const qint64 perTry = std::max(1L, request.settings.nFeedTimeoutSeconds) * 1000LL;
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min(left, perTry)));
    }

    const CURLcode code = transfer.Perform();
    result.nHttpStatus = transfer.ResponseCode();
    const CResponseHeaders& headers = transfer.Headers();

    // Abort and size come before code, since a callback that stops the transfer shows up there
    // only as a general libcurl error. Both return with retry still false.
    if (state.Aborted()) {
        result.hr = E_ABORT;
        result.strError = QStringLiteral("aborted");
        return result;
    }
    if (state.tooLarge) {
        result.strError = QStringLiteral("document larger than %1 bytes").arg(maxBytes);
        return result;
    }
    if (code != CURLE_OK) {
        result.strError = TransferErrorText(code, result.nHttpStatus, transfer.ErrorText());
        *retry = IsRetryable(code, result.nHttpStatus);
        *retryAfterMs = headers.nRetryAfterMs;
        return result;
    }
    // FAILONERROR covers most error statuses; this also catches the ones it lets through.
    if (result.nHttpStatus >= 400) {
        result.strError = HttpStatusText(result.nHttpStatus);
        return result;
    }
    const char* contentType = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        result.strContentType = QString::fromLatin1(contentType);
    result.hr = S_OK;
    // A 304 counts as success but leaves data empty: the caller's earlier copy is still current.
    result.bNotModified = result.nHttpStatus == 304;
    result.strETag = QString::fromUtf8(headers.etag);
    result.strLastModified = QString::fromUtf8(headers.lastModified);
    result.strPermanentUrl = QString::fromUtf8(headers.PermanentAddress());
    if (!result.bNotModified)
        result.data = std::move(state.data);
    return result;
}

} // namespace

CUrlFetchResult FetchUrl(const QString& pathOrUrl, CUrlPolicy policy, const CUrlRequest& request,
                         const std::atomic<bool>* abort, qint64 maxBytes)
{
    const QByteArray url = ToCurlUrl(pathOrUrl);
    if (url.isEmpty()) {
        CUrlFetchResult result;
        result.strError = QStringLiteral("empty address");
        return result;
    }
    auto stopped = [abort] { return abort && abort->load(std::memory_order_relaxed); };
    for (int tries = 1;; ++tries) {
        qint64 retryAfterMs = -1;
        bool retry = false;
        CUrlFetchResult result = FetchOnce(url, policy, request, abort, maxBytes, &retryAfterMs, &retry);
        result.nTries = tries;
        // The first try runs whatever nMaxTries says; with 3, a third failure is returned without
        // a wait.
        if (!retry || tries >= request.settings.nMaxTries)
            return result;
        const qint64 waitMs = RetryDelayMs(tries, retryAfterMs, request.settings.nRetryDelayMs);
        // With 3000 ms left and a wait of 3000 ms, the last failure is returned at once instead of
        // sleeping up to the deadline.
        if (!request.deadline.isForever() && request.deadline.remainingTime() <= waitMs)
            return result; // no time left for another try
        // An abort during the wait replaces the failed try's error, while its HTTP status and
        // nTries stay in the result.
        if (!WaitUnlessStopped(waitMs, stopped)) {
            result.hr = E_ABORT;
            result.strError = QStringLiteral("aborted");
            return result;
        }
    }
}
