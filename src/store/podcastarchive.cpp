#include "store/podcastarchive.h"

#include "framework/core/archive.h"
#include "store/archiveextension.h"
#include "store/archivesnapshot.h"
#include "store/podcast.h"
#include "store/settings.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <chrono>
#include <limits>
#include <sys/stat.h>
#include <vector>

BOOL IPodcastArchiveOwner::KeepHistory() { return ::KeepHistory(); }

namespace {

CArchiveResult Failure(ArchiveStatus status, const QString& path, const QString& error)
{
    CArchiveResult result;
    result.nStatus = status;
    result.strError = QStringLiteral("%1: %2").arg(path, error);
    return result;
}

void ReadArchive(CArchive& ar, IPodcastArchiveOwner& owner)
{
    qint32 version = 0;
    ar >> version;
    ar.SetFileVersion(version);
    owner.SetArchiveVersion(version);

    const quint32 podcasts = ar.ReadCount32();
    std::vector<CPodcast*> loaded; // owned by the owner once appended
    for (quint32 i = 0; i < podcasts; ++i) {
        // Owned here until read whole: the podcast being read when an error comes is dropped.
        auto podcast = std::make_unique<CPodcast>();
        podcast->Serialize(ar);
        podcast->m_bLoaded = TRUE;
        loaded.push_back(podcast.get());
        owner.AppendLoadedPodcast(std::move(podcast));
    }

    CHistoryMap& history = owner.GetArchiveHistory();
    const quint32 entries = ar.ReadCount();
    for (quint32 i = 0; i < entries; ++i) {
        QString key;
        ar >> key;
        // A later entry with an equal key replaces the earlier one.
        history[key] = ar.ReadObject<CHistoryItem>();
    }
    ReadArchiveExtension(ar, loaded);
}

void WriteArchive(CArchive& ar, const CArchiveSnapshot& snapshot)
{
    ar.SetFileVersion(PODCAST_ARCHIVE_VERSION);
    ar << static_cast<qint32>(PODCAST_ARCHIVE_VERSION);
    if (!snapshot.bKeepPodcasts) {
        // The retention period ran out: no podcast is stored, the history is.
        ar << static_cast<quint32>(0);
    } else {
        ar << static_cast<quint32>(snapshot.arrPodcasts.size());
        for (const CPodcastSnapshot& podcast : snapshot.arrPodcasts)
            WritePodcastRecord(ar, podcast);
    }
    ar.WriteCount(static_cast<quint32>(snapshot.arrHistory.size()));
    for (const auto& [key, item] : snapshot.arrHistory) {
        ar << key;
        // WriteObject serialises through the object's virtual Serialize, which does not
        // change it.
        ar.WriteObject(const_cast<CHistoryItem&>(item));
    }
    if (snapshot.bKeepPodcasts)
        WriteArchiveExtension(ar, snapshot);
}

// True when path already holds exactly what a save would write. Comparing costs a pass over
// the snapshot and a read of the file, far less than writing and flushing a large archive
// that did not change (the common case).
bool ArchiveIsUnchanged(const QString& path, const CArchiveSnapshot& snapshot)
{
    QFile file(path);
    // The archive buffers itself.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    try {
        CArchive ar(file, CArchive::compare);
        WriteArchive(ar, snapshot);
        ar.Close();
        return ar.IsSame();
    } catch (const CException&) {
        return false;
    }
}

// A new file beside the old one, renamed over it only after a complete, flushed write: an
// error in the middle (a full disk) leaves the previous archive as it was.
CArchiveResult WriteArchiveFile(const QString& path, const CArchiveSnapshot& snapshot)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Failure(ARCHIVE_NOT_OPENED, path, file.errorString());
    try {
        CArchive ar(file, CArchive::store);
        WriteArchive(ar, snapshot);
        ar.Close();
        if (!file.commit())
            return Failure(ARCHIVE_FAILED, path, file.errorString());
    } catch (const CException& e) {
        return Failure(ARCHIVE_FAILED, path, QString::fromStdString(e.what()));
    }
    return {};
}

} // namespace

CArchiveFileStamp CArchiveFileStamp::Of(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {true, static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino), static_cast<qint64>(info.st_size),
            static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

CArchiveResult LoadPodcastArchive(const QString& path, IPodcastArchiveOwner& owner)
{
    QFile file(path);
    if (!file.exists())
        return Failure(ARCHIVE_MISSING, path, QStringLiteral("no such file"));
    // The archive buffers itself.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return Failure(ARCHIVE_NOT_OPENED, path, file.errorString());
    CArchiveResult result;
    result.stamp = CArchiveFileStamp::Of(path);
    try {
        CArchive ar(file, CArchive::load);
        ReadArchive(ar, owner);
        ar.Close();
    } catch (const CException& e) {
        result.nStatus = ARCHIVE_FAILED;
        result.strError = QStringLiteral("%1: %2").arg(path, QString::fromStdString(e.what()));
    }
    return result;
}

CArchiveSnapshotBuilder::CArchiveSnapshotBuilder(IPodcastArchiveOwner& owner, BOOL keepPodcasts)
    : m_owner(owner), m_pSnapshot(std::make_unique<CArchiveSnapshot>())
{
    m_pSnapshot->bKeepPodcasts = keepPodcasts;
    if (keepPodcasts)
        m_arrPodcasts = owner.GetArchivePodcasts();
    m_pSnapshot->arrPodcasts.reserve(m_arrPodcasts.size());
}

CArchiveSnapshotBuilder::~CArchiveSnapshotBuilder() = default;

bool CArchiveSnapshotBuilder::Continue(int budgetMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs);
    while (m_nNext < m_arrPodcasts.size()) {
        if (CPodcast* podcast = m_arrPodcasts[m_nNext++])
            m_pSnapshot->arrPodcasts.push_back(TakePodcastSnapshot(*podcast));
        if (std::chrono::steady_clock::now() >= end && m_nNext < m_arrPodcasts.size())
            return false;
    }
    const CHistoryMap& history = m_owner.GetArchiveHistory();
    m_pSnapshot->arrHistory.reserve(history.size());
    for (const auto& [key, item] : history)
        if (item) // an empty slot would be a null object tag, which readers refuse
            m_pSnapshot->arrHistory.emplace_back(key, *item);
    return true;
}

void CArchiveSnapshotBuilder::Forget(const CPodcast* podcast)
{
    for (size_t i = m_nNext; i < m_arrPodcasts.size(); ++i)
        if (m_arrPodcasts[i] == podcast)
            m_arrPodcasts[i] = nullptr;
}

std::unique_ptr<CArchiveSnapshot> CArchiveSnapshotBuilder::Take() { return std::move(m_pSnapshot); }

std::unique_ptr<CArchiveSnapshot> TakeArchiveSnapshot(IPodcastArchiveOwner& owner, BOOL keepPodcasts)
{
    CArchiveSnapshotBuilder builder(owner, keepPodcasts);
    builder.Continue(std::numeric_limits<int>::max() / 2);
    return builder.Take();
}

QString KeepArchiveAside(const QString& path, const QString& reason, bool bMove)
{
    const QString base = path + u'.' + reason + u'-'
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 100; ++n) {
        const QString aside = n == 1 ? base : base + u'-' + QString::number(n);
        if (QFileInfo::exists(aside))
            continue;
        // Neither replaces a file already at the new name.
        if (bMove ? QFile::rename(path, aside) : QFile::copy(path, aside))
            return aside;
    }
    return {};
}

CArchiveResult WriteArchiveSnapshot(const QString& path, const CArchiveSnapshot& snapshot,
                                    const CArchiveFileStamp* expected)
{
    CArchiveResult result;
    if (ArchiveIsUnchanged(path, snapshot)) {
        result.stamp = CArchiveFileStamp::Of(path);
        return result;
    }
    if (expected) {
        const CArchiveFileStamp found = CArchiveFileStamp::Of(path);
        if (found.bExists && !(found == *expected)) {
            result.strKeptAside = KeepArchiveAside(path, QStringLiteral("replaced"), true);
            if (result.strKeptAside.isEmpty())
                return Failure(ARCHIVE_FAILED, path,
                               QStringLiteral("changed by another program, and it could not be kept aside"));
        }
    }
    const QString keptAside = result.strKeptAside;
    result = WriteArchiveFile(path, snapshot);
    result.strKeptAside = keptAside;
    if (result.nStatus == ARCHIVE_OK)
        result.stamp = CArchiveFileStamp::Of(path);
    return result;
}

std::unique_ptr<CArchiveSnapshot> TakeLastArchiveSnapshot(IPodcastArchiveOwner& owner)
{
    // No episode is stored in the middle of a transfer, and the owner may destroy the
    // podcasts next: their transfers stop first, staying waiting with their partial data
    // kept for the next start.
    for (CPodcast* podcast : owner.GetArchivePodcasts())
        podcast->SuspendDownloads();
    // Asked once: the rule starts a new period when it answers FALSE.
    const BOOL keepHistory = owner.KeepHistory();
    return TakeArchiveSnapshot(owner, keepHistory);
}

CArchiveResult SavePodcastArchive(const QString& path, IPodcastArchiveOwner& owner)
{
    return WriteArchiveSnapshot(path, *TakeLastArchiveSnapshot(owner));
}
