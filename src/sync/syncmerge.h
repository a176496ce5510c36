// The rules of synchronisation, as pure functions of the library's state, the state the
// last sync left and what the server reports: which subscriptions to take, drop and send,
// and per episode which state wins and which actions go up.
#pragma once

#include "sync/syncprotocol.h"
#include "sync/syncstate.h"

#include <QStringList>
#include <map>
#include <optional>
#include <vector>

struct CSubscriptionPlan {
    QStringList arrSubscribe;   // remote addresses to subscribe to here
    QStringList arrUnsubscribe; // local addresses to remove here
    QStringList arrUploadAdd;   // local addresses the server does not have yet
    QStringList arrUploadRemove;
};

// local: the library's feed addresses; stored: those of the last sync (ignored on a first
// sync, which merges: nothing is removed on either side). Addresses compare by FeedIdentity;
// an address both added and removed by the server is left alone.
CSubscriptionPlan PlanSubscriptions(const QStringList& local, const QStringList& stored, bool bFirstSync,
                                    const CSubscriptionChanges& remote);

// One episode of the library as the rules see it.
struct CLocalEpisode {
    QString strPodcast; // the feed address
    QString strEpisode; // the media address
    QString strGuid;
    CSyncedEpisode state;  // tChanged unused
    qint64 nTotal = -1;    // the duration in seconds; -1 unknown
    CTimeValue tLastPlayed = 0;
};

// The outcome for one episode: the state it is to have here (when the server's wins), the
// actions to send (when the local one does), and what the sync state keeps for it.
struct CEpisodeDecision {
    std::optional<CSyncedEpisode> apply;
    std::vector<CSyncAction> arrUpload;
    CSyncedEpisode stored;
};

// remote: the latest play or new action of the server for the episode, if any. The latest
// timestamp wins, local or remote: a local change is dated by its play time when it was
// played since the last sync, else by now; an unchanged local state by the time stored for it;
// a tie keeps the local state. A remote play within thresholdSeconds of its total marks the
// episode played.
CEpisodeDecision DecideEpisode(const CLocalEpisode& local, const CSyncedEpisode* pStored, const CSyncAction* pRemote,
                               CTimeValue tLastSync, CTimeValue now, qint64 thresholdSeconds);

// The state a remote action gives an episode that is now in state current.
CSyncedEpisode StateFromAction(const CSyncAction& action, const CSyncedEpisode& current, qint64 thresholdSeconds);

// The server's actions by episode: a local episode finds those that name its guid or,
// whatever their guid, its media address (its podcast compared by FeedIdentity, media
// addresses likewise). Only play and new actions count; download and delete say nothing
// about listening.
class CRemoteActions {
public:
    explicit CRemoteActions(const std::vector<CSyncAction>& actions);
    // The latest of the episode's actions (of equal times the later in the list); null when
    // it has none. Every action of the episode counts as matched from then on.
    const CSyncAction* LatestFor(const QString& feedUrl, const QString& guid, const QString& mediaUrl);
    // The play and new actions that no episode asked for, oldest first.
    std::vector<CSyncAction> Unmatched() const;

private:
    const std::vector<CSyncAction>& m_arrActions;
    std::vector<bool> m_arrMatched;
    std::multimap<QString, size_t> m_mapByGuid;
    std::multimap<QString, size_t> m_mapByUrl;
};
