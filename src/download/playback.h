// Playing episodes through the host's player (g_pPlayer), and the order in which the next
// or previous episode of a podcast is chosen (CPodcast::PlayNext, declared in
// store/podcast.h).
#pragma once

class CEpisode;
class CPodcast;

// Playback speeds in per cent of normal speed.
constexpr int PLAY_SPEED_NORMAL = 100;
constexpr int PLAY_SPEED_MIN = 50;
constexpr int PLAY_SPEED_MAX = 300;

// The speed a podcast's episodes play at: the one its listener chose (kept within
// PLAY_SPEED_MIN..PLAY_SPEED_MAX), else normal speed. nullptr: normal speed.
int PlaySpeedPercent(const CPodcast* pPodcast);

// Hands the episode's file to the player at its podcast's speed, from the position where the
// listener stopped: 1 when it plays. 0, with the player untouched, when there is no player
// or episode, the file cannot be brought back (CEpisode::LocateFile), or the episode is
// neither audio nor video.
int PlayEpisode(CEpisode* pEpisode);
