#include "panel/playtarget.h"

#include "store/globals.h"

void SetPlayTarget(CWnd* /*pPanelWnd*/, CPodcast* /*pPodcast*/, CEpisode* pEpisode)
{
    g_pPlayTarget = pEpisode;
}
