// The chapters readers: a chapters document (JSON) and the play times of chapter marks
// written in a feed item. The input is the document; its first line is also read as a
// play time.
#include "fuzzprocess.h"

#include "feed/chapters.h"

#include <string_view>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitFuzzProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const CChapterList chapters = ParseChaptersJson(bytes);
    FuzzCheck(chapters.size() <= kMaxChapters, "a chapter list is bounded");
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        const CChapter& c = chapters[i];
        FuzzCheck(c.nStartMs >= 0 && c.nStartMs <= kMaxMediaMs, "a chapter starts within a medium");
        FuzzCheck(i == 0 || chapters[i - 1].nStartMs <= c.nStartMs, "chapters are in the order of their starts");
        FuzzCheck(!c.strTitle.contains(u'\n') && !c.strTitle.contains(u'\t') && c.strTitle.size() <= kMaxChapterTitle,
                  "a title holds no line break or tab and is bounded");
        FuzzCheck(ChapterAt(chapters, c.nStartMs) >= i, "a chapter plays from its start");
    }
    // The archive keeps the list as a text: it must read back as it was.
    FuzzCheck(ChaptersFromText(ChaptersToText(chapters)) == chapters, "a chapter list survives the archive");

    const qsizetype line = bytes.indexOf('\n');
    const QString time = QString::fromUtf8(line < 0 ? bytes : bytes.first(line));
    const qint64 ms = ParseNormalPlayTime(time);
    FuzzCheck(ms == -1 || (ms >= 0 && ms <= kMaxMediaMs), "a play time is none or within a medium");
    return 0;
}
