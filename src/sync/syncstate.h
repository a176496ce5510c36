// What the last sync left: the account it was with, the server times from which the next
// one asks for changes, the subscriptions as they were then and the listening state of each
// episode as it was last sent or taken. Comparing the library with it gives the local
// changes since, so nothing else in the system needs to note them. Kept as a small JSON file
// in the data folder, written in one step.
#pragma once

#include "framework/core/timeutil.h"
#include "sync/syncprotocol.h"

#include <QString>
#include <QStringList>
#include <map>

// The part of an episode's state that is synchronised.
struct CSyncedEpisode {
    bool bPlayed = false;
    bool bNew = false;
    bool bDownloaded = false;
    qint64 nPosition = 0;
    // When this state came about: the time of the action taken or sent.
    CTimeValue tChanged = 0;
    bool SameStateAs(const CSyncedEpisode& other) const
    {
        return bPlayed == other.bPlayed && bNew == other.bNew && bDownloaded == other.bDownloaded &&
               nPosition == other.nPosition;
    }
};

struct CSyncState {
    // "service server user device": a sync with another account starts afresh.
    QString strAccount;
    qint64 nSubscriptionsSince = 0;
    qint64 nActionsSince = 0;
    // This machine's clock at the last sync whose episode actions all went up; 0: none.
    CTimeValue tLastSync = 0;
    // The subscriptions were merged once with this account's.
    bool bSubscriptionsMerged = false;
    // The last sync that was tried, for the status line: when it ran (0: none yet) and why
    // it failed (empty: it succeeded).
    CTimeValue tLastAttempt = 0;
    QString strLastFailure;
    QStringList arrSubscriptions;
    // By EpisodeSyncKey; episodes in the default state (not played, not new, position 0,
    // not downloaded) with no time are left out.
    std::map<QString, CSyncedEpisode> mapEpisodes;
    // The server's actions for episodes of subscribed podcasts that the library does not
    // hold yet (a feed not read yet, or one that failed): taken when the episode appears.
    std::vector<CSyncAction> arrPending;
};

// The key of an episode of a podcast: the feed's identity with the guid, or the media
// address where the episode has no guid.
QString EpisodeSyncKey(const QString& feedUrl, const QString& guid, const QString& mediaUrl);

// Reads the state at path; a missing, unreadable or broken file, or one of another account,
// gives a first sync's state for account (a broken file is reported in *pWarning).
CSyncState LoadSyncState(const QString& path, const QString& account, QString* pWarning);
// Writes it in one step; false with the reason.
bool SaveSyncState(const QString& path, const CSyncState& state, QString* pError);
// Notes in the state at path that a sync of account could not even start at now, and why:
// what else the state holds stays as it was. False with the reason when it cannot be written.
bool NoteSyncNotStarted(const QString& path, const QString& account, CTimeValue now, const QString& reason,
                        QString* pError);

// At most this many waiting actions are kept, the latest ones.
constexpr size_t kMaxPendingActions = 10000;

// The state file's name in the data folder.
inline constexpr const char* SYNC_STATE_FILE = "sync-state.json";
