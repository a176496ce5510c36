/*
 * Maps the sync service's operations onto one request each below kBase. There is no session or
 * device to set up, so each call stands alone: it sends, checks the status, then parses the body,
 * and the first step to fail supplies the error text.
 */
#include "sync/nextcloudservice.h"

CNextcloudService::CNextcloudService(CSyncAccount account, CNetworkSettings settings)
    : CSyncService(std::move(account), std::move(settings))
{
}

// Sends nothing and always succeeds, so a wrong address or password shows only at the first real
// request.
bool CNextcloudService::Connect(QString*) { return true; }

bool CNextcloudService::GetSubscriptions(qint64 since, CSubscriptionChanges* pChanges, QString* pError)
{
    const CSyncReply reply = m_connection.Get(QStringLiteral("%1/subscriptions?since=%2").arg(QLatin1String(kBase)).arg(since));
    return Succeeded(reply, pError) && ParseSubscriptionChanges(reply.body, pChanges, pError);
}

bool CNextcloudService::UploadSubscriptions(const QStringList& add, const QStringList& remove, CUploadReply* pReply,
                                            QString* pError)
{
    const CSyncReply reply = m_connection.Post(QStringLiteral("%1/subscription_change/create").arg(QLatin1String(kBase)),
                                               WriteSubscriptionChange(add, remove));
    return Succeeded(reply, pError) && ParseUploadReply(reply.body, pReply, pError);
}

bool CNextcloudService::GetActionsPage(qint64 since, CEpisodeActions* pActions, QString* pError)
{
    const CSyncReply reply = m_connection.Get(QStringLiteral("%1/episode_action?since=%2").arg(QLatin1String(kBase)).arg(since));
    return Succeeded(reply, pError) && ParseEpisodeActions(reply.body, pActions, pError);
}

bool CNextcloudService::UploadBatch(const std::vector<CSyncAction>& batch, QString* pError)
{
    // The device argument is left empty, as no request of this service names a device.
    const CSyncReply reply = m_connection.Post(QStringLiteral("%1/episode_action/create").arg(QLatin1String(kBase)),
                                               WriteEpisodeActions(batch, {}));
    // Parsed only to confirm that the server gave a proper answer; the values are not passed on.
    CUploadReply parsed;
    return Succeeded(reply, pError) && ParseUploadReply(reply.body, &parsed, pError);
}
