/*
 * Sends the account's requests to one sync server through libcurl and turns each result into a
 * CSyncReply holding either a body or a reason for the user. The public calls all end in Request,
 * which checks the server address first and then repeats RequestOnce while a failure counts as
 * retryable. RequestOnce sets up a new transfer each time, whose callbacks fill a CReceived on its
 * stack and watch the abort flag. Login keeps a session cookie in m_strCookie, and later requests
 * send it in place of the password.
 */
#include "sync/syncconnection.h"

#include "framework/core/urltransfer.h"

#include <QList>
#include <QUrl>

namespace {

// Lives for one transfer; pAbort must be set before it starts, since both callbacks dereference
// it.
struct CReceived {
    QByteArray data;
    bool bTooLarge = false;
    const std::atomic<bool>* pAbort = nullptr;
};

size_t WriteReply(char* ptr, size_t size, size_t nmemb, void* user)
{
    auto* received = static_cast<CReceived*>(user);
    const size_t n = size * nmemb;
    // Taking fewer bytes than were handed over makes libcurl end the transfer with a write error.
    if (received->pAbort->load())
        return 0;
    // Checked before the append, so the buffer never grows past the limit; bTooLarge lets
    // RequestOnce tell this stop from other write errors.
    if (received->data.size() + static_cast<qint64>(n) > kMaxSyncReplyBytes) {
        received->bTooLarge = true;
        return 0;
    }
    received->data.append(ptr, static_cast<qsizetype>(n));
    return n;
}

// libcurl calls this even while no data arrives, so an abort also works while the server is
// silent; a nonzero result ends the transfer.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<CReceived*>(user)->pAbort->load() ? 1 : 0;
}

// The value of the cookie named name among the cookies libcurl received ("name=value"),
// empty when there is none or it could not be sent back as it is.
QByteArray ReceivedCookie(CURL* curl, const QByteArray& name)
{
    curl_slist* cookies = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &cookies) != CURLE_OK)
        return {};
    QByteArray found;
    // Netscape cookie-file lines: domain, tailmatch, path, secure, expires, name, value.
    for (curl_slist* line = cookies; line; line = line->next) {
        // split keeps empty parts, so a cookie with an empty value still has seven fields and is
        // dropped by the check on its value.
        const QList<QByteArray> fields = QByteArray(line->data).split('\t');
        if (fields.size() == 7 && fields[5] == name) {
            // A ';' would end the value inside the Cookie header and begin another cookie.
            const QByteArray value = CleanHeaderValue(fields[6]);
            if (!value.isEmpty() && !value.contains(';') && !value.contains(' '))
                found = name + '=' + value;
        }
    }
    curl_slist_free_all(cookies);
    return found;
}

QString FailureText(CURLcode code, long status, const char* detail)
{
    // The status comes before the curl code, so a 401 gets this text however the transfer itself
    // ended.
    if (status == 401)
        return QStringLiteral("wrong user name or password");
    if (code == CURLE_COULDNT_RESOLVE_HOST)
        return QStringLiteral("server not found");
    return TransferErrorText(code, status, detail);
}

} // namespace

bool IsLoopbackHost(const QString& input)
{
    QString host = input.toLower();
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    if (host == QLatin1String("localhost") || host == QLatin1String("::1"))
        return true;
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4 || parts[0] != QLatin1String("127"))
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        // toInt also accepts a sign, so the first character must be a digit: "127.0.0.+1" is
        // refused. The size limit refuses parts such as "0001".
        if (!ok || n < 0 || n > 255 || part.isEmpty() || part.size() > 3 || !part.at(0).isDigit())
            return false;
    }
    return true;
}

QString CheckSyncServerAddress(const QString& server)
{
    const QUrl url(server, QUrl::StrictMode);
    if (server.trimmed().isEmpty())
        return QStringLiteral("no server address is set");
    // An address typed without a scheme, such as "example.org/sync", parses as a relative path
    // with no host and is refused here.
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("the server address %1 is not an address").arg(server);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return {};
    if (scheme == QLatin1String("http")) {
        if (IsLoopbackHost(url.host()))
            return {};
        return QStringLiteral("the password would travel unencrypted to %1: use an https:// address").arg(url.host());
    }
    return QStringLiteral("the server address %1 is neither https:// nor http://").arg(server);
}

CSyncConnection::CSyncConnection(QString server, QString user, QString password, CNetworkSettings settings)
    : m_strServer(std::move(server)), m_strUser(std::move(user)), m_strPassword(std::move(password)),
      m_settings(std::move(settings))
{
    while (m_strServer.endsWith(u'/'))
        m_strServer.chop(1);
}

CSyncReply CSyncConnection::Get(const QString& path) { return Request(path, nullptr, {}); }

CSyncReply CSyncConnection::Post(const QString& path, const QByteArray& json) { return Request(path, &json, {}); }

CSyncReply CSyncConnection::PostForm(const QString& path, const QByteArray& form)
{
    return Request(path, &form, {}, QByteArrayLiteral("application/x-www-form-urlencoded"));
}

CSyncReply CSyncConnection::Login(const QString& path, const QByteArray& cookieName)
{
    // Cleared first, so a failed login leaves no old session behind and later requests go back to
    // the password.
    m_strCookie.clear();
    // A pointer to an empty body still means POST; a null one would make this a GET.
    const QByteArray empty;
    return Request(path, &empty, cookieName);
}

CSyncReply CSyncConnection::Request(const QString& path, const QByteArray* body, const QByteArray& cookieName,
                                    const QByteArray& contentType)
{
    CSyncReply reply;
    const QString refused = CheckSyncServerAddress(m_strServer);
    if (!refused.isEmpty()) {
        reply.strError = refused;
        return reply;
    }
    const QByteArray url = (m_strServer + path).toUtf8();
    auto stopped = [this] { return m_bAbort.load(); };
    // tries counts the first request too: with nMaxTries 3 there are at most three requests and
    // two waits, and with 1 or less there is a single request.
    for (int tries = 1;; ++tries) {
        bool retry = false;
        qint64 retryAfterMs = -1;
        reply = RequestOnce(url, body, cookieName, contentType, &retry, &retryAfterMs);
        if (!retry || tries >= m_settings.nMaxTries)
            return reply;
        // An abort during the wait returns the last failed reply, with its own error text.
        if (!WaitUnlessStopped(RetryDelayMs(tries, retryAfterMs, m_settings.nRetryDelayMs), stopped))
            return reply;
    }
}

CSyncReply CSyncConnection::RequestOnce(const QByteArray& url, const QByteArray* body, const QByteArray& cookieName,
                                        const QByteArray& contentType, bool* pRetry, qint64* pRetryAfterMs)
{
    CSyncReply reply;
    CReceived received;
    received.pAbort = &m_bAbort;
    CTransferSetup transfer;
    if (m_bAbort || !transfer.Prepare({url, CUrlPolicy::NetworkOnly, &m_settings, CTransferKind::Feed,
                                       {{"Content-Type", body ? contentType : QByteArray()},
                                        {"Accept", QByteArray("application/json")}},
                                       WriteReply, &received, OnProgress, &received})) {
        reply.strError = m_bAbort ? QStringLiteral("aborted") : QStringLiteral("cannot create a transfer");
        return reply;
    }
    CURL* curl = transfer.Handle();
    // Credentials and session cookies go to the address given and nowhere else: no redirect
    // is followed (a POST that follows one would not arrive as sent anyway).
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    const QByteArray user = m_strUser.toUtf8();
    const QByteArray password = m_strPassword.toUtf8();
    // A login has a cookieName and so goes with the password. Without a cookie and without a user
    // name, neither is sent.
    if (!m_strCookie.isEmpty() && cookieName.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_COOKIE, m_strCookie.constData());
    } else if (!m_strUser.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    // libcurl keeps received cookies only once its engine is on, and ReceivedCookie reads them
    // from there.
    if (!cookieName.isEmpty())
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, ""); // the cookie engine, in memory only
    // libcurl does not copy POSTFIELDS, so the body must outlive Perform. The explicit size keeps
    // it from measuring the body up to a zero byte.
    if (body) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->constData());
    }
    const CURLcode code = transfer.Perform();
    reply.nStatus = transfer.ResponseCode();
    // Abort and size limit are tested before the curl code, since both surface there as plain
    // transfer errors; returning here also leaves *pRetry false.
    if (m_bAbort) {
        reply.strError = QStringLiteral("aborted");
        return reply;
    }
    if (received.bTooLarge) {
        reply.strError = QStringLiteral("the server's reply is larger than %1 bytes").arg(kMaxSyncReplyBytes);
        return reply;
    }
    if (code != CURLE_OK || reply.nStatus >= 400) {
        reply.bAuthFailed = reply.nStatus == 401;
        reply.strError = FailureText(code, reply.nStatus, transfer.ErrorText());
        *pRetry = IsRetryable(code, reply.nStatus);
        *pRetryAfterMs = transfer.Headers().nRetryAfterMs;
        return reply;
    }
    // A redirect is reported, not followed or retried. The location is null when the server named
    // none, and the string belongs to the curl handle.
    if (reply.nStatus >= 300) {
        char* location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        reply.strError = location ? QStringLiteral("the server sends the request to %1: set the server address to it")
                                        .arg(QString::fromUtf8(CleanHeaderValue(location)))
                                  : HttpStatusText(reply.nStatus);
        return reply;
    }
    // A login that succeeds over HTTP but brings no usable cookie counts as failed, so bOk after
    // Login implies a session.
    if (!cookieName.isEmpty()) {
        m_strCookie = ReceivedCookie(curl, cookieName);
        if (m_strCookie.isEmpty()) {
            reply.strError = QStringLiteral("the server gave no session");
            return reply;
        }
    }
    reply.bOk = true;
    reply.body = std::move(received.data);
    return reply;
}
