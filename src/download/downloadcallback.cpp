/*
 * Turns each transfer notification into changes of the episode's shared fields, and its return
 * value tells the transfer to go on or stop.
 */
#include "download/downloadcallback.h"

#include "framework/core/wnd.h"
#include "store/episode.h"
#include "store/episodechanged.h"
#include "store/globals.h"
#include "store/podcastdefs.h"

#include <algorithm>

HRESULT CDownloadCallback::OnProgress(qint64 progress, qint64 total, ULONG statusCode)
{
    CEpisode* e = m_pEpisode;
    // Tested ahead of the suspend flag and of any status, so an episode with both flags set ends
    // with E_ABORT.
    if (e->m_bCancel.load())
        return E_ABORT;
    if (e->m_bSuspend.load())
        return E_PENDING;
    switch (statusCode) {
    case BINDSTATUS_BEGINDOWNLOADDATA:
        e->m_nStatus = EPISODE_DOWNLOADING;
        e->m_nSize = total;
        e->m_nPercent = 0;
        e->m_nShownPercent = 0;
        PostEpisodeChanged(e, EPISODE_COLUMN_STATUS);
        PostEpisodeChanged(e, EPISODE_COLUMN_SIZE);
        return S_OK;
    case BINDSTATUS_DOWNLOADINGDATA: {
        qint64 size = e->m_nSize.load();
        // Without an announced total the percentage stays where it is until the end.
        if (size > 0)
            e->m_nPercent = static_cast<int>(std::clamp<qint64>(progress * 100 / size, 0, 100));
        int percent = e->m_nPercent.load();
        // Whole-number division makes many notifications equal: with a size of 1000, progress 256
        // and 259 both give 25, so the second returns here without a repaint.
        if (percent == e->m_nShownPercent.load())
            return S_OK;
        e->m_nShownPercent = percent;
        RepaintProgress();
        return S_OK;
    }
    case BINDSTATUS_ENDDOWNLOADDATA:
        e->m_nPercent = 100;
        e->m_nShownPercent = 100;
        RepaintProgress();
        return S_OK;
    default:
        return S_OK;
    }
}

void CDownloadCallback::RepaintProgress() const
{
    // The percentage is already stored by now, so skipping the repaint for a podcast that isn't
    // listed loses no progress.
    if (!EpisodeListShows(m_pEpisode->m_pPodcast))
        return;
    CRect rect = m_pEpisode->m_rcProgress.Get();
    InvalidateRect(g_hEpisodeListWnd, &rect, FALSE);
}
