// The gpodder.net API v2 (gpodder.net, mygpo, oPodSync, gpodder2go): a session cookie from
// the login where the server offers one (renewed when it expires; Basic authentication on
// every request where it does not), the account's device created as a desktop when it is
// missing, subscriptions per device, episode actions per account in batches of 100.
#pragma once

#include "sync/syncservice.h"

class CGpodderService : public CSyncService {
public:
    CGpodderService(CSyncAccount account, CNetworkSettings settings);

    bool Connect(QString* pError) override;
    bool GetSubscriptions(qint64 since, CSubscriptionChanges* pChanges, QString* pError) override;
    bool UploadSubscriptions(const QStringList& add, const QStringList& remove, CUploadReply* pReply,
                             QString* pError) override;

    static constexpr size_t kBatchSize = 100;

protected:
    bool GetActionsPage(qint64 since, CEpisodeActions* pActions, QString* pError) override;
    bool UploadBatch(const std::vector<CSyncAction>& batch, QString* pError) override;
    size_t BatchSize() const override { return kBatchSize; }

private:
    // A request that, when the session has expired (401 with a cookie), logs in again once
    // and repeats.
    CSyncReply Call(const QString& path, const QByteArray* json);
    bool LogIn(QString* pError);
    QString UserPath(const char* folder) const; // "/api/2/<folder>/<user>"

    bool m_bSessions = true; // false once the server turned out to have no login
};
