#include "framework/core/curlhandle.h"

#include <QFile>
#include <QDir>

#include <algorithm>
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

QByteArray DefaultUserAgent() { return QByteArrayLiteral("mediahost/" MEDIAHOST_VERSION); }

void ApplyCommonOptions(CURL* curl, CUrlPolicy policy, const CNetworkSettings& settings, CTransferKind kind)
{
    constexpr long kConnectTimeoutSeconds = 30;
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // libcurl copies the texts it is given.
    const QByteArray agent = settings.strUserAgent.isEmpty() ? DefaultUserAgent() : settings.strUserAgent.toUtf8();
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    // Without a proxy of its own libcurl reads http_proxy, https_proxy, all_proxy and no_proxy.
    if (!settings.strProxy.isEmpty())
        curl_easy_setopt(curl, CURLOPT_PROXY, settings.strProxy.toUtf8().constData());
    if (!settings.strCaBundle.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, QFile::encodeName(settings.strCaBundle).constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR,
                     policy == CUrlPolicy::AllowLocal ? "http,https,ftp,file" : "http,https,ftp");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (kind == CTransferKind::Feed) {
        // Every encoding libcurl can decode; the write callback sees the decoded body, so
        // the size cap holds after decoding. A server that trickles a document cannot hold
        // the fetch past its deadline.
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, std::max(1L, settings.nFeedTimeoutSeconds));
    } else {
        // The file as the server holds it: a small compressed body must not unpack into an
        // unbounded one on disk. Long downloads have no deadline, only the low-speed rule.
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, nullptr);
        curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, settings.nLowSpeedLimit));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, settings.nLowSpeedTime));
    }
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

QString AbsoluteLocalPath(const QString& path)
{
    return path.startsWith(u'/') ? path : QDir::currentPath() + u'/' + path;
}

QByteArray ToCurlUrl(const QString& pathOrUrl)
{
    if (pathOrUrl.isEmpty())
        return {};
    if (!IsPlainLocalPath(pathOrUrl))
        return pathOrUrl.toUtf8();
    return QUrl::fromLocalFile(AbsoluteLocalPath(pathOrUrl)).toEncoded();
}
