// Reading chapters as feeds give them: a chapters document (JSON, "version" and
// "chapters" of "startTime", "title", "img", "url", "toc") and the start times of chapters
// written in the item (Normal Play Time: "01:02:03.500", "02:03", "123.5").
#pragma once

#include "store/chapterlist.h"

#include <QByteArrayView>
#include <QJsonValue>
#include <QStringView>

// The most milliseconds a chapter or cue may start at (about 31 years): later ones, and
// any that would overflow, are not times of a medium.
constexpr qint64 kMaxMediaMs = 1'000'000'000'000LL;

// The chapters of a chapters document, normalised (NormalizeChapters); those marked
// "toc": false are kept with bToc false. A chapter without a usable start time (missing,
// negative, not finite, not a number) is dropped; a document that is not such JSON gives
// an empty list.
CChapterList ParseChaptersJson(QByteArrayView json);

// A time as a JSON document gives it, in milliseconds: seconds as a number, or a text
// holding a number of seconds or a Normal Play Time (some generators quote their numbers,
// others write a play time). -1 when it gives none.
qint64 JsonTimeToMs(const QJsonValue& value);
// Seconds as a JSON number, in milliseconds; -1 for a negative, non-finite or too large one.
qint64 JsonSecondsToMs(double seconds);

// Normal Play Time in milliseconds: [[hh:]mm:]ss[.fraction], minutes and seconds below 60
// when a larger unit comes before them, at most three digits of fraction counted (more
// are read and dropped), an optional "npt:" prefix. -1 when the text is not such a time.
qint64 ParseNormalPlayTime(QStringView text);
