#include "download/downloadworker.h"

#include "download/downloadcallback.h"
#include "download/downloadfolder.h"
#include "framework/core/urldownload.h"
#include "framework/core/wnd.h"
#include "store/archivesaver.h"
#include "store/episodechanged.h"
#include "store/globals.h"
#include "store/localpaths.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "store/settings.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace {

// Everything before the last "/", the only folder separator here.
QString DirectoryOf(const QString& path)
{
    const qsizetype cut = path.lastIndexOf(u'/');
    return cut < 0 ? QString() : path.left(cut);
}

bool PrepareFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    QFileInfo info(folder);
    if (!info.exists())
        return CreateDirectoryPath(folder) != 0;
    return info.isDir() && ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

} // namespace

void DownloadWorker(CEpisode* episode)
{
    CPodcast* podcast = episode->m_pPodcast;
    QString url;
    QString target;
    CUrlPolicy policy = CUrlPolicy::NetworkOnly;
    {
        // The UI thread changes these texts only under the podcast's lock.
        CSingleLock lock(podcast->m_lock);
        url = episode->m_strUrl;
        // Never a file that another known episode has or that the application did not write
        // for this episode: then the episode moves to a free name in its podcast's folder,
        // which the next archive save stores.
        target = PrepareDownloadTarget(*episode);
        // A feed read from a local file may name local files; a remote feed may not make
        // the system copy them.
        if (IsLocalPathOrFileUrl(podcast->m_strUrl))
            policy = CUrlPolicy::AllowLocal;
    }

    int result = -1;
    int status = EPISODE_FAILED;
    bool cancelled = false;
    QString error;
    if (PrepareFolder(DirectoryOf(target))) {
        CDownloadCallback callback(episode);
        CDownloadInfo info;
        const HRESULT hr = URLDownloadToFile(url, target, &callback, policy, ReadNetworkSettings(), &info);
        if (SUCCEEDED(hr)) {
            if (episode->ProbeMediaFile()) {
                result = 0;
                status = EPISODE_DOWNLOADED;
            } else {
                // Named by the list with its own text, in the host's language.
                result = -2;
            }
        } else if (hr == E_ABORT) {
            result = 0;
            cancelled = true; // the status follows from the episode's own file, below
        } else if (hr == E_PENDING) {
            // Suspended: the partial data stays, and so does the request.
            result = 0;
            status = EPISODE_WAITING;
        } else {
            error = info.strError;
        }
    } else {
        error = QStringLiteral("cannot create the folder");
    }

    // The outcome and the bookkeeping are one step under the lock, so a request that the
    // queue refused while this worker ran always sees this outcome written after it.
    CSingleLock lock(podcast->m_lock);
    episode->m_nResult = result;
    episode->m_nStatus = status;
    if (status == EPISODE_DOWNLOADED || result == -2) {
        // The transfer completed: the file at target is the one it wrote.
        episode->m_strOwnFile = target;
        episode->m_bOwnFileGood = status == EPISODE_DOWNLOADED;
        episode->m_bUserFile = FALSE;
    } else if (status != EPISODE_WAITING) {
        episode->EndUnfinishedDownload(cancelled);
    }
    episode->m_strError = error;
    PostEpisodeChanged(episode, EPISODE_COLUMN_STATUS);
    PostEpisodeChanged(episode, EPISODE_COLUMN_DURATION);
    // The file check measured the file: without an announced total the size was 0.
    PostEpisodeChanged(episode, EPISODE_COLUMN_SIZE);
    if (EpisodeListShows(podcast)) {
        CRect rect = episode->m_rcProgress.Get();
        InvalidateRect(g_hEpisodeListWnd, &rect, FALSE);
    }
    if (status != EPISODE_WAITING)
        NoteArchiveChanged();
    podcast->OnDownloadFinished(episode);
}
