#include "store/podcastarchive.h"

#include "framework/core/archive.h"
#include "store/archiveextension.h"
#include "store/podcast.h"
#include "store/settings.h"

#include <QFile>
#include <QSaveFile>
#include <vector>

BOOL IPodcastArchiveOwner::KeepHistory() { return ::KeepHistory(); }

namespace {

CArchiveResult Failure(ArchiveStatus status, const QString& path, const QString& error)
{
    return {status, QStringLiteral("%1: %2").arg(path, error)};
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

void WriteArchive(CArchive& ar, IPodcastArchiveOwner& owner, const std::vector<CPodcast*>& podcasts,
                  BOOL keepHistory, size_t& written)
{
    ar.SetFileVersion(PODCAST_ARCHIVE_VERSION);
    ar << static_cast<qint32>(PODCAST_ARCHIVE_VERSION);
    if (!keepHistory) {
        // The retention period ran out: no podcast is stored, the history is.
        ar << static_cast<quint32>(0);
    } else {
        ar << static_cast<quint32>(podcasts.size());
        for (CPodcast* podcast : podcasts) {
            podcast->Serialize(ar); // stops the podcast's downloads before its episodes
            ++written;
        }
    }

    const CHistoryMap& history = owner.GetArchiveHistory();
    quint32 entries = 0;
    for (const auto& entry : history)
        entries += entry.second ? 1 : 0;
    ar.WriteCount(entries);
    for (const auto& [key, item] : history) {
        if (!item)
            continue; // an empty slot would be a null object tag, which readers refuse
        ar << key;
        ar.WriteObject(*item);
    }
    if (written == podcasts.size())
        WriteArchiveExtension(ar, podcasts);
}

// True when path already holds exactly what a save would write. Comparing costs a pass over
// the records and a read of the file, far less than writing and flushing a large archive
// that did not change (the common case at exit).
bool ArchiveIsUnchanged(const QString& path, IPodcastArchiveOwner& owner, const std::vector<CPodcast*>& podcasts,
                        BOOL keepHistory, size_t& written)
{
    QFile file(path);
    // The archive buffers itself.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    try {
        CArchive ar(file, CArchive::compare);
        WriteArchive(ar, owner, podcasts, keepHistory, written);
        ar.Close();
        return ar.IsSame();
    } catch (const CException&) {
        return false;
    }
}

// A new file beside the old one, renamed over it only after a complete, flushed write: an
// error in the middle (a full disk) leaves the previous archive as it was.
CArchiveResult WriteArchiveFile(const QString& path, IPodcastArchiveOwner& owner,
                                const std::vector<CPodcast*>& podcasts, BOOL keepHistory, size_t& written)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Failure(ARCHIVE_NOT_OPENED, path, file.errorString());
    try {
        CArchive ar(file, CArchive::store);
        WriteArchive(ar, owner, podcasts, keepHistory, written);
        ar.Close();
        if (!file.commit())
            return Failure(ARCHIVE_FAILED, path, file.errorString());
    } catch (const CException& e) {
        return Failure(ARCHIVE_FAILED, path, QString::fromStdString(e.what()));
    }
    return {};
}

} // namespace

CArchiveResult LoadPodcastArchive(const QString& path, IPodcastArchiveOwner& owner)
{
    QFile file(path);
    if (!file.exists())
        return Failure(ARCHIVE_MISSING, path, QStringLiteral("no such file"));
    // The archive buffers itself.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return Failure(ARCHIVE_NOT_OPENED, path, file.errorString());
    try {
        CArchive ar(file, CArchive::load);
        ReadArchive(ar, owner);
        ar.Close();
    } catch (const CException& e) {
        return Failure(ARCHIVE_FAILED, path, QString::fromStdString(e.what()));
    }
    return {};
}

CArchiveResult SavePodcastArchive(const QString& path, IPodcastArchiveOwner& owner)
{
    const std::vector<CPodcast*> podcasts = owner.GetArchivePodcasts();
    // Asked once: the rule starts a new period when it answers FALSE.
    const BOOL keepHistory = owner.KeepHistory();
    size_t written = 0; // podcasts whose records, and so their download stop, went through
    CArchiveResult result;
    if (!ArchiveIsUnchanged(path, owner, podcasts, keepHistory, written)) {
        written = 0;
        result = WriteArchiveFile(path, owner, podcasts, keepHistory, written);
    }

    // The owner destroys the podcasts after the save, and a podcast must not go with its
    // transfers still running: stop those that the write did not reach.
    for (size_t i = written; i < podcasts.size(); ++i)
        podcasts[i]->SuspendDownloads();
    return result;
}
