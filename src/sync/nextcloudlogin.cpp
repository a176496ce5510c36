/*
 * Obtains an app password by way of the user's browser. Start asks the server for a login address
 * and a token, and the caller opens that address. WaitForGrant then repeats Poll with the same
 * start data until an answer other than 404 arrives, the polls run out or the caller stops it. The
 * parse functions check each reply in full and fill the result only on success, so a failed call
 * leaves the caller's structure as it was.
 */
#include "sync/nextcloudlogin.h"

#include "store/settings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrl>
#include <algorithm>

namespace {

// Text that is not JSON, or whose top level is not an object, gives an empty object. Each lookup
// in it then yields an empty string, which the callers' isEmpty() tests turn into an error.
QJsonObject ReadObject(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// The part of address below server ("/login/v2/poll"), when address is an address below
// it; empty otherwise.
QString PathBelow(const QString& address, const QString& server)
{
    const QUrl url(address, QUrl::StrictMode);
    const QUrl base(server, QUrl::StrictMode);
    if (!url.isValid() || !base.isValid() || url.scheme().toLower() != base.scheme().toLower() ||
        url.host() != base.host() || url.port(-1) != base.port(-1) || !url.userInfo().isEmpty())
        return {};
    // Trailing slashes go first so that exactly one can be required after the base path. With a
    // base of "/cloud/", the path "/cloud/login/v2/poll" gives "/login/v2/poll", while
    // "/cloudy/login" is turned down because "/cloud/" does not start it.
    QString basePath = base.path(QUrl::FullyEncoded);
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(basePath + u'/') || path.contains(QLatin1String("/../")) || path.endsWith(QLatin1String("/..")))
        return {};
    QString below = path.mid(basePath.size());
    if (url.hasQuery())
        below += u'?' + url.query(QUrl::FullyEncoded);
    return below;
}

} // namespace

bool ParseLoginFlowStart(const QByteArray& json, const QString& server, CLoginFlowStart* pStart, QString* pError)
{
    const QJsonObject root = ReadObject(json);
    const QJsonObject poll = root.value(QLatin1String("poll")).toObject();
    const QString token = poll.value(QLatin1String("token")).toString();
    const QString endpoint = poll.value(QLatin1String("endpoint")).toString();
    const QString login = root.value(QLatin1String("login")).toString();
    if (token.isEmpty() || token.size() > 1024 || endpoint.isEmpty() || login.isEmpty()) {
        *pError = QStringLiteral("the server did not start a login (is it a Nextcloud?)");
        return false;
    }
    CLoginFlowStart start;
    start.strPollPath = PathBelow(endpoint, server);
    // For the login address only the check matters: the browser gets it whole, whereas the poll
    // address is kept as a path for m_connection to send to.
    if (start.strPollPath.isEmpty() || PathBelow(login, server).isEmpty()) {
        *pError = QStringLiteral("the server's login addresses are not on %1").arg(server);
        return false;
    }
    start.strLoginUrl = login;
    start.token = token.toUtf8();
    *pStart = std::move(start);
    return true;
}

bool ParseLoginFlowResult(const QByteArray& json, CLoginFlowResult* pResult, QString* pError)
{
    const QJsonObject root = ReadObject(json);
    CLoginFlowResult result;
    result.strUser = root.value(QLatin1String("loginName")).toString();
    result.strAppPassword = root.value(QLatin1String("appPassword")).toString();
    if (result.strUser.isEmpty() || result.strAppPassword.isEmpty() || result.strUser.size() > 1024 ||
        result.strAppPassword.size() > 1024) {
        *pError = QStringLiteral("the server's answer holds no user name and app password");
        return false;
    }
    *pResult = std::move(result);
    return true;
}

// m_strServer must stay declared before m_connection: members are initialised in that order, and
// the connection is built from the string.
CNextcloudLoginFlow::CNextcloudLoginFlow(QString server, CNetworkSettings settings)
    : m_strServer(std::move(server)), m_connection(m_strServer, {}, {}, std::move(settings))
{
    while (m_strServer.endsWith(u'/'))
        m_strServer.chop(1);
}

CNextcloudLoginFlow::CNextcloudLoginFlow(QString server) : CNextcloudLoginFlow(std::move(server), ReadNetworkSettings()) {}

bool CNextcloudLoginFlow::Start(CLoginFlowStart* pStart, QString* pError)
{
    const CSyncReply reply = m_connection.PostForm(QStringLiteral("/index.php/login/v2"), {});
    if (!reply.bOk) {
        *pError = reply.strError;
        return false;
    }
    return ParseLoginFlowStart(reply.body, m_strServer, pStart, pError);
}

CNextcloudLoginFlow::CPoll CNextcloudLoginFlow::Poll(const CLoginFlowStart& start, CLoginFlowResult* pResult,
                                                     QString* pError)
{
    // The token is percent-encoded because the body is form data, where a raw "+" or "&" would
    // change its meaning.
    const CSyncReply reply =
        m_connection.PostForm(start.strPollPath, "token=" + QUrl::toPercentEncoding(QString::fromUtf8(start.token)));
    // 404 until the user has granted access.
    if (reply.nStatus == 404)
        return CPoll::Pending;
    if (!reply.bOk) {
        *pError = reply.strError;
        return CPoll::Failed;
    }
    return ParseLoginFlowResult(reply.body, pResult, pError) ? CPoll::Granted : CPoll::Failed;
}

CNextcloudLoginFlow::CPoll CNextcloudLoginFlow::WaitForGrant(const CLoginFlowStart& start, int nIntervalMs,
                                                             int nMaxPolls, const std::function<bool()>& stopped,
                                                             CLoginFlowResult* pResult, QString* pError)
{
    constexpr int kSliceMs = 100;
    for (int i = 0; i < nMaxPolls; ++i) {
        // A stop returns Pending without touching *pError, unlike running out of polls, which
        // returns Pending with a reason.
        if (stopped())
            return CPoll::Pending;
        const CPoll poll = Poll(start, pResult, pError);
        if (poll != CPoll::Pending)
            return poll;
        // The wait is cut into slices so that a stop is noticed early: 250 ms is slept as 100, 100
        // and 50. It also follows the last poll, so the whole interval passes before giving up.
        for (int waited = 0; waited < nIntervalMs && !stopped(); waited += kSliceMs)
            QThread::msleep(static_cast<unsigned long>(std::min(kSliceMs, nIntervalMs - waited)));
    }
    // Widened to 64 bits before multiplying, as the product can exceed an int. For example, 2000
    // ms and 600 polls give 1200 seconds, reported as 20 minutes; 100 ms and 5 polls give 0,
    // raised to 1 second.
    const qint64 seconds = std::max<qint64>(1, static_cast<qint64>(nIntervalMs) * nMaxPolls / 1000);
    *pError = seconds >= 60 ? QStringLiteral("no access was granted within %1 minutes").arg(seconds / 60)
                            : QStringLiteral("no access was granted within %1 seconds").arg(seconds);
    return CPoll::Pending;
}
