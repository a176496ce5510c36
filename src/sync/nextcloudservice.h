// The Nextcloud app GPodder Sync: Basic authentication with the user's (app) password on
// every request, no devices, subscriptions and episode actions per account, actions in
// batches of 30.
#pragma once

#include "sync/syncservice.h"

class CNextcloudService : public CSyncService {
public:
    CNextcloudService(CSyncAccount account, CNetworkSettings settings);

    bool Connect(QString* pError) override;
    bool GetSubscriptions(qint64 since, CSubscriptionChanges* pChanges, QString* pError) override;
    bool UploadSubscriptions(const QStringList& add, const QStringList& remove, CUploadReply* pReply,
                             QString* pError) override;

    static constexpr size_t kBatchSize = 30;
    static constexpr const char* kBase = "/index.php/apps/gpoddersync";

protected:
    bool GetActionsPage(qint64 since, CEpisodeActions* pActions, QString* pError) override;
    bool UploadBatch(const std::vector<CSyncAction>& batch, QString* pError) override;
    size_t BatchSize() const override { return kBatchSize; }
};
