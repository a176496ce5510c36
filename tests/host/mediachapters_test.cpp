/*
 * Checks ReadMediaChapters against prepared MP3 and M4A files, against missing or damaged input,
 * and against an MP3 whose ID3v2 chapter frames are rewritten with TagLib. Each case compares the
 * whole returned list, so order, titles, links and the hidden state are covered together.
 */
#include "host/mediachapters.h"

#include "testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <taglib/chapterframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/urllinkframe.h>

namespace {

const QString kChapters = QStringLiteral(PODCAST_FIXTURES "/chapters/");

// Builds a chapter one second long, with the title and optional link as embedded frames. The
// chapter frame takes over the embedded ones, and the tag it is added to takes over the chapter,
// so nothing is deleted here.
TagLib::ID3v2::ChapterFrame* Chapter(const char* id, unsigned startMs, const char* title, const char* url = nullptr)
{
    TagLib::ID3v2::FrameList embedded;
    auto* text = new TagLib::ID3v2::TextIdentificationFrame("TIT2", TagLib::String::UTF8);
    text->setText(TagLib::String(title, TagLib::String::UTF8));
    embedded.append(text);
    if (url) {
        auto* link = new TagLib::ID3v2::UserUrlLinkFrame;
        link->setUrl(url);
        embedded.append(link);
    }
    // All-ones byte offsets tell an ID3v2 reader to go by the times instead.
    return new TagLib::ID3v2::ChapterFrame(id, startMs, startMs + 1000, 0xFFFFFFFF, 0xFFFFFFFF, embedded);
}

} // namespace

TEST(MediaChapters, FilesOfEveryKindGiveTheirChapters)
{
    const CChapterList expected{{0, "Opening", "", ""}, {1000, "Middle part", "", ""}, {2000, "Closing words", "", ""}};
    // ID3v2 CHAP frames (TagLib) and MP4 chapters (FFmpeg), as ffmpeg writes them.
    EXPECT_EQ(ReadMediaChapters(kChapters + "chapters.mp3"), expected);
    EXPECT_EQ(ReadMediaChapters(kChapters + "chapters.m4a"), expected);

    // Missing, empty, cut short, not media at all: no chapters and no crash.
    QTemporaryDir dir;
    const QString cut = dir.filePath(QStringLiteral("cut.m4a"));
    // The first 700 bytes only, so the file begins like a real one and then breaks off.
    ASSERT_TRUE(WriteFile(cut, ReadFile(kChapters + "chapters.m4a").first(700)));
    const QString cutMp3 = dir.filePath(QStringLiteral("cut.mp3"));
    ASSERT_TRUE(WriteFile(cutMp3, ReadFile(kChapters + "chapters.mp3").first(60)));
    const QString text = dir.filePath(QStringLiteral("notes.mp3"));
    ASSERT_TRUE(WriteFile(text, "these are not sounds"));
    for (const QString& path : {dir.filePath(QStringLiteral("gone.mp3")), QString(), cut, cutMp3, text})
        EXPECT_TRUE(ReadMediaChapters(path).isEmpty()) << path.toStdString();
}

TEST(MediaChapters, TableOfContentsOrdersAndHidesId3Chapters)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("toc.mp3"));
    ASSERT_TRUE(QFile::copy(kChapters + "chapters.mp3", path));
    {
        // The enclosing block closes this file before ReadMediaChapters opens it.
        TagLib::MPEG::File file(QFile::encodeName(path).constData(), false);
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
        // The copied chapters and table must go first, or they would mix with the new ones.
        tag->removeFrames("CHAP");
        tag->removeFrames("CTOC");
        // Two chapters at one start: the table's order decides; one the table leaves out
        // is hidden.
        tag->addFrame(Chapter("b", 500, "Second at half a second"));
        tag->addFrame(Chapter("a", 500, "First at half a second", "https://h.example/a"));
        tag->addFrame(Chapter("x", 2000, "Not in the table"));
        tag->addFrame(Chapter("z", 0, "Start"));
        // Lists "a" before "b", the reverse of how they were added, so file order cannot pass for
        // table order; "x" is left out.
        TagLib::ByteVectorList children;
        for (const char* id : {"z", "a", "b"})
            children.append(id);
        auto* toc = new TagLib::ID3v2::TableOfContentsFrame("toc", children);
        toc->setIsTopLevel(true);
        toc->setIsOrdered(true);
        tag->addFrame(toc);
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4));
    }
    // The chapter outside the table is still returned, but its last field is false.
    const CChapterList expected{{0, "Start", "", ""},
                                {500, "First at half a second", "https://h.example/a", ""},
                                {500, "Second at half a second", "", ""},
                                {2000, "Not in the table", "", "", false}};
    EXPECT_EQ(ReadMediaChapters(path), expected);
}
