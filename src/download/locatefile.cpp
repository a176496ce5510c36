// The check every command that needs an episode's file makes first: when the file is
// missing, the user chooses to download it again, to point the episode at another file, or
// to give up.
#include "framework/core/resources.h"
#include "framework/core/userprompt.h"
#include "framework/core/wnd.h"
#include "store/archivesaver.h"
#include "store/episode.h"
#include "store/episodechanged.h"
#include "store/globals.h"
#include "store/localpaths.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include <QFileInfo>

namespace {

constexpr UINT IDS_EPISODE_FILE_MISSING = 11688;

} // namespace

BOOL CEpisode::LocateFile()
{
    QString current;
    {
        // A starting worker may move the episode off a path another episode has.
        CSingleLock lock(m_pPodcast->m_lock);
        current = m_strLocalPath;
    }
    if (QFileInfo::exists(current))
        return 1;
    const int answer = AfxMessageBox(LoadResourceString(IDS_EPISODE_FILE_MISSING), MB_YESNOCANCEL | MB_ICONERROR);
    if (answer == IDYES) {
        m_nStatus = EPISODE_WAITING;
        PostEpisodeChanged(this, EPISODE_COLUMN_STATUS);
        m_pPodcast->StartDownload(this);
        return 0;
    }
    if (answer != IDNO)
        return 0;

    const QString path = AfxGetOpenFileName(
        QStringLiteral("Sound Files (*.mp3, *.wma, *.m4a, *.aac, *.amr, *wav)|*.mp3; *.wma; *.m4a; *.aac; *amr; *wav||"));
    if (path.isEmpty())
        return 0;
    {
        // A worker of this episode reads the path under the podcast's lock.
        CSingleLock lock(m_pPodcast->m_lock);
        m_strLocalPath = path;
        m_bUserFile = TRUE;
        // The user's choice stands, even a file another episode has: a later download of
        // either of them gets a file of its own first.
        GetLocalPaths().Register(this, path);
    }
    NoteArchiveChanged();
    // A rejected file stays the episode's local path; the command does nothing more.
    if (!ProbeMediaFile())
        return 0;
    {
        CSingleLock lock(m_pPodcast->m_lock);
        m_strOwnFile = path;
        m_bOwnFileGood = true;
    }
    PostEpisodeChanged(this, EPISODE_COLUMN_DURATION);
    PostEpisodeChanged(this, EPISODE_COLUMN_SIZE);
    return 1;
}
