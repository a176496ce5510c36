/*
 * Keeps the record of the last sync as one JSON object on disk and builds the keys under which
 * episodes are stored in it. Loading starts from an empty state for the requested account and
 * fills it only once the file has passed the checks on size, JSON form, version and account, so a
 * caller gets a usable state whatever is on disk. Saving writes the same entry names that loading
 * reads, so a change to one side needs the same change on the other. Noting a sync that did not
 * start is a load, two changed fields and a save.
 */
#include "sync/syncstate.h"

#include "feed/feedaddress.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// Must match exactly on load: raising it makes existing state files count as damaged, and the next
// sync then starts afresh.
constexpr int kStateVersion = 1;
// A state file larger than this is not one this system wrote.
constexpr qint64 kMaxStateBytes = 256LL * 1024 * 1024;
constexpr qsizetype kMaxFailureChars = 1000;

} // namespace

QString EpisodeSyncKey(const QString& feedUrl, const QString& guid, const QString& mediaUrl)
{
    return FeedIdentity(feedUrl) + (guid.isEmpty() ? QStringLiteral("\nu:") + mediaUrl : QStringLiteral("\ng:") + guid);
}

CSyncState LoadSyncState(const QString& path, const QString& account, QString* pWarning)
{
    CSyncState fresh;
    fresh.strAccount = account;
    QFile file(path);
    // A missing file is the normal first run, so it leaves *pWarning untouched.
    if (!file.exists())
        return fresh;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxStateBytes) {
        *pWarning = QStringLiteral("%1 cannot be read; the next sync starts afresh").arg(path);
        return fresh;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonObject root = document.object();
    // A missing version reads as 0 and so fails here too. Taking root before this check is
    // harmless, since a document that is not an object yields an empty one.
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        root.value(QLatin1String("version")).toInt() != kStateVersion) {
        *pWarning = QStringLiteral("%1 is damaged; the next sync starts afresh").arg(path);
        return fresh;
    }
    // Another account's state is no damage, hence no warning; its file stays as it is until the
    // next save to this path.
    if (root.value(QLatin1String("account")).toString() != account)
        return fresh;
    // From here on an entry that is absent or of the wrong type reads as 0, false or empty,
    // without rejecting the file.
    CSyncState state = fresh;
    state.nSubscriptionsSince = root.value(QLatin1String("subscriptionsSince")).toInteger();
    state.nActionsSince = root.value(QLatin1String("actionsSince")).toInteger();
    state.tLastSync = root.value(QLatin1String("lastSync")).toInteger();
    state.bSubscriptionsMerged = root.value(QLatin1String("subscriptionsMerged")).toBool();
    state.tLastAttempt = root.value(QLatin1String("lastAttempt")).toInteger();
    // A reason is one line of text for the status bar; anything longer is not ours.
    state.strLastFailure = root.value(QLatin1String("lastFailure")).toString().left(kMaxFailureChars);
    for (const QJsonValue& url : root.value(QLatin1String("subscriptions")).toArray())
        state.arrSubscriptions.append(url.toString());
    const QJsonObject episodes = root.value(QLatin1String("episodes")).toObject();
    for (auto it = episodes.begin(); it != episodes.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        CSyncedEpisode episode;
        episode.bPlayed = entry.value(QLatin1String("played")).toBool();
        episode.bNew = entry.value(QLatin1String("new")).toBool();
        episode.bDownloaded = entry.value(QLatin1String("downloaded")).toBool();
        episode.nPosition = entry.value(QLatin1String("position")).toInteger();
        episode.tChanged = entry.value(QLatin1String("time")).toInteger();
        state.mapEpisodes.emplace(it.key(), episode);
    }
    // Written as the server's own actions are, and read by the same rules.
    CEpisodeActions pending;
    QString pendingError;
    // Wraps the bare array in the form of a server reply for the parser. Only the actions are
    // taken from the result, so the timestamp of 0 goes no further. If parsing fails, the waiting
    // actions are dropped and the rest of the state is kept.
    const QJsonObject pendingReply{{QLatin1String("actions"), root.value(QLatin1String("pending")).toArray()},
                                   {QLatin1String("timestamp"), 0}};
    if (ParseEpisodeActions(QJsonDocument(pendingReply).toJson(QJsonDocument::Compact), &pending, &pendingError))
        state.arrPending = std::move(pending.arrActions);
    return state;
}

bool SaveSyncState(const QString& path, const CSyncState& state, QString* pError)
{
    QJsonObject root;
    root.insert(QLatin1String("version"), kStateVersion);
    root.insert(QLatin1String("account"), state.strAccount);
    root.insert(QLatin1String("subscriptionsSince"), state.nSubscriptionsSince);
    root.insert(QLatin1String("actionsSince"), state.nActionsSince);
    root.insert(QLatin1String("lastSync"), state.tLastSync);
    root.insert(QLatin1String("subscriptionsMerged"), state.bSubscriptionsMerged);
    root.insert(QLatin1String("lastAttempt"), state.tLastAttempt);
    root.insert(QLatin1String("lastFailure"), state.strLastFailure);
    root.insert(QLatin1String("subscriptions"), QJsonArray::fromStringList(state.arrSubscriptions));
    QJsonObject episodes;
    for (const auto& [key, episode] : state.mapEpisodes) {
        QJsonObject entry;
        entry.insert(QLatin1String("played"), episode.bPlayed);
        entry.insert(QLatin1String("new"), episode.bNew);
        entry.insert(QLatin1String("downloaded"), episode.bDownloaded);
        entry.insert(QLatin1String("position"), episode.nPosition);
        entry.insert(QLatin1String("time"), episode.tChanged);
        episodes.insert(key, entry);
    }
    root.insert(QLatin1String("episodes"), episodes);
    // The writer returns JSON text; parsing it again nests the actions as an array rather than as
    // a quoted string.
    root.insert(QLatin1String("pending"), QJsonDocument::fromJson(WriteEpisodeActions(state.arrPending, {})).array());
    QSaveFile file(path);
    const QByteArray data = QJsonDocument(root).toJson(QJsonDocument::Compact);
    // QSaveFile replaces the old file only in commit(), which is reached only after a complete
    // write, so a failure at any step leaves the previous state in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        *pError = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool NoteSyncNotStarted(const QString& path, const QString& account, CTimeValue now, const QString& reason,
                        QString* pError)
{
    // Filled but not passed on: after a missing or damaged file, or one of another account, the
    // save below writes a first sync's state carrying just this attempt and reason.
    QString warning;
    CSyncState state = LoadSyncState(path, account, &warning);
    state.tLastAttempt = now;
    state.strLastFailure = reason;
    return SaveSyncState(path, state, pError);
}
