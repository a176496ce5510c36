// Feed fetch jobs. StartFetch (UI thread) snapshots what the fetch needs and queues the
// podcast's fetch in g_feedFetches, which runs a few at a time; the job reads the feed into
// a CFeedResult of its own, parks it in m_pFetchResult and posts WM_PODCAST_FETCHED; the
// receiver calls TakeFetchResult on the UI thread, which merges the result into the record. So no reader ever sees a half-merged
// podcast, and the thread never writes a field the UI reads.
#include "download/downloadfolder.h"
#include "feed/feedaddress.h"
#include "framework/core/urlfetch.h"
#include "framework/core/wnd.h"
#include "store/feedresult.h"
#include "store/globals.h"
#include "store/podcast.h"
#include "store/settings.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// The servers whose last fetch ran out of time, with when that was. A fetch that was asked
// for before its server ran out of time fails at once, without trying it again, so that a
// check of thousands of feeds on a server that accepts and never answers ends by the feed
// time limit instead of trying them batch after batch; one asked for later tries it within
// the deadline of its request. A fetch of any other server gets its whole time from when it
// starts, so a long check of servers that answer is not cut short.
class CUnresponsiveServers {
public:
    // When the server's last fetch ran out of time; -1 when it did not.
    qint64 TimedOutAt(const QString& server) const
    {
        std::lock_guard lock(m_mutex);
        return m_servers.value(server, -1);
    }
    void Note(const QString& server, bool bTimedOut)
    {
        std::lock_guard lock(m_mutex);
        if (bTimedOut)
            m_servers.insert(server, QDeadlineTimer::current().deadline());
        else
            m_servers.remove(server);
    }

private:
    mutable std::mutex m_mutex;
    QHash<QString, qint64> m_servers;
};
CUnresponsiveServers g_unresponsiveServers;

// Episodes by a text (an enclosure address), in the order of the podcast's list. A lookup
// gives the first one for which the text still holds, and drops the leading ones for which
// it no longer does (an episode that took another address or a guid during the merge).
class CEpisodeIndex {
public:
    void Reserve(qsizetype keys) { m_entries.reserve(keys); }

    // Episodes join in list order, except one that moves to another address.
    void Add(const QString& key, CEpisode* episode, qsizetype position)
    {
        CEntries& entries = m_entries[key];
        const CEntry entry{position, episode};
        if (entries.Empty() || entries.list.back().position < position)
            entries.list.push_back(entry);
        else
            entries.list.insert(std::lower_bound(entries.list.begin() + entries.head, entries.list.end(), entry), entry);
    }

    template <typename Holds>
    CEpisode* First(const QString& key, Holds holds)
    {
        const auto found = m_entries.find(key);
        if (found == m_entries.end())
            return nullptr;
        CEntries& entries = found.value();
        while (!entries.Empty() && !holds(entries.list[entries.head].episode))
            ++entries.head;
        return entries.Empty() ? nullptr : entries.list[entries.head].episode;
    }

private:
    struct CEntry {
        qsizetype position;
        CEpisode* episode;
        bool operator<(const CEntry& other) const { return position < other.position; }
    };
    // The entries of one key from head on; those before it were dropped. Most keys have
    // one entry: a vector costs one small allocation for it.
    struct CEntries {
        std::vector<CEntry> list;
        size_t head = 0;
        bool Empty() const { return head == list.size(); }
    };
    QHash<QString, CEntries> m_entries;
};

// Finds the episode a re-read item merges into. An item with a guid merges into the first
// episode with that guid, or else into the first with its address whose guid is free: it
// has none yet (an episode from before guids were kept), or one that no item of the feed
// carries any more (the feed changed the item's guid). That episode takes the item's guid
// on. An item without a guid merges into the first episode with its address.
//
// A guid that more than one item of the feed carries identifies none of them (some feeds
// give every item the channel's address as guid): such items merge by address, as items
// without a guid do, and nothing takes that guid on.
class CEpisodeMatcher {
public:
    CEpisodeMatcher(const CEpisodePtrList& episodes, const std::vector<std::unique_ptr<CEpisode>>& items)
    {
        m_itemsWithGuid.reserve(static_cast<qsizetype>(items.size()));
        for (const auto& item : items)
            if (!item->m_strGuid.isEmpty())
                ++m_itemsWithGuid[item->m_strGuid];
        // Every episode joins, and every item may join as a new one.
        const auto all = static_cast<qsizetype>(episodes.size() + items.size());
        m_byGuid.reserve(all);
        m_positions.reserve(all);
        m_byUrl.Reserve(all);
        for (CEpisode* episode : episodes)
            Add(episode);
    }

    // The episode the item merges into, or null when the item is a new episode.
    CEpisode* Find(const CEpisode& item)
    {
        if (IsIdentity(item.m_strGuid)) {
            if (CEpisode* episode = m_byGuid.value(item.m_strGuid))
                return episode;
            return m_byUrlWithFreeGuid.First(item.m_strUrl, [&](const CEpisode* e) {
                return e->m_strUrl == item.m_strUrl && HasFreeGuid(*e);
            });
        }
        return m_byUrl.First(item.m_strUrl, [&](const CEpisode* e) { return e->m_strUrl == item.m_strUrl; });
    }

    // Merges the item's identity into the episode Find gave: a guid the episode lacked, and
    // the address of an item matched by guid (later downloads use it).
    void TakeIdentity(CEpisode& episode, const CEpisode& item)
    {
        if (!IsIdentity(item.m_strGuid))
            return;
        if (episode.m_strGuid != item.m_strGuid) {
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
        if (!episode->m_strGuid.isEmpty() && !m_byGuid.contains(episode->m_strGuid))
            m_byGuid.insert(episode->m_strGuid, episode); // the first episode with a guid keeps it
        if (HasFreeGuid(*episode))
            m_byUrlWithFreeGuid.Add(episode->m_strUrl, episode, position);
        m_byUrl.Add(episode->m_strUrl, episode, position);
    }

private:
    bool IsIdentity(const QString& guid) const { return !guid.isEmpty() && m_itemsWithGuid.value(guid) == 1; }
    bool HasFreeGuid(const CEpisode& episode) const
    {
        return episode.m_strGuid.isEmpty() || !m_itemsWithGuid.contains(episode.m_strGuid);
    }

    QHash<QString, int> m_itemsWithGuid; // how many items of the feed carry each guid
    QHash<const CEpisode*, qsizetype> m_positions;
    QHash<QString, CEpisode*> m_byGuid;
    CEpisodeIndex m_byUrl;
    CEpisodeIndex m_byUrlWithFreeGuid;
};

// An episode that took a re-read item's new enclosure address: unless a file of it is on
// disk (its own earlier download) or being written, its file name, extension and local path
// follow the new address, so that its download is stored and probed as what it now is
// ("x.mp3" moved to "x.m4a"). A downloaded file keeps what describes it.
void FollowNewAddress(CEpisode& episode, const CEpisode& item, const QString& folder)
{
    const int status = episode.m_nStatus;
    const bool bUntouched = status == EPISODE_NONE || status == EPISODE_FAILED ||
                            (status == EPISODE_WAITING && !episode.m_bWorkerActive && episode.m_strOwnFile.isEmpty());
    if (!bUntouched)
        return;
    episode.m_strFileName = item.m_strFileName;
    episode.m_strExtension = item.m_strExtension;
    episode.m_strLocalPath.clear();
    AssignLocalPath(episode, folder);
}

// Reads the feed at job.strUrl into job. A network address is fetched here (conditionally
// when job carries validators, with retries and the settings' deadline) and the document
// handed to the reader; a local one the reader loads itself, when policy allows it.
int ReadFeedAt(CPodcast& podcast, CFeedResult& job, CUrlPolicy policy)
{
    if (policy == CUrlPolicy::AllowLocal && IsLocalPathOrFileUrl(job.strUrl)) {
        if (!job.bFirstFetch)
            podcast.FillKnownTexts(job);
        return job.nStatus = podcast.LoadFeed(job);
    }
    CUrlRequest request;
    request.settings = ReadNetworkSettings();
    request.strETag = job.strETag;
    request.strLastModified = job.strLastModified;
    request.deadline = job.deadline;
    // Redirects only go to http and https (ApplyCommonOptions).
    return podcast.ReadFeedBody(job, request, policy);
}

// A job like job, for another address: the same fetch, no validators.
std::unique_ptr<CFeedResult> JobAt(const CFeedResult& job, const QString& address)
{
    auto other = std::make_unique<CFeedResult>();
    other->strUrl = address;
    other->bFirstFetch = job.bFirstFetch;
    other->deadline = job.deadline;
    other->nMaxItems = job.nMaxItems;
    other->nMaxPages = job.nMaxPages;
    return other;
}

// A new address a feed may move to: http or https with a host.
bool IsFeedAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The identity an item has along a feed's pages: its guid, else its enclosure address.
QString PageItemKey(const CEpisode& item) { return item.m_strGuid.isEmpty() ? item.m_strUrl : u'#' + item.m_strGuid; }

// Follows a paged feed from the page next on, page after page as each names the next
// (atom:link rel="next"), adding to job.items the items not seen yet (by PageItemKey). It
// ends at a page that names none, at one read before (pages), at an address that is no
// http or https one (a feed names its pages: they come from the network only), at a page
// that fails, once job.items holds maxItems (0: no limit; the rest of that page is left
// out), after maxPages pages, or when the fetch is stopped; all within the fetch's
// deadline. Each page is read with job.nMaxItems as its own bound. Where it ended before
// the end of the chain goes to job.strOlderPage; the failed page's reason is returned.
QString FollowPages(CPodcast& podcast, CFeedResult& job, QString next, QSet<QString> pages, QSet<QString> seen,
                    qsizetype maxItems, int maxPages)
{
    const auto full = [&] { return maxItems > 0 && static_cast<qsizetype>(job.items.size()) >= maxItems; };
    QString error;
    for (int page = 0; !next.isEmpty(); ++page) {
        if (pages.contains(next) || !IsFeedAddress(next)) {
            next.clear();
            break;
        }
        if (podcast.m_bAbortFetch.load() || page >= maxPages || full())
            break;
        pages.insert(next);
        auto older = JobAt(job, next);
        if (ReadFeedAt(podcast, *older, CUrlPolicy::NetworkOnly) != FETCH_OK) {
            error = older->strError;
            break; // a later load of older pages tries it again
        }
        job.timeNewest = std::max(job.timeNewest, older->timeNewest);
        job.nItemsLeftOut += older->nItemsLeftOut;
        bool bCut = false;
        for (auto& item : older->items) {
            const QString key = PageItemKey(*item);
            if (seen.contains(key))
                continue;
            if (full()) {
                ++job.nItemsLeftOut;
                bCut = true;
                continue;
            }
            seen.insert(key);
            item->m_pPodcast = &podcast;
            job.items.push_back(std::move(item));
        }
        if (bCut || older->nItemsLeftOut > 0)
            break; // the rest of this page is for a later load
        next = older->strNextPage;
    }
    job.strOlderPage = next;
    return error;
}

// A paged feed's first read takes its older pages too, up to job.nMaxPages pages in all
// (the first page included) and the most items a read keeps. An item that an earlier
// page had already is not taken again. Only a feed read from the network is paged.
void ReadOlderPages(CPodcast& podcast, CFeedResult& job)
{
    if (!job.bFirstFetch || job.nStatus != FETCH_OK || job.strNextPage.isEmpty() || IsLocalPathOrFileUrl(job.strUrl))
        return;
    // A first page that left items out for the bound is where a later load of older pages
    // starts: those items are older than the ones kept.
    if (job.nMaxItems > 0 && job.nItemsLeftOut > 0) {
        job.strOlderPage = job.strUrl;
        return;
    }
    QSet<QString> seen;
    for (const auto& item : job.items)
        seen.insert(PageItemKey(*item));
    FollowPages(podcast, job, job.strNextPage, {job.strUrl}, std::move(seen), job.nMaxItems, job.nMaxPages - 1);
}

// A load of older pages on the user's request reads from job.strNextPage on, up to
// job.nMaxPages pages, and takes up to job.nMaxItems items the podcast has neither as an
// episode nor among the removed ones. Each page is read with room for those items besides
// the ones the podcast has, so that a page read again (one whose items were not all taken
// before) yields its remaining items. A page that fails makes the load fail with its
// reason; what the pages before it gave is kept.
void ReadOlderPagesOnRequest(CPodcast& podcast, CFeedResult& job)
{
    QSet<QString> seen;
    {
        CSingleLock lock(podcast.m_lock);
        seen.reserve(static_cast<qsizetype>(podcast.m_pEpisodes->size() + podcast.m_setRemoved.size()));
        for (const CEpisode* episode : *podcast.m_pEpisodes)
            seen.insert(PageItemKey(*episode));
        for (const QString& identity : podcast.m_setRemoved) {
            seen.insert(identity);
            seen.insert(u'#' + identity);
        }
    }
    const qsizetype maxItems = job.nMaxItems;
    job.nMaxItems = maxItems > 0 ? maxItems + seen.size() : 0;
    // A chain that leads back to the first page ends there, unless that is where it starts.
    QSet<QString> pages;
    if (job.strNextPage != job.strUrl)
        pages.insert(job.strUrl);
    const QString error =
        FollowPages(podcast, job, job.strNextPage, std::move(pages), std::move(seen), maxItems, job.nMaxPages);
    job.nStatus = error.isEmpty() ? FETCH_OK : FETCH_FAILED;
    job.strError = error;
}

} // namespace

QString CPodcast::ServerKey(const QString& url)
{
    static const QString scheme = QStringLiteral("http://");
    const qsizetype at = url.indexOf(scheme);
    const qsizetype from = at < 0 ? 0 : at + scheme.size();
    const qsizetype slash = url.indexOf(u'/', from);
    return slash < 0 ? url : url.left(slash);
}

void CPodcast::FillKnownTexts(CFeedResult& job)
{
    // Built once a body came, so that a refresh answered 304 costs nothing per episode.
    // Copies of the texts share their data: this costs no text copying. Filled from the
    // tail, so that for a repeated address the head-most episode stays.
    CSingleLock lock(m_lock);
    job.known.clear();
    job.known.reserve(static_cast<qsizetype>(m_pEpisodes->size()));
    for (auto it = m_pEpisodes->rbegin(); it != m_pEpisodes->rend(); ++it)
        job.known.insert((*it)->m_strUrl, {(*it)->m_strDescription, (*it)->m_strSummary,
                                           (*it)->m_strDescriptionKey, (*it)->FeedInfo().strNotes});
}

void CPodcast::StartFetch(bool bOlderPages)
{
    // One fetch per podcast at a time: a request while the previous fetch waits or runs, or
    // while its result waits for TakeFetchResult, is refused.
    {
        CSingleLock lock(m_lock);
        if (m_pFetchResult || (m_bFetching && g_feedFetches.Holds(this)))
            return;
    }
    // A job that has handed its result over may still be ending.
    g_feedFetches.Withdraw(this);
    m_bFetching = TRUE;
    const QString server = ServerKey(m_strUrl);

    auto job = std::make_unique<CFeedResult>();
    job->strUrl = m_strUrl;
    job->bFirstFetch = !m_bLoaded;
    job->nMaxItems = ReadMaxFeedItems();
    job->nMaxPages = ReadMaxFeedPages();
    if (bOlderPages && m_bLoaded) {
        job->bOlderPages = true;
        job->strNextPage = m_strOlderPage;
    } else if (m_bLoaded) {
        // Validators belong to a read whose episodes this podcast holds.
        job->strETag = m_strETag;
        job->strLastModified = m_strLastModified;
        job->strCandidateUrl = m_strNewFeedUrl;
        job->strLastBodyHash = m_strBodyHash;
    }
    // The feed's deadline counts from the request while its server does not answer (see
    // CUnresponsiveServers): a check of many feeds on such a server ends by it.
    job->deadline = QDeadlineTimer(std::chrono::seconds(ReadNetworkSettings().nFeedTimeoutSeconds));
    job->nRequestedMs = QDeadlineTimer::current().deadline();
    m_bAbortFetch = false;
    {
        // Download workers of this podcast read the server key under the lock while they
        // run, also during a re-fetch.
        CSingleLock lock(m_lock);
        m_strServer = server;
        m_pFetchJob = std::move(job);
    }
    CJobQueue::CJob fetch;
    fetch.owner = this;
    fetch.key = FeedServer(m_strUrl);
    fetch.run = [this] { FetchFeed(); };
    fetch.abort = [this] { m_bAbortFetch = true; };
    if (!g_feedFetches.Queue(std::move(fetch), ReadMaxFeedFetches(), std::max(1u, g_nMaxConnections.load()))) {
        // Not taken (the queue is stopping): nothing will run, so nothing is fetching.
        CSingleLock lock(m_lock);
        m_pFetchJob.reset();
        m_bFetching = FALSE;
    }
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
    const QString server = FeedServer(job->strUrl);
    const qint64 timedOutAt = g_unresponsiveServers.TimedOutAt(server);
    if (timedOutAt < 0) {
        // A server that answers: the fetch has its whole time from now, however long it
        // waited for its turn.
        job->deadline = QDeadlineTimer(std::chrono::seconds(ReadNetworkSettings().nFeedTimeoutSeconds));
    } else if (timedOutAt >= job->nRequestedMs) {
        job->deadline = QDeadlineTimer(0); // its time is up: the read below fails at once
    }
    if (!job->strCandidateUrl.isEmpty()) {
        // The announced address first, read in full; when it does not read, the podcast's
        // own address as usual. It comes from a feed: it may only lead to the network.
        auto moved = JobAt(*job, job->strCandidateUrl);
        if (ReadFeedAt(*this, *moved, CUrlPolicy::NetworkOnly) == FETCH_OK) {
            moved->strMovedTo = moved->strUrl; // one move per fetch: not where it redirects
            job = std::move(moved);
        }
    }
    if (job->bOlderPages)
        ReadOlderPagesOnRequest(*this, *job);
    else if (job->strMovedTo.isEmpty())
        ReadFeedAt(*this, *job, CUrlPolicy::AllowLocal);
    ReadOlderPages(*this, *job);
    if (job->nStatus == FETCH_FAILED && !job->strFeedLink.isEmpty() && !m_bAbortFetch.load()) {
        // The address is a page that names its feed: that address is read once, as a feed
        // only (a page there is not followed further), and from the network only, since the
        // page names it. When it reads, the podcast moves there.
        auto linked = JobAt(*job, job->strFeedLink);
        if (ReadFeedAt(*this, *linked, CUrlPolicy::NetworkOnly) == FETCH_OK) {
            if (linked->strMovedTo.isEmpty())
                linked->strMovedTo = linked->strUrl;
            job = std::move(linked);
        } else {
            job->strError = linked->strError;
        }
    }
    // The podcast is being destroyed: nobody will take the result.
    if (m_bAbortFetch.load())
        return 0;
    // libcurl measures the same limit with a clock of its own and may give up a moment before
    // the deadline here has passed: a failure that close to it ran out of time.
    constexpr qint64 kClockSlackMs = 50;
    const bool bOutOfTime = !job->deadline.isForever() && job->deadline.remainingTime() <= kClockSlackMs;
    g_unresponsiveServers.Note(server, job->nStatus != FETCH_OK && bOutOfTime);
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

void CPodcast::MoveTo(const QString& address)
{
    if (address.isEmpty() || address == m_strUrl || m_arrFormerUrls.contains(address))
        return;
    m_arrFormerUrls.append(m_strUrl);
    m_strMovedFrom = m_strUrl;
    // The server key and the folder follow at the next fetch start; new episodes of this
    // read still go to the folder the fetch began with.
    m_strUrl = address;
}

void CPodcast::ApplyFetchResult(CFeedResult& result)
{
    if (result.bOlderPages)
        return ApplyOlderPages(result);
    m_olderPagesRead.reset();
    m_arrArrived.clear();
    m_nStatus = result.nStatus;
    m_strError = result.nStatus == FETCH_OK ? QString() : result.strError;
    m_strMovedFrom.clear();
    if (result.nStatus == FETCH_OK && result.bNotModified) {
        // An unchanged feed: nothing of the podcast changes.
        m_bLoaded = TRUE;
        return;
    }
    if (result.nStatus == FETCH_OK) {
        m_strBodyHash = result.strBodyHash;
        m_strETag = result.strETag;
        m_strLastModified = result.strLastModified;
        m_nItemsLeftOut = result.nItemsLeftOut;
        MoveTo(result.strMovedTo);
        const QString& announced = result.strNewFeedUrl;
        m_strNewFeedUrl = IsFeedAddress(announced) && announced != m_strUrl && !m_arrFormerUrls.contains(announced)
                              ? announced
                              : QString();
        // Download workers read the podcast's title and their episode's title, summary and
        // date under m_lock while they tag a finished file.
        CSingleLock lock(m_lock);
        if (result.title)
            m_strTitle = *result.title;
        if (result.description)
            m_strDescription = *result.description;
        if (result.published)
            m_timePublished = *result.published;
        if (result.image)
            m_strImage = *result.image;
        if (result.serial)
            m_bSerial = *result.serial ? TRUE : FALSE;
        if (result.timeNewest > m_timeNewest)
            m_timeNewest = result.timeNewest;
        // Named after the title (set just above) when the podcast gets its folder now.
        const QString folder = result.items.empty() ? QString() : PodcastDownloadFolder(*this);

        if (!m_bLoaded) {
            m_strOlderPage = result.strOlderPage;
            for (auto& item : result.items) {
                if (item->m_strTitle.isEmpty())
                    item->m_strTitle = item->m_strFileName;
                AssignLocalPath(*item, folder);
                m_pEpisodes->push_back(item.release());
            }
        } else {
            // An item updates the episode it is identified with, or is appended as a new one.
            // Appended ones are new to the listener when the podcast had episodes already: a
            // podcast subscribed without a read (an imported list) brings none new.
            const bool bHadEpisodes = !m_pEpisodes->empty();
            // Such a podcast's first read is a re-read, which takes the first page only: its
            // feed's older pages are left to a load on request.
            if (!bHadEpisodes && m_strOlderPage.isEmpty() && IsFeedAddress(result.strNextPage))
                m_strOlderPage = result.strNextPage;
            CEpisodeMatcher matcher(*m_pEpisodes, result.items);
            // The identities of removed episodes that the feed still lists; the others are
            // forgotten, so the set never outgrows the feed.
            QSet<QString> stillRemoved;
            const auto wasRemoved = [&](const CEpisode& item) {
                bool removed = false;
                for (const QString* identity : {&item.m_strGuid, &item.m_strUrl})
                    if (!identity->isEmpty() && m_setRemoved.contains(*identity)) {
                        stillRemoved.insert(*identity);
                        removed = true;
                    }
                return removed;
            };
            for (auto& item : result.items) {
                CEpisode* episode = matcher.Find(*item);
                if (!episode && !m_setRemoved.isEmpty() && wasRemoved(*item))
                    continue; // the user removed it
                if (!episode) {
                    item->m_bNew = bHadEpisodes ? TRUE : FALSE;
                    AssignLocalPath(*item, folder);
                    matcher.Add(item.get());
                    if (bHadEpisodes)
                        m_arrArrived.push_back(item.get());
                    m_pEpisodes->push_back(item.release());
                    continue;
                }
                const QString formerUrl = episode->m_strUrl;
                matcher.TakeIdentity(*episode, *item);
                if (episode->m_strUrl != formerUrl)
                    FollowNewAddress(*episode, *item, folder);
                episode->m_strTitle = item->m_strTitle;
                episode->m_strDescription = item->m_strDescription;
                episode->m_strSummary = item->m_strSummary;
                episode->m_strDescriptionKey = item->m_strDescriptionKey;
                episode->m_timePublished = item->m_timePublished;
                episode->m_strReserved = item->m_strReserved;
                episode->m_pFeedInfo = std::move(item->m_pFeedInfo);
            }
            // A paged feed lists more than its first page: the removed episodes of the other
            // pages stay removed.
            if (result.strNextPage.isEmpty())
                m_setRemoved = std::move(stillRemoved);
        }
        if (m_timePublished == 0 && !m_pEpisodes->empty())
            m_timePublished = m_timeNewest;
    }
    result.items.clear(); // the records not kept, destroyed outside the lock
    m_bLoaded = TRUE;
}

void CPodcast::ApplyOlderPages(CFeedResult& result)
{
    m_arrArrived.clear();
    m_strMovedFrom.clear();
    qsizetype added = 0;
    if (!result.items.empty()) {
        const QString folder = PodcastDownloadFolder(*this);
        CSingleLock lock(m_lock);
        CEpisodeMatcher matcher(*m_pEpisodes, result.items);
        for (auto& item : result.items) {
            // One the podcast has (a page read again) or the user removed stays as it is.
            if (matcher.Find(*item) || m_setRemoved.contains(item->m_strUrl) ||
                (!item->m_strGuid.isEmpty() && m_setRemoved.contains(item->m_strGuid)))
                continue;
            if (item->m_strTitle.isEmpty())
                item->m_strTitle = item->m_strFileName;
            item->m_bNew = FALSE;
            AssignLocalPath(*item, folder);
            matcher.Add(item.get());
            m_pEpisodes->push_back(item.release());
            ++added;
        }
    }
    m_strOlderPage = result.strOlderPage;
    // What the first read left out for its bound is in part what came now.
    m_nItemsLeftOut = m_strOlderPage.isEmpty() ? 0 : std::max<qsizetype>(0, m_nItemsLeftOut - added);
    m_olderPagesRead = COlderPagesRead{result.nStatus, result.strError, added};
    result.items.clear(); // the records not kept, destroyed outside the lock
}
