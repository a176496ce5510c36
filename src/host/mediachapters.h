// The chapters a media file holds: ID3v2 chapter frames (CHAP, with the order and the
// visibility a top-level CTOC gives them) of an MP3 through TagLib, the chapters of an
// MP4/M4A (and any other container FFmpeg reads chapters of) through FFmpeg.
#pragma once

#include "store/chapterlist.h"

#include <QString>

// The file's chapters, normalised (NormalizeChapters); empty when it has none or cannot
// be read.
CChapterList ReadMediaChapters(const QString& path);
