/*
 * Puts known tags into generated MP3 files, lets CMusicTagInfo read or save them, and checks the
 * outcome with independent readers, TagLib and ffprobe. A record is a set of texts indexed by the
 * TAG_ constants. A typical save reads the record from the file, changes some fields and hands the
 * whole record back, so untouched fields must survive the round trip. Both reading and saving
 * report failure as 0.
 */
#include "host/musictaginfo.h"

#include "ffprobe.h"
#include "hosttestutil.h"
#include "mediafixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/privateframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

namespace {

using P = MUSIC_TAG_INFO;

// Filled by brace lists in this order, with the year before the track.
struct CTags {
    QString title, artist, album, genre, comment;
    unsigned year = 0, track = 0;
};

// toStdString yields UTF-8, and TagLib has to be told so, because it takes plain bytes as Latin-1
// by default. Q goes back the same way, with true asking for UTF-8.
TagLib::String T(const QString& s) { return TagLib::String(s.toStdString(), TagLib::String::UTF8); }
QString Q(const TagLib::String& s) { return QString::fromStdString(s.to8Bit(true)); }

void Fill(TagLib::Tag* tag, const CTags& t)
{
    tag->setTitle(T(t.title));
    tag->setArtist(T(t.artist));
    tag->setAlbum(T(t.album));
    tag->setGenre(T(t.genre));
    tag->setComment(T(t.comment));
    tag->setYear(t.year);
    tag->setTrack(t.track);
}

class MusicTagInfoTest : public MediaFolderTest {
protected:
    QString Mp3(const QString& name) { return Audio(FixtureFormat::Mp3, name); }
    // Writes the wanted tag blocks with TagLib itself: ID3v1 and/or ID3v2 of a version.
    static void Tag(const QString& path, const CTags* v1, const CTags* v2, TagLib::ID3v2::Version version = TagLib::ID3v2::v3)
    {
        // false skips the audio properties, which tagging does not need. The file is closed when f
        // goes out of scope, before the code under test opens it.
        TagLib::MPEG::File f(QFile::encodeName(path).constData(), false);
        ASSERT_TRUE(f.isValid());
        int blocks = 0;
        // A null pointer means that block is not wanted. Passing true below creates the tag when
        // the file has none.
        if (v1) {
            Fill(f.ID3v1Tag(true), *v1);
            blocks |= TagLib::MPEG::File::ID3v1;
        }
        if (v2) {
            Fill(f.ID3v2Tag(true), *v2);
            blocks |= TagLib::MPEG::File::ID3v2;
        }
        // StripOthers removes the blocks missing from the mask, and DoNotDuplicate keeps TagLib
        // from copying fields between the two tags. Without them an "ID3v1 only" file could end up
        // with both, or one tag could be filled in from the other.
        ASSERT_TRUE(f.save(blocks, TagLib::File::StripOthers, version, TagLib::File::DoNotDuplicate));
    }
    // Uses a new CMusicTagInfo for each call, so a result comes from the file and not from an
    // earlier read. result may be null when the caller only wants the record.
    static MUSIC_TAG_INFO Read(const QString& path, int option = 1, int* result = nullptr)
    {
        CMusicTagInfo info;
        info.SetFileName(path);
        MUSIC_TAG_INFO r;
        const int got = info.GetBrellinMP3FileInfo(&r, option);
        if (result)
            *result = got;
        return r;
    }
};

} // namespace

TEST_F(MusicTagInfoTest, ReadsId3v1AndId3v2TagsWithId3v2First)
{
    // Every text fits ID3v1's 30 characters and plain ASCII, and "Blues" is in its fixed genre
    // list, so these values survive an ID3v1 tag unchanged.
    const CTags old{"Old title", "Old artist", "Old album", "Blues", "old comment", 1999, 2};
    // Values that ID3v1 cannot hold: the title has a dash and an emoji outside Latin-1, and the
    // comment has 33 characters. A match therefore proves that the ID3v2 tag was read.
    const CTags now{QStringLiteral("Folge 12 – Über Käse 🧀"), QStringLiteral("Redaktion"), "Das Magazin", "Podcast",
                    QStringLiteral("Längerer Kommentar über die Folge"), 2021, 12};
    struct Row {
        const char* what;
        const CTags* v1;
        const CTags* v2;
        TagLib::ID3v2::Version version;
        const CTags& expected;
        const char* source;
        const char* blocks;
    };
    // source names the block that supplied the fields, and blocks lists those present. With both
    // tags the source is "ID3 V2" while the list still names ID3v1.
    const Row rows[] = {
        {"ID3v1 only", &old, nullptr, TagLib::ID3v2::v3, old, "ID3 V1", "ID3v1"},
        {"ID3v2.3", nullptr, &now, TagLib::ID3v2::v3, now, "ID3 V2", "ID3v2.3"},
        {"ID3v2.4", nullptr, &now, TagLib::ID3v2::v4, now, "ID3 V2", "ID3v2.4"},
        {"both: ID3v2 wins", &old, &now, TagLib::ID3v2::v3, now, "ID3 V2", "ID3v2.3, ID3v1"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = Mp3(QStringLiteral("t%1.mp3").arg(n++));
        Tag(path, row.v1, row.v2, row.version);
        // Both option values must give the same record for these files.
        for (int option : {1, 0}) {
            int result = 0;
            const MUSIC_TAG_INFO r = Read(path, option, &result);
            ASSERT_NE(result, 0);
            EXPECT_EQ(r[P::TAG_TITLE], row.expected.title);
            EXPECT_EQ(r[P::TAG_ARTIST], row.expected.artist);
            EXPECT_EQ(r[P::TAG_ALBUM], row.expected.album);
            EXPECT_EQ(r[P::TAG_GENRE], row.expected.genre);
            EXPECT_EQ(r[P::TAG_COMMENT], row.expected.comment);
            // Numbers are held as plain decimal text, so the year 1999 is "1999" and track 2 is
            // "2" without padding.
            EXPECT_EQ(r[P::TAG_YEAR], QString::number(row.expected.year));
            EXPECT_EQ(r[P::TAG_TRACK], QString::number(row.expected.track));
            EXPECT_EQ(r[P::TAG_SOURCE], row.source);
            EXPECT_EQ(r[P::TAG_EXTRA14], row.blocks);
            // The stream's own facts.
            EXPECT_EQ(r[P::TAG_PLAYTIME], "00:00:02");
            EXPECT_NEAR(r[P::TAG_BITRATE].toInt(), 128, 3);  // averaged over the frames
            EXPECT_EQ(r[P::TAG_SAMPLERATE], "44.1");
            EXPECT_EQ(r[P::TAG_CHANNELS], "Stereo");
            EXPECT_EQ(r[P::TAG_FORMAT], "mp3");
            EXPECT_EQ(r[P::TAG_EXTRA13], "MPEG-1 Layer 3");
            EXPECT_EQ(r[P::TAG_PATH], path);
            EXPECT_TRUE(r[P::TAG_FILESIZE].endsWith(" KB")) << r[P::TAG_FILESIZE].toStdString();
        }
    }
}

TEST_F(MusicTagInfoTest, SavedTagsAreReadByOtherReadersAndEveryOtherFrameIsKept)
{
    const QString path = Mp3(QStringLiteral("episode.mp3"));
    const QByteArray cover = MakeJpegPicture();
    {
        TagLib::MPEG::File f(QFile::encodeName(path).constData(), false);
        TagLib::ID3v2::Tag* tag = f.ID3v2Tag(true);
        tag->setArtist("The Host");
        tag->setTitle("feed title");
        // Built by hand because setTrack takes only a number, and the total in "3/12" has to be
        // there to show whether a save keeps it.
        auto* track = new TagLib::ID3v2::TextIdentificationFrame("TRCK", TagLib::String::Latin1);
        track->setText("3/12");
        // The tag takes ownership of the frames added to it, so none of them is deleted here.
        tag->addFrame(track);
        tag->addFrame(new TagLib::ID3v2::UserTextIdentificationFrame("PODCAST_ID", TagLib::StringList("ep-0042")));
        auto* priv = new TagLib::ID3v2::PrivateFrame;
        priv->setOwner("com.example.stats");
        // The length is passed because this is binary data and not a C string.
        priv->setData(TagLib::ByteVector("\x01\x02\x03", 3));
        tag->addFrame(priv);
        auto* lyrics = new TagLib::ID3v2::UnsynchronizedLyricsFrame;
        lyrics->setText("Transcript of the episode");
        tag->addFrame(lyrics);
        auto* pic = new TagLib::ID3v2::AttachedPictureFrame;
        pic->setMimeType("image/jpeg");
        pic->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        pic->setPicture(TagLib::ByteVector(cover.constData(), unsigned(cover.size())));
        tag->addFrame(pic);
        // Only an ID3v2 tag is written, so the ID3v1 tag found at the end must come from the save
        // below.
        ASSERT_TRUE(f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3));
    }

    // What a download does: read, set the episode's fields, write back.
    const QString title = QStringLiteral("Épisode 7 – la météo");
    const QString comment = QStringLiteral("A summary that is longer than the thirty characters of ID3v1.");
    CMusicTagInfo info;
    info.SetFileName(path);
    MUSIC_TAG_INFO r;
    ASSERT_NE(info.GetBrellinMP3FileInfo(&r, 1), 0);
    // Artist and track are left as they were read. They show what a save does to fields the caller
    // did not touch.
    r[P::TAG_TITLE] = title;
    r[P::TAG_ALBUM] = QStringLiteral("Wetter & Mehr");
    r[P::TAG_YEAR] = QStringLiteral("2021");
    r[P::TAG_GENRE] = QStringLiteral("Podcast");
    r[P::TAG_COMMENT] = comment;
    ASSERT_NE(info.SaveBrellinMP3FileInfo(&r), 0);

    const MUSIC_TAG_INFO back = Read(path);
    EXPECT_EQ(back[P::TAG_TITLE], title);
    EXPECT_EQ(back[P::TAG_ALBUM], "Wetter & Mehr");
    EXPECT_EQ(back[P::TAG_YEAR], "2021");
    EXPECT_EQ(back[P::TAG_GENRE], "Podcast");
    EXPECT_EQ(back[P::TAG_COMMENT], comment);
    EXPECT_EQ(back[P::TAG_ARTIST], "The Host");

    // Another reader sees the same.
    const CProbeResult probe = RunFfprobe(path);
    ASSERT_TRUE(probe.m_bOk);
    EXPECT_EQ(probe.m_tags.value("title"), title);
    EXPECT_EQ(probe.m_tags.value("album"), "Wetter & Mehr");
    EXPECT_EQ(probe.m_tags.value("date"), "2021");
    EXPECT_EQ(probe.m_tags.value("genre"), "Podcast");
    EXPECT_EQ(probe.m_tags.value("comment"), comment);
    EXPECT_EQ(probe.m_tags.value("artist"), "The Host");
    EXPECT_EQ(probe.m_tags.value("track"), "3/12");  // not rewritten as "3"

    // Opened only after the save, to look at the raw frames that the record has no fields for.
    TagLib::MPEG::File f(QFile::encodeName(path).constData(), false);
    ASSERT_TRUE(f.hasID3v2Tag());
    EXPECT_EQ(f.ID3v2Tag()->header()->majorVersion(), 3u);
    const TagLib::ID3v2::FrameListMap& frames = f.ID3v2Tag()->frameListMap();
    // Each list is checked before front() is called, which is undefined on an empty list.
    ASSERT_FALSE(frames["TXXX"].isEmpty());
    // TagLib prints a TXXX frame as its description in brackets followed by the value.
    EXPECT_EQ(Q(frames["TXXX"].front()->toString()), "[PODCAST_ID] ep-0042");
    ASSERT_FALSE(frames["PRIV"].isEmpty());
    // The map holds base Frame pointers, so the cast is needed to reach the private data.
    EXPECT_EQ(static_cast<TagLib::ID3v2::PrivateFrame*>(frames["PRIV"].front())->data(),
              TagLib::ByteVector("\x01\x02\x03", 3));
    ASSERT_FALSE(frames["USLT"].isEmpty());
    EXPECT_EQ(Q(frames["USLT"].front()->toString()), "Transcript of the episode");
    ASSERT_FALSE(frames["APIC"].isEmpty());
    EXPECT_EQ(static_cast<TagLib::ID3v2::AttachedPictureFrame*>(frames["APIC"].front())->picture().size(),
              unsigned(cover.size()));
    // ID3v1 for older players: Latin-1 with plain stand-ins, cut to its 30 characters (28
    // for the comment when a track number is there).
    ASSERT_TRUE(f.hasID3v1Tag());
    // The accented letters exist in Latin-1 and stay, while the long dash does not and becomes a
    // hyphen.
    EXPECT_EQ(Q(f.ID3v1Tag()->title()), QStringLiteral("Épisode 7 - la météo"));
    // The expected text is "A summary that is longer tha", as the track number takes the last two
    // of the comment's 30 bytes.
    EXPECT_EQ(Q(f.ID3v1Tag()->comment()), comment.left(28));
    // ID3v1 stores the track in a single byte, so only the 3 of "3/12" fits.
    EXPECT_EQ(f.ID3v1Tag()->track(), 3u);
}

TEST_F(MusicTagInfoTest, WrittenTagVersionFollowsWhatTheFileHad)
{
    const CTags t{"Before", "Artist", "Album", "Speech", "", 2020, 1};
    struct Row {
        const char* what;
        bool v1, v2;
        TagLib::ID3v2::Version version;
        unsigned expectedMajor;
    };
    // The version column matters only where an ID3v2 tag is written beforehand. The first row
    // skips Tag and keeps the file as the fixture made it.
    const Row rows[] = {
        {"no tag", false, false, TagLib::ID3v2::v3, 3},
        {"ID3v1 only", true, false, TagLib::ID3v2::v3, 3},
        {"ID3v2.3", false, true, TagLib::ID3v2::v3, 3},
        // Converting to 2.3 would drop frames that 2.3 cannot hold.
        {"ID3v2.4", false, true, TagLib::ID3v2::v4, 4},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = Mp3(QStringLiteral("v%1.mp3").arg(n++));
        if (row.v1 || row.v2)
            Tag(path, row.v1 ? &t : nullptr, row.v2 ? &t : nullptr, row.version);
        MUSIC_TAG_INFO r = Read(path);
        // Only the title changes, so the other fields in the saved tags must come from what was
        // read.
        r[P::TAG_TITLE] = QStringLiteral("After");
        CMusicTagInfo info;
        info.SetFileName(path);
        ASSERT_NE(info.SaveBrellinMP3FileInfo(&r), 0);

        TagLib::MPEG::File f(QFile::encodeName(path).constData(), false);
        // Every row must end with both tags, whichever it started with.
        ASSERT_TRUE(f.hasID3v2Tag() && f.hasID3v1Tag());
        EXPECT_EQ(f.ID3v2Tag()->header()->majorVersion(), row.expectedMajor);
        EXPECT_EQ(Q(f.ID3v2Tag()->title()), "After");
        EXPECT_EQ(Q(f.ID3v1Tag()->title()), "After");
        // An ID3v1-only file's other fields reach the new ID3v2 tag.
        if (row.v1 || row.v2) {
            // The row without tags is left out here, since it had no artist or year to carry over.
            EXPECT_EQ(Q(f.ID3v2Tag()->artist()), "Artist");
            EXPECT_EQ(f.ID3v2Tag()->year(), 2020u);
        }
    }
}

TEST_F(MusicTagInfoTest, SavingAnUnchangedRecordLeavesTheFileAlone)
{
    const QString path = Mp3(QStringLiteral("same.mp3"));
    const CTags t{"Title", "Artist", "Album", "Podcast", "Comment", 2022, 4};
    Tag(path, &t, &t);
    // Taken after tagging and before CMusicTagInfo touches the file, as the reference for the
    // comparison below.
    const QByteArray before = ReadAll(path);
    MUSIC_TAG_INFO r = Read(path);
    CMusicTagInfo info;
    info.SetFileName(path);
    // Saving unchanged values still counts as success, and the file must stay the same byte for
    // byte.
    EXPECT_NE(info.SaveBrellinMP3FileInfo(&r), 0);
    EXPECT_EQ(ReadAll(path), before);
}

TEST_F(MusicTagInfoTest, FilesThatAreNoAudioAreNotRead)
{
    const QString text = Bytes(QStringLiteral("notes.mp3"), QByteArray("no audio here\n").repeated(100));
    // Three ways to fail: a text file with an .mp3 name, a path that does not exist and an empty
    // path.
    for (const QString& path : {text, m_dir.filePath(QStringLiteral("missing.mp3")), QString()}) {
        SCOPED_TRACE(path.toStdString());
        // Starts at 1 so that the 0 below must have been set by the read.
        int result = 1;
        const MUSIC_TAG_INFO r = Read(path, 1, &result);
        EXPECT_EQ(result, 0);
        // A failed read must leave no field filled, so a caller never sees half a record.
        for (int i = 0; i < P::TAG_COUNT; ++i)
            EXPECT_TRUE(r[i].isEmpty()) << i;
        CMusicTagInfo info;
        info.SetFileName(path);
        MUSIC_TAG_INFO edit;
        edit[P::TAG_TITLE] = QStringLiteral("x");
        EXPECT_EQ(info.SaveBrellinMP3FileInfo(&edit), 0);
    }
    // The refused save must not have added a tag to the text file.
    EXPECT_EQ(ReadAll(text), QByteArray("no audio here\n").repeated(100));
}
