/*
 * Turns the outcome of feed fetches into downloads, clean-up and the status lines the user reads.
 * A finished fetch passes through TakeCheckArrivals for its new episodes, and NoteFetchHandled
 * starts CleanUpPodcasts once nothing is being fetched. The text functions only format what they
 * are given. Host messages go out by SendMessage with pointers to local variables, so a receiver
 * must copy whatever it keeps beyond the call.
 */
#include "panel/checkresults.h"

#include "download/cleanup.h"
#include "download/filesize.h"
#include "framework/core/resources.h"
#include "framework/core/wnd.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include <algorithm>
#include <utility>

namespace {

constexpr UINT IDS_CLEANUP_ONE = 11780;
constexpr UINT IDS_CLEANUP_MANY = 11781;
constexpr UINT IDS_DISK_USE_ONE = 11782;
constexpr UINT IDS_DISK_USE_MANY = 11783;
constexpr UINT IDS_DISK_USE_NONE = 11784;
constexpr UINT IDS_OLDER_LOADED_ONE = 11963;
constexpr UINT IDS_OLDER_LOADED_MANY = 11964;
constexpr UINT IDS_OLDER_NONE = 11965;
constexpr UINT IDS_OLDER_FAILED = 11966;
constexpr UINT IDS_OLDER_MORE = 11967;

// A size as the lists show it; an empty file still says it takes nothing.
QString SizeText(qint64 nBytes) { return nBytes > 0 ? FormatFileSize(nBytes) : QStringLiteral("0 B"); }

} // namespace

void TakeCheckArrivals(CPodcast& podcast)
{
    // The exchange empties m_arrArrived before anything else happens, so a second call finds
    // nothing and the same episodes are neither downloaded nor announced twice.
    const CEpisodePtrList arrived = std::exchange(podcast.m_arrArrived, {});
    if (arrived.empty())
        return;
    podcast.DownloadNewEpisodes(arrived);
    CNewEpisodesNote note;
    note.pPodcast = &podcast;
    note.strTitle = podcast.m_strTitle.isEmpty() ? podcast.m_strUrl : podcast.m_strTitle;
    note.strUrl = podcast.m_strUrl;
    note.nCount = static_cast<int>(arrived.size());
    ::SendMessage(AfxGetMainWnd(), WM_HOST_NEW_EPISODES, reinterpret_cast<WPARAM>(&note), 0);
}

void NoteFetchHandled(const std::vector<CPodcast*>& podcasts)
{
    // An empty list also passes this test; the clean-up then has nothing to loop over and returns
    // 0.
    if (std::none_of(podcasts.begin(), podcasts.end(), [](const CPodcast* p) { return p->m_bFetching != FALSE; }))
        CleanUpPodcasts(podcasts);
}

int CleanUpPodcasts(const std::vector<CPodcast*>& podcasts)
{
    CCleanupResult total;
    // Read once, so the rules of every podcast are measured from the same moment.
    const CTimeValue now = GetCurrentTime();
    for (CPodcast* podcast : podcasts)
        total += CleanUpPodcast(*podcast, now);
    if (total.nDeleted > 0) {
        QString text = CleanupStatusText(total.nDeleted, total.nBytesFreed);
        ::SendMessage(AfxGetMainWnd(), WM_HOST_SHOW_STATUS, reinterpret_cast<WPARAM>(&text), 0);
    }
    return total.nDeleted;
}

QString DiskUseText(qint64 nBytes, int nFiles)
{
    if (nFiles <= 0)
        return LoadResourceString(IDS_DISK_USE_NONE);
    return nFiles == 1 ? LoadResourceString(IDS_DISK_USE_ONE).arg(SizeText(nBytes))
                       : LoadResourceString(IDS_DISK_USE_MANY).arg(SizeText(nBytes)).arg(nFiles);
}

QString CleanupStatusText(int nDeleted, qint64 nBytesFreed)
{
    const QString freed = SizeText(nBytesFreed);
    // The plural text takes the count as its first argument and the size as its second, the
    // reverse of DiskUseText; the singular takes the size alone.
    return nDeleted == 1 ? LoadResourceString(IDS_CLEANUP_ONE).arg(freed)
                         : LoadResourceString(IDS_CLEANUP_MANY).arg(nDeleted).arg(freed);
}

QString OlderEpisodesStatusText(const CPodcast& podcast)
{
    if (!podcast.m_olderPagesRead)
        return {};
    const CPodcast::COlderPagesRead& read = *podcast.m_olderPagesRead;
    // Texts from the feed fill their places in one pass: a "%2" in a title stays as written.
    const QString title = podcast.m_strTitle.isEmpty() ? podcast.m_strUrl : podcast.m_strTitle;
    // With nothing added the text stays empty, and the branches below test for that.
    QString text = read.nAdded == 1  ? LoadResourceString(IDS_OLDER_LOADED_ONE).arg(title)
                   : read.nAdded > 1 ? LoadResourceString(IDS_OLDER_LOADED_MANY).arg(title, QString::number(read.nAdded))
                                     : QString();
    // A load may add episodes and still fail: both sentences are then joined by a space. This path
    // returns before the hint about more pages.
    if (read.nStatus != FETCH_OK) {
        const QString failed = LoadResourceString(IDS_OLDER_FAILED).arg(title, read.strError);
        return text.isEmpty() ? failed : text + u' ' + failed;
    }
    if (text.isEmpty())
        text = LoadResourceString(IDS_OLDER_NONE).arg(title);
    // The finished text becomes the argument of the wrapping string, so a "%1" within a title is
    // not replaced again.
    return podcast.m_strOlderPage.isEmpty() ? text : LoadResourceString(IDS_OLDER_MORE).arg(text);
}
