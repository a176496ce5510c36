// Process-wide state that the engine shares with the views and the panel. The views keep
// these up to date; the engine reads them (it never reaches the UI objects themselves).
#pragma once

#include "framework/core/export.h"
#include "framework/core/jobqueue.h"
#include "framework/core/types.h"

#include <atomic>

class CPodcast;
class CEpisode;
class CBrellinPlayWnd;

// The episode list window, and the podcast it shows (nullptr: none). Workers post to the
// window only while it shows their podcast.
extern std::atomic<HWND> g_hEpisodeListWnd;
extern std::atomic<CPodcast*> g_pShownPodcast;
inline bool EpisodeListShows(const CPodcast* podcast)
{
    return g_hEpisodeListWnd.load() != 0 && g_pShownPodcast.load() == podcast;
}

// The podcast list window, which receives WM_PODCAST_FETCHED.
extern std::atomic<HWND> g_hPodcastListWnd;

// The episode list's sort state, owned by its header and mirrored here for SortEpisodes.
extern std::atomic<int> g_nEpisodeSortColumn;
extern std::atomic<BOOL> g_bEpisodeSortAscending;

// Playback state (the panel sets these).
extern CBrellinPlayWnd* g_pPlayer;
extern CEpisode* g_pNowPlaying;
extern CEpisode* g_pPlayTarget;
// Called for every episode record before it is destroyed: the playback state must never
// reach a destroyed record.
void ForgetPlaybackOf(const CEpisode* episode);

// Download limits: per podcast and per server. 0 until the first CPodcast is constructed.
PODCAST_API extern std::atomic<unsigned> g_nMaxConnections;

// The feed fetches of all podcasts: a check of many podcasts reads a few feeds at a time.
// A podcast withdraws its fetch before it goes; the podcast list stops them all at exit.
extern CJobQueue g_feedFetches;
