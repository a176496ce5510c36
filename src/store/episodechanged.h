// Tells the episode list that one cell of an episode's row changed. Only while the list
// shows the episode's podcast: other rows are rebuilt from the records when shown.
// Callable from any thread (it posts).
#pragma once

#include "framework/core/wnd.h"
#include "store/episode.h"
#include "store/globals.h"
#include "store/podcastdefs.h"

inline void PostEpisodeChanged(CEpisode* episode, int column)
{
    if (EpisodeListShows(episode->m_pPodcast))
        PostMessage(g_hEpisodeListWnd, WM_PODCAST_EPISODE_CHANGED, reinterpret_cast<WPARAM>(episode), column);
}
