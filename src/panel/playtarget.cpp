/*
 * Stores the next episode globally and its podcast in the panel.
 */
#include "panel/playtarget.h"

#include "panel/panel.h"
#include "store/globals.h"

void SetPlayTarget(CWnd* pPanelWnd, CPodcast* pPodcast, CEpisode* pEpisode)
{
    // A null window also fails this cast.
    if (auto* pPanel = dynamic_cast<CPodcastPanel*>(pPanelWnd))
        pPanel->m_pPlayPodcast = pPodcast;
    g_pPlayTarget = pEpisode;
}
