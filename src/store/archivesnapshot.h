// What a save of the archive writes, copied from the records. Taking it costs a pass over the
// records on the thread that owns them (the texts are shared, not copied); writing it may then
// run on a thread of its own while the records go on changing.
#pragma once

#include "framework/core/timeutil.h"
#include "framework/core/types.h"
#include "store/historyitem.h"

#include <QString>
#include <array>
#include <memory>
#include <utility>
#include <vector>

class CArchive;
class CEpisode;
class CPodcast;

// Room for the values of the archive's optional section, one per property of the record's
// table (store/archiveextension.h), in table order. Episodes are many: their room is what
// their table needs, and grows with it.
inline constexpr size_t kMaxPodcastProperties = 13;
inline constexpr size_t kMaxEpisodeProperties = 15;
using CPodcastPropertyValues = std::array<QString, kMaxPodcastProperties>;
using CEpisodePropertyValues = std::array<QString, kMaxEpisodeProperties>;

struct CEpisodeSnapshot {
    QString strTitle;
    QString strDescription;
    QString strFileName;
    QString strExtension;
    QString strUrl;
    qint32 nKind = 0;
    QString strReserved;
    qint64 nSize = 0;
    qint32 nStatus = 0;
    QString strLocalPath;
    QString strDuration;
    qint32 nResult = 0;
    QString strSummary;
    CTimeValue timePublished = 0;
    CEpisodePropertyValues arrProperties;
};

struct CPodcastSnapshot {
    QString strTitle;
    QString strDescription;
    QString strUrl;
    QString strServer;
    QString strFolder;
    qint32 nStatus = 0;
    CTimeValue timePublished = 0;
    CPodcastPropertyValues arrProperties;
    std::vector<CEpisodeSnapshot> arrEpisodes;
};

struct CArchiveSnapshot {
    // FALSE: the history retention ran out, and the save writes no podcast.
    BOOL bKeepPodcasts = TRUE;
    std::vector<CPodcastSnapshot> arrPodcasts;
    std::vector<std::pair<QString, CHistoryItem>> arrHistory;
};

// The podcast with its episodes as they stand (its lock is held while its episodes are read,
// since a download worker may move an episode's path).
CPodcastSnapshot TakePodcastSnapshot(CPodcast& podcast);
CEpisodeSnapshot TakeEpisodeSnapshot(const CEpisode& episode);

// Archive form: the fields of the version 2 layout, in order.
void WritePodcastRecord(CArchive& ar, const CPodcastSnapshot& podcast);
void WriteEpisodeRecord(CArchive& ar, const CEpisodeSnapshot& episode);
