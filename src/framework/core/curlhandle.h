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

// Sets what every transfer shares: no signals, bounded redirects, TLS verification, a
// connect time-out and a stalled-transfer time-out, the allowed protocols, a user agent.
void ApplyCommonOptions(CURL* curl, CUrlPolicy policy);

// A path or URL as the user wrote it, as a URL libcurl understands: a plain path becomes
// a file:// URL. Returns an empty text for an empty input.
QByteArray ToCurlUrl(const QString& pathOrUrl);
// True when the text names a local file (a plain path or a file:// URL).
bool IsLocalPathOrFileUrl(const QString& pathOrUrl);
// True when the text is a plain path: local, and not written as a file:// URL.
bool IsPlainLocalPath(const QString& pathOrUrl);
