/*
 * Decides which downloads a podcast's rules let go, measures the space downloads take and deletes
 * them. CleanUpPodcast takes a snapshot of the episodes under the podcast's lock, lets
 * SelectCleanup choose by index without touching disk or player, and passes the chosen episodes to
 * DeleteEpisodeFiles after the lock is released. IsOwnDownloadOnDisk is the shared test that keeps
 * other files out of both the counting and the deleting.
 */
#include "download/cleanup.h"

#include "framework/core/profile.h"
#include "framework/core/urldownload.h"
#include "store/episode.h"
#include "store/globals.h"
#include "store/localpaths.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "store/settings.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <numeric>

namespace {

constexpr CTimeValue kDay = 86400;

} // namespace

CCleanupRules CleanupRulesOf(const CPodcast& podcast)
{
    CCleanupRules rules;
    // A negative value means the podcast has no rule of its own; 0 is a choice of its own, which
    // switches the rule off whatever the default says.
    rules.nKeep = podcast.m_nCleanupKeep >= 0 ? podcast.m_nCleanupKeep : ReadCleanupDefault(ENTRY_CLEANUP_KEEP);
    rules.nPlayedDays = podcast.m_nCleanupPlayedDays >= 0 ? podcast.m_nCleanupPlayedDays
                                                           : ReadCleanupDefault(ENTRY_CLEANUP_PLAYED_DAYS);
    return rules;
}

std::vector<size_t> SelectCleanup(const std::vector<CCleanupCandidate>& candidates, const CCleanupRules& rules,
                                  CTimeValue now)
{
    std::vector<bool> doomed(candidates.size(), false);
    if (rules.nKeep > 0) {
        std::vector<size_t> ranked;
        for (size_t i = 0; i < candidates.size(); ++i)
            if (candidates[i].bOwnDownload || candidates[i].bPending)
                ranked.push_back(i);
        std::stable_sort(ranked.begin(), ranked.end(), [&](size_t a, size_t b) {
            return candidates[a].timePublished > candidates[b].timePublished;
        });
        // With nKeep 2, a pending episode dated 50 and own downloads dated 40, 30 and 20, the
        // first two ranks stay and 30 and 20 go. A pending episode beyond the limit is not marked,
        // as it has no finished file to delete.
        for (size_t r = static_cast<size_t>(rules.nKeep); r < ranked.size(); ++r)
            doomed[ranked[r]] = candidates[ranked[r]].bOwnDownload;
    }
    if (rules.nPlayedDays > 0) {
        for (size_t i = 0; i < candidates.size(); ++i) {
            const CCleanupCandidate& c = candidates[i];
            // With 3 days the limit is 259200 seconds, and a download last played exactly that
            // long ago goes.
            if (c.bOwnDownload && c.bPlayed && c.timeLastPlayed > 0 && now - c.timeLastPlayed >= rules.nPlayedDays * kDay)
                doomed[i] = true;
        }
    }
    std::vector<size_t> selected;
    // The playing episode is spared only here, so it still fills one of the nKeep places in the
    // ranking.
    for (size_t i = 0; i < candidates.size(); ++i)
        if (doomed[i] && !candidates[i].bPlaying)
            selected.push_back(i);
    return selected;
}

bool IsOwnDownloadOnDisk(const CEpisode& episode)
{
    const QString& path = episode.m_strLocalPath;
    // The cheap checks come first, so the disk is asked only about likely files. One owner is this
    // episode itself; a second means deleting would take another episode's file.
    return episode.m_nStatus.load() == EPISODE_DOWNLOADED && !episode.m_bUserFile && !path.isEmpty() &&
           path == episode.m_strOwnFile && episode.m_bOwnFileGood && QFileInfo(path).isFile() &&
           GetLocalPaths().Owners(path) <= 1;
}

CDiskUse PodcastDiskUse(CPodcast& podcast)
{
    CDiskUse use;
    CSingleLock lock(podcast.m_lock);
    for (const CEpisode* episode : *podcast.m_pEpisodes) {
        if (!IsOwnDownloadOnDisk(*episode))
            continue;
        use.nBytes += QFileInfo(episode->m_strLocalPath).size();
        ++use.nFiles;
    }
    return use;
}

CCleanupResult CleanUpPodcast(CPodcast& podcast, CTimeValue now)
{
    const CCleanupRules rules = CleanupRulesOf(podcast);
    if (rules.nKeep <= 0 && rules.nPlayedDays <= 0)
        return {};
    CEpisodePtrList doomed;
    {
        CSingleLock lock(podcast.m_lock);
        // Candidates are built in the order of this copy, so a selected index leads back to the
        // right episode.
        std::vector<CEpisode*> episodes(podcast.m_pEpisodes->begin(), podcast.m_pEpisodes->end());
        std::vector<CCleanupCandidate> candidates;
        candidates.reserve(episodes.size());
        for (const CEpisode* episode : episodes) {
            const int status = episode->m_nStatus.load();
            candidates.push_back({episode->m_timePublished, IsOwnDownloadOnDisk(*episode),
                                  status == EPISODE_WAITING || status == EPISODE_DOWNLOADING,
                                  episode == g_pNowPlaying, episode->m_bPlayed != FALSE, episode->m_timeLastPlayed});
        }
        for (size_t i : SelectCleanup(candidates, rules, now))
            doomed.push_back(episodes[i]);
    }
    if (doomed.empty())
        return {};
    CCleanupResult result;
    result.nBytesFreed = podcast.DeleteEpisodeFiles(doomed, &result.nDeleted);
    return result;
}

CCleanupResult DeletePodcastDownloads(CPodcast& podcast)
{
    // Cancelling comes first, so that a download still running can't finish after the files have
    // been collected and leave one behind.
    podcast.CancelDownloads(*podcast.m_pEpisodes);
    CEpisodePtrList own;
    QString folder;
    {
        CSingleLock lock(podcast.m_lock);
        for (CEpisode* episode : *podcast.m_pEpisodes)
            if (IsOwnDownloadOnDisk(*episode))
                own.push_back(episode);
        folder = podcast.m_strFolder;
    }
    CCleanupResult result;
    result.nBytesFreed = podcast.DeleteEpisodeFiles(own, &result.nDeleted);
    if (!folder.isEmpty()) {
        // rmdir takes only empty folders: anything else in them stays, and so do they.
        QDir().rmdir(PartialDownloadFolderIn(folder));
        // Tried after the partial-data folder, which would otherwise keep this one from being
        // empty.
        QDir().rmdir(folder);
    }
    return result;
}
