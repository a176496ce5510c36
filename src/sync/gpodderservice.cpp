/*
 * Carries out the sync service's operations as JSON requests under a path for each user. Connect
 * has to come first: it logs in, then makes sure the account knows the device that the
 * subscription paths name. Every later request goes through Call, which renews an expired session,
 * while LogIn talks to the connection directly and so cannot recurse into Call. Replies pass the
 * status check before they are parsed, and either step can fail the operation with a text in
 * *pError.
 */
#include "sync/gpodderservice.h"

#include <QUrl>

namespace {

const QByteArray kSessionCookie = QByteArrayLiteral("sessionid");

// Makes a name fit to be one path segment: a slash is encoded too, so "a/b" becomes "a%2Fb" and
// cannot open a further path level.
QString Encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

} // namespace

CGpodderService::CGpodderService(CSyncAccount account, CNetworkSettings settings)
    : CSyncService(std::move(account), std::move(settings))
{
}

QString CGpodderService::UserPath(const char* folder) const
{
    // Both arguments go into one arg() call because an encoded name can hold text like "%20".
    // Chained calls could take its "%2" for a place marker and put the next argument there.
    return QStringLiteral("/api/2/%1/%2").arg(QLatin1String(folder), Encoded(m_account.strUser));
}

bool CGpodderService::LogIn(QString* pError)
{
    const CSyncReply reply = m_connection.Login(UserPath("auth") + QStringLiteral("/login.json"), kSessionCookie);
    if (reply.bOk)
        return true;
    // A refused login, or a status of 0, ends the attempt and leaves m_bSessions true, so the next
    // Connect tries to log in again. Other failures fall through to working without a session.
    if (reply.bAuthFailed || reply.nStatus == 0) {
        *pError = reply.strError;
        return false;
    }
    // A server without sessions (or one that gave no cookie): Basic authentication on
    // every request works as well.
    m_bSessions = false;
    return true;
}

CSyncReply CGpodderService::Call(const QString& path, const QByteArray* json)
{
    CSyncReply reply = json ? m_connection.Post(path, *json) : m_connection.Get(path);
    // Without a session there is nothing to renew, so a refusal goes straight back to the caller.
    // The repeat happens at most once, and its reply is returned whatever it says. When the login
    // fails, the first reply is returned with the login's error text in it. A null json means GET,
    // otherwise POST, for both tries.
    if (reply.bAuthFailed && m_connection.HasSession()) {
        // The session expired: a new one, then the request once more.
        QString error;
        m_connection.DropSession();
        if (!LogIn(&error)) {
            reply.strError = error;
            return reply;
        }
        reply = json ? m_connection.Post(path, *json) : m_connection.Get(path);
    }
    return reply;
}

bool CGpodderService::Connect(QString* pError)
{
    if (!IsValidDeviceId(m_account.strDevice)) {
        *pError = QStringLiteral("the device name \"%1\" is not a device id (letters, digits, \".\", \"_\" and \"-\")")
                      .arg(m_account.strDevice);
        return false;
    }
    if (m_bSessions && !m_connection.HasSession() && !LogIn(pError))
        return false;
    const CSyncReply devices = Call(UserPath("devices") + QStringLiteral(".json"), nullptr);
    QStringList ids;
    if (!Succeeded(devices, pError) || !ParseDeviceList(devices.body, &ids, pError))
        return false;
    // A device the server already lists is left as it is, so a caption changed there is not
    // overwritten.
    if (ids.contains(m_account.strDevice))
        return true;
    const QByteArray device = QByteArrayLiteral("{\"caption\":\"Media Host\",\"type\":\"desktop\"}");
    return Succeeded(Call(UserPath("devices") + u'/' + Encoded(m_account.strDevice) + QStringLiteral(".json"), &device),
                     pError);
}

bool CGpodderService::GetSubscriptions(qint64 since, CSubscriptionChanges* pChanges, QString* pError)
{
    // arg() applies to the last literal alone, before the parts are joined, so percent signs in
    // the encoded device name are not read as place markers.
    const CSyncReply reply = Call(UserPath("subscriptions") + u'/' + Encoded(m_account.strDevice) +
                                      QStringLiteral(".json?since=%1").arg(since),
                                  nullptr);
    return Succeeded(reply, pError) && ParseSubscriptionChanges(reply.body, pChanges, pError);
}

bool CGpodderService::UploadSubscriptions(const QStringList& add, const QStringList& remove, CUploadReply* pReply,
                                          QString* pError)
{
    const QByteArray body = WriteSubscriptionChange(add, remove);
    const CSyncReply reply =
        Call(UserPath("subscriptions") + u'/' + Encoded(m_account.strDevice) + QStringLiteral(".json"), &body);
    return Succeeded(reply, pError) && ParseUploadReply(reply.body, pReply, pError);
}

bool CGpodderService::GetActionsPage(qint64 since, CEpisodeActions* pActions, QString* pError)
{
    const CSyncReply reply = Call(UserPath("episodes") + QStringLiteral(".json?since=%1").arg(since), nullptr);
    return Succeeded(reply, pError) && ParseEpisodeActions(reply.body, pActions, pError);
}

bool CGpodderService::UploadBatch(const std::vector<CSyncAction>& batch, QString* pError)
{
    const QByteArray body = WriteEpisodeActions(batch, m_account.strDevice);
    const CSyncReply reply = Call(UserPath("episodes") + QStringLiteral(".json"), &body);
    // The reply must parse for the batch to count as uploaded, but its contents are dropped here.
    CUploadReply parsed;
    return Succeeded(reply, pError) && ParseUploadReply(reply.body, &parsed, pError);
}
