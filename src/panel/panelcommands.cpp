// The operations the host calls on the panel: playback through its player (with what the
// player reports of its position and speed), the phone question, the edit commands with
// their update handlers, and the Space key.
#include "panel/panel.h"

#include "download/playback.h"
#include "framework/ui/cmdui.h"
#include "host/brellinplaywnd.h"
#include "panel/panelglobals.h"
#include "panel/playprogress.h"
#include "store/archivesaver.h"
#include "store/episode.h"
#include "store/globals.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "store/settings.h"
#include "views/episodelist.h"

#include <algorithm>

namespace {

// The episodes of the episode list's selected rows, top to bottom; none before the list
// window exists.
CEpisodePtrList SelectedEpisodes()
{
    return g_pEpisodeList ? g_pEpisodeList->GetSelectedEpisodes() : CEpisodePtrList{};
}

bool AllDownloaded(const CEpisodePtrList& episodes)
{
    return std::all_of(episodes.begin(), episodes.end(),
                       [](const CEpisode* e) { return e->m_nStatus.load() == EPISODE_DOWNLOADED; });
}

bool EpisodeListReady() { return g_pEpisodeList && g_pEpisodeList->GetSafeHwnd(); }

} // namespace

int CPodcastPanel::OnPlay()
{
    if (!g_pPlayer)
        return 0;
    // Nothing prepared, or the prepared episode went away: play the first selected row of
    // the podcast shown now.
    if (!m_pPlayPodcast || !g_pPlayTarget) {
        const CEpisodePtrList selected = SelectedEpisodes();
        if (selected.empty())
            return 0;
        g_pPlayTarget = selected.front();
        m_pPlayPodcast = g_pEpisodeList->m_pShownPodcast;
    }
    if (g_pPlayTarget == g_pNowPlaying) {
        g_pPlayer->MediaPlay();
        return 0;
    }
    return PlayEpisode(g_pPlayTarget);
}

int CPodcastPanel::OnNext(int nMode)
{
    if (!m_pPlayPodcast || !g_pPlayer)
        return 0;
    return m_pPlayPodcast->PlayNext(TRUE, nMode);
}

int CPodcastPanel::OnPrev(int nMode)
{
    if (!m_pPlayPodcast || !g_pPlayer)
        return 0;
    return m_pPlayPodcast->PlayNext(FALSE, nMode);
}

int CPodcastPanel::OnStop()
{
    if (!m_pPlayPodcast)
        return 0;
    g_pNowPlaying = nullptr;
    g_pPlayTarget = nullptr;
    // The now-playing mark goes.
    if (EpisodeListReady())
        g_pEpisodeList->Invalidate(TRUE);
    m_pPlayPodcast = nullptr;
    return 1;
}

int CPodcastPanel::OnPlayPosition(const QString& strFile, qint64 nPositionMs, qint64 nDurationMs, BOOL bEnded)
{
    CEpisode* pEpisode = g_pNowPlaying;
    if (!pEpisode || !pEpisode->m_pPodcast || strFile.isEmpty())
        return 0;
    {
        // A report about another file (one played before this episode) must not move this
        // episode's position.
        CSingleLock lock(pEpisode->m_pPodcast->m_lock);
        if (pEpisode->m_strLocalPath != strFile)
            return 0;
    }
    const CPlayProgress progress = PlayProgressAt(nPositionMs, nDurationMs, bEnded, ReadPlayedThreshold());
    const CTimeValue now = GetCurrentTime();
    if (progress.bPlayed) {
        const BOOL bWasPlayed = pEpisode->m_bPlayed;
        pEpisode->SetPlayed(TRUE);
        pEpisode->StorePosition(0, now);
        // The episode's row is drawn as played from now on.
        if (!bWasPlayed && EpisodeListReady())
            g_pEpisodeList->Invalidate(TRUE);
    } else {
        pEpisode->StorePosition(progress.nResumeSeconds, now);
    }
    return 1;
}

int CPodcastPanel::OnPlaySpeed(int nPercent)
{
    CEpisode* pEpisode = g_pNowPlaying;
    if (!pEpisode || !pEpisode->m_pPodcast)
        return 0;
    CPodcast* pPodcast = pEpisode->m_pPodcast;
    const qint64 nSpeed = std::clamp(nPercent, PLAY_SPEED_MIN, PLAY_SPEED_MAX);
    // Normal speed is stored as no choice, so a podcast that is back at it is stored as
    // before.
    const qint64 nStored = nSpeed == PLAY_SPEED_NORMAL ? 0 : nSpeed;
    if (pPodcast->m_nPlaybackSpeed != nStored) {
        pPodcast->m_nPlaybackSpeed = nStored;
        NoteArchiveChanged();
    }
    return 1;
}

BOOL CPodcastPanel::CanToPhone()
{
    const CEpisodePtrList selected = SelectedEpisodes();
    return !selected.empty() && AllDownloaded(selected);
}

void CPodcastPanel::OnEditSound()
{
    if (EpisodeListReady())
        g_pEpisodeList->SendMessage(WM_COMMAND, ID_EPISODE_EDIT, 0);
}

void CPodcastPanel::OnEditRemove()
{
    if (EpisodeListReady())
        g_pEpisodeList->SendMessage(WM_COMMAND, ID_PODCAST_REMOVE, 0);
}

void CPodcastPanel::OnEditSelectAll()
{
    if (EpisodeListReady())
        g_pEpisodeList->SelectAll();
}

void CPodcastPanel::OnUpdateEditSound(CCmdUI* pCmdUI)
{
    const CEpisodePtrList selected = SelectedEpisodes();
    const bool oneKind = std::all_of(selected.begin(), selected.end(), [&selected](const CEpisode* e) {
        return e->m_nKind.load() == selected.front()->m_nKind.load();
    });
    pCmdUI->Enable(!selected.empty() && AllDownloaded(selected) && oneKind);
}

void CPodcastPanel::OnUpdateEditRemove(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(EpisodeListReady() && g_pEpisodeList->GetSelectedCount() > 0);
}

void CPodcastPanel::OnUpdateEditSelectAll(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(EpisodeListReady() && g_pEpisodeList->GetItemCount() > 0);
}

BOOL CPodcastPanel::PreTranslateMessage(MSG* pMsg)
{
    // Space plays wherever the focus is in the panel; the host decides what playing means.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_SPACE) {
        ::SendMessage(AfxGetMainWnd(), WM_HOST_PLAY_REQUEST, 0, 0);
        return TRUE;
    }
    return CWnd::PreTranslateMessage(pMsg);
}
