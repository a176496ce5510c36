#include "framework/core/urldownload.h"

#include "framework/core/urltransfer.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bigger receive buffers mean fewer write calls and callbacks for large enclosures.
constexpr long kReceiveBufferSize = 256 * 1024;
constexpr qint64 kMaxStateBytes = 4096;

// Where a partial file came from: the address and the validator its first response gave.
// Kept as two lines of text next to the partial file.
struct CPartState {
    QByteArray url;
    QByteArray validator;

    static CPartState Read(const QString& path)
    {
        CPartState state;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxStateBytes)
            return state;
        const QList<QByteArray> lines = f.readAll().split('\n');
        if (lines.size() >= 2) {
            state.url = lines[0];
            state.validator = lines[1];
        }
        return state;
    }
    bool Write(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(url + '\n' + validator + '\n') > 0 &&
               f.flush();
    }
};

// The partial body of one download, locked while a transfer writes it so that no other
// download (of any process) and no clean-up touches it meanwhile.
class CPartFile {
public:
    CPartFile() = default;
    ~CPartFile() { Close(); }
    CPartFile(const CPartFile&) = delete;
    CPartFile& operator=(const CPartFile&) = delete;

    // Opens (or creates) the file; errno tells why it failed. EWOULDBLOCK: in use.
    bool Open(const QString& path)
    {
        m_path = QFile::encodeName(path);
        // Mode 0666 lets the umask decide, as for any file the user creates.
        m_fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0)
            return false;
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            Close();
            errno = error;
            return false;
        }
        return true;
    }

    qint64 Size() const
    {
        struct stat st {};
        return ::fstat(m_fd, &st) == 0 ? static_cast<qint64>(st.st_size) : -1;
    }

    // Empties the file and writes from its start again.
    bool Restart() { return ::ftruncate(m_fd, 0) == 0 && ::lseek(m_fd, 0, SEEK_SET) == 0; }
    bool SeekToEnd() { return ::lseek(m_fd, 0, SEEK_END) >= 0; }

    bool Write(const char* data, size_t size)
    {
        while (size > 0) {
            ssize_t n = ::write(m_fd, data, size);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                m_writeError = errno;
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    int WriteError() const { return m_writeError; }

    // A failing close can be the first report of a write that did not reach the disk.
    bool Close()
    {
        if (m_fd < 0)
            return true;
        const int rc = ::close(m_fd);
        if (rc != 0)
            m_writeError = errno;
        m_fd = -1;
        return rc == 0;
    }

    bool CommitTo(const QString& target)
    {
        if (!Close())
            return false;
        if (::rename(m_path.constData(), QFile::encodeName(target).constData()) != 0) {
            m_writeError = errno;
            return false;
        }
        return true;
    }

    void Remove()
    {
        Close();
        ::unlink(m_path.constData());
    }

private:
    int m_fd = -1;
    int m_writeError = 0;
    QByteArray m_path;
};

struct CTransfer {
    CURL* curl = nullptr;
    IBindStatusCallback* callback = nullptr;
    CPartFile* file = nullptr;
    const CResponseHeaders* headers = nullptr;
    qint64 resumeFrom = 0; // asked for the rest from this offset (0: the whole file)
    bool begun = false;
    bool aborted = false;
    bool writeFailed = false;
    bool badRange = false;
    bool resumed = false;  // the server sent the rest: the body is appended
    qint64 total = 0;
    qint64 received = 0;   // bytes of the file so far, resumed ones included
    qint64 arrived = 0;    // bytes that came over the wire in this try

    bool Report(ULONG status)
    {
        if (!aborted && callback && FAILED(callback->OnProgress(received, total, status)))
            aborted = true;
        return !aborted;
    }

    // The start of the body: append to the partial file when the server sent the part asked
    // for, else start the file over.
    bool Begin()
    {
        begun = true;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (resumeFrom > 0 && status == 206) {
            // "bytes FROM-TO/TOTAL": only the part that was asked for may be appended.
            const QByteArray range = headers->contentRange;
            const QByteArray expected = "bytes " + QByteArray::number(resumeFrom) + '-';
            if (!range.startsWith(expected)) {
                badRange = true;
                return false;
            }
            resumed = true;
            received = resumeFrom;
            if (!file->SeekToEnd()) {
                writeFailed = true;
                return false;
            }
        } else if (!file->Restart()) {
            writeFailed = true;
            return false;
        }
        if (length > 0)
            total = received + static_cast<qint64>(length);
        return Report(BINDSTATUS_BEGINDOWNLOADDATA);
    }
};

size_t OnWrite(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<CTransfer*>(user);
    size_t bytes = size * count;
    if (!t->begun && !t->Begin())
        return 0;
    if (!t->file->Write(data, bytes)) {
        t->writeFailed = true;
        return 0;
    }
    t->received += static_cast<qint64>(bytes);
    t->arrived += static_cast<qint64>(bytes);
    return t->Report(BINDSTATUS_DOWNLOADINGDATA) ? bytes : 0;
}

// Called by libcurl at least about once a second even while no data flows, so an abort
// request is seen while the server is silent too.
int OnTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* t = static_cast<CTransfer*>(user);
    return t->Report(t->begun ? BINDSTATUS_DOWNLOADINGDATA : BINDSTATUS_CONNECTING) ? 0 : 1;
}

HRESULT ResultOf(CURLcode code, long status)
{
    switch (code) {
    case CURLE_OK:
        return S_OK;
    case CURLE_HTTP_RETURNED_ERROR:
        return status >= 400 && status < 500 ? INET_E_RESOURCE_NOT_FOUND : INET_E_DOWNLOAD_FAILURE;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return INET_E_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return INET_E_CANNOT_CONNECT;
    case CURLE_FILE_COULDNT_READ_FILE:
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return INET_E_RESOURCE_NOT_FOUND;
    default:
        return INET_E_DOWNLOAD_FAILURE;
    }
}

// The validator If-Range can carry: a strong ETag (a weak one never matches a range), else
// the Last-Modified date.
QByteArray RangeValidator(const CResponseHeaders& headers)
{
    if (!headers.etag.isEmpty() && !headers.etag.startsWith("W/"))
        return headers.etag;
    return headers.lastModified;
}

// What one try ended with.
struct CTryOutcome {
    HRESULT hr = E_FAIL;
    bool retry = false;        // worth another try (the partial file stays for it)
    bool startOver = false;    // the server refused the range: try again at once, from 0
    qint64 retryAfterMs = -1;
};

CTryOutcome DownloadOnce(const QByteArray& curlUrl, const QString& fileName, IBindStatusCallback* callback,
                         CUrlPolicy policy, const CNetworkSettings& settings, CDownloadInfo& info)
{
    CTryOutcome outcome;
    const QString partPath = PartialDownloadPath(fileName);
    const QString statePath = PartialDownloadStatePath(fileName);
    CPartFile file;
    if (!file.Open(partPath)) {
        outcome.hr = STG_E_ACCESSDENIED;
        info.strError = errno == EWOULDBLOCK ? QStringLiteral("already being downloaded") : WriteErrorText(errno);
        return outcome;
    }
    // Go on from an earlier partial file only when it came from this address with a
    // validator that tells whether the server's file is still the same.
    const CPartState earlier = CPartState::Read(statePath);
    qint64 resumeFrom = file.Size();
    if (resumeFrom <= 0 || earlier.url != curlUrl || earlier.validator.isEmpty()) {
        resumeFrom = 0;
        QFile::remove(statePath);
    }

    CCurlHandle handle;
    if (!handle) {
        outcome.hr = E_FAIL;
        info.strError = QStringLiteral("cannot create a transfer");
        return outcome;
    }
    CURL* curl = handle.get();
    CResponseHeaders headers;
    CTransfer t;
    t.curl = curl;
    t.callback = callback;
    t.file = &file;
    t.headers = &headers;
    t.resumeFrom = resumeFrom;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist* requestHeaders = nullptr;
    QByteArray range;
    if (resumeFrom > 0) {
        range = QByteArray::number(resumeFrom) + '-';
        requestHeaders = curl_slist_append(requestHeaders, ("If-Range: " + earlier.validator).constData());
        curl_easy_setopt(curl, CURLOPT_RANGE, range.constData());
        info.bResumed = true;
    }
    ApplyCommonOptions(curl, policy, settings, CTransferKind::File);
    curl_easy_setopt(curl, CURLOPT_URL, curlUrl.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, requestHeaders);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnTransferInfo);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    CaptureHeaders(curl, &headers);

    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(requestHeaders);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &info.nHttpStatus);
    info.nReceived += t.arrived;

    // Once the body has begun the validator of this response is the one a later try needs.
    if (t.begun && !t.resumed && !t.aborted && !t.writeFailed) {
        const CPartState state{curlUrl, RangeValidator(headers)};
        if (state.validator.isEmpty() || !state.Write(statePath))
            QFile::remove(statePath);
    }
    auto discard = [&] {
        file.Remove();
        QFile::remove(statePath);
    };

    if (t.aborted) {
        discard();
        outcome.hr = E_ABORT;
        return outcome;
    }
    if (t.writeFailed) {
        discard();
        outcome.hr = STG_E_WRITEFAULT;
        info.strError = WriteErrorText(file.WriteError());
        return outcome;
    }
    if (t.badRange || (code == CURLE_HTTP_RETURNED_ERROR && info.nHttpStatus == 416 && resumeFrom > 0)) {
        discard();
        outcome.startOver = true;
        return outcome;
    }
    if (code != CURLE_OK) {
        outcome.hr = ResultOf(code, info.nHttpStatus);
        outcome.retry = IsRetryable(code, info.nHttpStatus);
        outcome.retryAfterMs = headers.nRetryAfterMs;
        info.strError = TransferErrorText(code, info.nHttpStatus, errorBuffer);
        // Kept for the next try or the next download only when it can be resumed.
        if (!outcome.retry || file.Size() <= 0 || !QFileInfo::exists(statePath))
            discard();
        return outcome;
    }

    // An empty body never reaches the write callback: it begins and ends here.
    if (!t.begun && !t.Begin()) {
        discard();
        outcome.hr = t.aborted ? E_ABORT : STG_E_WRITEFAULT;
        if (!t.aborted)
            info.strError = WriteErrorText(file.WriteError());
        return outcome;
    }
    if (!t.Report(BINDSTATUS_ENDDOWNLOADDATA)) {
        discard();
        outcome.hr = E_ABORT;
        return outcome;
    }
    if (!file.CommitTo(fileName)) {
        discard();
        outcome.hr = STG_E_WRITEFAULT;
        info.strError = WriteErrorText(file.WriteError());
        return outcome;
    }
    QFile::remove(statePath);
    outcome.hr = S_OK;
    return outcome;
}

} // namespace

QString PartialDownloadPath(const QString& target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
}

QString PartialDownloadStatePath(const QString& target) { return PartialDownloadPath(target) + QStringLiteral(".state"); }

bool IsPartialDownloadName(const QString& fileName)
{
    return fileName.startsWith(u'.') &&
           (fileName.endsWith(QLatin1String(".part")) || fileName.endsWith(QLatin1String(".part.state")));
}

bool IsPartialDownloadInUse(const QString& path)
{
    QString part = path;
    if (part.endsWith(QLatin1String(".state")))
        part.chop(6);
    const int fd = ::open(QFile::encodeName(part).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool inUse = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return inUse;
}

HRESULT URLDownloadToFile(const QString& url, const QString& fileName, IBindStatusCallback* callback,
                          CUrlPolicy policy, const CNetworkSettings& settings, CDownloadInfo* info)
{
    CDownloadInfo local;
    CDownloadInfo& out = info ? *info : local;
    out = CDownloadInfo{};
    const QByteArray curlUrl = ToCurlUrl(url);
    if (curlUrl.isEmpty()) {
        out.strError = QStringLiteral("invalid address");
        return INET_E_INVALID_URL;
    }
    if (fileName.isEmpty()) {
        out.strError = QStringLiteral("no file name");
        return STG_E_ACCESSDENIED;
    }
    auto aborted = [callback] { return callback && FAILED(callback->OnProgress(0, 0, BINDSTATUS_CONNECTING)); };
    bool startedOver = false;
    for (;;) {
        ++out.nTries;
        const CTryOutcome outcome = DownloadOnce(curlUrl, fileName, callback, policy, settings, out);
        if (outcome.startOver && !startedOver) {
            // The range was refused: the whole file, at once, counted as the same try.
            startedOver = true;
            --out.nTries;
            continue;
        }
        if (SUCCEEDED(outcome.hr) || outcome.hr == E_ABORT) {
            out.strError.clear();
            return outcome.hr;
        }
        if (!outcome.retry || out.nTries >= settings.nMaxTries)
            return outcome.hr;
        if (!WaitUnlessStopped(RetryDelayMs(out.nTries, outcome.retryAfterMs, settings.nRetryDelayMs), aborted)) {
            QFile::remove(PartialDownloadPath(fileName));
            QFile::remove(PartialDownloadStatePath(fileName));
            out.strError.clear();
            return E_ABORT;
        }
    }
}
