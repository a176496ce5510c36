/*
 * Defines the panel's shared pointers, null until a panel exists.
 */
#include "panel/panelglobals.h"

CPodcastList* g_pPodcastList = nullptr;
CEpisodeList* g_pEpisodeList = nullptr;
CFont* g_pListFont = nullptr;
CBrush* g_pPanelBrush = nullptr;
bool g_bFirstShowDone = false;
