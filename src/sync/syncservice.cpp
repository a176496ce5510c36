/*
 * Holds what both sync protocols share: collecting episode actions page by page, uploading them in
 * batches, and choosing the service for an account. The loops here call virtual methods of the
 * concrete service, which supplies the single page, the single upload and the batch size. Progress
 * between pages lives in local variables; the object itself holds the account and the connection.
 */
#include "sync/syncservice.h"

#include "sync/gpodderservice.h"
#include "sync/nextcloudservice.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace {

// What makes two actions the same action, whichever reply brought them.
using CActionKey = std::tuple<QString, QString, QString, int, CTimeValue, qint64, qint64, qint64>;
CActionKey KeyOf(const CSyncAction& a)
{
    return {a.strPodcast, a.strEpisode, a.strDevice, static_cast<int>(a.nKind), a.tTimestamp, a.nStarted, a.nPosition,
            a.nTotal};
}

} // namespace

bool IsValidDeviceId(const QString& device)
{
    if (device.isEmpty() || device.size() > 64)
        return false;
    // The ranges are spelled out because QChar::isLetterOrNumber would also pass letters beyond
    // ASCII.
    return std::all_of(device.begin(), device.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
               c == u'_' || c == u'-';
    });
}

bool ParseSyncServiceName(const QString& name, CSyncServiceKind* pKind)
{
    if (name.compare(QLatin1String("gpodder"), Qt::CaseInsensitive) == 0) {
        *pKind = CSyncServiceKind::Gpodder;
        return true;
    }
    if (name.compare(QLatin1String("nextcloud"), Qt::CaseInsensitive) == 0) {
        *pKind = CSyncServiceKind::Nextcloud;
        return true;
    }
    return false;
}

// m_connection reads m_account, not the parameter, which has been moved from by then; this needs
// m_account declared first in the class.
CSyncService::CSyncService(CSyncAccount account, CNetworkSettings settings)
    : m_account(std::move(account)),
      m_connection(m_account.strServer, m_account.strUser, m_account.strPassword, std::move(settings))
{
}

CSyncService::~CSyncService() = default;

bool CSyncService::Succeeded(const CSyncReply& reply, QString* pError)
{
    if (!reply.bOk)
        *pError = reply.strError;
    return reply.bOk;
}

bool CSyncService::GetAllActions(qint64 since, CEpisodeActions* pActions, QString* pError)
{
    CEpisodeActions all;
    all.nTimestamp = since;
    std::set<CActionKey> seen;
    // With since 100, a first page with clock 200 leads to a request from 200; if that brings only
    // known actions, the loop ends and 200 is kept. At the page limit the call still succeeds,
    // with the clock reached so far.
    for (int page = 0; page < kMaxActionPages; ++page) {
        CEpisodeActions reply;
        if (!GetActionsPage(all.nTimestamp, &reply, pError))
            return false;
        bool bNew = false;
        for (CSyncAction& action : reply.arrActions) {
            if (seen.insert(KeyOf(action)).second) {
                all.arrActions.push_back(std::move(action));
                bNew = true;
            }
        }
        // A reply that brought nothing new, or whose clock did not move on, is the last.
        const bool bMovedOn = reply.nTimestamp > all.nTimestamp;
        all.nTimestamp = std::max(all.nTimestamp, reply.nTimestamp);
        if (!bNew || !bMovedOn)
            break;
    }
    *pActions = std::move(all);
    return true;
}

bool CSyncService::UploadActions(const std::vector<CSyncAction>& actions, size_t* pUploaded, QString* pError)
{
    *pUploaded = 0;
    // A batch size of 0 would never advance *pUploaded, and the loop would not end.
    const size_t batchSize = std::max<size_t>(1, BatchSize());
    // With 70 actions and batches of 30, *pUploaded goes 30, 60, 70; a failure in the second batch
    // leaves 30.
    while (*pUploaded < actions.size()) {
        const size_t end = std::min(actions.size(), *pUploaded + batchSize);
        const std::vector<CSyncAction> batch(actions.begin() + static_cast<std::ptrdiff_t>(*pUploaded),
                                             actions.begin() + static_cast<std::ptrdiff_t>(end));
        if (!UploadBatch(batch, pError))
            return false;
        *pUploaded = end;
    }
    return true;
}

std::unique_ptr<CSyncService> MakeSyncService(const CSyncAccount& account, const CNetworkSettings& settings)
{
    if (account.nService == CSyncServiceKind::Nextcloud)
        return std::make_unique<CNextcloudService>(account, settings);
    return std::make_unique<CGpodderService>(account, settings);
}
