// The metadata reader and the write-back rule of the information flow, on generated media.
#include "dialogs/mediainfo.h"

#include "dialogtest.h"

#include "framework/core/timeutil.h"
#include "host/globalfunc.h"

#include <cmath>
#include <limits>

namespace {

using Pos = MUSIC_TAG_INFO::Position;

using MediaInfoReaderTest = MediaFolderTest;

} // namespace

// FormatMediaDuration gets milliseconds, cuts them to whole seconds and removes full days before
// splitting the rest. 25 h 2 min loses 24 h and reads 01:02:00, while 3599 s has no hour left and
// keeps the short form. NaN and negative input end as 00:00.
TEST(MediaInfoText, DurationDropsWholeDaysAndShowsHoursOnlyWhenThereAreAny)
{
    struct Row {
        double ms;
        const char* text;
    };
    // The last row follows from 2147483647 seconds: 24855 whole days drop out and 11647 s remain,
    // which is 3 h 14 min 7 s.
    const Row rows[] = {
        {3723000.0, "01:02:03"},            // 1 h 2 min 3 s
        {(25 * 3600 + 120) * 1000.0, "01:02:00"},
        {3599000.0, "59:59"},
        {86400000.0, "00:00"},              // exactly one day
        {999.9, "00:00"},                   // truncated, not rounded
        {61999.0, "01:01"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00"},
        {-5000.0, "00:00"},
        {1e300, "03:14:07"},                // clamped to the largest whole-second count
    };
    for (const Row& row : rows)
        EXPECT_EQ(FormatMediaDuration(row.ms), QString::fromLatin1(row.text)) << row.ms;
}

TEST(MediaInfoText, TitleIsTheFileNameWithoutItsLastExtension)
{
    // Both slash and backslash must end a folder name, whatever the platform. Only the last dot
    // after that separator counts, so archive.tar.gz keeps its .tar, and an empty path gives an
    // empty title.
    const char* const rows[][2] = {
        {"/home/u/Podcast/Show/Talk.WMA", "Talk"},
        {"/home/u/a.b/Talk", "Talk"},  // a dot in a folder is no extension
        {"/x/archive.tar.gz", "archive.tar"},
        {"C:\\Podcast\\Talk.wma", "Talk"},
        {"Talk.mp3", "Talk"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(MediaTitleFromPath(QString::fromLatin1(row[0])), QString::fromLatin1(row[1])) << row[0];
}

TEST_F(MediaInfoReaderTest, MetadataFilesAreFilledWithTheFileNameAsTitle)
{
    const QString path = Audio(FixtureFormat::Wma, "Talk.WMA", 2.0, 44100, 2);
    // The title tag differs from the file name on purpose; otherwise the title check below could
    // not tell which of the two the reader used.
    ASSERT_TRUE(WriteTestTags(path, QStringLiteral("Folge 3 – Ärger"), "Hip-Hop"));
    MUSIC_TAG_INFO info;
    ASSERT_EQ(ReadMediaMetaInfo(path, &info), META_READ_FILLED);
    EXPECT_EQ(info[Pos::TAG_TITLE], "Talk");
    EXPECT_EQ(info[Pos::TAG_PATH], path);
    EXPECT_EQ(info[Pos::TAG_ARTIST], kTestArtist);
    EXPECT_EQ(info[Pos::TAG_ALBUM], QString::fromUtf8(kTestAlbum));
    EXPECT_EQ(info[Pos::TAG_YEAR], kTestYear);
    EXPECT_EQ(info[Pos::TAG_GENRE], "Hip-Hop");
    EXPECT_EQ(info[Pos::TAG_COMMENT], kTestComment);
    EXPECT_EQ(info[Pos::TAG_TRACK], QString::number(kTestTrack));
    EXPECT_EQ(info[Pos::TAG_CHANNELS], "Stereo");
    // The rate is shown in whole kilohertz, so 44100 Hz becomes 44 and the 22050 Hz file further
    // down becomes 22.
    EXPECT_EQ(info[Pos::TAG_SAMPLERATE], "44 Khz");
    EXPECT_TRUE(info[Pos::TAG_BITRATE].endsWith(" Kbps")) << info[Pos::TAG_BITRATE].toStdString();
    // The encoder settles the exact bit rate, so the number in front of the unit is only held to a
    // lower bound.
    EXPECT_GE(DecimalToInt(info[Pos::TAG_BITRATE]), 32);
    EXPECT_EQ(info[Pos::TAG_PLAYTIME], "00:02");
    QString size;
    // The expected text comes from the real file size through the host's own formatter, because
    // the size of an encoded file is not known beforehand.
    CGlobalFunc::GetSizeFromStr(quint64(QFileInfo(path).size()), size);
    EXPECT_EQ(info[Pos::TAG_FILESIZE], size);
    // Positions the reader does not own stay as the caller left them.
    EXPECT_TRUE(info[Pos::TAG_FORMAT].isEmpty());
    EXPECT_TRUE(info[Pos::TAG_SOURCE].isEmpty());
}

TEST_F(MediaInfoReaderTest, KindsDecideBetweenShowingHandingOverAndNothing)
{
    struct Row {
        const char* what;
        // A callable rather than a path, so that the media file is generated when its row runs,
        // under that row's trace.
        std::function<QString()> make;
        int result;
    };
    // Having no sound is not what yields META_READ_NONE: the subtitle file has no stream and is
    // still filled, while the silent video is not. ID3 tags or a cover lead to META_READ_MUSICTAG,
    // so M4A appears with two different results.
    const Row rows[] = {
        {"wav", [&] { return Audio(FixtureFormat::Wav, "a.wav"); }, META_READ_FILLED},
        {"m4a", [&] { return Audio(FixtureFormat::M4a, "a.m4a"); }, META_READ_FILLED},
        {"ogg", [&] { return Audio(FixtureFormat::Ogg, "a.ogg"); }, META_READ_FILLED},
        {"mp3 (ID3 tags)", [&] { return Audio(FixtureFormat::Mp3, "a.mp3"); }, META_READ_MUSICTAG},
        {"adts aac (ID3 tags)", [&] { return Audio(FixtureFormat::Aac, "a.aac"); }, META_READ_MUSICTAG},
        {"m4a with cover", [&] { return WithCover(Audio(FixtureFormat::M4a, "c.m4a")); }, META_READ_MUSICTAG},
        {"video with sound", [&] { return Video("v.mp4", true); }, META_READ_FILLED},
        {"silent video", [&] { return Video("s.mp4", false); }, META_READ_NONE},
        {"no stream", [&] { return Bytes("t.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n"); }, META_READ_FILLED},
        {"noise", [&] { return Bytes("noise.wma", QByteArray(4096, '\x33')); }, META_READ_NONE},
        {"missing", [&] { return m_dir.filePath("missing.m4a"); }, META_READ_NONE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = row.make();
        MUSIC_TAG_INFO info;
        EXPECT_EQ(ReadMediaMetaInfo(path, &info), row.result);
        // For the other two results just the return value is checked; nothing is asked of the
        // positions.
        if (row.result != META_READ_FILLED)
            continue;
        EXPECT_EQ(info[Pos::TAG_PATH], path);
        EXPECT_EQ(info[Pos::TAG_TITLE], MediaTitleFromPath(path));
        EXPECT_FALSE(info[Pos::TAG_FILESIZE].isEmpty());
    }
    MUSIC_TAG_INFO mono;
    ASSERT_EQ(ReadMediaMetaInfo(Audio(FixtureFormat::Wav, "m.wav", 1.0, 22050, 1), &mono), META_READ_FILLED);
    EXPECT_EQ(mono[Pos::TAG_CHANNELS], "Mono");
    EXPECT_EQ(mono[Pos::TAG_SAMPLERATE], "22 Khz");
    EXPECT_EQ(mono[Pos::TAG_TRACK], "0");  // no track number
    // A file without streams gets its own facts only.
    MUSIC_TAG_INFO file;
    ASSERT_EQ(ReadMediaMetaInfo(Bytes("notes.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n\n"), &file), META_READ_FILLED);
    EXPECT_TRUE(file[Pos::TAG_PLAYTIME].isEmpty());
    EXPECT_TRUE(file[Pos::TAG_CHANNELS].isEmpty());
    // The subtitle text is 2 + 30 + 4 = 36 bytes: the number line, the time line, then "Hi" with
    // two line ends.
    EXPECT_EQ(file[Pos::TAG_FILESIZE], "36 B");
}

TEST(MediaInfoWriteBack, OnlyChangedTextsAndTrackAreWritten)
{
    // Stands for what the dialog was given. MakeMetaWriteBack compares the returned values with
    // it, so an untouched file name in the title position never reaches the title tag.
    MUSIC_TAG_INFO shown;
    shown[Pos::TAG_TITLE] = "Talk";  // the file name in place of the title
    shown[Pos::TAG_ARTIST] = "Die Redaktion";
    shown[Pos::TAG_COMMENT] = "Alter Kommentar";
    shown[Pos::TAG_TRACK] = "0";
    shown[Pos::TAG_FORMAT] = "wma";
    BrellinMetaInfo meta;

    // What the dialog gives back unchanged (it only upper-cases the format) writes nothing.
    MUSIC_TAG_INFO returned = shown;
    returned[Pos::TAG_FORMAT] = "WMA";
    EXPECT_FALSE(MakeMetaWriteBack(shown, returned, &meta));
    // A null field means the tag was not changed, which is different from an empty one.
    EXPECT_TRUE(meta.m_strTitle.isNull());
    EXPECT_TRUE(meta.m_strComment.isNull());
    EXPECT_EQ(meta.m_nTrack, 0);

    struct Row {
        Pos position;
        const char* text;
        // The member pointer ties a position to the field it must land in, so one loop can check
        // the target and count the others.
        QByteArray BrellinMetaInfo::*field;
    };
    const Row rows[] = {
        {Pos::TAG_ARTIST, "Neu", &BrellinMetaInfo::m_strArtist},
        {Pos::TAG_TITLE, "Echter Titel", &BrellinMetaInfo::m_strTitle},
        {Pos::TAG_ALBUM, "Album", &BrellinMetaInfo::m_strAlbum},
        {Pos::TAG_YEAR, "2024", &BrellinMetaInfo::m_strYear},
        {Pos::TAG_GENRE, "Jazz", &BrellinMetaInfo::m_strGenre},
        {Pos::TAG_COMMENT, "", &BrellinMetaInfo::m_strComment},  // cleared on purpose
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        returned = shown;
        returned[row.position] = QString::fromUtf8(row.text);
        ASSERT_TRUE(MakeMetaWriteBack(shown, returned, &meta));
        // QByteArray treats null and empty as equal, so the cleared comment would pass this
        // comparison even if it had been skipped. The isNull check after it makes the difference.
        EXPECT_EQ(meta.*row.field, returned[row.position].toUtf8());
        EXPECT_FALSE((meta.*row.field).isNull());
        // The same meta serves all rows, so a count of one also shows that a call resets what the
        // previous one set: the artist from the first row must be null again in the title row.
        int present = 0;
        for (const Row& other : rows)
            present += (meta.*other.field).isNull() ? 0 : 1;
        EXPECT_EQ(present, 1);
    }
    returned = shown;
    // A track may come back as number and total; the part before the slash is taken, here 12.
    returned[Pos::TAG_TRACK] = "12/14";
    ASSERT_TRUE(MakeMetaWriteBack(shown, returned, &meta));
    EXPECT_EQ(meta.m_nTrack, 12);
    EXPECT_TRUE(meta.m_strArtist.isNull());
}
