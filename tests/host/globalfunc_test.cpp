/*
 * Checks the CGlobalFunc helpers in two groups. The text tests feed tables of edge cases into
 * fixed-size buffers and compare the results, mainly around the point where text has to be cut.
 * The media tests generate small files in a temporary folder, probe them, and for tags also write,
 * read back and compare with what ffprobe finds in the same file.
 */
#include "host/globalfunc.h"

#include "ffprobe.h"
#include "hosttestutil.h"
#include "mediafixtures.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kSmiley = QStringLiteral("\U0001F600");  // two UTF-16 units, four UTF-8 bytes

// Reads up to the first zero unit, so the buffer must be terminated; a missing terminator would
// carry the filler into the comparison.
QString Wide(const char16_t* buffer)
{
    return QString::fromUtf16(buffer);
}

} // namespace

TEST(GlobalFuncText, WideConversionsCutAtACharacterBoundaryAndAlwaysTerminate)
{
    struct Row {
        const char* what;
        QByteArray utf8;
        QString expected;
    };
    // The rows expect room for 255 units plus the terminator. 254 letters and a two-unit pair make
    // 256, so the pair goes and 254 remain; 253 letters and the pair make 255 and fit.
    const QString a254(254, u'a');
    const QString a255(255, u'a');
    const Row rows[] = {
        {"empty", "", ""},
        {"fits exactly", a255.toUtf8(), a255},
        {"one too long", QString(256, u'a').toUtf8(), a255},
        {"far too long", QString(5000, u'b').toUtf8(), QString(255, u'b')},
        {"a pair that would be split is dropped whole", (a254 + kSmiley).toUtf8(), a254},
        {"a pair that fits is kept", (QString(253, u'a') + kSmiley).toUtf8(), QString(253, u'a') + kSmiley},
        {"non-ASCII", QStringLiteral("Grüße, 東京").toUtf8(), QStringLiteral("Grüße, 東京")},
        {"invalid UTF-8 becomes U+FFFD", QByteArray("ok\xff\xfeok"), QStringLiteral("ok\uFFFD\uFFFDok")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        char16_t buffer[TEXT_BUFFER_SIZE];
        // Filling with a visible character keeps old zeros in the buffer from hiding a terminator
        // that was not written.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        CGlobalFunc::Utf8ToUnicode(row.utf8.constData(), buffer);
        EXPECT_EQ(Wide(buffer), row.expected);
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        CGlobalFunc::MBtoWC(row.utf8.constData(), buffer);  // the platform's 8-bit text is UTF-8
        EXPECT_EQ(Wide(buffer), row.expected);
    }
    // Null input must still give an empty string, so the first unit starts as 'x' and has to be
    // overwritten.
    char16_t buffer[TEXT_BUFFER_SIZE] = {u'x', 0};
    CGlobalFunc::Utf8ToUnicode(nullptr, buffer);
    EXPECT_EQ(buffer[0], 0);
    buffer[0] = u'x';
    CGlobalFunc::MBtoWC(nullptr, buffer);
    EXPECT_EQ(buffer[0], 0);
}

TEST(GlobalFuncText, Utf8ConversionNeverSplitsASequence)
{
    struct Row {
        const char* what;
        QString text;
        QByteArray expected;
    };
    // Here the limit of 255 counts bytes, not characters. After 253 letters a two-byte character
    // still fits (255), a three-byte one would need 256 and is left out whole, which leaves 253.
    const QByteArray a252(252, 'a'), a253(253, 'a'), a254(254, 'a'), a255(255, 'a');
    const Row rows[] = {
        {"empty", QString(), QByteArray()},
        {"fits exactly", QString(255, u'a'), a255},
        {"one too long", QString(256, u'a'), a255},
        {"two-byte character that fits", QString(253, u'a') + u'é', a253 + "\xc3\xa9"},
        {"two-byte character that does not", QString(254, u'a') + u'é', a254},
        {"three bytes that fit", QString(252, u'a') + u'€', a252 + "\xe2\x82\xac"},
        {"three bytes that do not", QString(253, u'a') + u'€', a253},
        {"four bytes that fit", QString(251, u'a') + kSmiley, QByteArray(251, 'a') + "\xf0\x9f\x98\x80"},
        {"four bytes that do not", QString(252, u'a') + kSmiley, a252},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        char buffer[TEXT_BUFFER_SIZE];
        std::fill(std::begin(buffer), std::end(buffer), '#');
        CGlobalFunc::UnicodeToUtf8(row.text, buffer);
        // This constructor stops at the first zero byte, so the comparison also checks the
        // terminator.
        EXPECT_EQ(QByteArray(buffer), row.expected);
    }
}

TEST(GlobalFuncText, SizeTextsAndExtensions)
{
    // The unit is chosen from the byte count before rounding: 1048575 is one byte short of 1 MB,
    // so it stays in KB and rounds to 1024. 1536 / 1024 gives 1.5, while whole results carry no
    // decimals.
    const std::pair<quint64, const char*> sizes[] = {
        {0, "0 B"},          {1023, "1023 B"},     {1024, "1 KB"},
        {1536, "1.5 KB"},    {1048575, "1024 KB"}, {1048576, "1 MB"},
        {5767168, "5.5 MB"}, {1073741824, "1 GB"}, {3298534883328ull, "3 TB"},
    };
    for (const auto& [bytes, expected] : sizes) {
        // The old content must be replaced, not added to.
        QString text = QStringLiteral("old");
        CGlobalFunc::GetSizeFromStr(bytes, text);
        EXPECT_EQ(text, expected) << bytes;
    }
    // Only a dot in the last path component counts, with both slash and backslash as separators.
    // The case is kept, and a query behind the name is returned as part of the extension.
    const std::pair<const char*, const char*> paths[] = {
        {"/podcasts/Talk.WMA", "WMA"},   {"episode.tar.gz", "gz"}, {"/a.b/file", ""},
        {"C:\\some.dir\\file", ""},      {"name.", ""},            {"noextension", ""},
        {"/x/ep.mp3?id=7", "mp3?id=7"},  {"", ""},
    };
    for (const auto& [path, expected] : paths)
        EXPECT_EQ(CGlobalFunc::FindExtension(QString::fromUtf8(path)), expected) << path;
}

TEST(GlobalFuncText, RightToLeftFlagFollowsTheSetter)
{
    EXPECT_EQ(CGlobalFunc::IsRTLReading(), 0);
    CGlobalFunc::SetRTLReading(true);
    EXPECT_NE(CGlobalFunc::IsRTLReading(), 0);
    // The flag outlives the test, so it is put back to the value the test started with.
    CGlobalFunc::SetRTLReading(false);
    EXPECT_EQ(CGlobalFunc::IsRTLReading(), 0);
}

namespace {

using MediaInfoTest = MediaFolderTest;

} // namespace

TEST_F(MediaInfoTest, ProbeDescribesStreamsAndKinds)
{
    struct Row {
        const char* what;
        // A function instead of a path, so each file is generated only when its row runs.
        std::function<QString()> make;
        int kind;
        bool audio, video;
        const char* audioCodec;
        int channels;
    };
    // The kind is not simply the stream layout: a cover turns an m4a into the picture kind, while
    // an mp3 stays ID3 with or without one. In neither case does the cover count as video.
    const Row rows[] = {
        {"wav", [&] { return Audio(FixtureFormat::Wav, "a.wav"); }, MEDIA_INFO_KIND_AUDIO, true, false, "pcm_s16le", 2},
        {"m4a", [&] { return Audio(FixtureFormat::M4a, "a.m4a", 2.0, 44100, 1); }, MEDIA_INFO_KIND_AUDIO, true, false, "aac", 1},
        {"ogg", [&] { return Audio(FixtureFormat::Ogg, "a.ogg"); }, MEDIA_INFO_KIND_AUDIO, true, false, "vorbis", 2},
        {"wma", [&] { return Audio(FixtureFormat::Wma, "a.wma"); }, MEDIA_INFO_KIND_AUDIO, true, false, "wmav2", 2},
        {"mp3", [&] { return Audio(FixtureFormat::Mp3, "a.mp3"); }, MEDIA_INFO_KIND_ID3, true, false, "mp3", 2},
        {"adts", [&] { return Audio(FixtureFormat::Aac, "a.aac"); }, MEDIA_INFO_KIND_ID3, true, false, "aac", 2},
        {"mp3 with cover", [&] { return WithCover(Audio(FixtureFormat::Mp3, "c.mp3")); }, MEDIA_INFO_KIND_ID3, true,
         false, "mp3", 2},
        {"m4a with cover", [&] { return WithCover(Audio(FixtureFormat::M4a, "c.m4a")); }, MEDIA_INFO_KIND_PICTURE, true,
         false, "aac", 2},
        {"video", [&] { return Video("v.mp4", true); }, MEDIA_INFO_KIND_VIDEO, true, true, "aac", 2},
        {"silent video", [&] { return Video("s.mp4", false); }, MEDIA_INFO_KIND_VIDEO, false, true, "", 0},
        {"subtitles only", [&] { return Bytes("t.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n"); },
         MEDIA_INFO_KIND_FILE, false, false, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BrellinMovieInfo info;
        ASSERT_EQ(CGlobalFunc::GetMediaAVInfo(row.make(), &info), 0);
        EXPECT_EQ(info.m_nKind, row.kind);
        // A file can be opened without being usable: the subtitle file returns 0 but has neither
        // audio nor video.
        EXPECT_EQ(info.m_bUsable != 0, row.audio || row.video);
        EXPECT_EQ(info.m_bHasAudio != 0, row.audio);
        EXPECT_EQ(info.m_bHasVideo != 0, row.video);
        EXPECT_EQ(info.m_strAudioCodec, row.audioCodec);
        EXPECT_EQ(info.m_nChannels, row.channels);
        if (row.audio) {
            EXPECT_EQ(info.m_nSampleRate, 44100u);
            // Durations are in milliseconds here, so the two-second fixtures give about 2000; the
            // tolerance leaves room for encoder padding.
            EXPECT_NEAR(info.m_dAudioDuration, 2000.0, 100.0);
            EXPECT_GT(info.m_nAudioBitrate, 32000u);
        }
        if (row.video) {
            EXPECT_EQ(info.m_strVideoCodec, "mpeg4");
            EXPECT_EQ(info.m_nWidth, 160);
            EXPECT_EQ(info.m_nHeight, 120);
            EXPECT_NEAR(info.m_dFrameRate, 25.0, 0.01);
            EXPECT_NEAR(info.m_dVideoDuration, 2000.0, 100.0);
            EXPECT_GT(info.m_nVideoBitrate, 0u);
        }
    }
    BrellinMovieInfo info;
    EXPECT_LT(CGlobalFunc::GetMediaAVInfo(m_dir.filePath("missing.m4a"), &info), 0);
    // The same byte 4096 times has no media structure, so the wma extension alone must not make it
    // pass.
    const QString noise = Bytes("noise.wma", QByteArray(4096, '\x33'));
    EXPECT_LT(CGlobalFunc::GetMediaAVInfo(noise, &info), 0);
    EXPECT_EQ(info.m_bUsable, 0);
    BrellinMetaInfo meta;
    EXPECT_NE(CGlobalFunc::GetMediaMetaInfo(noise, &info, &meta), 0);
}

TEST_F(MediaInfoTest, MetadataIsWrittenAndReadBackAndUntouchedTagsStay)
{
    for (FixtureFormat format : {FixtureFormat::M4a, FixtureFormat::Ogg, FixtureFormat::Wma}) {
        const QString path = Audio(format, "meta." + FixtureExtension(format));
        SCOPED_TRACE(path.toStdString());

        // A fresh file has no tags: every text is absent.
        BrellinMovieInfo movie;
        BrellinMetaInfo meta;
        // Fills both structures in one call, which is why the audio flag of movie can be checked
        // below without a separate probe.
        ASSERT_EQ(CGlobalFunc::GetMediaMetaInfo(path, &movie, &meta), 0);
        // Null means the tag is absent, which differs from an empty text; for the track number, 0
        // has that role.
        EXPECT_TRUE(meta.m_strTitle.isNull());
        EXPECT_TRUE(meta.m_strArtist.isNull());
        EXPECT_EQ(meta.m_nTrack, 0);
        EXPECT_EQ(movie.m_bHasAudio, 1);

        BrellinMetaInfo in;
        in.m_strArtist = "Die Redaktion";
        // The text fields hold UTF-8 bytes; dash and umlauts show that nothing is lost on the way
        // into the file and back.
        in.m_strTitle = QStringLiteral("Folge 3 – Ärger im Büro").toUtf8();
        in.m_strAlbum = "Büro-Podcast";
        in.m_strYear = "2023";
        in.m_strGenre = "Podcast";
        in.m_strComment = "Worum es geht";
        in.m_nTrack = 3;
        ASSERT_EQ(CGlobalFunc::ChangeMediaMetaInfo(path, in), 0);

        ASSERT_EQ(CGlobalFunc::GetMediaMetaInfo(path, &movie, &meta), 0);
        EXPECT_EQ(meta.m_strArtist, in.m_strArtist);
        EXPECT_EQ(meta.m_strTitle, in.m_strTitle);
        EXPECT_EQ(meta.m_strAlbum, in.m_strAlbum);
        EXPECT_EQ(meta.m_strYear, "2023");
        EXPECT_EQ(meta.m_strGenre, "Podcast");
        EXPECT_EQ(meta.m_strComment, in.m_strComment);
        EXPECT_EQ(meta.m_nTrack, 3);

        // Reading back with the same library could hide an error made in both directions, so a
        // separate program looks at the tags too.
        const CProbeResult probe = RunFfprobe(path);
        ASSERT_TRUE(probe.m_bOk);
        EXPECT_EQ(probe.m_tags.value("title"), QString::fromUtf8(in.m_strTitle));
        EXPECT_EQ(probe.m_tags.value("artist"), "Die Redaktion");
        EXPECT_EQ(probe.m_tags.value("album"), QStringLiteral("Büro-Podcast"));

        // Absent texts and a zero track leave the file's tags alone; an empty text removes.
        BrellinMetaInfo change;
        change.m_strTitle = "Neuer Titel";
        // Empty but not null, so this is a request to delete the comment, while the fields not set
        // here stay null and change nothing.
        change.m_strComment = "";
        ASSERT_EQ(CGlobalFunc::ChangeMediaMetaInfo(path, change), 0);
        ASSERT_EQ(CGlobalFunc::GetMediaMetaInfo(path, &movie, &meta), 0);
        EXPECT_EQ(meta.m_strTitle, "Neuer Titel");
        EXPECT_EQ(meta.m_strArtist, in.m_strArtist);
        EXPECT_EQ(meta.m_strAlbum, in.m_strAlbum);
        EXPECT_EQ(meta.m_strYear, "2023");
        // A removed tag reads back as null, just like one that was never written.
        EXPECT_TRUE(meta.m_strComment.isNull());
        EXPECT_EQ(meta.m_nTrack, 3);
        // The audio is still there and still plays.
        EXPECT_NEAR(RunFfprobe(path).m_dDuration, 2.0, 0.1);
    }
    // Even a change that asks for nothing must fail when there is no file to open.
    EXPECT_LT(CGlobalFunc::ChangeMediaMetaInfo(m_dir.filePath("missing.m4a"), BrellinMetaInfo()), 0);
}
