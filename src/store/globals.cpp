/*
 * Holds the state that the views and the engine share, and clears both playback pointers to an
 * episode about to be deleted, so that neither is left dangling.
 */
#include "store/globals.h"

std::atomic<HWND> g_hEpisodeListWnd{0};
std::atomic<CPodcast*> g_pShownPodcast{nullptr};
std::atomic<HWND> g_hPodcastListWnd{0};
std::atomic<int> g_nEpisodeSortColumn{4};
std::atomic<BOOL> g_bEpisodeSortAscending{0};
CBrellinPlayWnd* g_pPlayer = nullptr;
CEpisode* g_pNowPlaying = nullptr;
CEpisode* g_pPlayTarget = nullptr;
std::atomic<unsigned> g_nMaxConnections{0};

void ForgetPlaybackOf(const CEpisode* episode)
{
    if (g_pNowPlaying == episode)
        g_pNowPlaying = nullptr;
    if (g_pPlayTarget == episode)
        g_pPlayTarget = nullptr;
}

CJobQueue g_feedFetches;
