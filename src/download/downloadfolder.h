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

// The podcast folder for a server key: root + key with every "/" and ":" made "_" + "/".
QString PodcastFolder(const QString& root, const QString& serverKey);
inline QString PodcastFolder(const QString& serverKey) { return PodcastFolder(GetEpisodeRoot(), serverKey); }

// The enclosure address after its last "/" (the whole address when it has none).
QString EpisodeFileName(const QString& url);
// The file name after its last "." (the whole name when it has none), lower-cased.
QString EpisodeExtension(const QString& fileName);

// The name the episode's file gets on disk: the file name with every "\" and control
// character made "_", unless that cannot name a file inside the folder (empty, "." or "..",
// holding a "/", longer than 255 bytes); then a name made from a hash of the address,
// keeping a short extension.
QString SafeFileName(const QString& fileName, const QString& url);

// Sets episode.m_strLocalPath to folder + the safe file name of its enclosure, or to a
// numbered name beside it ("audio (2).mp3") when another known episode has that path
// (see store/localpaths.h), and registers it. An episode without an enclosure address gets no
// local path. The one place that forms local paths.
void AssignLocalPath(CEpisode& episode, const QString& folder);

// At start-up: removes the hidden partial files of downloads (framework/core/urldownload.h)
// in the folders of these podcasts and their episodes that no known episode can resume and
// no running download writes. A process that was killed midway leaves them behind.
void RemoveStalePartialDownloads(const std::vector<CPodcast*>& podcasts);
