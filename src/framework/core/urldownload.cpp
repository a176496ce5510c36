#include "framework/core/urldownload.h"

#include "framework/core/urltransfer.h"

#include <QDir>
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
// A state file holds an address (signed ones run to a few kB) and a validator.
constexpr qint64 kMaxStateBytes = 16 * 1024;
// The hidden folder beside the targets where their partial files are written: no file name
// an episode can have reaches into it (names hold no "/" and do not start with ".").
constexpr char kPartialFolderName[] = ".partial";

// Removes the folder of partial files once the last of them has gone (rmdir refuses a
// folder that still holds one).
void RemovePartialFolderIfEmpty(const QString& target)
{
    ::rmdir(QFile::encodeName(PartialDownloadFolder(target)).constData());
}

// Where a partial file came from: the address and the validator its response gave. Kept as
// two lines of text in a file next to the partial file.
struct CPartState {
    QByteArray url;
    QByteArray validator;

    static CPartState Read(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxStateBytes)
            return {};
        const CPartialDownloadState state = ParsePartialDownloadState(f.read(kMaxStateBytes));
        return {state.url, state.validator};
    }
    // Written before the first byte of the body, and flushed to the disk: a process killed
    // at any later moment leaves a partial file that says where it came from.
    bool Write(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(url + '\n' + validator + '\n') > 0 &&
               f.flush() && ::fsync(f.handle()) == 0;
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
        const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
        // Mode 0666 lets the umask decide, as for any file the user creates. The folder of
        // partial files may be removed by another download that found it empty meanwhile.
        for (int attempt = 0; attempt < 2 && m_fd < 0; ++attempt) {
            if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST)
                return false;
            m_fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (m_fd < 0 && errno != ENOENT)
                return false;
        }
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

// The validator If-Range can carry: a strong ETag (a weak one never matches a range), else
// the Last-Modified date.
QByteArray RangeValidator(const CResponseHeaders& headers)
{
    if (!headers.etag.isEmpty() && !headers.etag.startsWith("W/"))
        return headers.etag;
    return headers.lastModified;
}

struct CTransfer {
    CURL* curl = nullptr;
    IBindStatusCallback* callback = nullptr;
    CPartFile* file = nullptr;
    const CResponseHeaders* headers = nullptr;
    QByteArray url;        // as asked for, kept in the state file
    QString statePath;
    qint64 resumeFrom = 0; // asked for the rest from this offset (0: the whole file)
    bool begun = false;
    bool aborted = false;
    bool suspended = false; // aborted by E_PENDING: the partial file stays for a later resume
    bool writeFailed = false;
    bool badRange = false;
    bool resumed = false;  // the server sent the rest: the body is appended
    qint64 total = 0;
    qint64 received = 0;   // bytes of the file so far, resumed ones included
    qint64 arrived = 0;    // bytes that came over the wire in this try

    bool Report(ULONG status)
    {
        if (aborted || !callback)
            return !aborted;
        const HRESULT hr = callback->OnProgress(received, total, status);
        if (FAILED(hr)) {
            aborted = true;
            suspended = hr == E_PENDING;
        }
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
        } else {
            if (!file->Restart()) {
                writeFailed = true;
                return false;
            }
            // The validator of this response is the one a later try needs. Without one, or
            // without a state on disk, what arrives cannot be resumed.
            const CPartState state{url, RangeValidator(*headers)};
            if (state.validator.isEmpty() || !state.Write(statePath))
                QFile::remove(statePath);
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

// What one try ended with.
struct CTryOutcome {
    HRESULT hr = E_FAIL;
    bool retry = false;        // worth another try (the partial file stays for it)
    bool startOver = false;    // the server refused the range: try again at once, from 0
    qint64 retryAfterMs = -1;
};

// Where a try goes on from: the size of the partial file when an earlier try of this
// address left it with a validator that tells whether the server's file is still the same
// (a state without one reads as none); else 0, and the state file goes.
struct CResumePoint {
    qint64 offset = 0;
    QByteArray validator; // sent as If-Range
};

CResumePoint FindResumePoint(const CPartFile& file, const QByteArray& curlUrl, const QString& statePath)
{
    const CPartState earlier = CPartState::Read(statePath);
    const qint64 size = file.Size();
    if (size <= 0 || earlier.url != curlUrl) {
        QFile::remove(statePath);
        return {};
    }
    return {size, earlier.validator};
}

// The partial file and its state go, and their folder when nothing else is in it.
void DiscardPartial(CPartFile& file, const QString& statePath, const QString& fileName)
{
    file.Remove();
    QFile::remove(statePath);
    RemovePartialFolderIfEmpty(fileName);
}

// The outcome of a try whose transfer failed or was stopped (code, with the transfer's
// flags in t), and what stays of the partial file: a suspended download and a failure worth
// another try keep what can be resumed.
CTryOutcome FailedTry(CURLcode code, const CTransfer& t, CPartFile& file, const CTransferSetup& transfer,
                      const QString& fileName, CDownloadInfo& info)
{
    CTryOutcome outcome;
    const bool resumable = file.Size() > 0 && QFileInfo::exists(t.statePath);
    if (t.aborted) {
        if (!t.suspended || !resumable)
            DiscardPartial(file, t.statePath, fileName);
        outcome.hr = t.suspended ? E_PENDING : E_ABORT;
        return outcome;
    }
    if (t.writeFailed) {
        DiscardPartial(file, t.statePath, fileName);
        outcome.hr = STG_E_WRITEFAULT;
        info.strError = WriteErrorText(file.WriteError());
        return outcome;
    }
    if (t.badRange || (code == CURLE_HTTP_RETURNED_ERROR && info.nHttpStatus == 416 && t.resumeFrom > 0)) {
        DiscardPartial(file, t.statePath, fileName);
        outcome.startOver = true;
        return outcome;
    }
    outcome.hr = ResultOf(code, info.nHttpStatus);
    outcome.retry = IsRetryable(code, info.nHttpStatus);
    outcome.retryAfterMs = transfer.Headers().nRetryAfterMs;
    info.strError = TransferErrorText(code, info.nHttpStatus, transfer.ErrorText());
    if (!outcome.retry || !resumable)
        DiscardPartial(file, t.statePath, fileName);
    return outcome;
}

// The end of a try whose transfer succeeded: the partial file becomes fileName, unless the
// last report stops the download or the file cannot be committed.
CTryOutcome CompletedTry(CTransfer& t, CPartFile& file, const QString& fileName, CDownloadInfo& info)
{
    CTryOutcome outcome;
    // An empty body never reaches the write callback: it begins and ends here.
    if (!t.begun && !t.Begin()) {
        DiscardPartial(file, t.statePath, fileName);
        outcome.hr = t.aborted ? (t.suspended ? E_PENDING : E_ABORT) : STG_E_WRITEFAULT;
        if (!t.aborted)
            info.strError = WriteErrorText(file.WriteError());
        return outcome;
    }
    if (!t.Report(BINDSTATUS_ENDDOWNLOADDATA)) {
        DiscardPartial(file, t.statePath, fileName);
        outcome.hr = t.suspended ? E_PENDING : E_ABORT;
        return outcome;
    }
    if (!file.CommitTo(fileName)) {
        DiscardPartial(file, t.statePath, fileName);
        outcome.hr = STG_E_WRITEFAULT;
        info.strError = WriteErrorText(file.WriteError());
        return outcome;
    }
    QFile::remove(t.statePath);
    RemovePartialFolderIfEmpty(fileName);
    outcome.hr = S_OK;
    return outcome;
}

// One try: the partial file opened and locked, the transfer set up to go on from it where
// it can, run, and its end judged.
CTryOutcome DownloadOnce(const QByteArray& curlUrl, const QString& fileName, IBindStatusCallback* callback,
                         CUrlPolicy policy, const CNetworkSettings& settings, CDownloadInfo& info)
{
    CPartFile file;
    if (!file.Open(PartialDownloadPath(fileName))) {
        info.strError = errno == EWOULDBLOCK ? QStringLiteral("already being downloaded") : WriteErrorText(errno);
        return {STG_E_ACCESSDENIED};
    }
    const QString statePath = PartialDownloadStatePath(fileName);
    const CResumePoint resume = FindResumePoint(file, curlUrl, statePath);

    CTransfer t;
    t.callback = callback;
    t.file = &file;
    t.url = curlUrl;
    t.statePath = statePath;
    t.resumeFrom = resume.offset;
    CTransferSetup transfer;
    if (!transfer.Prepare({curlUrl, policy, &settings, CTransferKind::File, {{"If-Range", resume.validator}},
                           OnWrite, &t, OnTransferInfo, &t})) {
        info.strError = QStringLiteral("cannot create a transfer");
        return {E_FAIL};
    }
    t.curl = transfer.Handle();
    t.headers = &transfer.Headers();
    const QByteArray range = QByteArray::number(resume.offset) + '-';
    if (resume.offset > 0) {
        curl_easy_setopt(t.curl, CURLOPT_RANGE, range.constData());
        info.bResumed = true;
    }
    curl_easy_setopt(t.curl, CURLOPT_BUFFERSIZE, kReceiveBufferSize);

    const CURLcode code = transfer.Perform();
    info.nHttpStatus = transfer.ResponseCode();
    info.nReceived += t.arrived;
    if (t.aborted || t.writeFailed || t.badRange || code != CURLE_OK)
        return FailedTry(code, t, file, transfer, fileName, info);
    return CompletedTry(t, file, fileName, info);
}

} // namespace

QString PartialDownloadFolderIn(const QString& folder)
{
    return QDir::cleanPath(folder) + u'/' + QLatin1StringView(kPartialFolderName);
}

QString PartialDownloadFolder(const QString& target) { return PartialDownloadFolderIn(QFileInfo(target).absolutePath()); }

QString PartialDownloadPath(const QString& target)
{
    return PartialDownloadFolder(target) + u'/' + QFileInfo(target).fileName() + QStringLiteral(".part");
}

QString PartialDownloadStatePath(const QString& target) { return PartialDownloadPath(target) + QStringLiteral(".state"); }

bool IsPartialDownloadName(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".part")) || fileName.endsWith(QLatin1String(".part.state"));
}

bool IsLegacyPartialDownloadName(const QString& fileName)
{
    return fileName.startsWith(u'.') && IsPartialDownloadName(fileName);
}

CPartialDownloadState ParsePartialDownloadState(QByteArrayView text)
{
    // The file is ours, but anything may have changed it: a value goes back to the server
    // in a header only as a server's own value would.
    const qsizetype firstEnd = text.indexOf('\n');
    if (firstEnd < 0)
        return {};
    const QByteArrayView rest = text.sliced(firstEnd + 1);
    const qsizetype secondEnd = rest.indexOf('\n');
    if (secondEnd < 0)
        return {};
    CPartialDownloadState state{CleanHeaderValue(text.first(firstEnd), text.size()),
                                CleanHeaderValue(rest.first(secondEnd))};
    if (state.url.isEmpty() || state.validator.isEmpty())
        return {};
    return state;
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
    HRESULT stop = S_OK;
    auto stopped = [callback, &stop] {
        const HRESULT hr = callback ? callback->OnProgress(0, 0, BINDSTATUS_CONNECTING) : S_OK;
        if (FAILED(hr))
            stop = hr;
        return FAILED(hr);
    };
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
        if (SUCCEEDED(outcome.hr) || outcome.hr == E_ABORT || outcome.hr == E_PENDING) {
            out.strError.clear();
            return outcome.hr;
        }
        if (!outcome.retry || out.nTries >= settings.nMaxTries)
            return outcome.hr;
        if (!WaitUnlessStopped(RetryDelayMs(out.nTries, outcome.retryAfterMs, settings.nRetryDelayMs), stopped)) {
            const bool suspended = stop == E_PENDING;
            if (!suspended) {
                QFile::remove(PartialDownloadPath(fileName));
                QFile::remove(PartialDownloadStatePath(fileName));
                RemovePartialFolderIfEmpty(fileName);
            }
            out.strError.clear();
            return suspended ? E_PENDING : E_ABORT;
        }
    }
}
