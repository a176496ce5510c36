// Subscription lists as files, for the host: reading and writing an OPML file, and the two
// commands that work on the archive without a window (mediahost --import-opml /
// --export-opml). The panel library exports them. Texts returned are for the user.
#pragma once

#include "feed/opml.h"
#include "framework/core/export.h"

#include <QString>
#include <vector>

class CPodcast;

// Lists larger than this are not read (no subscription list comes near it).
constexpr qint64 MAX_OPML_FILE_SIZE = 16 * 1024 * 1024;

// The feeds of the list at path; false with the reason in *pError.
PODCAST_API bool ReadOpmlFile(const QString& path, std::vector<COpmlFeed>& feeds, QString* pError);
// Writes the list in one step: a failed write leaves an earlier file as it was.
PODCAST_API bool WriteOpmlFile(const QString& path, const std::vector<COpmlFeed>& feeds, QString* pError);

// The podcasts as list entries, in their order.
PODCAST_API std::vector<COpmlFeed> FeedsOf(const std::vector<CPodcast*>& podcasts);
// What an import did, as one line: new subscriptions, those there already, refused ones.
PODCAST_API QString DescribeImport(const QString& path, const COpmlChoice& choice);

// Adds the list's new network feeds to the archive in the download root as podcasts not
// read yet (nothing is fetched here; they are read at the next check), and writes it.
// An archive that cannot be read whole is left alone. 0 on success, else 1; *pReport says
// what happened.
PODCAST_API int ImportOpmlIntoArchive(const QString& path, QString* pReport);
// Writes the archive's podcasts as a list. 0 on success, else 1.
PODCAST_API int ExportArchiveAsOpml(const QString& path, QString* pReport);
