// feeddump [--max-items N] [--reread SECOND] SOURCE
//
// Reads a feed (a path or URL) through the system's real fetch path: a podcast with that
// address, StartFetch, the fetch thread, WM_PODCAST_FETCHED to a headless podcast list
// window that takes the result. With --reread the address then becomes SECOND and the feed
// is fetched again, so its items merge (the same address is asked conditionally, with the
// validators of the first read). Prints the podcast as one JSON object (UTF-8). Exit code 0
// whenever a result was printed, a failed fetch (status 2) included. --max-items sets the most
// items a read keeps (the profile's MaxFeedItems; the default otherwise).
//
// It links the engine's reading layers only: no media, tag or GUI library (episodedownload
// is the tool that downloads).
#include "podcastdump.h"

#include "feed/fetchnow.h"
#include "framework/core/profile.h"
#include "store/podcast.h"
#include "store/settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString second;
    if (args.size() >= 2 && args.first() == QLatin1String("--max-items")) {
        AfxGetProfile()->WriteProfileInt(SECTION_SETTINGS, ENTRY_MAX_FEED_ITEMS, args[1].toInt());
        args = args.mid(2);
    }
    if (!args.isEmpty() && args.first() == QLatin1String("--reread") && args.size() >= 2) {
        second = args[1];
        args = args.mid(2);
    }
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        std::fputs("usage: feeddump [--max-items N] [--reread SECOND] SOURCE\n", stderr);
        return 2;
    }
    QTemporaryDir home;
    if (!UseHomeUnlessSet(home, "feeddump"))
        return 1;

    CPodcast& podcast = FetchPodcast(args.first());
    if (!second.isEmpty()) {
        podcast.m_strUrl = second;
        FetchNow(podcast);
    }
    PrintPodcastJson(podcast);
    EndToolProcess(0, home);
}
