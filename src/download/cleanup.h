// Clean-up of downloads: which downloaded files of a podcast its rules let go (keep at most
// N, the newest; delete played ones some days after they were last played), and what a
// podcast's downloads take on the disk. Only files the application downloaded for an episode
// are ever counted or deleted; a file the user chose for an episode, or one another episode
// has too, is not.
#pragma once

#include "framework/core/timeutil.h"

#include <QString>
#include <vector>

class CEpisode;
class CPodcast;

// The rules of one podcast as they apply: its own, else the profile's defaults.
struct CCleanupRules {
    int nKeep = 0;       // keep at most this many downloaded episodes, the newest; 0: no limit
    int nPlayedDays = 0; // a played download goes this many days after it was last played; 0: never
};
CCleanupRules CleanupRulesOf(const CPodcast& podcast);

// What the selection needs to know of one episode.
struct CCleanupCandidate {
    CTimeValue timePublished = 0;
    bool bOwnDownload = false; // downloaded by the application, and its file is there
    bool bPending = false;     // its download waits or runs: it will take one of the N places
    bool bPlaying = false;     // the player holds it
    bool bPlayed = false;
    CTimeValue timeLastPlayed = 0; // 0: never played (the days rule has nothing to count from)
};

// The indexes (ascending) of the candidates whose files the rules delete at now. Keep-N
// ranks the own downloads and the pending ones by date, newest first (equal dates in list
// order); own downloads beyond the first N go. The days rule takes played own downloads
// last played at least that many days ago. The playing episode never goes; nothing but own
// downloads ever does.
std::vector<size_t> SelectCleanup(const std::vector<CCleanupCandidate>& candidates, const CCleanupRules& rules,
                                  CTimeValue now);

// The episode's local file is a download of the application that is on the disk and that
// no other known episode has. The caller holds the podcast's lock.
bool IsOwnDownloadOnDisk(const CEpisode& episode);

// How much the podcast's own downloads take on the disk.
struct CDiskUse {
    qint64 nBytes = 0;
    int nFiles = 0;
};
CDiskUse PodcastDiskUse(CPodcast& podcast);

// What a clean-up deleted.
struct CCleanupResult {
    int nDeleted = 0;
    qint64 nBytesFreed = 0;
    CCleanupResult& operator+=(const CCleanupResult& other)
    {
        nDeleted += other.nDeleted;
        nBytesFreed += other.nBytesFreed;
        return *this;
    }
};
// Applies the podcast's rules at now (UI thread): the selected files are deleted through
// CPodcast::DeleteEpisodeFiles, their episodes stay.
CCleanupResult CleanUpPodcast(CPodcast& podcast, CTimeValue now = GetCurrentTime());

// Before a podcast is removed with its files (UI thread): stops its downloads (their partial
// data goes), deletes the files the application downloaded for its episodes, and removes the
// podcast's folder when nothing else is left in it. The episodes stay for the removal.
CCleanupResult DeletePodcastDownloads(CPodcast& podcast);
