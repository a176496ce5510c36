/*
 * Turns the selected rows of the episode list into episodes and applies the Get and Cancel
 * commands to them. Both commands and both button tests start from the same walk over the rows, so
 * a button is judged on the episodes its command would act on. The commands go through the podcast
 * the list shows, while the tests read the episodes' status and percentage.
 */
#include "panel/episodeselection.h"

#include "store/episode.h"
#include "store/podcastdefs.h"
#include "views/episodelist.h"

#include <algorithm>

CEpisodePtrList SelectedEpisodes(const CEpisodeList& list)
{
    CEpisodePtrList episodes;
    if (!list.GetSafeHwnd())
        return episodes;
    for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED))
        episodes.push_back(reinterpret_cast<CEpisode*>(list.GetItemData(row)));
    return episodes;
}

void DownloadSelected(CEpisodeList& list)
{
    CPodcast* podcast = list.m_pShownPodcast;
    if (!podcast)
        return;
    // Taken once, so the episodes marked waiting are exactly those handed to StartDownloads.
    const CEpisodePtrList episodes = SelectedEpisodes(list);
    for (CEpisode* episode : episodes) {
        episode->m_nStatus = EPISODE_WAITING;
        list.RefreshEpisodeCell(episode, CEpisodeList::COLUMN_STATUS);
    }
    podcast->StartDownloads(episodes);
}

void CancelSelected(CEpisodeList& list)
{
    if (CPodcast* podcast = list.m_pShownPodcast)
        podcast->CancelDownloads(SelectedEpisodes(list));
}

bool CanDownloadSelected(const CEpisodeList& list)
{
    const CPodcast* podcast = list.m_pShownPodcast;
    if (podcast && podcast->m_bFetching)
        return false;
    const CEpisodePtrList episodes = SelectedEpisodes(list);
    // none_of holds for an empty range, so the emptiness test keeps Get disabled without a
    // selection; all_of below needs it likewise.
    return !episodes.empty() && std::none_of(episodes.begin(), episodes.end(), [](const CEpisode* episode) {
        const int status = episode->m_nStatus;
        return status == EPISODE_WAITING || status == EPISODE_DOWNLOADING || status == EPISODE_DOWNLOADED;
    });
}

bool CanCancelSelected(const CEpisodeList& list)
{
    const CEpisodePtrList episodes = SelectedEpisodes(list);
    return !episodes.empty() && std::all_of(episodes.begin(), episodes.end(), [](const CEpisode* episode) {
        const int status = episode->m_nStatus;
        return status == EPISODE_WAITING || (status == EPISODE_DOWNLOADING && episode->m_nPercent < 100);
    });
}
