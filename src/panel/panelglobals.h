// The process-wide objects of the panel: the two list views and the drawing objects they
// share. The panel's constructor creates them and its destructor destroys them (in this
// order: podcast list, episode list, font, brush); each is null outside that time.
#pragma once

#include "framework/core/export.h"

class CPodcastList;
class CEpisodeList;
class CFont;
class CBrush;

// The upper list (control 11500); the archive reader reaches the podcast rows through it.
PODCAST_API extern CPodcastList* g_pPodcastList;
// The lower list (control 11501).
extern CEpisodeList* g_pEpisodeList;
// "Tahoma", 13 pixels high: both lists, their headers and the panel's status text.
extern CFont* g_pListFont;
// Solid RGB(244, 244, 244): the background that controls blending with the panel use.
extern CBrush* g_pPanelBrush;

// The panel has appeared once in this process: the first appearance shows the first
// podcast and runs the scheduled update, once per process even when the panel is made again.
extern bool g_bFirstShowDone;
