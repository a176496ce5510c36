#include "store/podcast.h"

#include "store/archivesaver.h"
#include "store/episodechanged.h"
#include "store/feedresult.h"
#include "store/globals.h"
#include "store/localpaths.h"
#include "store/podcastdefs.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The download limit is read once, from MAX_CONNECTIONS_PER_SERVER (the system setting of
// the same meaning); absent or not a positive number leaves 2.
void ReadConnectionLimit()
{
    unsigned expected = 0;
    unsigned limit = 2;
    if (const char* value = std::getenv("MAX_CONNECTIONS_PER_SERVER")) {
        char* end = nullptr;
        long n = std::strtol(value, &end, 10);
        if (end != value && *end == '\0' && n > 0 && n < 1000)
            limit = static_cast<unsigned>(n);
    }
    g_nMaxConnections.compare_exchange_strong(expected, limit);
}

} // namespace

bool Contains(const CEpisodePtrList& list, const CEpisode* episode)
{
    return std::find(list.begin(), list.end(), episode) != list.end();
}

CPodcast::CPodcast()
    : m_pEpisodes(std::make_unique<CEpisodePtrList>()),
      m_pWaitQueue(std::make_unique<CEpisodePtrList>()),
      m_pFinished(std::make_unique<CEpisodePtrList>())
{
    if (g_nMaxConnections.load() == 0)
        ReadConnectionLimit();
}

CPodcast::~CPodcast()
{
    // A waiting fetch is dropped; a running one is stopped cooperatively (its transfer
    // aborts) and waited for.
    m_bAbortFetch = true;
    g_feedFetches.Withdraw(this);
    // Running downloads end before their records go: a worker's last step walks this
    // podcast's lists. Cancelling also empties the wait queue, so no ending worker starts
    // another one; the pump is stopped after that.
    CancelDownloads(*m_pEpisodes);
    m_bPumpRunning = 0;
    m_hPumpThread.Join();
    if (g_pShownPodcast.load() == this)
        g_pShownPodcast = nullptr;
    CSingleLock lock(m_lock);
    for (CEpisode* episode : *m_pEpisodes) {
        ForgetPlaybackOf(episode);
        delete episode;
    }
    m_pEpisodes->clear();
    m_pWaitQueue->clear();
    // Its folder's name is free for a podcast subscribed later (the folder itself, when it
    // is there, stays with what is in it: no file there is ever written over).
    GetPodcastFolderNames().Release(m_strFolderName);
    m_pFinished->clear();
}

void CPodcast::CancelDownloads(const CEpisodePtrList& episodes)
{
    std::vector<CThread*> workers;
    {
        CSingleLock lock(m_lock);
        for (CEpisode* episode : episodes) {
            episode->m_bCancel = 1;
            if (!episode->m_bWorkerActive && Contains(*m_pWaitQueue, episode)) {
                m_pWaitQueue->remove(episode);
                episode->EndUnfinishedDownload(true);
                PostEpisodeChanged(episode, EPISODE_COLUMN_STATUS);
                NoteArchiveChanged();
            }
            // Also a worker past its bookkeeping: it may still be ending.
            workers.push_back(&episode->m_hThread);
        }
    }
    // Without the lock, so that the ending workers can enter OnDownloadFinished.
    WaitForThreads(workers);
}

int CPodcast::CountNewEpisodes()
{
    CSingleLock lock(m_lock);
    return static_cast<int>(std::count_if(m_pEpisodes->begin(), m_pEpisodes->end(),
                                          [](const CEpisode* episode) { return episode->m_bNew; }));
}

void CPodcast::SuspendDownloads()
{
    std::vector<CThread*> workers;
    {
        CSingleLock lock(m_lock);
        // The queued ones stay waiting, out of the queue, so that none starts now.
        m_pWaitQueue->clear();
        for (CEpisode* episode : *m_pEpisodes) {
            if (!episode->m_bWorkerActive)
                continue;
            episode->m_bSuspend = 1;
            workers.push_back(&episode->m_hThread);
        }
    }
    // Without the lock, so that the ending workers can enter OnDownloadFinished.
    WaitForThreads(workers);
}
