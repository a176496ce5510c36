// A fetch that its caller waits for, for tools and benchmarks that have no podcast list.
#pragma once

class CPodcast;

// Runs one fetch of the podcast through its real path (StartFetch, the fetch thread,
// WM_PODCAST_FETCHED to a headless podcast list window of its own, TakeFetchResult) and
// returns the podcast's m_nStatus. Runs the calling thread's event loop while it waits.
// Returns at once with -1 while another fetch of the podcast is under way.
int FetchNow(CPodcast& podcast);
