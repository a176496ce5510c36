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

} // namespace

void TakeCheckArrivals(CPodcast& podcast)
{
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
    if (std::none_of(podcasts.begin(), podcasts.end(), [](const CPodcast* p) { return p->m_bFetching != FALSE; }))
        CleanUpPodcasts(podcasts);
}

int CleanUpPodcasts(const std::vector<CPodcast*>& podcasts)
{
    CCleanupResult total;
    const CTimeValue now = GetCurrentTime();
    for (CPodcast* podcast : podcasts)
        total += CleanUpPodcast(*podcast, now);
    if (total.nDeleted > 0) {
        QString text = CleanupStatusText(total.nDeleted, total.nBytesFreed);
        ::SendMessage(AfxGetMainWnd(), WM_HOST_SHOW_STATUS, reinterpret_cast<WPARAM>(&text), 0);
    }
    return total.nDeleted;
}

QString CleanupStatusText(int nDeleted, qint64 nBytesFreed)
{
    // An empty file frees nothing worth a size text.
    const QString freed = nBytesFreed > 0 ? FormatFileSize(nBytesFreed) : QStringLiteral("0 B");
    return nDeleted == 1 ? LoadResourceString(IDS_CLEANUP_ONE).arg(freed)
                         : LoadResourceString(IDS_CLEANUP_MANY).arg(nDeleted).arg(freed);
}
