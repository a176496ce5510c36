// The chapters of an episode, from its feed (a chapters document, chapters inline in the
// item) or from its media file (ID3 CHAP frames, MP4 chapters): each a start in
// milliseconds, a title, and an optional address and picture.
#pragma once

#include <QList>
#include <QString>
#include <algorithm>

struct CChapter {
    qint64 nStartMs = 0;
    QString strTitle;
    QString strUrl;   // a page about the chapter; empty when none
    QString strImage; // a picture for the chapter; empty when none
    // Shown in the list (a chapters document marks some as not: "toc": false).
    bool bToc = true;
    bool operator==(const CChapter&) const = default;
};

using CChapterList = QList<CChapter>;

// The most chapters a list keeps; the rest of a longer list is dropped.
constexpr qsizetype kMaxChapters = 1000;
// The longest title kept (longer ones are cut).
constexpr qsizetype kMaxChapterTitle = 500;

// Makes a list fit to show: chapters with a negative start dropped, titles cleaned of
// control characters and cut, sorted by start (stable, so the order of equal starts is the
// source's), a chapter at the same start and title as the one before dropped, and at most
// kMaxChapters kept.
CChapterList NormalizeChapters(CChapterList chapters);

// The chapter that plays at positionMs: the last one starting at or before it; -1 when
// the first starts later or the list is empty. The list is sorted.
inline qsizetype ChapterAt(const CChapterList& chapters, qint64 positionMs)
{
    const auto after = std::upper_bound(chapters.begin(), chapters.end(), positionMs,
                                        [](qint64 position, const CChapter& c) { return position < c.nStartMs; });
    return (after - chapters.begin()) - 1;
}

// A list as one text, for the archive: a chapter a line, its start, title, address and
// picture separated by tabs (NormalizeChapters leaves no control character in them), and
// the list read back from such a text; lines that do not read are skipped.
QString ChaptersToText(const CChapterList& chapters);
CChapterList ChaptersFromText(const QString& text);
