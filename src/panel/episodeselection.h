// What the panel's Get and Cancel buttons do with the episode list's selection, and when
// they are enabled. The selected episodes are those of the selected rows, from the first
// selected row down.
#pragma once

#include "store/podcast.h"

class CEpisodeList;

// The episodes of the selected rows, top to bottom.
CEpisodePtrList SelectedEpisodes(const CEpisodeList& list);

// Marks every selected episode waiting (its status cell shows it at once) and asks the
// shown podcast to download them. Nothing when no podcast is shown.
void DownloadSelected(CEpisodeList& list);
// Stops the downloads of the selected episodes.
void CancelSelected(CEpisodeList& list);
// The Get button: a row is selected, the shown podcast (if any) is not being fetched, and
// no selected episode is waiting, downloading or downloaded.
bool CanDownloadSelected(const CEpisodeList& list);
// The Cancel button: a row is selected and every selected episode is waiting, or
// downloading below 100 percent.
bool CanCancelSelected(const CEpisodeList& list);
