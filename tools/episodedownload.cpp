// episodedownload INDEX SOURCE
//
// Reads a feed (a path or URL) through the real fetch path, as feeddump does, then downloads
// the episode at INDEX (0 = the first in the podcast's order) through the podcast's real
// download queue into the download root below MEDIAHOST_HOME: transfer, probe and tags. A
// run after an interrupted one resumes the partial file. Prints the podcast as one JSON
// object (UTF-8), as feeddump does. Exit code 0 whenever a result was printed, a failed
// fetch or download included.
#include "podcastdump.h"

#include "store/podcast.h"
#include "store/podcastdefs.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <iterator>

namespace {

// Downloads the episode through the podcast's queue and waits until its worker has ended.
// The worker never waits for this thread (it only posts), so this thread blocks on the
// worker's end, and then takes what it posted.
void DownloadEpisode(CPodcast& podcast, CEpisode* episode)
{
    episode->m_nStatus = EPISODE_WAITING;
    podcast.StartDownload(episode);
    episode->m_hThread.Join();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool ok = false;
    const int index = args.size() == 2 ? args[0].toInt(&ok) : -1;
    if (!ok || index < 0) {
        std::fputs("usage: episodedownload INDEX SOURCE\n", stderr);
        return 2;
    }
    QTemporaryDir home;
    if (!UseHomeUnlessSet(home, "episodedownload"))
        return 1;

    CPodcast& podcast = FetchPodcast(args[1]);
    if (podcast.m_nStatus == FETCH_OK) {
        if (static_cast<size_t>(index) >= podcast.m_pEpisodes->size()) {
            std::fprintf(stderr, "episodedownload: the feed has %zu episodes\n", podcast.m_pEpisodes->size());
            EndToolProcess(1, home);
        }
        DownloadEpisode(podcast, *std::next(podcast.m_pEpisodes->begin(), index));
    }
    PrintPodcastJson(podcast);
    EndToolProcess(0, home);
}
