// The HTTP side of synchronisation: requests to one server with the account's credentials,
// over the system's one transfer setup (TLS verified, proxy, agent). The password travels
// as HTTP Basic authentication, or not at all once the server gave a session cookie.
#pragma once

#include "framework/core/curlhandle.h"
#include "framework/core/export.h"

#include <QByteArray>
#include <QString>
#include <atomic>

// A sync server's reply: its body when the request succeeded, else the reason for the user.
struct CSyncReply {
    bool bOk = false;
    long nStatus = 0;
    QByteArray body;
    QString strError;
    bool bAuthFailed = false; // the server answered 401
};

// Replies larger than this are refused (a year of actions of a busy listener is far less).
constexpr qint64 kMaxSyncReplyBytes = 64LL * 1024 * 1024;

// Why a server address cannot carry the account's password; empty when it can. Only https
// addresses qualify, and plain http to this machine's loopback addresses (127.0.0.0/8,
// ::1, localhost), which never leaves it.
PODCAST_API QString CheckSyncServerAddress(const QString& server);
// True for a host name that names this machine's loopback interface.
bool IsLoopbackHost(const QString& host);

class CSyncConnection {
public:
    // server: the base address ("https://gpodder.example"), without a trailing "/".
    CSyncConnection(QString server, QString user, QString password, CNetworkSettings settings);

    // A GET or POST of path (beginning with "/", query included) below the server address.
    // A request with a session cookie sends it instead of the password.
    CSyncReply Get(const QString& path);
    CSyncReply Post(const QString& path, const QByteArray& json);
    // A POST of a form ("token=..."); without a user name no credentials are sent.
    CSyncReply PostForm(const QString& path, const QByteArray& form);
    // POSTs with the password and keeps the session cookie named cookieName that the server
    // sets; the reply says whether it worked (a server without sessions answers 404).
    CSyncReply Login(const QString& path, const QByteArray& cookieName);
    bool HasSession() const { return !m_strCookie.isEmpty(); }
    void DropSession() { m_strCookie.clear(); }

    // Stops the transfer that runs and every later one (any thread).
    void Abort() { m_bAbort = true; }

private:
    // body: what a POST sends, of the type contentType; null for a GET.
    CSyncReply Request(const QString& path, const QByteArray* body, const QByteArray& cookieName,
                       const QByteArray& contentType = QByteArrayLiteral("application/json"));
    CSyncReply RequestOnce(const QByteArray& url, const QByteArray* body, const QByteArray& cookieName,
                           const QByteArray& contentType, bool* pRetry, qint64* pRetryAfterMs);

    QString m_strServer;
    QString m_strUser;
    QString m_strPassword;
    CNetworkSettings m_settings;
    QByteArray m_strCookie; // "name=value", empty without a session
    std::atomic<bool> m_bAbort{false};
};
