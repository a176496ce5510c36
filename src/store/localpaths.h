// The process-wide registry of the local paths of the episodes the system knows (those of
// every podcast, live records only). Enclosure addresses of one feed often end in the same
// name ("audio.mp3"), and archives of earlier versions have podcasts of one server in one
// folder, so a path is handed out only when no other known episode has it; otherwise the
// episode gets "name (2).ext", "name (3).ext", ... in the same folder. (A download also
// keeps off files that are on disk: download/downloadfolder.h.)
//
// Episodes are registered where their path is set: when a new one gets its path, when the
// archive is loaded (stored paths are kept as they are, even when two share one), when the
// user points an episode at a file, and when a worker moves its episode to a free name.
// A record releases its path when it is destroyed.
//
// Registrations are queued and indexed at the next question or change (Claim, Release,
// Owners): loading a large archive registers every stored path, and indexing them one by
// one was most of the load, while a run may end before anything asks.
//
// Download workers consult it, so it has a lock of its own. Lock order: a podcast's m_lock
// may be held while this lock is taken, never the other way round.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QVarLengthArray>
#include <mutex>
#include <utility>
#include <vector>

class CEpisode;

class CLocalPaths {
public:
    // The path for episode: desired itself when no other known episode has it, else the
    // first free numbered name beside it. The episode is registered at the result (its
    // earlier path, if any, is released). An empty desired path releases the episode.
    QString Claim(const CEpisode* episode, const QString& desired);
    // Registers episode at path when no other known episode has it (true); else changes
    // nothing (false).
    bool ClaimIfFree(const CEpisode* episode, const QString& path);
    // Registers episode at path as it stands, even when another episode has it too (an
    // empty path releases the episode).
    void Register(const CEpisode* episode, const QString& path);
    // Forgets the episode's path.
    void Release(const CEpisode* episode);
    // The number of known episodes at path.
    int Owners(const QString& path);

    // "name.ext" -> "name (n).ext" (a name without an extension, or a dot file, just gets
    // the number; so does every name of a folder, whose dots are part of its name),
    // shortened so that the name stays within 255 bytes.
    enum class CNameKind { File, Folder };
    static QString NumberedName(const QString& fileName, int number, CNameKind kind = CNameKind::File);

private:
    // Most paths have one owner, kept without an allocation of its own.
    using COwners = QVarLengthArray<const CEpisode*, 1>;

    // Indexes the queued registrations, in the order they came.
    void IndexQueuedLocked();
    void RegisterLocked(const CEpisode* episode, const QString& key);
    void ReleaseLocked(const CEpisode* episode);
    bool TakenByOtherLocked(const CEpisode* episode, const QString& key) const;

    std::mutex m_mutex;
    std::vector<std::pair<const CEpisode*, QString>> m_arrQueued; // registrations not indexed yet
    QHash<QString, COwners> m_mapOwners;         // by cleaned path
    QHash<const CEpisode*, QString> m_mapPathOf; // the cleaned path of each episode
    // Where the search for a free numbered name of a path starts: the numbers below were
    // taken when last looked at (forgotten once the plain path is free again). Keeps a
    // feed of hundreds of equal names linear.
    QHash<QString, int> m_mapNextNumber;
};

// The folder names the podcasts of this process have, so that two podcasts never share one,
// also while one of them has not downloaded anything yet. Names compare case-insensitively
// (folders on some file systems do). A podcast's name is released when the podcast goes.
class CPodcastFolderNames {
public:
    // base, or the first numbered name beside it ("Show (2)") that no podcast has and that
    // is not in blocked (case-folded names, such as files in the download root); taken.
    QString Claim(const QString& base, const QSet<QString>& blocked);
    // Takes a name as it stands (a podcast loaded with its folder).
    void Reserve(const QString& name);
    void Release(const QString& name);

private:
    std::mutex m_mutex;
    QHash<QString, int> m_mapTaken; // case-folded name -> podcasts that have it
};

// The registry of folder names. Never destroyed, like the path registry.
CPodcastFolderNames& GetPodcastFolderNames();

// Drops the last character of text, or the last two when they form one surrogate pair (a
// name shortened to a byte limit stays valid UTF-16).
void ChopCodePoint(QString& text);

// The registry. Never destroyed, so that records in static objects may release their paths
// at any point of the process's end.
CLocalPaths& GetLocalPaths();
