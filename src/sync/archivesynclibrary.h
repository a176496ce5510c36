// The library as the archive holds it, for a sync without the panel's window (mediahost
// --sync): a podcast the server adds is read at once through the real fetch path, one it
// removes leaves the archive with its files kept on disk.
#pragma once

#include "framework/core/export.h"
#include "store/archivecontents.h"
#include "sync/syncengine.h"

class CArchiveSyncLibrary : public ISyncLibrary {
public:
    explicit CArchiveSyncLibrary(CArchiveContents& contents) : m_contents(contents) {}

    std::vector<CPodcast*> GetSyncPodcasts() override { return m_contents.GetArchivePodcasts(); }
    CPodcast* AddSyncedPodcast(const QString& url) override;
    void RemoveSyncedPodcast(CPodcast* pPodcast) override;

private:
    CArchiveContents& m_contents;
};

// One sync of the archive in the download root with the profile's account and password:
// the archive is read whole (an archive that cannot be is left alone), synchronised, and
// written with the sync state. 0 on success, else 1; *pReport says what happened or why not.
PODCAST_API int SyncArchiveNow(const QString& password, QString* pReport);
