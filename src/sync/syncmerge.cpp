/*
 * Works out what a synchronisation has to change here and on the server, without doing any network
 * or library work itself. PlanSubscriptions compares the local feeds, the set stored at the last
 * sync and the server's changes. For episodes, a CRemoteActions index is built from the server's
 * actions, LatestFor picks the newest one for an episode, and DecideEpisode weighs it against the
 * local change since the stored state. Unmatched comes last, because it returns what no LatestFor
 * call has found.
 */
#include "sync/syncmerge.h"

#include "feed/feedaddress.h"

#include <QSet>

#include <algorithm>

namespace {

// Addresses are compared by FeedIdentity throughout, so two spellings with one identity count as
// the same feed.
QSet<QString> Identities(const QStringList& addresses)
{
    QSet<QString> set;
    for (const QString& address : addresses)
        set.insert(FeedIdentity(address));
    return set;
}

// The addresses of list whose identity is in (or, with bIn false, not in) set, each identity
// once.
QStringList Filter(const QStringList& list, const QSet<QString>& set, bool bIn)
{
    // Keeps the order of list and the first spelling of each identity, so results carry real
    // addresses and not identities.
    QStringList kept;
    QSet<QString> taken;
    for (const QString& address : list) {
        const QString identity = FeedIdentity(address);
        if (set.contains(identity) == bIn && !taken.contains(identity)) {
            taken.insert(identity);
            kept.append(address);
        }
    }
    return kept;
}

// Leaves the start, position and total at their defaults; the play actions below fill in all
// three.
CSyncAction ActionFor(const CLocalEpisode& local, CSyncActionKind kind, CTimeValue t)
{
    CSyncAction action;
    action.strPodcast = local.strPodcast;
    action.strEpisode = local.strEpisode;
    action.strGuid = local.strGuid;
    action.nKind = kind;
    action.tTimestamp = t;
    return action;
}

// The actions that tell the server of a local change of listening state from stored.
void AddListeningActions(const CLocalEpisode& local, const CSyncedEpisode& stored, CTimeValue t,
                         std::vector<CSyncAction>* pActions)
{
    // Adds one action at most. An episode that merely stops being new, unplayed and at position 0,
    // matches no branch and sends nothing.
    const CSyncedEpisode& now = local.state;
    if (now.bPlayed && !stored.bPlayed) {
        // Played is a play to the end. Without a known duration the end is the position
        // reached (at least 1 s), which every client reads as played.
        CSyncAction play = ActionFor(local, CSyncActionKind::Play, t);
        play.nTotal = local.nTotal > 0 ? local.nTotal : std::max<qint64>(1, std::max(now.nPosition, stored.nPosition));
        play.nPosition = play.nTotal;
        // The play runs on from the position last synced: stored 250 and total 1800 give 250 to
        // 1800. The minimum keeps the start from passing the end.
        play.nStarted = std::min(stored.nPosition, play.nTotal);
        pActions->push_back(play);
    } else if (!now.bPlayed && now.nPosition > 0 && (now.nPosition != stored.nPosition || stored.bPlayed)) {
        CSyncAction play = ActionFor(local, CSyncActionKind::Play, t);
        play.nPosition = now.nPosition;
        // Going from 300 to 900 is sent as a play from 300; going back to 200, or replaying a
        // played episode, is sent as a play from 0.
        play.nStarted = stored.nPosition < now.nPosition && !stored.bPlayed ? stored.nPosition : 0;
        play.nTotal = local.nTotal > 0 ? local.nTotal : -1;
        pActions->push_back(play);
    } else if (!now.bPlayed && now.nPosition == 0 &&
               ((now.bNew && !stored.bNew) || stored.bPlayed || stored.nPosition > 0)) {
        // Marked new or not played again, or started over: the episode is unheard.
        pActions->push_back(ActionFor(local, CSyncActionKind::New, t));
    }
}

// Leaves out bDownloaded and tChanged, so a download alone is no listening change.
bool SameListening(const CSyncedEpisode& a, const CSyncedEpisode& b)
{
    return a.bPlayed == b.bPlayed && a.bNew == b.bNew && a.nPosition == b.nPosition;
}

} // namespace

CSubscriptionPlan PlanSubscriptions(const QStringList& local, const QStringList& stored, bool bFirstSync,
                                    const CSubscriptionChanges& remote)
{
    CSubscriptionPlan plan;
    const QSet<QString> localSet = Identities(local);
    const QSet<QString> remoteAdd = Identities(remote.arrAdd);
    const QSet<QString> remoteRemove = Identities(remote.arrRemove);
    // An address the server lists as added and as removed says nothing certain.
    const QSet<QString> contested = QSet<QString>(remoteAdd).intersect(remoteRemove);
    const QStringList adds = Filter(remote.arrAdd, contested, false);
    const QStringList removes = Filter(remote.arrRemove, contested, false);
    // Without a stored set, a missing feed cannot be told from a removed one, so the first sync
    // only joins both sides and removes nothing.
    if (bFirstSync) {
        plan.arrSubscribe = Filter(adds, localSet, false);
        plan.arrUploadAdd = Filter(local, remoteAdd, false);
        return plan;
    }
    const QSet<QString> storedSet = Identities(stored);
    // Local changes are differences from the stored set: stored A, B and local A, C mean that C
    // was added here and B removed here.
    const QStringList localAdded = Filter(local, storedSet, false);
    const QStringList localRemoved = Filter(stored, localSet, false);
    const QSet<QString> localAddedSet = Identities(localAdded);
    const QSet<QString> localRemovedSet = Identities(localRemoved);
    // A change made here since the last sync wins over the server's opposite one.
    plan.arrSubscribe = Filter(Filter(adds, localSet, false), localRemovedSet, false);
    // Filtering local, not removes, yields the addresses as the library spells them. A feed added
    // here since the last sync stays even if the server removes it.
    plan.arrUnsubscribe = Filter(Filter(local, Identities(removes), true), localAddedSet, false);
    // What the server itself reported is not sent back to it.
    plan.arrUploadAdd = Filter(localAdded, remoteAdd, false);
    plan.arrUploadRemove = Filter(localRemoved, remoteRemove, false);
    return plan;
}

CSyncedEpisode StateFromAction(const CSyncAction& action, const CSyncedEpisode& current, qint64 thresholdSeconds)
{
    // Starts from the current state, so bDownloaded survives, and a play without a position only
    // clears bNew and sets the time.
    CSyncedEpisode state = current;
    state.bNew = false;
    if (action.nKind == CSyncActionKind::New) {
        state.bNew = true;
        state.bPlayed = false;
        state.nPosition = 0;
    } else if (action.nKind == CSyncActionKind::Play && action.nPosition >= 0) {
        // With a total of 1800 and a threshold of 30, position 1770 already counts as played.
        // Without a known total the position is taken as it is.
        if (action.nTotal > 0 && action.nPosition >= action.nTotal - thresholdSeconds) {
            state.bPlayed = true;
            state.nPosition = 0;
        } else {
            state.bPlayed = false;
            state.nPosition = action.nPosition;
        }
    }
    state.tChanged = action.tTimestamp;
    return state;
}

CEpisodeDecision DecideEpisode(const CLocalEpisode& local, const CSyncedEpisode* pStored, const CSyncAction* pRemote,
                               CTimeValue tLastSync, CTimeValue now, qint64 thresholdSeconds)
{
    const CSyncedEpisode stored = pStored ? *pStored : CSyncedEpisode{};
    CEpisodeDecision decision;
    decision.stored = stored;
    const bool bListeningChanged = !SameListening(local.state, stored);
    // Time of the local state: the stored one if nothing changed, else the last playing if it came
    // after the last sync, else now. On a first sync an undated difference gets 0, so that a dated
    // server action wins over it.
    CTimeValue tLocal = stored.tChanged;
    if (bListeningChanged)
        tLocal = local.tLastPlayed > tLastSync ? local.tLastPlayed : (tLastSync == 0 ? 0 : now);

    // Strictly later, so an equal time keeps the local side; an action sent from here and returned
    // by the server is not taken again.
    if (pRemote && pRemote->tTimestamp > tLocal) {
        CSyncedEpisode taken = StateFromAction(*pRemote, local.state, thresholdSeconds);
        if (!SameListening(taken, local.state))
            decision.apply = taken;
        // Stored even when nothing needs applying, so that the action's time is remembered.
        decision.stored = taken;
    } else if (bListeningChanged) {
        // An undated first-sync difference that no server action overrode is sent with the current
        // time.
        const CTimeValue t = tLocal > 0 ? tLocal : now;
        AddListeningActions(local, stored, t, &decision.arrUpload);
        decision.stored = local.state;
        decision.stored.tChanged = t;
    }
    // Downloads and deletions are this machine's own: they are told, never taken.
    if (local.state.bDownloaded != stored.bDownloaded) {
        decision.arrUpload.push_back(
            ActionFor(local, local.state.bDownloaded ? CSyncActionKind::Download : CSyncActionKind::Delete, now));
        if (decision.stored.tChanged == 0)
            decision.stored.tChanged = now;
    }
    // Follows the local state whichever side won above, so one download is not told again at the
    // next sync.
    decision.stored.bDownloaded = local.state.bDownloaded;
    return decision;
}

CRemoteActions::CRemoteActions(const std::vector<CSyncAction>& actions)
    : m_arrActions(actions), m_arrMatched(actions.size(), false)
{
    for (size_t i = 0; i < actions.size(); ++i) {
        const CSyncAction& action = actions[i];
        // Downloads and deletions made elsewhere are not indexed, so LatestFor never returns them.
        if (action.nKind != CSyncActionKind::Play && action.nKind != CSyncActionKind::New)
            continue;
        // Guids are looked up within their podcast only, and the line break keeps the two parts of
        // the key apart.
        const QString podcast = FeedIdentity(action.strPodcast) + u'\n';
        if (!action.strGuid.isEmpty())
            m_mapByGuid.emplace(podcast + action.strGuid, i);
        // Entered by address even when there is a guid, so an episode is found if either one
        // agrees.
        m_mapByUrl.emplace(podcast + FeedIdentity(action.strEpisode), i);
    }
}

// Returns null when nothing matches. The result points into m_arrActions and must not outlive it.
const CSyncAction* CRemoteActions::LatestFor(const QString& feedUrl, const QString& guid, const QString& mediaUrl)
{
    const QString podcast = FeedIdentity(feedUrl) + u'\n';
    const CSyncAction* latest = nullptr;
    size_t latestIndex = 0;
    auto consider = [&](const std::multimap<QString, size_t>& map, const QString& key) {
        const auto [begin, end] = map.equal_range(key);
        for (auto it = begin; it != end; ++it) {
            const CSyncAction& action = m_arrActions[it->second];
            // Marks every match, not just the newest, so that outdated actions do not come back
            // from Unmatched.
            m_arrMatched[it->second] = true;
            // Of equal times the later entry wins, which makes the order of the list given to the
            // constructor matter.
            if (!latest || action.tTimestamp > latest->tTimestamp ||
                (action.tTimestamp == latest->tTimestamp && it->second > latestIndex)) {
                latest = &action;
                latestIndex = it->second;
            }
        }
    };
    if (!guid.isEmpty())
        consider(m_mapByGuid, podcast + guid);
    consider(m_mapByUrl, podcast + FeedIdentity(mediaUrl));
    return latest;
}

std::vector<CSyncAction> CRemoteActions::Unmatched() const
{
    std::vector<CSyncAction> unmatched;
    for (size_t i = 0; i < m_arrActions.size(); ++i) {
        const CSyncAction& action = m_arrActions[i];
        if (!m_arrMatched[i] && (action.nKind == CSyncActionKind::Play || action.nKind == CSyncActionKind::New))
            unmatched.push_back(action);
    }
    // Oldest first, so a caller that shortens the list from the front loses the oldest actions;
    // equal times keep their order.
    std::stable_sort(unmatched.begin(), unmatched.end(),
                     [](const CSyncAction& a, const CSyncAction& b) { return a.tTimestamp < b.tTimestamp; });
    return unmatched;
}
