// Where downloads live: the download root, the podcast folders below it, and the rules
// that turn an enclosure address into an episode's file name, extension and local path.
#pragma once

#include "framework/core/export.h"
#include "framework/core/types.h"

#include <QString>
#include <vector>

class CEpisode;
class CPodcast;

// The application folder + "Podcast/", created when missing; the system temporary folder
// + "/" when it cannot be created.
PODCAST_API QString GetDownloadRoot();

// Creates a directory with all missing parents (only "/" separates; "\" is part of a name). Returns 1 when
// the directory exists afterwards, else 0 (after writing "couldn't create directory %s").
PODCAST_API BOOL CreateDirectoryPath(const QString& path);

// The archive's place: "podcast.dat" in the download root.
QString PodcastArchivePath();

// Where the podcasts' folders are made: the profile's download folder ("Settings",
// "DownloadFolder", ending in "/") when it is an absolute path that is or can be made a
// folder, else the download root.
QString GetEpisodeRoot();

// The name a podcast's folder is made from: its title, else the host of its address, else
// "Podcast"; readable and safe as one folder name: trimmed, every "/", "\" and control
// character made "_", no leading "." or space, no trailing "." or space, at most 200 bytes of
// UTF-8 (room for a number), and never a name of the archive's files ("podcast.dat...").
QString PodcastFolderBaseName(const QString& title, const QString& url);

// The podcast's download folder: the episode root (GetEpisodeRoot, as it is now) + its
// folder name + "/", also kept in m_strFolder. A podcast without a folder name gets one
// here, once: its base name, numbered ("Name (2)") until no other podcast of this process
// has it and no file or link in the root has it, both compared case-insensitively (a folder
// there that no podcast has is used). The caller holds
// the podcast's m_lock (lock order: m_lock, then the folder names' lock).
QString PodcastDownloadFolder(CPodcast& podcast);

// Reserves the folder names the podcasts have (a loaded archive's), so that no podcast that
// gets a name later in this process gets one of them.
void ReservePodcastFolderNames(const std::vector<CPodcast*>& podcasts);

// The file a download of the episode is to write, registered for it (store/localpaths.h)
// and made its local path; the caller holds the podcast's m_lock. Its local path when a
// partial file of that path can be resumed there, or when it is the episode's own file as
// the application wrote it (CEpisode::OwnFileIsIntact), which only a complete download
// replaces; else the episode's safe file name in the podcast's download folder, numbered as
// CLocalPaths::NumberedName numbers names until neither a file there nor another known
// episode has it. No other file that is there is ever written over.
QString PrepareDownloadTarget(CEpisode& episode);

// After the archive is loaded (UI thread): reserves the podcasts' folder names, gives a
// folder to each podcast with episodes that has none (one stored by an earlier version),
// and queues again every episode stored as waiting or downloading (a run that quit or was
// killed during its download); each resumes its partial file where the server allows.
void ContinueDownloads(const std::vector<CPodcast*>& podcasts);

// The enclosure address without its query and fragment, after its last "/" (all of it
// when it has none).
QString EpisodeFileName(const QString& url);
// The file name after its last "." (the whole name when it has none), lower-cased.
QString EpisodeExtension(const QString& fileName);

// The name the episode's file gets on disk: the file name with every "\" and control
// character made "_" and a leading "." made "_" (no hidden file, nothing that reaches the
// hidden folder of partial files), unless that cannot name a file inside the folder (empty, "." or "..",
// holding a "/", longer than 255 bytes); then a name made from a hash of the address,
// keeping a short extension.
QString SafeFileName(const QString& fileName, const QString& url);

// The name an episode's file gets when it is sent to another folder (the phone): "<podcast
// title> - <episode title>.<extension of fileName>", made readable and safe as the podcast
// folder's name is (PodcastFolderBaseName); the extension only when it is short and plain.
// A title that is empty leaves its part and the " - " out; with both empty (or nothing
// usable left of them) it is SafeFileName of fileName. Never empty, never holds a "/",
// never "." or "..", never hidden, at most 255 bytes.
QString SentFileName(const QString& podcastTitle, const QString& episodeTitle, const QString& fileName);

// Sets episode.m_strLocalPath to folder + the safe file name of its enclosure, or to a
// numbered name beside it ("audio (2).mp3") when another known episode has that path
// (see store/localpaths.h), and registers it. An episode without an enclosure address gets no
// local path. Where the download then writes is PrepareDownloadTarget's choice.
void AssignLocalPath(CEpisode& episode, const QString& folder);

// At start-up: removes the hidden partial files of downloads (framework/core/urldownload.h)
// in the folders of these podcasts and their episodes that no known episode can resume and
// no running download writes. A process that was killed midway leaves them behind.
void RemoveStalePartialDownloads(const std::vector<CPodcast*>& podcasts);
