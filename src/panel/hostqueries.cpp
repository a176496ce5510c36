/*
 * Answers the host from the panel's global state: the playing episode and the podcast list. Both
 * queries read an episode's local path under its podcast's lock, since that path can change while
 * they run. Results are copied out as strings, so the host holds no pointer into the store.
 */
#include "panel/hostqueries.h"

#include "dialogs/artworkimage.h"
#include "download/downloadfolder.h"
#include "framework/core/thread.h"
#include "panel/panelglobals.h"
#include "store/episode.h"
#include "store/globals.h"
#include "store/podcast.h"
#include "views/podcastlist.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

namespace {

QString ArtworkIn(const QString& folder)
{
    // QDir takes an empty path as the working directory, which would turn up unrelated pictures.
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    // The name outranks the suffix: cover.png is taken before folder.jpg.
    for (const char* name : {"cover", "folder"})
        for (const char* suffix : {".jpg", ".jpeg", ".png"}) {
            const QFileInfo picture(dir.filePath(QLatin1String(name) + QLatin1String(suffix)));
            if (picture.isFile() && picture.isReadable())
                return picture.absoluteFilePath();
        }
    return {};
}

} // namespace

bool GetNowPlaying(CNowPlaying& info)
{
    const CEpisode* episode = g_pNowPlaying;
    if (!episode)
        return false;
    CPodcast* podcast = episode->m_pPodcast;
    info.strTitle = episode->m_strTitle.trimmed();
    info.strPodcast = podcast ? podcast->m_strTitle.trimmed() : QString();
    // Declared outside the locked block, so the search for a picture on disk runs after the lock
    // is released.
    QString folder;
    {
        // The local path and the folder change under the podcast's lock (a worker may move
        // an episode to a free name).
        std::optional<CSingleLock> lock;
        if (podcast)
            lock.emplace(podcast->m_lock);
        info.strFile = episode->m_strLocalPath;
        folder = podcast ? podcast->m_strFolder : QString();
    }
    // A line break parts the two halves. Feed address F and guid G give "F", a line break, "G";
    // without a podcast the key starts with the line break.
    info.strKey = (podcast ? podcast->m_strUrl : QString()) + u'\n' +
                  (episode->m_strGuid.isEmpty() ? episode->m_strUrl : episode->m_strGuid);
    // The episode's artwork, else its podcast's, as the cache holds them; else a picture in
    // the download folder.
    info.strArtwork = CachedArtworkFile({episode->FeedInfo().strImage, podcast ? podcast->m_strImage : QString()});
    if (info.strArtwork.isEmpty())
        info.strArtwork = ArtworkIn(folder.isEmpty() ? QFileInfo(info.strFile).absolutePath() : folder);
    return true;
}

QString GetSentFileName(const QString& path)
{
    const QFileInfo file(path);
    if (g_pPodcastList && !path.isEmpty()) {
        // Paths are compared as text, so both sides are cleaned first: "/a/b/../c.mp3" becomes
        // "/a/c.mp3".
        const QString wanted = QDir::cleanPath(file.absoluteFilePath());
        for (CPodcast* podcast : g_pPodcastList->GetPodcasts()) {
            // Held for one podcast at a time, and released on the early return too.
            CSingleLock lock(podcast->m_lock);
            for (const CEpisode* episode : *podcast->m_pEpisodes)
                if (!episode->m_strLocalPath.isEmpty() && QDir::cleanPath(episode->m_strLocalPath) == wanted)
                    return SentFileName(podcast->m_strTitle, episode->m_strTitle, file.fileName());
        }
    }
    return file.fileName();
}
