// The body of an episode's download thread (CEpisode::m_hThread).
#pragma once

class CEpisode;

// Downloads the episode's enclosure into its local file, checks the file, sets the
// episode's status and result, and ends with the podcast's OnDownloadFinished. Never waits
// for the UI thread: it only posts.
void DownloadWorker(CEpisode* episode);
