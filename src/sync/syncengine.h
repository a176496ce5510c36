// One synchronisation of the library with a server: the server's subscription changes are
// taken and the local ones sent, then the episode actions likewise. What went through is
// kept in the sync state even when a later step fails, and what did not goes next time:
// local changes are found by comparing with the state, which moves on only for what the
// server took.
#pragma once

#include "framework/core/timeutil.h"
#include "sync/syncstate.h"

#include <QString>
#include <functional>
#include <vector>

class CPodcast;
class CSyncService;

// The podcasts the sync works on, and the two changes it makes to their list.
class ISyncLibrary {
public:
    virtual ~ISyncLibrary() = default;
    virtual std::vector<CPodcast*> GetSyncPodcasts() = 0;
    // Subscribes to the (network) feed address and reads the feed at once, so that the
    // episode actions that follow find its episodes. Null when it cannot be added.
    virtual CPodcast* AddSyncedPodcast(const QString& url) = 0;
    // Removes the podcast; its downloaded files stay where they are.
    virtual void RemoveSyncedPodcast(CPodcast* pPodcast) = 0;
    // Runs fn where the records may be read and changed. The engine touches records and
    // calls the functions above only inside fn, so that a sync on a worker thread can have
    // them run on the thread that owns the records; the network requests run outside it.
    virtual void WithRecords(const std::function<void()>& fn) { fn(); }
};

struct CSyncOutcome {
    bool bOk = false;
    QString strError; // the reason of a failure, for the user
    int nSubscribed = 0;
    int nUnsubscribed = 0;
    int nSubscriptionsSent = 0;
    int nEpisodesChanged = 0;
    int nActionsSent = 0;
    // "2 subscribed, 1 removed, 3 episodes updated, 5 changes sent", or "nothing changed".
    QString Describe() const;
};

class CSyncEngine {
public:
    CSyncEngine(CSyncService& service, ISyncLibrary& library, CSyncState& state, qint64 thresholdSeconds);
    // now: this machine's clock, for local changes that carry no time of their own. The
    // state notes the run's time and outcome (its tLastAttempt and strLastFailure).
    CSyncOutcome Run(CTimeValue now);

private:
    bool SyncSubscriptions(CSyncOutcome* pOutcome);
    bool SyncEpisodes(CTimeValue now, CSyncOutcome* pOutcome);
    QStringList LocalFeeds();

    CSyncService& m_service;
    ISyncLibrary& m_library;
    CSyncState& m_state;
    const qint64 m_nThreshold;
};
