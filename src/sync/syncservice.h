// A synchronisation server as the sync engine sees it: subscription changes and episode
// actions since a time of the server's clock, and uploads of both. The two protocols
// (gpodder.net API v2, Nextcloud GPodder Sync) differ in paths, devices and batch sizes;
// fetching every page of a capped reply and uploading in batches are shared here.
#pragma once

#include "framework/core/curlhandle.h"
#include "framework/core/export.h"
#include "sync/syncconnection.h"
#include "sync/syncprotocol.h"

#include <memory>
#include <vector>

enum class CSyncServiceKind { Gpodder, Nextcloud };

// The account as the settings give it.
struct CSyncAccount {
    CSyncServiceKind nService = CSyncServiceKind::Gpodder;
    QString strServer;
    QString strUser;
    QString strDevice;
    QString strPassword;
};

// A device id as the gpodder.net API takes it: [A-Za-z0-9._-]+, at most 64 characters.
PODCAST_API bool IsValidDeviceId(const QString& device);
// The service of a settings text: "gpodder" or "nextcloud" (any case); false otherwise.
PODCAST_API bool ParseSyncServiceName(const QString& name, CSyncServiceKind* pKind);

class CSyncService {
public:
    explicit CSyncService(CSyncAccount account, CNetworkSettings settings);
    virtual ~CSyncService();
    CSyncService(const CSyncService&) = delete;
    CSyncService& operator=(const CSyncService&) = delete;

    // Opens the session and makes sure the account's device exists (where devices exist).
    virtual bool Connect(QString* pError) = 0;
    virtual bool GetSubscriptions(qint64 since, CSubscriptionChanges* pChanges, QString* pError) = 0;
    // add and remove never share an address (servers refuse such a request).
    virtual bool UploadSubscriptions(const QStringList& add, const QStringList& remove, CUploadReply* pReply,
                                     QString* pError) = 0;

    // Every action since since: a server that caps its reply is asked again from the time it
    // answered until a reply brings nothing new. An action that comes twice (servers differ
    // on whether since is inclusive) is kept once. pActions->nTimestamp is the since of the
    // next sync.
    bool GetAllActions(qint64 since, CEpisodeActions* pActions, QString* pError);
    // Uploads in batches of BatchSize(); *pUploaded is how many went up (a prefix of
    // actions), also when a later batch failed.
    bool UploadActions(const std::vector<CSyncAction>& actions, size_t* pUploaded, QString* pError);

    void Abort() { m_connection.Abort(); }
    const CSyncAccount& Account() const { return m_account; }

protected:
    virtual bool GetActionsPage(qint64 since, CEpisodeActions* pActions, QString* pError) = 0;
    virtual bool UploadBatch(const std::vector<CSyncAction>& batch, QString* pError) = 0;
    virtual size_t BatchSize() const = 0;

    // The reply of a request, or false with its reason.
    static bool Succeeded(const CSyncReply& reply, QString* pError);

    CSyncAccount m_account;
    CSyncConnection m_connection;
};

// The service of the account's kind.
std::unique_ptr<CSyncService> MakeSyncService(const CSyncAccount& account, const CNetworkSettings& settings);

// At most this many pages of actions are read in one sync.
constexpr int kMaxActionPages = 1000;
