// The documents that synchronisation servers exchange (gpodder.net API v2 and the Nextcloud
// GPodder Sync app speak the same JSON): subscription changes, episode actions and the
// replies to uploads. Reading is strict about types and lenient about what servers are
// known to vary: action names in any case, timestamps as numbers or texts with "Z", an
// offset or no zone. Everything a reply holds is written by the server, so nothing is
// trusted: a broken document gives false and a reason, never a partial result.
#pragma once

#include "framework/core/timeutil.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

enum class CSyncActionKind { Download, Delete, Play, New };

// One episode action. Times are seconds since 1970 UTC; started, position and total are
// whole seconds, -1 when not given (only a play carries them).
struct CSyncAction {
    QString strPodcast; // the feed address
    QString strEpisode; // the media address
    QString strGuid;    // empty when none
    QString strDevice;  // empty when none
    CSyncActionKind nKind = CSyncActionKind::Play;
    CTimeValue tTimestamp = 0;
    qint64 nStarted = -1;
    qint64 nPosition = -1;
    qint64 nTotal = -1;
    friend bool operator==(const CSyncAction&, const CSyncAction&) = default;
};

struct CSubscriptionChanges {
    QStringList arrAdd;
    QStringList arrRemove;
    qint64 nTimestamp = 0; // the server's clock: the since of the next request
};

struct CEpisodeActions {
    std::vector<CSyncAction> arrActions;
    qint64 nTimestamp = 0;
};

// A server's reply to an upload: its clock and the addresses it rewrote (old, new).
struct CUploadReply {
    qint64 nTimestamp = 0;
    std::vector<std::pair<QString, QString>> arrUpdateUrls;
};

// At most this many addresses or actions are read from one reply; a reply with more is
// refused (no server sends that many; a hostile one must not exhaust memory).
constexpr qsizetype kMaxReplyEntries = 200000;
// Texts longer than this (an address, a guid) make the entry unusable.
constexpr qsizetype kMaxSyncTextLength = 8192;

// {"add": [...], "remove": [...], "timestamp": N}
bool ParseSubscriptionChanges(const QByteArray& json, CSubscriptionChanges* pChanges, QString* pError);
// {"actions": [...], "timestamp": N}. Actions without the required fields (podcast,
// episode, action, timestamp) or with an unknown action are left out, not the whole reply.
bool ParseEpisodeActions(const QByteArray& json, CEpisodeActions* pActions, QString* pError);
// {"timestamp": N, "update_urls": [[old, new], ...]}; an empty body (Nextcloud) is a reply
// with neither. Pairs whose new address is empty are left out (the server dropped one it
// could not use).
bool ParseUploadReply(const QByteArray& json, CUploadReply* pReply, QString* pError);
// [{"id": ..., ...}, ...]: the device ids.
bool ParseDeviceList(const QByteArray& json, QStringList* pIds, QString* pError);

// The latest time a timestamp may name: the end of the year 9999, the last the written form
// holds.
constexpr CTimeValue kLatestSyncTime = 253402300799;

// An action's timestamp as servers write it: "2024-05-10T18:30:02" (UTC), with "Z" or an
// offset ("+02:00", "+0200"), with fractions of a second; also a number of seconds. -1 when
// it is none of these or later than kLatestSyncTime.
CTimeValue ParseSyncTime(const QString& text);
// "2024-05-10T18:30:02" in UTC, as the API documents it.
QString FormatSyncTime(CTimeValue t);

// {"add": [...], "remove": [...]}
QByteArray WriteSubscriptionChange(const QStringList& add, const QStringList& remove);
// A bare array of actions; device, when not empty, is given to each.
QByteArray WriteEpisodeActions(const std::vector<CSyncAction>& actions, const QString& device);

// "play", "download", ... and back; false for another name (compared in any case).
const char* SyncActionName(CSyncActionKind kind);
bool ParseSyncActionName(const QString& name, CSyncActionKind* pKind);
