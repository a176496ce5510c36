#include "framework/core/curlhandle.h"

#include <QFileInfo>
#include <QUrl>
#include <mutex>

void EnsureCurlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CCurlHandle::CCurlHandle()
{
    EnsureCurlInitialised();
    m_curl = curl_easy_init();
}

CCurlHandle::~CCurlHandle()
{
    if (m_curl)
        curl_easy_cleanup(m_curl);
}

CCurlHandle::CCurlHandle(CCurlHandle&& other) noexcept : m_curl(other.m_curl) { other.m_curl = nullptr; }

CCurlHandle& CCurlHandle::operator=(CCurlHandle&& other) noexcept
{
    if (this != &other) {
        if (m_curl)
            curl_easy_cleanup(m_curl);
        m_curl = other.m_curl;
        other.m_curl = nullptr;
    }
    return *this;
}

void ApplyCommonOptions(CURL* curl, CUrlPolicy policy)
{
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A transfer slower than 1 byte/s for 60 s counts as stalled.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "mediahost-podcast/1.0");
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR,
                     policy == CUrlPolicy::AllowLocal ? "http,https,ftp,file" : "http,https,ftp");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
}

bool IsLocalPathOrFileUrl(const QString& pathOrUrl)
{
    if (pathOrUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return true;
    // Anything with a scheme ("x://") is a URL; everything else is a path.
    qsizetype colon = pathOrUrl.indexOf(QLatin1String("://"));
    return colon <= 0;
}

bool IsPlainLocalPath(const QString& pathOrUrl)
{
    return IsLocalPathOrFileUrl(pathOrUrl) && !pathOrUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

QByteArray ToCurlUrl(const QString& pathOrUrl)
{
    if (pathOrUrl.isEmpty())
        return {};
    if (!IsPlainLocalPath(pathOrUrl))
        return pathOrUrl.toUtf8();
    return QUrl::fromLocalFile(QFileInfo(pathOrUrl).absoluteFilePath()).toEncoded();
}
