/*
 * Turns the asynchronous fetch into a blocking call: a temporary window takes the podcast list's
 * place until this podcast's result has been taken.
 */
#include "feed/fetchnow.h"

#include "framework/core/wnd.h"
#include "store/globals.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include <QCoreApplication>

int FetchNow(CPodcast& podcast)
{
    if (podcast.m_bFetching)
        return -1;
    bool done = false;
    CMessageWnd list([&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        // Only a message for this podcast is taken.
        if (message == WM_PODCAST_FETCHED && reinterpret_cast<CPodcast*>(wParam) == &podcast) {
            podcast.TakeFetchResult();
            done = true;
        }
        return 0;
    });
    // Set before StartFetch so that the completion message finds this window; the earlier handle
    // returns after the wait.
    const HWND previous = g_hPodcastListWnd.exchange(list.GetSafeHwnd());
    podcast.StartFetch();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    g_hPodcastListWnd = previous;
    return podcast.m_nStatus;
}
