#include "sync/syncengine.h"

#include "feed/feedaddress.h"
#include "store/archivesaver.h"
#include "store/episode.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "sync/syncmerge.h"
#include "sync/syncservice.h"

#include <QSet>

namespace {

bool IsSyncedFeed(const QString& url) { return ClassifyFeedAddress(url) == CFeedAddressKind::Network; }

CLocalEpisode LocalEpisodeOf(const CPodcast& podcast, const CEpisode& episode)
{
    CLocalEpisode local;
    local.strPodcast = podcast.m_strUrl;
    local.strEpisode = episode.m_strUrl;
    local.strGuid = episode.m_strGuid;
    local.state.bPlayed = episode.m_bPlayed;
    local.state.bNew = episode.m_bNew;
    local.state.nPosition = episode.m_nPosition;
    local.state.bDownloaded = episode.m_nStatus.load() == EPISODE_DOWNLOADED;
    local.nTotal = CEpisode::DurationSeconds(episode.m_strDuration.Get());
    local.tLastPlayed = episode.m_timeLastPlayed;
    return local;
}

// Gives the episode the listening state the server's action left, through the record's
// own change functions (each notes the change for the archive).
void ApplyListening(CEpisode& episode, const CSyncedEpisode& state)
{
    if (state.bPlayed) {
        episode.SetPlayed(TRUE);
        return;
    }
    if (episode.m_bPlayed)
        episode.SetPlayed(FALSE);
    if (episode.m_nPosition != state.nPosition)
        episode.StorePosition(state.nPosition, state.tChanged);
    if (state.bNew)
        episode.MarkNew();
    else
        episode.MarkSeen();
}

// The since of a request: a second before the stored one. A server whose since is
// exclusive would otherwise miss what was uploaded in the second its last answer was
// given; what comes twice is taken once.
qint64 Overlapping(qint64 since) { return since > 0 ? since - 1 : 0; }

QString Counted(int n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

} // namespace

QString CSyncOutcome::Describe() const
{
    QStringList parts;
    if (nSubscribed > 0)
        parts << Counted(nSubscribed, "podcast subscribed", "podcasts subscribed");
    if (nUnsubscribed > 0)
        parts << Counted(nUnsubscribed, "podcast removed", "podcasts removed");
    if (nEpisodesChanged > 0)
        parts << Counted(nEpisodesChanged, "episode updated", "episodes updated");
    if (nSubscriptionsSent + nActionsSent > 0)
        parts << Counted(nSubscriptionsSent + nActionsSent, "change sent", "changes sent");
    return parts.isEmpty() ? QStringLiteral("nothing changed") : parts.join(QStringLiteral(", "));
}

CSyncEngine::CSyncEngine(CSyncService& service, ISyncLibrary& library, CSyncState& state, qint64 thresholdSeconds)
    : m_service(service), m_library(library), m_state(state), m_nThreshold(thresholdSeconds)
{
}

QStringList CSyncEngine::LocalFeeds()
{
    QStringList feeds;
    m_library.WithRecords([&] {
        for (const CPodcast* podcast : m_library.GetSyncPodcasts())
            if (IsSyncedFeed(podcast->m_strUrl))
                feeds << podcast->m_strUrl;
    });
    return feeds;
}

CSyncOutcome CSyncEngine::Run(CTimeValue now)
{
    CSyncOutcome outcome;
    outcome.bOk = m_service.Connect(&outcome.strError) && SyncSubscriptions(&outcome) && SyncEpisodes(now, &outcome);
    m_state.tLastAttempt = now;
    if (!outcome.bOk && outcome.strError.isEmpty())
        outcome.strError = QStringLiteral("the server's answer could not be used");
    m_state.strLastFailure = outcome.bOk ? QString() : outcome.strError;
    return outcome;
}

bool CSyncEngine::SyncSubscriptions(CSyncOutcome* pOutcome)
{
    CSubscriptionChanges remote;
    if (!m_service.GetSubscriptions(m_state.bSubscriptionsMerged ? Overlapping(m_state.nSubscriptionsSince) : 0, &remote,
                                    &pOutcome->strError))
        return false;
    const CSubscriptionPlan plan =
        PlanSubscriptions(LocalFeeds(), m_state.arrSubscriptions, !m_state.bSubscriptionsMerged, remote);
    m_library.WithRecords([&] {
        for (const QString& url : plan.arrSubscribe) {
            // The server names feeds only: a local file or another scheme is never read for it.
            if (IsSyncedFeed(url) && m_library.AddSyncedPodcast(url))
                ++pOutcome->nSubscribed;
        }
        const QSet<QString> dropped = [&] {
            QSet<QString> set;
            for (const QString& url : plan.arrUnsubscribe)
                set.insert(FeedIdentity(url));
            return set;
        }();
        for (CPodcast* podcast : m_library.GetSyncPodcasts()) {
            if (dropped.contains(FeedIdentity(podcast->m_strUrl))) {
                m_library.RemoveSyncedPodcast(podcast);
                ++pOutcome->nUnsubscribed;
            }
        }
    });
    if (!plan.arrUploadAdd.isEmpty() || !plan.arrUploadRemove.isEmpty()) {
        // Until the server has them, the local changes stay changes against the stored set,
        // and the server's changes come again (taking them twice changes nothing).
        CUploadReply reply;
        if (!m_service.UploadSubscriptions(plan.arrUploadAdd, plan.arrUploadRemove, &reply, &pOutcome->strError))
            return false;
        pOutcome->nSubscriptionsSent = static_cast<int>(plan.arrUploadAdd.size() + plan.arrUploadRemove.size());
        m_library.WithRecords([&] {
            for (const auto& [from, to] : reply.arrUpdateUrls) {
                if (!IsSyncedFeed(to))
                    continue;
                const QString fromIdentity = FeedIdentity(from);
                const QString toIdentity = FeedIdentity(to);
                const std::vector<CPodcast*> podcasts = m_library.GetSyncPodcasts();
                const bool bTaken = std::any_of(podcasts.begin(), podcasts.end(), [&](const CPodcast* p) {
                    return FeedIdentity(p->m_strUrl) == toIdentity;
                });
                for (CPodcast* podcast : podcasts) {
                    if (!bTaken && FeedIdentity(podcast->m_strUrl) == fromIdentity) {
                        podcast->m_strUrl = to;
                        NoteArchiveChanged();
                    }
                }
            }
        });
    }
    m_state.arrSubscriptions = LocalFeeds();
    m_state.nSubscriptionsSince = remote.nTimestamp;
    m_state.bSubscriptionsMerged = true;
    return true;
}

bool CSyncEngine::SyncEpisodes(CTimeValue now, CSyncOutcome* pOutcome)
{
    CEpisodeActions remote;
    if (!m_service.GetAllActions(Overlapping(m_state.nActionsSince), &remote, &pOutcome->strError))
        return false;
    // The actions that waited for their episode go first: of equal times the server's new
    // ones win.
    std::vector<CSyncAction> actions = std::move(m_state.arrPending);
    actions.insert(actions.end(), std::make_move_iterator(remote.arrActions.begin()),
                   std::make_move_iterator(remote.arrActions.end()));
    CRemoteActions index(actions);

    // Each episode's new stored state, and the range of uploads it waits for.
    struct CPending {
        QString strKey;
        CSyncedEpisode stored;
        size_t nUploadEnd = 0; // its actions are uploads[.. nUploadEnd)
        const CSyncedEpisode* pOld = nullptr;
    };
    std::vector<CPending> pending;
    std::vector<CSyncAction> uploads;
    m_library.WithRecords([&] {
        for (CPodcast* podcast : m_library.GetSyncPodcasts()) {
            if (!IsSyncedFeed(podcast->m_strUrl))
                continue;
            // A fetch thread changes the episode list under the podcast's lock.
            CSingleLock lock(podcast->m_lock);
            for (CEpisode* episode : *podcast->m_pEpisodes) {
                const CLocalEpisode local = LocalEpisodeOf(*podcast, *episode);
                const QString key = EpisodeSyncKey(local.strPodcast, local.strGuid, local.strEpisode);
                const auto found = m_state.mapEpisodes.find(key);
                const CSyncedEpisode* pStored = found == m_state.mapEpisodes.end() ? nullptr : &found->second;
                CEpisodeDecision decision = DecideEpisode(local, pStored, index.LatestFor(local.strPodcast, local.strGuid,
                                                                                          local.strEpisode),
                                                          m_state.tLastSync, now, m_nThreshold);
                if (decision.apply) {
                    ApplyListening(*episode, *decision.apply);
                    ++pOutcome->nEpisodesChanged;
                }
                for (CSyncAction& action : decision.arrUpload)
                    uploads.push_back(std::move(action));
                pending.push_back({key, decision.stored, uploads.size(), pStored});
            }
        }
    });

    size_t uploaded = 0;
    QString uploadError;
    const bool bUploaded = m_service.UploadActions(uploads, &uploaded, &uploadError);
    pOutcome->nActionsSent = static_cast<int>(uploaded);

    std::map<QString, CSyncedEpisode> episodes;
    const CSyncedEpisode unchanged;
    for (const CPending& entry : pending) {
        // An episode whose actions did not all go up keeps its old state, so that its change
        // is found and sent next time.
        const bool bSent = entry.nUploadEnd <= uploaded;
        const CSyncedEpisode& keep = bSent ? entry.stored : (entry.pOld ? *entry.pOld : unchanged);
        if (keep.tChanged != 0 || !keep.SameStateAs(unchanged))
            episodes[entry.strKey] = keep;
    }
    m_state.mapEpisodes = std::move(episodes);
    // Actions for podcasts subscribed here whose episodes have not appeared wait for them.
    const QSet<QString> subscribed = [&] {
        QSet<QString> set;
        for (const QString& url : LocalFeeds())
            set.insert(FeedIdentity(url));
        return set;
    }();
    m_state.arrPending.clear();
    for (CSyncAction& action : index.Unmatched())
        if (subscribed.contains(FeedIdentity(action.strPodcast)))
            m_state.arrPending.push_back(std::move(action));
    if (m_state.arrPending.size() > kMaxPendingActions)
        m_state.arrPending.erase(m_state.arrPending.begin(),
                                 m_state.arrPending.end() - static_cast<std::ptrdiff_t>(kMaxPendingActions));
    m_state.nActionsSince = remote.nTimestamp;
    if (!bUploaded) {
        pOutcome->strError = uploadError;
        return false;
    }
    m_state.tLastSync = now;
    return true;
}
