/*
 * Runs one synchronisation of the stored archive and gives the sync engine its access to the
 * podcasts. SyncArchiveNow checks the settings and password, loads the archive and the sync state,
 * lets the engine work on both in memory, then writes both back. The library object holds only a
 * reference to the loaded contents, so what the engine adds or removes through it is what gets
 * saved.
 */
#include "sync/archivesynclibrary.h"

#include "download/downloadfolder.h"
#include "feed/fetchnow.h"
#include "framework/core/timeutil.h"
#include "host/globalfunc.h"
#include "store/podcast.h"
#include "store/settings.h"
#include "sync/syncsettings.h"

#include <QDir>

#include <algorithm>

CPodcast* CArchiveSyncLibrary::AddSyncedPodcast(const QString& url)
{
    auto podcast = std::make_unique<CPodcast>();
    podcast->m_strUrl = url;
    CPodcast* added = podcast.get();
    // The list owns the podcast from here on; the raw pointer stays valid because the move hands
    // over ownership without relocating the object.
    m_contents.m_arrPodcasts.push_back(std::move(podcast));
    // A feed that cannot be read now stays subscribed; its row shows why at the next check.
    FetchNow(*added);
    return added;
}

void CArchiveSyncLibrary::RemoveSyncedPodcast(CPodcast* pPodcast)
{
    auto& podcasts = m_contents.m_arrPodcasts;
    // Erasing destroys the podcast, so pPodcast dangles afterwards. A pointer that is not in the
    // list changes nothing.
    podcasts.erase(std::remove_if(podcasts.begin(), podcasts.end(),
                                  [pPodcast](const std::unique_ptr<CPodcast>& p) { return p.get() == pPodcast; }),
                   podcasts.end());
}

int SyncArchiveNow(const QString& password, QString* pReport)
{
    const CSyncSettings settings = ReadSyncSettings();
    if (!settings.strProblem.isEmpty()) {
        *pReport = QStringLiteral("synchronisation cannot run: %1").arg(settings.strProblem);
        return 1;
    }
    if (!settings.bEnabled) {
        *pReport = QStringLiteral("synchronisation is turned off ([Sync] Enabled=0)");
        return 1;
    }
    if (password.isEmpty()) {
        *pReport = QStringLiteral("no password for %1 is kept in the secret service, and %2 is not set")
                       .arg(settings.strUser, QLatin1String(SYNC_PASSWORD_VARIABLE));
        return 1;
    }
    CArchiveContents contents;
    const QString archivePath = PodcastArchivePath();
    const CArchiveResult loaded = LoadPodcastArchive(archivePath, contents);
    // A missing archive counts as an empty one, so a first sync can fill it. Any other failure has
    // to stop here, before the save below could overwrite a file that was not read.
    if (loaded.nStatus != ARCHIVE_OK && loaded.nStatus != ARCHIVE_MISSING) {
        *pReport = QStringLiteral("the subscriptions in %1 cannot be read (%2); nothing was synchronised")
                       .arg(archivePath, loaded.strError);
        return 1;
    }
    const QString home = CGlobalFunc::GetAppPath();
    QDir().mkpath(home);
    const QString statePath = home + QLatin1String(SYNC_STATE_FILE);
    QString warning;
    CSyncState state = LoadSyncState(statePath, settings.AccountKey(), &warning);

    CSyncAccount account{settings.nService, settings.strServer, settings.strUser, settings.strDevice, password};
    const std::unique_ptr<CSyncService> service = MakeSyncService(account, ReadNetworkSettings());
    CArchiveSyncLibrary library(contents);
    CSyncEngine engine(*service, library, state, ReadPlayedThreshold());
    const CSyncOutcome outcome = engine.Run(GetCurrentTime());

    // What went through is kept even when a step failed.
    const CArchiveResult saved = SavePodcastArchive(archivePath, contents);
    QString stateError;
    const bool bStateSaved = SaveSyncState(statePath, state, &stateError);
    if (saved.nStatus != ARCHIVE_OK) {
        *pReport = QStringLiteral("the subscriptions cannot be written to %1 (%2)").arg(archivePath, saved.strError);
        return 1;
    }
    if (!bStateSaved) {
        *pReport = stateError;
        return 1;
    }
    // Reached only when both files were written: a failed run still returns 1, although what it
    // got done is stored.
    if (!outcome.bOk) {
        *pReport = QStringLiteral("synchronisation with %1 failed: %2").arg(settings.strServer, outcome.strError);
        return 1;
    }
    *pReport = QStringLiteral("synchronised with %1: %2").arg(settings.strServer, outcome.Describe());
    // A warning from loading the state does not fail the run; it goes on a line of its own before
    // the success text.
    if (!warning.isEmpty())
        *pReport = warning + u'\n' + *pReport;
    return 0;
}
