// Archive contents as JSON, for the developer tool that dumps and writes archives:
// {"version", "podcasts": [{"title", "description", "url", "server", "folder", "status",
// "published", "episodes": [{"title", "description", "fileName", "extension", "url", "kind",
// "reserved", "size", "status", "localPath", "duration", "result", "summary", "published"}]}],
// "history": [{"key", "url", "title", "description", "added"}]}. Times are seconds since
// 1970 (UTC), as stored.
#pragma once

#include "store/archivecontents.h"

#include <QJsonObject>
#include <QString>

QJsonObject ArchiveToJson(const CArchiveContents& contents);

// Fills contents (expected empty) from a JSON object of the form above. Missing keys take
// the records' defaults; a value of the wrong type, or a number out of range of its field,
// is an error. Returns false with a message in error; "version" is not read.
bool ArchiveFromJson(const QJsonObject& json, CArchiveContents& contents, QString& error);
