#include "framework/core/urldownload.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Bigger receive buffers mean fewer write calls and callbacks for large enclosures.
constexpr long kReceiveBufferSize = 256 * 1024;

// A file made next to the download target that receives the body. It is removed again
// when it goes out of scope unless CommitTo has renamed it over the target.
class CPartFile {
public:
    CPartFile() = default;
    ~CPartFile()
    {
        Close();
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }
    CPartFile(const CPartFile&) = delete;
    CPartFile& operator=(const CPartFile&) = delete;

    bool Create(const QString& target)
    {
        QFileInfo info(target);
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Hidden, and unique per transfer: two episodes may share one target path.
            QString name = QStringLiteral("%1/.%2.%3.part")
                               .arg(info.absolutePath(), info.fileName())
                               .arg(QRandomGenerator::global()->generate64(), 0, 16);
            QByteArray path = QFile::encodeName(name);
            // Mode 0666 lets the umask decide, as for any file the user creates.
            int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                m_fd = fd;
                m_path = path;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    bool Write(const char* data, size_t size)
    {
        while (size > 0) {
            ssize_t n = ::write(m_fd, data, size);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    // A failing close can be the first report of a write that did not reach the disk.
    bool Close()
    {
        if (m_fd < 0)
            return true;
        int rc = ::close(m_fd);
        m_fd = -1;
        return rc == 0;
    }

    bool CommitTo(const QString& target)
    {
        if (!Close())
            return false;
        if (::rename(m_path.constData(), QFile::encodeName(target).constData()) != 0)
            return false;
        m_path.clear();
        return true;
    }

private:
    int m_fd = -1;
    QByteArray m_path;
};

struct CTransfer {
    CURL* curl = nullptr;
    IBindStatusCallback* callback = nullptr;
    CPartFile file;
    bool begun = false;
    bool aborted = false;
    bool writeFailed = false;
    qint64 total = 0;
    qint64 received = 0;

    bool Report(ULONG status)
    {
        if (!aborted && callback && FAILED(callback->OnProgress(received, total, status)))
            aborted = true;
        return !aborted;
    }

    bool Begin()
    {
        begun = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            total = static_cast<qint64>(length);
        return Report(BINDSTATUS_BEGINDOWNLOADDATA);
    }
};

size_t OnWrite(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<CTransfer*>(user);
    size_t bytes = size * count;
    if (!t->begun && !t->Begin())
        return 0;
    if (!t->file.Write(data, bytes)) {
        t->writeFailed = true;
        return 0;
    }
    t->received += static_cast<qint64>(bytes);
    return t->Report(BINDSTATUS_DOWNLOADINGDATA) ? bytes : 0;
}

// Called by libcurl at least about once a second even while no data flows, so an abort
// request is seen while the server is silent too.
int OnTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* t = static_cast<CTransfer*>(user);
    return t->Report(t->begun ? BINDSTATUS_DOWNLOADINGDATA : BINDSTATUS_CONNECTING) ? 0 : 1;
}

HRESULT ResultOf(CURLcode code, CURL* curl)
{
    switch (code) {
    case CURLE_OK:
        return S_OK;
    case CURLE_HTTP_RETURNED_ERROR: {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return status >= 400 && status < 500 ? INET_E_RESOURCE_NOT_FOUND : INET_E_DOWNLOAD_FAILURE;
    }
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

} // namespace

HRESULT URLDownloadToFile(const QString& url, const QString& fileName, IBindStatusCallback* callback,
                          CUrlPolicy policy)
{
    QByteArray curlUrl = ToCurlUrl(url);
    if (curlUrl.isEmpty())
        return INET_E_INVALID_URL;
    CCurlHandle handle;
    if (!handle)
        return E_FAIL;

    CTransfer t;
    t.curl = handle.get();
    t.callback = callback;
    if (fileName.isEmpty() || !t.file.Create(fileName))
        return STG_E_ACCESSDENIED;

    CURL* curl = handle.get();
    ApplyCommonOptions(curl, policy);
    curl_easy_setopt(curl, CURLOPT_URL, curlUrl.constData());
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnTransferInfo);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);

    CURLcode code = curl_easy_perform(curl);
    if (t.aborted)
        return E_ABORT;
    if (t.writeFailed)
        return STG_E_WRITEFAULT;
    if (code != CURLE_OK)
        return ResultOf(code, curl);

    // An empty body never reaches the write callback: it begins and ends here.
    if (!t.begun && !t.Begin())
        return E_ABORT;
    if (!t.file.Close())
        return STG_E_WRITEFAULT;
    if (!t.Report(BINDSTATUS_ENDDOWNLOADDATA))
        return E_ABORT;
    if (!t.file.CommitTo(fileName))
        return STG_E_WRITEFAULT;
    return S_OK;
}
