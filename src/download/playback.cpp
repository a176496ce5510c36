#include "download/playback.h"

#include "framework/core/thread.h"
#include "framework/core/timeutil.h"
#include "framework/core/wnd.h"
#include "host/brellinplaywnd.h"
#include "store/episode.h"
#include "store/globals.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

// Media types of the player's SetMediaFile.
constexpr int PLAYER_TYPE_VIDEO = 3;
constexpr int PLAYER_TYPE_AUDIO = 4;

int PlayerMediaType(int nKind)
{
    switch (nKind) {
    case MEDIA_VIDEO: return PLAYER_TYPE_VIDEO;
    case MEDIA_AUDIO: return PLAYER_TYPE_AUDIO;
    default: return 0;
    }
}

bool IsDownloaded(const CEpisode* pEpisode) { return pEpisode->m_nStatus.load() == EPISODE_DOWNLOADED; }

// The downloaded neighbour of the current episode, walking forward or backward from it;
// with bWrap the walk goes round the ends and may come back to the current episode itself.
// nullptr when the walk ends (at an end of the list, or once round) without one.
CEpisode* FindDownloadedNeighbour(const CEpisodePtrList& episodes, CEpisodePtrList::const_iterator current,
                                  bool bForward, bool bWrap)
{
    auto it = current;
    for (std::size_t steps = 0; steps < episodes.size(); ++steps) {
        if (bForward) {
            ++it;
            if (it == episodes.end()) {
                if (!bWrap)
                    return nullptr;
                it = episodes.begin();
            }
        } else {
            if (it == episodes.begin()) {
                if (!bWrap)
                    return nullptr;
                it = episodes.end();
            }
            --it;
        }
        if (IsDownloaded(*it))
            return *it;
    }
    return nullptr;
}

CEpisode* PickShuffled(const CEpisodePtrList& episodes, const CEpisode* pCurrent)
{
    std::vector<CEpisode*> candidates;
    std::copy_if(episodes.begin(), episodes.end(), std::back_inserter(candidates),
                 [pCurrent](const CEpisode* e) { return e != pCurrent && IsDownloaded(e); });
    if (candidates.empty())
        return nullptr;
    std::srand(static_cast<unsigned>(GetCurrentTime()));
    const int r = std::rand();
    return candidates[static_cast<std::size_t>(r) % candidates.size()];
}

} // namespace

int PlaySpeedPercent(const CPodcast* pPodcast)
{
    const qint64 nChosen = pPodcast ? pPodcast->m_nPlaybackSpeed : 0;
    if (nChosen <= 0)
        return PLAY_SPEED_NORMAL;
    return static_cast<int>(std::clamp<qint64>(nChosen, PLAY_SPEED_MIN, PLAY_SPEED_MAX));
}

int PlayEpisode(CEpisode* pEpisode)
{
    if (!pEpisode || !g_pPlayer)
        return 0;
    if (!pEpisode->LocateFile())
        return 0;
    // Checked before the player is touched: an episode the player cannot take must not
    // stop what is playing now.
    const int nType = PlayerMediaType(pEpisode->m_nKind.load());
    if (nType == 0)
        return 0;
    if (g_pPlayer->IsPlaying())
        g_pPlayer->MediaStop();
    g_pPlayer->SetMediaFile(pEpisode->m_strLocalPath, nType);
    g_pPlayer->SetPlaySpeed(PlaySpeedPercent(pEpisode->m_pPodcast));
    // Where the listener stopped (0 for an episode not started or heard to the end).
    g_pPlayer->SetCurrentPos(pEpisode->m_nPosition * 1000);
    g_pPlayer->MediaPlay();
    // The episode that plays is also what the next play operation resumes, also when it
    // was reached by next or previous.
    g_pNowPlaying = pEpisode;
    g_pPlayTarget = pEpisode;
    pEpisode->MarkSeen();
    // The now-playing mark moves (and a new episode's title is no longer bold).
    if (const HWND hList = g_hEpisodeListWnd.load())
        InvalidateRect(hList, nullptr, FALSE);
    return 1;
}

int CPodcast::PlayNext(BOOL forward, int mode)
{
    CEpisode* pCurrent = g_pNowPlaying;
    CEpisode* pNext = nullptr;
    {
        // The choice is made under the lock; the player and LocateFile (which may ask the
        // user) run without it.
        CSingleLock lock(m_lock);
        const auto current = std::find(m_pEpisodes->cbegin(), m_pEpisodes->cend(), pCurrent);
        if (!pCurrent || current == m_pEpisodes->cend())
            return 0;
        switch (mode) {
        case PLAY_REPEAT_ALL:
        case PLAY_NORMAL:
            pNext = FindDownloadedNeighbour(*m_pEpisodes, current, forward != FALSE, mode == PLAY_REPEAT_ALL);
            break;
        case PLAY_REPEAT_ONE:
            pNext = pCurrent;
            break;
        case PLAY_SHUFFLE:
            pNext = PickShuffled(*m_pEpisodes, pCurrent);
            if (!pNext)
                pNext = pCurrent;
            break;
        default:
            return 0;
        }
    }
    if (!pNext) {
        // Normal play ran off the end of the list: the host stops its player. Repeat-all
        // found nothing downloaded, not even the current episode: nothing to play.
        if (mode == PLAY_NORMAL)
            SendMessage(AfxGetMainWnd(), WM_COMMAND, ID_HOST_STOP_PLAYBACK, 0);
        return 0;
    }
    PlayEpisode(pNext);
    return 1;
}
