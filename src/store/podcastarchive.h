// Loading and saving "podcast.dat", the archive of the subscribed podcasts, their episodes
// and the podcast history. The owner of the podcast rows (the podcast list; a plain
// container in tools and tests) takes what is read and gives what is written.
#pragma once

#include "framework/core/types.h"
#include "store/historyitem.h"

#include <QString>
#include <memory>
#include <vector>

class CPodcast;
struct CArchiveSnapshot;

// The archive's name; it lives in the download root (download/downloadfolder.h).
inline constexpr const char* PODCAST_ARCHIVE_FILE = "podcast.dat";
// The version this system writes; 1 lacks the episode summaries.
constexpr int PODCAST_ARCHIVE_VERSION = 2;

class IPodcastArchiveOwner {
public:
    virtual ~IPodcastArchiveOwner() = default;
    // Takes a podcast read whole from the archive (m_bLoaded set), as a finished later
    // fetch of it would be taken (first-fetch flag 0).
    virtual void AppendLoadedPodcast(std::unique_ptr<CPodcast> podcast) = 0;
    // The podcasts of the rows, top to bottom.
    virtual std::vector<CPodcast*> GetArchivePodcasts() = 0;
    virtual CHistoryMap& GetArchiveHistory() = 0;
    // The version read from the archive (it stays 0 when nothing was read).
    virtual void SetArchiveVersion(int version) = 0;
    // The history retention rule, asked once per save: FALSE drops the podcasts.
    virtual BOOL KeepHistory();
};

enum ArchiveStatus {
    ARCHIVE_OK = 0,
    ARCHIVE_MISSING = 1,    // no file: the normal first start
    ARCHIVE_NOT_OPENED = 2, // the file could not be opened or created; nothing changed
    ARCHIVE_FAILED = 3,     // a format or file error; loading keeps what was read before it,
                            // saving leaves the previous file as it was
};

// The archive file as this process last read or wrote it. Another program that replaces
// the file (a restore, a sync tool) or changes it in place gives it another stamp.
struct CArchiveFileStamp {
    bool bExists = false;
    quint64 nDevice = 0;
    quint64 nInode = 0;
    qint64 nSize = 0;
    qint64 nModified = 0; // nanoseconds
    static CArchiveFileStamp Of(const QString& path);
    friend bool operator==(const CArchiveFileStamp&, const CArchiveFileStamp&) = default;
};

struct CArchiveResult {
    ArchiveStatus nStatus = ARCHIVE_OK;
    QString strError; // what went wrong
    CArchiveFileStamp stamp; // the file as the load read it or the save left it
    // A save: where the file it found, which was not the one this process knew, was kept.
    QString strKeptAside;
};

// Reads the archive at path into owner. Podcasts are appended one by one as each is read
// whole; history entries are added as they are read.
CArchiveResult LoadPodcastArchive(const QString& path, IPodcastArchiveOwner& owner);

// Writes owner's podcasts and history to path (version 2). The new contents replace the old
// file only after a complete, flushed write. Every podcast's downloads are stopped first,
// so the owner may destroy the podcasts next.
CArchiveResult SavePodcastArchive(const QString& path, IPodcastArchiveOwner& owner);

// What a save of owner writes, taken on the thread that owns the records. keepPodcasts FALSE
// stores none of them (the history retention ran out).
std::unique_ptr<CArchiveSnapshot> TakeArchiveSnapshot(IPodcastArchiveOwner& owner, BOOL keepPodcasts);
// The snapshot of an owner's last save (before its podcasts go): their downloads are
// suspended first, and the history retention rule decides whether they are kept.
std::unique_ptr<CArchiveSnapshot> TakeLastArchiveSnapshot(IPodcastArchiveOwner& owner);

// The same, taken a few podcasts at a time, so that a thread that owns a large library and
// has events to handle (the UI thread) never stops for long: a copy of 100,000 episodes
// takes some 60 ms, most of it in reading the texts' shared headers. Each podcast is copied
// whole; one that changes after it was copied has noted its change and is saved again.
class CArchiveSnapshotBuilder {
public:
    CArchiveSnapshotBuilder(IPodcastArchiveOwner& owner, BOOL keepPodcasts);
    ~CArchiveSnapshotBuilder();
    // Copies podcasts for about budgetMs (at least one); TRUE once all are copied, the
    // history too.
    bool Continue(int budgetMs);
    // A podcast that goes before it was copied is left out.
    void Forget(const CPodcast* podcast);
    std::unique_ptr<CArchiveSnapshot> Take();

private:
    IPodcastArchiveOwner& m_owner;
    std::unique_ptr<CArchiveSnapshot> m_pSnapshot;
    std::vector<CPodcast*> m_arrPodcasts;
    size_t m_nNext = 0;
};

// Writes snapshot to path, unless the file holds exactly that already; any thread. With
// expected, a file at path that is not the one described (another program replaced or
// changed it since this process last read or wrote it) is first kept aside under a name
// that says so (CArchiveResult::strKeptAside), so that nothing of it is lost.
CArchiveResult WriteArchiveSnapshot(const QString& path, const CArchiveSnapshot& snapshot,
                                    const CArchiveFileStamp* expected = nullptr);

// Moves (bMove) or copies the file at path to a free name beside it that ends in the reason
// and the local time ("podcast.dat.damaged-20270101-165012"); the new name, empty when that
// failed.
QString KeepArchiveAside(const QString& path, const QString& reason, bool bMove);
