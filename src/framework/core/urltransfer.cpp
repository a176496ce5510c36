/*
 * Sets up and runs one libcurl transfer, collects what its response headers say, and turns a
 * failure into a short text and a retry decision. Prepare fills the handle and points OnHeader at
 * the object's own CResponseHeaders; Perform then blocks while libcurl calls back into it, and the
 * status, headers and error text are read afterwards. The remaining functions form a retry step:
 * IsRetryable judges the code and status, RetryDelayMs picks the wait from the captured
 * Retry-After or a back-off, and WaitUnlessStopped sleeps it out unless the stop callback ends it.
 */
#include "framework/core/urltransfer.h"

#include "framework/core/thread.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace {

// Applied both when the header is parsed and when the delay is chosen, so no Retry-After value
// makes a single wait longer than a minute.
constexpr qint64 kMaxRetryAfterMs = 60 * 1000;

struct CStatusPhrase {
    long status;
    const char* phrase;
};

constexpr CStatusPhrase kPhrases[] = {
    {400, "Bad Request"},          {401, "Unauthorized"},      {402, "Payment Required"},
    {403, "Forbidden"},            {404, "Not Found"},         {405, "Method Not Allowed"},
    {406, "Not Acceptable"},       {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},      {409, "Conflict"},          {410, "Gone"},
    {411, "Length Required"},      {412, "Precondition Failed"}, {413, "Content Too Large"},
    {414, "URI Too Long"},         {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"},
    {418, "I'm a teapot"},         {421, "Misdirected Request"}, {429, "Too Many Requests"},
    {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"},
    {501, "Not Implemented"},      {502, "Bad Gateway"},       {503, "Service Unavailable"},
    {504, "Gateway Timeout"},      {505, "HTTP Version Not Supported"},
};

// Matches a header name without regard to case and sets valueAt just past the colon: 5 for "etag:
// x" and the name "ETag". The size check must come first, because libcurl does not null-terminate
// header data and line[n] has to lie inside it.
bool HeaderIs(const char* line, size_t size, const char* name, size_t* valueAt)
{
    const size_t n = std::strlen(name);
    if (size <= n || line[n] != ':' || strncasecmp(line, name, n) != 0)
        return false;
    *valueAt = n + 1;
    return true;
}

// libcurl calls this once per header line, status lines included, for every response of the
// transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    CResponseHeaders& h = *static_cast<CResponseHeaders*>(user);
    const size_t bytes = size * count;
    size_t at = 0;
    const auto value = [&] { return CleanHeaderValue(QByteArrayView(data + at, static_cast<qsizetype>(bytes - at))); };
    if (bytes > 5 && std::strncmp(data, "HTTP/", 5) == 0) {
        // A status line: a new response begins. 1xx responses are only interim.
        const char* space = static_cast<const char*>(std::memchr(data, ' ', bytes));
        const long status = space ? std::strtol(space + 1, nullptr, 10) : 0;
        if (status >= 200) {
            // Read now, while the effective URL is still the address that gave this response; once
            // a redirect is followed it names the next one.
            char* url = nullptr;
            curl_easy_getinfo(h.curl, CURLINFO_EFFECTIVE_URL, &url);
            h.hops.push_back({status, QByteArray(url ? url : "")});
            // Each response starts afresh: otherwise a redirect's ETag would pass for the final
            // document's when that one sends none.
            h.etag.clear();
            h.lastModified.clear();
            h.contentRange.clear();
            h.nRetryAfterMs = -1;
        }
    } else if (HeaderIs(data, bytes, "ETag", &at)) {
        h.etag = value();
    } else if (HeaderIs(data, bytes, "Last-Modified", &at)) {
        h.lastModified = value();
    } else if (HeaderIs(data, bytes, "Content-Range", &at)) {
        h.contentRange = value();
    } else if (HeaderIs(data, bytes, "Retry-After", &at)) {
        h.nRetryAfterMs = ParseRetryAfter(value());
    }
    // Any other count makes libcurl abort the transfer, so headers of no interest are accepted
    // too.
    return bytes;
}

} // namespace

// An overlong value is dropped, not cut, since a shortened validator would no longer match.
// Trimming comes first so that the line's closing CR LF does not count as control characters.
QByteArray CleanHeaderValue(QByteArrayView text, qsizetype maxBytes)
{
    QByteArray value = text.trimmed().toByteArray();
    if (value.size() > maxBytes)
        return {};
    // The cast keeps bytes from 0x80 up out of the control range where char is signed.
    for (char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return {};
    return value;
}

// Seconds are capped before the multiplication, so a huge number cannot overflow: "120" gives
// min(120, 60) * 1000 = 60000.
qint64 ParseRetryAfter(const QByteArray& value)
{
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    // A negative number of seconds is no wait a server can mean: the normal back-off applies.
    if (ok)
        return seconds < 0 ? -1 : std::min<qint64>(seconds, kMaxRetryAfterMs / 1000) * 1000;
    const time_t when = curl_getdate(value.constData(), nullptr);
    if (when < 0)
        return -1;
    // A date 30 s ahead gives about 30000. A past date gives 0, a retry at once, which differs
    // from -1, where the back-off decides.
    const qint64 ms = (static_cast<qint64>(when) - static_cast<qint64>(std::time(nullptr))) * 1000;
    return std::clamp<qint64>(ms, 0, kMaxRetryAfterMs);
}

// Hops of 301, 308, 200 give the third address; 301, 302, 200 give the second, the one that
// answered 302. When every hop is a permanent redirect, no address has answered as the target, and
// the result is empty.
QByteArray CResponseHeaders::PermanentAddress() const
{
    size_t moved = 0;
    while (moved < hops.size() && (hops[moved].nStatus == 301 || hops[moved].nStatus == 308))
        ++moved;
    return moved > 0 && moved < hops.size() ? hops[moved].url : QByteArray();
}

// Both pointers are kept by libcurl and OnHeader, so headers must stay in place until the transfer
// has ended.
void CaptureHeaders(CURL* curl, CResponseHeaders* headers)
{
    headers->curl = curl;
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, headers);
    // The proxy's answer to a tunnel request is not a response of the server.
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

// libcurl uses the header list without copying it, so it can be freed only once no transfer needs
// it.
CTransferSetup::~CTransferSetup() { curl_slist_free_all(m_pRequestHeaders); }

bool CTransferSetup::Prepare(const CTransferRequest& request)
{
    CURL* curl = m_handle.get();
    if (!curl)
        return false;
    // The shared options go first, so that those set below, and later by the caller, override
    // them.
    ApplyCommonOptions(curl, request.policy, request.settings ? *request.settings : CNetworkSettings{}, request.kind);
    for (const auto& [name, value] : request.validators) {
        if (!value.isEmpty())
            m_pRequestHeaders = curl_slist_append(m_pRequestHeaders, (QByteArray(name) + ": " + value).constData());
    }
    curl_easy_setopt(curl, CURLOPT_URL, request.url.constData());
    // libcurl writes here during the transfer through the stored address; the object must not move
    // or die before that.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    // Makes a status of 400 or more end as CURLE_HTTP_RETURNED_ERROR, the code under which
    // TransferErrorText and IsRetryable look at the status.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_pRequestHeaders);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, request.onWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, request.writeData);
    if (request.onProgress) {
        // libcurl leaves the progress callback uncalled unless this is switched off.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, request.onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, request.progressData);
    }
    CaptureHeaders(curl, &m_headers);
    return true;
}

CURLcode CTransferSetup::Perform() { return curl_easy_perform(m_handle.get()); }

long CTransferSetup::ResponseCode() const
{
    long status = 0;
    curl_easy_getinfo(m_handle.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

QString HttpStatusText(long status)
{
    for (const CStatusPhrase& p : kPhrases)
        if (p.status == status)
            return QStringLiteral("HTTP %1 %2").arg(status).arg(QLatin1String(p.phrase));
    return QStringLiteral("HTTP %1").arg(status);
}

QString TransferErrorText(CURLcode code, long httpStatus, const char* errorBuffer)
{
    // An empty buffer means libcurl gave no detail; its general text for the code stands in.
    const QString detail = QString::fromUtf8(errorBuffer && *errorBuffer ? errorBuffer : curl_easy_strerror(code));
    switch (code) {
    case CURLE_HTTP_RETURNED_ERROR:
        return HttpStatusText(httpStatus);
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("host not found");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("proxy not found");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("connection refused");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("timed out");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: {
        // libcurl's own texts begin "SSL certificate problem: " or "SSL: ".
        QString why = detail;
        // "SSL certificate problem: certificate has expired" becomes "certificate has expired", so
        // the user does not read the prefix twice.
        for (const char* prefix : {"SSL certificate problem: ", "SSL: "})
            if (why.startsWith(QLatin1String(prefix)))
                why = why.mid(static_cast<qsizetype>(std::strlen(prefix)));
        return QStringLiteral("certificate problem: ") + why;
    }
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("secure connection failed");
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("connection lost");
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("too many redirects");
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("address not allowed");
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("invalid address");
    case CURLE_FILE_COULDNT_READ_FILE:
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return QStringLiteral("file not found");
    default:
        return detail;
    }
}

QString WriteErrorText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("disk full");
    case EFBIG:
        return QStringLiteral("file too large");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("cannot write the file");
    default:
        return QStringLiteral("cannot write the file: ") + QString::fromLocal8Bit(std::strerror(error));
    }
}

// The status counts only with CURLE_HTTP_RETURNED_ERROR: a time-out in the middle of a 200
// response is still retryable. Failed name lookups and certificate problems fall to the default
// and are final.
bool IsRetryable(CURLcode code, long httpStatus)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return true;
    case CURLE_HTTP_RETURNED_ERROR:
        switch (httpStatus) {
        case 408: case 429: case 500: case 502: case 503: case 504:
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

// With a first delay of 1000 and two tries made, base is 1000 << 1 = 2000 and spread 400, so the
// result lies between 1600 and 2400. The shift stops at 4, which holds the growth to 16 times the
// first delay.
qint64 RetryDelayMs(int triesSoFar, qint64 retryAfterMs, qint64 firstDelayMs)
{
    if (retryAfterMs >= 0)
        return std::min(retryAfterMs, kMaxRetryAfterMs);
    const qint64 base = std::max<qint64>(firstDelayMs, 0) << std::clamp(triesSoFar - 1, 0, 4);
    const qint64 spread = base / 5;
    return base - spread + static_cast<qint64>(QRandomGenerator::global()->bounded(static_cast<quint64>(2 * spread + 1)));
}

// stop is asked before the clock, so even a wait of 0 returns false when stop is already set. The
// steady clock keeps changes of the system time from stretching or shortening the wait.
bool WaitUnlessStopped(qint64 milliseconds, const std::function<bool()>& stop)
{
    constexpr qint64 kStepMs = 10;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!stop()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return true;
        // Never sleeps past the end: a wait of 25 ms takes steps of 10, 10 and at most 5.
        Sleep(static_cast<unsigned>(std::min<qint64>(left, kStepMs)));
    }
    return false;
}
