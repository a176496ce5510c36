// Feed fetch jobs. StartFetch (UI thread) snapshots what the fetch needs and starts the
// podcast's fetch thread; the thread reads the feed into a CFeedResult of its own, parks it
// in m_pFetchResult and posts WM_PODCAST_FETCHED; the receiver calls TakeFetchResult on the
// UI thread, which merges the result into the record. So no reader ever sees a half-merged
// podcast, and the thread never writes a field the UI reads.
#include "download/downloadfolder.h"
#include "feed/feedresult.h"
#include "framework/core/wnd.h"
#include "store/globals.h"
#include "store/podcast.h"

#include <QHash>

#include <algorithm>
#include <deque>

namespace {

// The fetch thread routine: runs the fetch of one podcast.
int FetchThreadProc(CPodcast* podcast) { return podcast->FetchFeed(); }

// Episodes by a text (an enclosure address), in the order of the podcast's list. A lookup
// gives the first one for which the text still holds, and drops the leading ones for which
// it no longer does (an episode that took another address or a guid during the merge).
class CEpisodeIndex {
public:
    // Episodes join in list order, except one that moves to another address.
    void Add(const QString& key, CEpisode* episode, qsizetype position)
    {
        std::deque<CEntry>& entries = m_entries[key];
        const CEntry entry{position, episode};
        if (entries.empty() || entries.back().position < position)
            entries.push_back(entry);
        else
            entries.insert(std::lower_bound(entries.begin(), entries.end(), entry), entry);
    }

    template <typename Holds>
    CEpisode* First(const QString& key, Holds holds)
    {
        const auto found = m_entries.find(key);
        if (found == m_entries.end())
            return nullptr;
        std::deque<CEntry>& entries = found.value();
        while (!entries.empty() && !holds(entries.front().episode))
            entries.pop_front();
        return entries.empty() ? nullptr : entries.front().episode;
    }

private:
    struct CEntry {
        qsizetype position;
        CEpisode* episode;
        bool operator<(const CEntry& other) const { return position < other.position; }
    };
    QHash<QString, std::deque<CEntry>> m_entries;
};

// Finds the episode a re-read item merges into. An item with a guid merges into the first
// episode with that guid, or else into the first with its address that has no guid yet
// (an episode from before guids were kept, which takes the guid on). An item without a
// guid merges into the first episode with its address.
class CEpisodeMatcher {
public:
    explicit CEpisodeMatcher(const CEpisodePtrList& episodes)
    {
        m_byGuid.reserve(static_cast<qsizetype>(episodes.size()));
        for (CEpisode* episode : episodes)
            Add(episode);
    }

    // The episode the item merges into, or null when the item is a new episode.
    CEpisode* Find(const CEpisode& item)
    {
        if (!item.m_strGuid.isEmpty()) {
            if (CEpisode* episode = m_byGuid.value(item.m_strGuid))
                return episode;
            return m_byUrlWithoutGuid.First(item.m_strUrl, [&](const CEpisode* e) {
                return e->m_strUrl == item.m_strUrl && e->m_strGuid.isEmpty();
            });
        }
        return m_byUrl.First(item.m_strUrl, [&](const CEpisode* e) { return e->m_strUrl == item.m_strUrl; });
    }

    // Merges the item's identity into the episode Find gave: a guid the episode lacked, and
    // the address of an item matched by guid (later downloads use it).
    void TakeIdentity(CEpisode& episode, const CEpisode& item)
    {
        if (item.m_strGuid.isEmpty())
            return;
        if (episode.m_strGuid.isEmpty()) {
            episode.m_strGuid = item.m_strGuid;
            m_byGuid.insert(episode.m_strGuid, &episode);
        } else if (episode.m_strUrl != item.m_strUrl) {
            episode.m_strUrl = item.m_strUrl;
            m_byUrl.Add(episode.m_strUrl, &episode, m_positions.value(&episode));
        }
    }

    // A new episode, appended to the list.
    void Add(CEpisode* episode)
    {
        const qsizetype position = m_positions.size();
        m_positions.insert(episode, position);
        if (!episode->m_strGuid.isEmpty()) {
            if (!m_byGuid.contains(episode->m_strGuid)) // the first episode with a guid keeps it
                m_byGuid.insert(episode->m_strGuid, episode);
        } else
            m_byUrlWithoutGuid.Add(episode->m_strUrl, episode, position);
        m_byUrl.Add(episode->m_strUrl, episode, position);
    }

private:
    QHash<const CEpisode*, qsizetype> m_positions;
    QHash<QString, CEpisode*> m_byGuid;
    CEpisodeIndex m_byUrl;
    CEpisodeIndex m_byUrlWithoutGuid;
};

} // namespace

QString CPodcast::ServerKey(const QString& url)
{
    static const QString scheme = QStringLiteral("http://");
    const qsizetype at = url.indexOf(scheme);
    const qsizetype from = at < 0 ? 0 : at + scheme.size();
    const qsizetype slash = url.indexOf(u'/', from);
    return slash < 0 ? url : url.left(slash);
}

void CPodcast::StartFetch()
{
    // One fetch per podcast at a time: a request while the previous fetch runs, or while
    // its result waits for TakeFetchResult, is refused. A thread that has handed over its
    // result and is only ending is joined by Start below.
    {
        CSingleLock lock(m_lock);
        if (m_pFetchResult || (m_bFetching && m_hFetchThread.IsRunning()))
            return;
    }
    m_bFetching = TRUE;
    m_strServer = ServerKey(m_strUrl);
    m_strFolder = PodcastFolder(m_strServer);

    auto job = std::make_unique<CFeedResult>();
    job->strUrl = m_strUrl;
    job->bFirstFetch = !m_bLoaded;
    m_bAbortFetch = false;
    {
        CSingleLock lock(m_lock);
        if (m_bLoaded) {
            // Copies of the texts share their data: this costs no text copying. Filled
            // from the tail, so that for a repeated address the head-most episode stays.
            job->known.reserve(static_cast<qsizetype>(m_pEpisodes->size()));
            for (auto it = m_pEpisodes->rbegin(); it != m_pEpisodes->rend(); ++it)
                job->known.insert((*it)->m_strUrl,
                                  {(*it)->m_strRawDescription, (*it)->m_strDescription, (*it)->m_strSummary});
        }
        m_pFetchJob = std::move(job);
    }
    m_hFetchThread.Start([this] { FetchThreadProc(this); });
}

int CPodcast::FetchFeed()
{
    std::unique_ptr<CFeedResult> job;
    {
        CSingleLock lock(m_lock);
        job = std::move(m_pFetchJob);
    }
    if (!job)
        return 0;
    LoadFeed(*job);
    // The podcast is being destroyed: nobody will take the result.
    if (m_bAbortFetch.load())
        return 0;
    const LPARAM firstFetch = job->bFirstFetch ? 1 : 0;
    {
        CSingleLock lock(m_lock);
        m_pFetchResult = std::move(job);
    }
    if (!PostMessage(g_hPodcastListWnd.load(), WM_PODCAST_FETCHED, reinterpret_cast<WPARAM>(this), firstFetch)) {
        // No podcast list to take it: drop the result so that a later fetch can start.
        CSingleLock lock(m_lock);
        m_pFetchResult.reset();
    }
    return 0;
}

BOOL CPodcast::TakeFetchResult()
{
    std::unique_ptr<CFeedResult> result;
    {
        CSingleLock lock(m_lock);
        result = std::move(m_pFetchResult);
    }
    if (!result)
        return FALSE;
    ApplyFetchResult(*result);
    m_bFetching = FALSE;
    return TRUE;
}

void CPodcast::ApplyFetchResult(CFeedResult& result)
{
    m_nStatus = result.nStatus;
    m_strError = result.nStatus == FETCH_OK ? QString() : result.strError;
    if (result.nStatus == FETCH_OK) {
        // Download workers read the podcast's title and their episode's title, summary and
        // date under m_lock while they tag a finished file.
        CSingleLock lock(m_lock);
        if (!result.strFeedUrl.isEmpty()) {
            // The address was a page that names its feed: from now on the feed is the
            // address, and its episodes go to the feed server's folder.
            m_strUrl = result.strFeedUrl;
            m_strServer = ServerKey(m_strUrl);
            m_strFolder = PodcastFolder(m_strServer);
        }
        if (result.title)
            m_strTitle = *result.title;
        if (result.description)
            m_strDescription = *result.description;
        if (result.published)
            m_timePublished = *result.published;
        if (result.timeNewest > m_timeNewest)
            m_timeNewest = result.timeNewest;

        if (!m_bLoaded) {
            for (auto& item : result.items) {
                if (item->m_strTitle.isEmpty())
                    item->m_strTitle = item->m_strFileName;
                AssignLocalPath(*item, m_strFolder);
                m_pEpisodes->push_back(item.release());
            }
        } else {
            // An item updates the episode it is identified with, or is appended as a new one.
            CEpisodeMatcher matcher(*m_pEpisodes);
            for (auto& item : result.items) {
                CEpisode* episode = matcher.Find(*item);
                if (!episode) {
                    AssignLocalPath(*item, m_strFolder);
                    matcher.Add(item.get());
                    m_pEpisodes->push_back(item.release());
                    continue;
                }
                matcher.TakeIdentity(*episode, *item);
                episode->m_strTitle = item->m_strTitle;
                episode->m_strDescription = item->m_strDescription;
                episode->m_strSummary = item->m_strSummary;
                episode->m_timePublished = item->m_timePublished;
                episode->m_strReserved = item->m_strReserved;
            }
        }
        if (m_timePublished == 0 && !m_pEpisodes->empty())
            m_timePublished = m_timeNewest;
    }
    result.items.clear(); // the records not kept, destroyed outside the lock
    m_bLoaded = TRUE;
}
