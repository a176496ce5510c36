// A podcast's download queue: the worker threads, the wait queue, the pump that retries it
// while a per-server limit blocks it, cancelling, deleting, sorting and the hand-over of
// new files to the host.
//
// Threads: the UI thread asks for downloads, cancels, deletes and sorts; each worker ends in
// OnDownloadFinished; the pump thread retries the queue head. Every list and counter of the
// podcast (m_pWaitQueue, m_pFinished, m_nActive, CEpisode::m_bWorkerActive) is touched only
// under m_lock. Invariant: an episode is in m_pWaitQueue only while it has no counted worker,
// so a thread that StartDownload joins (an episode's earlier worker) never needs m_lock again.
#include "download/downloadworker.h"
#include "download/downloadfolder.h"
#include "download/serverconnections.h"
#include "framework/core/profile.h"
#include "framework/core/wnd.h"
#include "host/brellinplaywnd.h"
#include "store/archivesaver.h"
#include "store/episodechanged.h"
#include "store/globals.h"
#include "store/localpaths.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "store/settings.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <variant>
#include <vector>

namespace {

constexpr unsigned kDefaultConnections = 2;
constexpr unsigned kPumpIntervalMs = 500;
constexpr unsigned kPumpStopCheckMs = 10;

// The per-podcast and per-server limit; a limit of 0 would make every request wait for
// ever, so it counts as the default.
unsigned ConnectionLimit()
{
    unsigned limit = g_nMaxConnections.load();
    return limit == 0 ? kDefaultConnections : limit;
}

// Starts the episode's worker when a slot is free, else queues it (StartDownload without
// the request's bookkeeping: also for the head of the queue).
BOOL StartOrQueue(CPodcast& podcast, CEpisode* episode)
{
    CSingleLock lock(podcast.m_lock);
    if (episode->m_bWorkerActive) {
        // A second worker would write the same file. The running one sets the outcome; the
        // row should not claim the episode waits meanwhile.
        if (episode->m_nStatus == EPISODE_WAITING) {
            episode->m_nStatus = EPISODE_DOWNLOADING;
            PostEpisodeChanged(episode, EPISODE_COLUMN_STATUS);
        }
        return 0;
    }
    const unsigned limit = ConnectionLimit();
    if (podcast.m_nActive < limit) {
        if (g_serverConnections.TryAcquire(podcast.m_strServer, limit)) {
            ++podcast.m_nActive;
            episode->m_bWorkerActive = 1;
            episode->m_strWorkerServer = podcast.m_strServer;
            // Cleared here rather than by the worker, so a cancel right after the start
            // cannot be lost.
            episode->m_bCancel = 0;
            episode->m_bSuspend = 0;
            podcast.m_pWaitQueue->remove(episode);
            if (episode->m_hThread.Start([episode] { DownloadWorker(episode); })) {
                // On purpose, and under the lock: the new worker gets a moment to begin
                // before the next request of a batch starts another, so the transfers of a
                // batch start one after another in queue order, not all at once.
                Sleep(1);
                return 1;
            }
            // Only a worker restarting its own episode gets here; the invariant above
            // rules that out, but never count a worker that does not run.
            episode->m_bWorkerActive = 0;
            --podcast.m_nActive;
            g_serverConnections.Release(podcast.m_strServer);
        } else if (!podcast.m_bPumpRunning) {
            podcast.m_bPumpRunning = 1;
            podcast.m_hPumpThread.Start([&podcast] { podcast.PumpQueue(); });
        }
    }
    if (!Contains(*podcast.m_pWaitQueue, episode))
        podcast.m_pWaitQueue->push_back(episode);
    return 0;
}

} // namespace

BOOL CPodcast::StartDownload(CEpisode* episode)
{
    CSingleLock lock(m_lock);
    // A new request: what the episode's own file is like now decides, should it be
    // cancelled, whether it is still the episode's.
    if (!episode->m_bWorkerActive && !Contains(*m_pWaitQueue, episode))
        episode->NoteOwnFile();
    return StartOrQueue(*this, episode);
}

void ContinueDownloads(const std::vector<CPodcast*>& podcasts)
{
    ReservePodcastFolderNames(podcasts);
    for (CPodcast* podcast : podcasts) {
        CSingleLock lock(podcast->m_lock);
        // Podcasts of earlier versions get their folders here, on this thread, rather than
        // in a download worker while the archive's save reads them.
        if (podcast->m_strFolderName.isEmpty() && !podcast->m_pEpisodes->empty())
            PodcastDownloadFolder(*podcast);
        CEpisodePtrList unfinished;
        for (CEpisode* episode : *podcast->m_pEpisodes) {
            const int status = episode->m_nStatus.load();
            if (status != EPISODE_WAITING && status != EPISODE_DOWNLOADING)
                continue;
            episode->m_nStatus = EPISODE_WAITING;
            PostEpisodeChanged(episode, EPISODE_COLUMN_STATUS);
            unfinished.push_back(episode);
        }
        podcast->StartDownloads(unfinished);
    }
}

void CPodcast::StartDownloads(const CEpisodePtrList& episodes)
{
    CSingleLock lock(m_lock);
    for (CEpisode* episode : episodes)
        StartDownload(episode);
}

// Starts the head of the wait queue. When there is still no slot, it goes back to the head
// (not the tail), so the queue stays first-in first-out.
static void StartQueueHead(CPodcast* podcast)
{
    CEpisodePtrList& queue = *podcast->m_pWaitQueue;
    CEpisode* head = queue.front();
    queue.pop_front();
    if (!StartOrQueue(*podcast, head) && !queue.empty() && queue.back() == head)
        queue.splice(queue.begin(), queue, std::prev(queue.end()));
}

void CPodcast::PumpQueue()
{
    while (m_bPumpRunning) {
        {
            CSingleLock lock(m_lock);
            if (!m_bPumpRunning)
                break;
            if (!m_pWaitQueue->empty())
                StartQueueHead(this);
            if (m_pWaitQueue->empty()) {
                // Ends at once (not after another sleep), so a later StartDownload that
                // starts a new pump never has to wait for this one.
                m_bPumpRunning = 0;
                break;
            }
        }
        // Polls every 500 ms, but sees a stop request (the podcast's destruction) at once.
        for (unsigned waited = 0; waited < kPumpIntervalMs && m_bPumpRunning; waited += kPumpStopCheckMs)
            Sleep(kPumpStopCheckMs);
    }
}

void CPodcast::OnDownloadFinished(CEpisode* episode)
{
    CSingleLock lock(m_lock);
    g_serverConnections.Release(episode->m_strWorkerServer);
    if (m_nActive > 0)
        --m_nActive;
    episode->m_bWorkerActive = 0;
    if (episode->m_nStatus == EPISODE_DOWNLOADED && !Contains(*m_pFinished, episode))
        m_pFinished->push_back(episode);

    // Also when this was the podcast's last running download: with a limit of 1 nothing
    // else would ever start the queue head.
    if (!m_pWaitQueue->empty())
        StartQueueHead(this);

    if (m_nActive == 0 && !m_pFinished->empty()) {
        auto files = std::make_unique<CStringList>();
        for (CEpisode* finished : *m_pFinished)
            if (!finished->m_bCancel && QFileInfo::exists(finished->m_strLocalPath))
                files->append(finished->m_strLocalPath);
        // The host owns the list once the message arrives; one that never arrives (the main
        // window closed meanwhile) goes with its message.
        if (!files->isEmpty())
            PostMessage(AfxGetMainWnd(), WM_HOST_NEW_FILES, 0, std::move(files));
        m_pFinished->clear();
    }
}

// Requests the downloads that rule gives of episodes (all of them, the newest, or none).
static void DownloadByRule(CPodcast& podcast, const CEpisodePtrList& episodes, int rule)
{
    CSingleLock lock(podcast.m_lock);
    if (episodes.empty())
        return;
    if (rule == DOWNLOAD_ALL) {
        for (CEpisode* episode : episodes)
            episode->m_nStatus = EPISODE_WAITING;
        InvalidateRect(g_hEpisodeListWnd, nullptr, TRUE);
        podcast.StartDownloads(episodes);
    } else if (rule == DOWNLOAD_NEWEST) {
        CEpisode* newest = episodes.front();
        for (CEpisode* episode : episodes)
            if (episode->m_timePublished > newest->m_timePublished)
                newest = episode; // strictly later: among equal dates the first one wins
        newest->m_nStatus = EPISODE_WAITING;
        PostEpisodeChanged(newest, EPISODE_COLUMN_STATUS);
        podcast.StartDownload(newest);
    }
}

static int ProfileDownloadRule()
{
    return AfxGetProfile()->GetProfileInt(SECTION_POD_STATUS, ENTRY_EPISODES_DOWNLOAD, DEFAULT_EPISODES_DOWNLOAD);
}

void CPodcast::AutoDownload()
{
    DownloadByRule(*this, *m_pEpisodes, m_nFirstDownload >= 0 ? m_nFirstDownload : ProfileDownloadRule());
}

void CPodcast::DownloadNewEpisodes(const CEpisodePtrList& arrived)
{
    CEpisodePtrList own;
    {
        // Only episodes the podcast still has.
        CSingleLock lock(m_lock);
        for (CEpisode* episode : arrived)
            if (Contains(*m_pEpisodes, episode))
                own.push_back(episode);
    }
    DownloadByRule(*this, own, m_nCheckDownload >= 0 ? m_nCheckDownload : ProfileDownloadRule());
}

namespace {

// Each of the podcast's episodes in the list once, in list order (a caller may pass
// m_pEpisodes itself, and a list may name an episode twice). Takes the podcast's lock.
CEpisodePtrList OwnEpisodesOnce(CPodcast& podcast, const CEpisodePtrList& episodes)
{
    CEpisodePtrList once;
    CSingleLock lock(podcast.m_lock);
    std::set<CEpisode*> seen;
    for (CEpisode* episode : episodes)
        if (seen.insert(episode).second && Contains(*podcast.m_pEpisodes, episode))
            once.push_back(episode);
    return once;
}

// The host player lets go of the file before it goes. Sent without holding m_lock: the
// host handles it on the UI thread.
void ReleaseFromPlayer(const CEpisodePtrList& episodes)
{
    if (g_pNowPlaying && Contains(episodes, g_pNowPlaying)) {
        SendMessage(AfxGetMainWnd(), WM_COMMAND, ID_HOST_STOP_PLAYBACK, 0);
        if (g_pPlayer)
            g_pPlayer->CleanMedia();
    }
}

// Deletes the episode's local file; the caller holds the podcast's lock. A file that
// another known episode still has (an older archive, a file the user picked) stays:
// deleting it would take that episode's file too. Returns the bytes freed, -1 when nothing
// was deleted.
qint64 DeleteLocalFile(const CEpisode& episode)
{
    const QString& path = episode.m_strLocalPath;
    if (path.isEmpty() || GetLocalPaths().Owners(path) > 1)
        return -1;
    const qint64 size = QFileInfo(path).size();
    return QFile::remove(path) ? size : -1;
}

} // namespace

void CPodcast::DeleteEpisodes(const CEpisodePtrList& episodes, BOOL deleteFiles)
{
    const CEpisodePtrList doomed = OwnEpisodesOnce(*this, episodes);
    CancelDownloads(doomed);
    ReleaseFromPlayer(doomed);

    CSingleLock lock(m_lock);
    for (CEpisode* episode : doomed) {
        if (deleteFiles)
            DeleteLocalFile(*episode);
        // Removed by the user: the next read of the feed does not bring it back.
        for (const QString* identity : {&episode->m_strGuid, &episode->m_strUrl})
            if (!identity->isEmpty())
                m_setRemoved.insert(*identity);
        m_pEpisodes->remove(episode);
        m_pFinished->remove(episode);
        m_pWaitQueue->remove(episode);
        m_arrArrived.remove(episode);
        ForgetPlaybackOf(episode);
        delete episode;
    }
}

qint64 CPodcast::DeleteEpisodeFiles(const CEpisodePtrList& episodes, int* pDeleted)
{
    const CEpisodePtrList doomed = OwnEpisodesOnce(*this, episodes);
    CancelDownloads(doomed);
    ReleaseFromPlayer(doomed);

    qint64 freed = 0;
    int deleted = 0;
    CSingleLock lock(m_lock);
    for (CEpisode* episode : doomed) {
        const qint64 size = DeleteLocalFile(*episode);
        if (size < 0)
            continue;
        freed += size;
        ++deleted;
        // No download any more; the path stays, a later download writes there again.
        episode->m_nStatus = EPISODE_NONE;
        episode->m_nResult = 0;
        episode->m_strOwnFile.clear();
        episode->m_bOwnFileGood = false;
        episode->m_nOwnFileSize = -1;
        m_pFinished->remove(episode);
        PostEpisodeChanged(episode, EPISODE_COLUMN_STATUS);
    }
    if (deleted > 0)
        NoteArchiveChanged();
    if (pDeleted)
        *pDeleted = deleted;
    return freed;
}

void CPodcast::SortEpisodes()
{
    const int column = g_nEpisodeSortColumn.load();
    const bool ascending = g_bEpisodeSortAscending.load() != 0;
    using Key = std::variant<qint64, QString>;
    auto keyOf = [column](const CEpisode* e) -> Key {
        switch (column) {
        case 0: return qint64(e->m_nStatus.load());
        case 2: return e->m_strTitle;
        case 3: return CEpisode::DurationSeconds(e->m_strDuration.Get());
        case 4: return qint64(e->m_timePublished);
        case 5: return e->m_nSize.load();
        case 6: return e->m_strSummary;
        default: return qint64(0);
        }
    };
    if (column != 0 && (column < 2 || column > 6))
        return;
    // Durations compare by their seconds, whatever form they were stored in; titles and
    // summaries ignore case.
    auto before = [](const Key& a, const Key& b) {
        if (const auto* na = std::get_if<qint64>(&a))
            return *na < std::get<qint64>(b);
        return QString::compare(std::get<QString>(a), std::get<QString>(b), Qt::CaseInsensitive) < 0;
    };

    // Feeds often give a day, not a time: episodes of one day follow their season and number
    // (none first: a trailer before episode 1), so a serial podcast read oldest first is in
    // order. Episodes without a numbering keep the order they had. Only the UI thread changes
    // the numbering, so it is read as the comparison needs it.
    using Place = std::pair<qint64, double>;
    auto placeOf = [](const CEpisode* e) -> Place {
        bool ok = false;
        const double number = e->FeedInfo().strEpisodeNumber.toDouble(&ok);
        // An archive may hold anything: "nan" would compare with nothing.
        return {e->FeedInfo().nSeason, ok && std::isfinite(number) ? number : -1};
    };
    using Row = std::pair<Key, CEpisode*>;
    auto rowBefore = [&](const Row& a, const Row& b) {
        if (before(a.first, b.first))
            return true;
        return column == 4 && !before(b.first, a.first) && placeOf(a.second) < placeOf(b.second);
    };

    CSingleLock lock(m_lock);
    // Workers change status, size and duration while this runs: each key is read once, so
    // the comparison stays consistent.
    std::vector<Row> rows;
    rows.reserve(m_pEpisodes->size());
    for (CEpisode* e : *m_pEpisodes)
        rows.emplace_back(keyOf(e), e);
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return ascending ? rowBefore(a, b) : rowBefore(b, a);
    });
    m_pEpisodes->clear();
    for (auto& row : rows)
        m_pEpisodes->push_back(row.second);
}
