// Playing episodes through the host's player (g_pPlayer), and the order in which the next
// or previous episode of a podcast is chosen (CPodcast::PlayNext, declared in
// store/podcast.h).
#pragma once

class CEpisode;

// Hands the episode's file to the player from its start: 1 when it plays. 0, with the
// player untouched, when there is no player or episode, the file cannot be brought back
// (CEpisode::LocateFile), or the episode is neither audio nor video.
int PlayEpisode(CEpisode* pEpisode);
