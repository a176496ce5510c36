// A move-only owner of one libcurl easy handle, and the transfer options every transfer of
// the system shares. libcurl is initialised once, before the first handle is made.
#pragma once

#include <curl/curl.h>

#include <QString>

class CCurlHandle {
public:
    CCurlHandle();
    ~CCurlHandle();
    CCurlHandle(CCurlHandle&& other) noexcept;
    CCurlHandle& operator=(CCurlHandle&& other) noexcept;
    CCurlHandle(const CCurlHandle&) = delete;
    CCurlHandle& operator=(const CCurlHandle&) = delete;

    CURL* get() const { return m_curl; }
    explicit operator bool() const { return m_curl != nullptr; }

private:
    CURL* m_curl = nullptr;
};

// Initialises libcurl for the process (idempotent, thread-safe).
void EnsureCurlInitialised();

// Which schemes a transfer may use. A document or enclosure named by a remote feed may
// only travel over the network; one that the user gave as a local file may be local.
enum class CUrlPolicy {
    NetworkOnly, // http, https, ftp; redirects only to http or https
    AllowLocal,  // also file:// (redirects still only to http or https)
};

// How the system talks to servers. The store fills it from the profile's "Network" section
// (ReadNetworkSettings); a default-made one holds the defaults.
constexpr long kDefaultFeedTimeoutSeconds = 120;
constexpr long kDefaultLowSpeedLimit = 1024;
constexpr long kDefaultLowSpeedTime = 60;
// A transfer that fails for a reason worth another try is tried at most this often in all.
constexpr int kMaxTransferTries = 3;
// The wait before the second try; the third waits twice as long.
constexpr long kDefaultRetryDelayMs = 1000;

struct CNetworkSettings {
    QString strUserAgent;          // empty: "mediahost/<version>"
    QString strProxy;              // empty: libcurl's proxy environment variables apply
    long nFeedTimeoutSeconds = kDefaultFeedTimeoutSeconds; // the whole of one feed transfer
    long nLowSpeedLimit = kDefaultLowSpeedLimit; // a download slower than this many bytes per second ...
    long nLowSpeedTime = kDefaultLowSpeedTime;   // ... for this many seconds fails
    QString strCaBundle;           // a PEM file of trusted certificates; empty: the system's
    int nMaxTries = kMaxTransferTries;
    long nRetryDelayMs = kDefaultRetryDelayMs;
};

// The User-Agent every request sends unless the settings name another.
QByteArray DefaultUserAgent();

// What a transfer carries: a feed document (compressed on the wire where the server can,
// with an overall deadline) or an episode's file (exactly as the server holds it, with the
// low-speed rule).
enum class CTransferKind { Feed, File };

// Sets what every transfer shares: no signals, bounded redirects, TLS verification, a
// connect time-out, the allowed protocols, the user agent and the proxy; and what the kind
// of transfer needs (see CTransferKind).
void ApplyCommonOptions(CURL* curl, CUrlPolicy policy, const CNetworkSettings& settings, CTransferKind kind);

// A path or URL as the user wrote it, as a URL libcurl understands: a plain path becomes
// a file:// URL. Returns an empty text for an empty input.
QByteArray ToCurlUrl(const QString& pathOrUrl);
// True when the text names a local file (a plain path or a file:// URL).
bool IsLocalPathOrFileUrl(const QString& pathOrUrl);
// True when the text is a plain path: local, and not written as a file:// URL.
bool IsPlainLocalPath(const QString& pathOrUrl);
// A plain local path made absolute against the working folder, as the file system reads it.
// Unlike QFileInfo, a path that starts with ":" is a file name here, not one of Qt's
// resources.
QString AbsoluteLocalPath(const QString& path);
