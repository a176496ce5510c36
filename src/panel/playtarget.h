// What the panel's next play operation plays, as the episode list's play command prepares
// it: the episode (g_pPlayTarget) and the podcast whose episodes next and previous walk
// (the panel's m_pPlayPodcast).
#pragma once

class CEpisode;
class CPodcast;
class CWnd;

// pPanelWnd: the window the episode list lives in. When it is not a podcast panel (a list
// on its own) only g_pPlayTarget is set.
void SetPlayTarget(CWnd* pPanelWnd, CPodcast* pPodcast, CEpisode* pEpisode);
