/*
 * Cleans chapter lists and converts them to and from tab-separated text. ChaptersToText cleans
 * nothing itself, so its list must have been through NormalizeChapters: a tab or line break in a
 * title would break up the record. ChaptersFromText ends in NormalizeChapters, so text read back
 * obeys the same limits.
 */
#include "store/chapterlist.h"

#include <algorithm>

namespace {

// Tabs, line breaks and other control characters become spaces; the ends are trimmed.
QString CleanField(const QString& text, qsizetype maxLength)
{
    QString clean = text;
    for (QChar& c : clean)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    clean = clean.trimmed();
    if (clean.size() > maxLength) {
        // With a limit of 500, a surrogate pair across units 500 and 501 would leave half a
        // character, so 499 units are kept.
        clean.truncate(maxLength);
        if (clean.back().isHighSurrogate())
            clean.chop(1);
    }
    return clean;
}

// Addresses longer than this are not addresses anyone means.
constexpr qsizetype kMaxChapterAddress = 4096;

} // namespace

CChapterList NormalizeChapters(CChapterList chapters)
{
    CChapterList kept;
    kept.reserve(std::min(chapters.size(), kMaxChapters));
    for (CChapter& chapter : chapters) {
        if (chapter.nStartMs < 0)
            continue;
        chapter.strTitle = CleanField(chapter.strTitle, kMaxChapterTitle);
        chapter.strUrl = CleanField(chapter.strUrl, kMaxChapterAddress);
        chapter.strImage = CleanField(chapter.strImage, kMaxChapterAddress);
        kept.append(std::move(chapter));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const CChapter& a, const CChapter& b) { return a.nStartMs < b.nStartMs; });
    // Only neighbours are compared: titles A, B, A at one start all stay, while A, A, B becomes A,
    // B. Address, picture and bToc are ignored, and the first of the equals wins.
    kept.erase(std::unique(kept.begin(), kept.end(),
                           [](const CChapter& a, const CChapter& b) {
                               return a.nStartMs == b.nStartMs && a.strTitle == b.strTitle;
                           }),
               kept.end());
    // Cut last, so the chapters kept are the earliest ones and dropped duplicates take up no room.
    if (kept.size() > kMaxChapters)
        kept.resize(kMaxChapters);
    return kept;
}

QString ChaptersToText(const CChapterList& chapters)
{
    QStringList lines;
    for (const CChapter& c : chapters)
        lines.append(QString::number(c.nStartMs) + u'\t' + c.strTitle + u'\t' + c.strUrl + u'\t' + c.strImage +
                     (c.bToc ? QString() : QStringLiteral("\t-")));
    return lines.join(u'\n');
}

CChapterList ChaptersFromText(const QString& text)
{
    CChapterList chapters;
    for (QStringView line : QStringView(text).tokenize(u'\n', Qt::SkipEmptyParts)) {
        const QList<QStringView> fields = line.split(u'\t');
        bool ok = false;
        // Empty fields count: "0", "Intro" and two empty fields make four, so a chapter without
        // address or picture still reads.
        const qint64 start = fields.front().toLongLong(&ok);
        if (!ok || fields.size() < 4)
            continue;
        chapters.append({start, fields[1].toString(), fields[2].toString(), fields[3].toString(),
                         !(fields.size() > 4 && fields[4] == u"-")});
    }
    return NormalizeChapters(std::move(chapters));
}
