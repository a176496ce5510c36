// What the panel does with the results of checks: a check's new episodes of a podcast are
// downloaded by the podcast's rule and announced to the host (WM_HOST_NEW_EPISODES); once no
// podcast is being fetched any more, the check has ended and the clean-up runs over every
// podcast. The clean-up also runs at the panel's first appearance.
#pragma once

#include <QString>
#include <vector>

class CPodcast;

// After a re-read of the podcast was merged (UI thread): its new episodes (m_arrArrived)
// get their downloads and the host is told how many there are.
void TakeCheckArrivals(CPodcast& podcast);
// After a fetch result was handled: when none of the podcasts is being fetched any more,
// the clean-up runs over them all.
void NoteFetchHandled(const std::vector<CPodcast*>& podcasts);
// Applies each podcast's clean-up rules, and tells the host what was freed when anything
// was deleted. Returns the number of files deleted.
int CleanUpPodcasts(const std::vector<CPodcast*>& podcasts);
// "120 MB in 3 downloaded files" (strings 11782 to 11784).
QString DiskUseText(qint64 nBytes, int nFiles);
// "Clean-up deleted 3 episodes, 120 MB freed" (strings 11780 and 11781).
QString CleanupStatusText(int nDeleted, qint64 nBytesFreed);
// What the podcast's last load of older pages did (CPodcast::m_olderPagesRead), and
// whether there are more to load (strings 11963 to 11967); empty when its last merged
// fetch was none.
QString OlderEpisodesStatusText(const CPodcast& podcast);
