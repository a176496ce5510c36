// Saving "podcast.dat" as the user's state changes, so that a process that is killed loses
// only the last few seconds: changes are noted from anywhere, the archive's owner takes a
// snapshot of the records soon after, and a thread of the saver writes it.
#pragma once

#include "framework/core/export.h"
#include "framework/core/types.h"
#include "store/podcastarchive.h"

#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

struct CArchiveSnapshot;

// Tells the archive's owner that something a user would not want to lose changed (a
// subscription, a merge, a download's end, a history entry, listening state). Callable from
// any thread; the owner saves soon after, several notes in a row giving one save.
void NoteArchiveChanged();

// The archive's owner takes the notes from here on (nullptr: nobody; notes are dropped).
// The handler runs on the noting thread and must only hand the note on (post a message).
using ArchiveChangeHandler = void (*)(void* context);
void SetArchiveChangeHandler(ArchiveChangeHandler handler, void* context);

// True when the last save of the archive failed (the file on disk stays the previous
// complete one). A host checks it after the panel is gone, for its exit status.
PODCAST_API bool PodcastArchiveSaveFailed();

// Writes snapshots of the archive on a thread of its own, one at a time; a snapshot handed
// over while one is being written waits, and a newer one replaces it (it holds everything
// the older one did). Each write's result is posted to a window as a heap CArchiveResult.
class CArchiveSaver {
public:
    // stamp: the file as it was loaded (an empty stamp when there was none); a save that
    // finds another file at path keeps that one aside first.
    CArchiveSaver(QString path, const CArchiveFileStamp& stamp, HWND hNotify, UINT nMessage);
    // Ends the thread after the write that runs; a snapshot still waiting is not written
    // (the owner's last save is SaveNow).
    ~CArchiveSaver();
    CArchiveSaver(const CArchiveSaver&) = delete;
    CArchiveSaver& operator=(const CArchiveSaver&) = delete;

    void Queue(std::unique_ptr<CArchiveSnapshot> snapshot);
    // Writes snapshot on the calling thread once the running write is done, and drops a
    // waiting one (this one is newer). The result is returned, not posted.
    CArchiveResult SaveNow(std::unique_ptr<CArchiveSnapshot> snapshot);

private:
    void Run();
    CArchiveResult Write(const CArchiveSnapshot& snapshot); // with m_writeMutex held

    const QString m_strPath;
    const HWND m_hNotify;
    const UINT m_nMessage;
    std::mutex m_mutex; // guards the fields below
    std::condition_variable m_wake;
    std::unique_ptr<CArchiveSnapshot> m_pPending;
    bool m_bStop = false;
    std::mutex m_writeMutex; // held while a snapshot is written; guards m_stamp
    CArchiveFileStamp m_stamp;
    std::thread m_thread;
};
