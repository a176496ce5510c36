// Loading and saving "podcast.dat": the file layout, version 1 files, partial reads after an
// error, download stops before episodes are written, and saves that fail safely.
#include "framework/core/urldownload.h"
#include "framework/core/profile.h"
#include "store/archivecontents.h"
#include "store/archivesnapshot.h"
#include "store/archivejson.h"
#include "store/globals.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "store/settings.h"

#include "eventloop.h"
#include "loopbackserver.h"
#include "archivetestutil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Archive bytes written piece by piece, independently of the system's writer.
class CBytes {
public:
    // The writers return the object itself, so a record can be written as one chain of calls in
    // file order. Signed values are cast to the unsigned type of the same width first: I32(-1)
    // gives FF FF FF FF.
    CBytes& U16(quint16 v) { return Le(v, 2); }
    CBytes& U32(quint32 v) { return Le(v, 4); }
    CBytes& I32(qint32 v) { return Le(static_cast<quint32>(v), 4); }
    CBytes& I64(qint64 v) { return Le(static_cast<quint64>(v), 8); }
    CBytes& Raw(const QByteArray& bytes)
    {
        m_data += bytes;
        return *this;
    }
    // The written string form, for texts below 255 code units.
    CBytes& Str(const QString& text)
    {
        // The length has one byte here, so a longer text would get a truncated count. "Podcast 0"
        // has 9 code units: FF FE FF 09, then 18 bytes of text.
        Q_ASSERT(text.size() < 255);
        return Raw(Hex("FF FE FF") + QByteArray(1, static_cast<char>(text.size())) + Utf16(text));
    }
    qsizetype Size() const { return m_data.size(); }
    QByteArray m_data;

private:
    // Writes the low n bytes of v, lowest byte first. 0x8001 with n = 2 gives 01 80, the class tag
    // that AppendHistoryEntry spells out.
    CBytes& Le(quint64 v, int n)
    {
        for (int i = 0; i < n; ++i)
            m_data.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
};

// Episode i of a podcast in the byte layout; the summary "S<i>" is stored from version 2 on.
void AppendEpisode(CBytes& b, int i, int version, const QString& description = QStringLiteral("d"))
{
    // The texts and numbers are built from i, so two episodes that change places or a record read
    // twice would show in a comparison. MakePodcast has to produce the same values in its fields;
    // change both together.
    const QString n = QString::number(i);
    b.Str("Episode " + n).Str(description).Str("e" + n + ".mp3").Str("mp3").Str("http://h/e" + n + ".mp3");
    b.I32(MEDIA_AUDIO).Str("r" + n).I64(1000 + i).I32(EPISODE_DOWNLOADED).Str("/p/e" + n + ".mp3");
    b.Str("00:00:0" + n).I32(-1);
    // The summary sits between the result code and the publication time. A reader that expected it
    // in a version 1 file would take the first bytes of the time for a string.
    if (version >= 2)
        b.Str("S" + n);
    b.I64(1189411200 + i);
}

// Five strings, the status, the time and the episode count come first, then the episodes with
// nothing between them. No record carries its byte length, so the next podcast can be found only
// by reading through all episodes of this one.
void AppendPodcast(CBytes& b, int i, int episodes, int version)
{
    const QString n = QString::number(i);
    b.Str("Podcast " + n).Str("About " + n).Str("http://h" + n + "/feed").Str("http://h" + n).Str("/p" + n + "/");
    // MakePodcast leaves m_nStatus at its initial value, so the byte comparisons hold only while a
    // new CPodcast starts as FETCH_OK.
    b.I32(FETCH_OK).I64(1189500000 + i).U32(static_cast<quint32>(episodes));
    for (int e = 0; e < episodes; ++e)
        AppendEpisode(b, e, version);
}

// The key is written twice: first as the key of the map entry, then as the URL, the first field of
// the item. The object tag stands between the two.
void AppendHistoryEntry(CBytes& b, const QString& key, bool first, const QString& title = QStringLiteral("t"))
{
    b.Str(key);
    // The first item introduces its class: FF FF, schema 0, name length 0x0C = 12, then the 12
    // letters of the name without a length prefix of the string form. Later items refer back to it
    // with class index 1 and the high bit set. So "first" must be true for exactly the first entry
    // of an archive.
    if (first)
        b.Raw(Hex("FF FF 00 00 0C 00")).Raw("CHistoryItem");
    else
        b.Raw(Hex("01 80"));
    b.Str(key).Str(title).Str("desc").I64(1100000000);
}

// The records the byte builders above describe.
std::unique_ptr<CPodcast> MakePodcast(int i, int episodes)
{
    // Field for field the counterpart of AppendPodcast and AppendEpisode with version 2. A field
    // added to one side must be added to the other, or the comparisons of bytes with records fail.
    auto podcast = std::make_unique<CPodcast>();
    const QString n = QString::number(i);
    podcast->m_strTitle = "Podcast " + n;
    podcast->m_strDescription = "About " + n;
    podcast->m_strUrl = "http://h" + n + "/feed";
    podcast->m_strServer = "http://h" + n;
    podcast->m_strFolder = "/p" + n + "/";
    podcast->m_timePublished = 1189500000 + i;
    for (int e = 0; e < episodes; ++e) {
        // The episode gets the address of its podcast. That address stays valid when the
        // unique_ptr is moved into a list, because the podcast object itself does not move.
        auto* episode = new CEpisode(podcast.get());
        const QString m = QString::number(e);
        episode->m_strTitle = "Episode " + m;
        episode->m_strDescription = QStringLiteral("d");
        episode->m_strFileName = "e" + m + ".mp3";
        episode->m_strExtension = QStringLiteral("mp3");
        episode->m_strUrl = "http://h/e" + m + ".mp3";
        episode->m_nKind = MEDIA_AUDIO;
        episode->m_strReserved = "r" + m;
        episode->m_nSize = 1000 + e;
        episode->m_nStatus = EPISODE_DOWNLOADED;
        episode->m_strLocalPath = "/p/e" + m + ".mp3";
        episode->m_strDuration = "00:00:0" + m;
        episode->m_nResult = -1;
        // Deliberately unlike the description "d": a loader that rebuilt the summary of a version
        // 2 file instead of reading it would give another text.
        episode->m_strSummary = "S" + m;
        episode->m_timePublished = 1189411200 + e;
        podcast->m_pEpisodes->push_back(episode);
    }
    return podcast;
}

// The key also becomes the item's URL, as AppendHistoryEntry writes it. A second call with the
// same key replaces the item.
void AddHistory(CArchiveContents& contents, const QString& key)
{
    auto item = std::make_unique<CHistoryItem>();
    item->m_strUrl = key;
    item->m_strTitle = QStringLiteral("t");
    item->m_strDescription = QStringLiteral("desc");
    item->m_timeAdded = 1100000000;
    contents.m_mapHistory[key] = std::move(item);
}

// Compares whole archives through their JSON form, so a failure prints readable text. A field that
// ArchiveToJson leaves out is not compared here; the tests that compare saved bytes cover the
// file's fields separately.
QByteArray Json(const CArchiveContents& contents) { return QJsonDocument(ArchiveToJson(contents)).toJson(); }

// Each test has its own temporary folder, so no archive of one test can be found by another. The
// folder goes when the fixture is destroyed.
class PodcastArchiveTest : public ::testing::Test {
protected:
    QString Path(const QString& name = QString::fromLatin1(PODCAST_ARCHIVE_FILE)) const { return m_dir.filePath(name); }

    // Returns what is on disk after the save, not what the save claims to have written. The
    // contents are not const, because saving also takes waiting episodes out of their queues.
    QByteArray Save(CArchiveContents& contents)
    {
        EXPECT_EQ(SavePodcastArchive(Path(), contents).nStatus, ARCHIVE_OK);
        return ReadFile(Path());
    }
    // Replaces the archive file with the given bytes and loads it. The result is handed back
    // unchecked, since many callers expect the load to fail.
    CArchiveResult LoadBytes(const QByteArray& bytes, CArchiveContents& contents)
    {
        EXPECT_TRUE(WriteFile(Path(), bytes));
        return LoadPodcastArchive(Path(), contents);
    }

    QTemporaryDir m_dir;
};

TEST_F(PodcastArchiveTest, EmptyContentsAreVersionZeroPodcastsAndAnEmptyHistory)
{
    CArchiveContents contents;
    // Four bytes of version, four of podcast count and two of history count. With no history entry
    // there is no class description, and with no guids or validators nothing follows the history.
    EXPECT_EQ(Save(contents), Hex("02 00 00 00  00 00 00 00  00 00"));
}

TEST_F(PodcastArchiveTest, RecordsAreWrittenFieldByFieldInTheirOrder)
{
    CArchiveContents contents;
    contents.m_arrPodcasts.push_back(MakePodcast(0, 0));
    contents.m_arrPodcasts.push_back(MakePodcast(1, 2));
    AddHistory(contents, QStringLiteral("http://a/feed"));
    AddHistory(contents, QStringLiteral("http://b/feed"));

    CBytes expected;
    // The first number is the format version, the second the podcast count.
    expected.U32(2).U32(2);
    AppendPodcast(expected, 0, 0, 2);
    AppendPodcast(expected, 1, 2, 2);
    // Two history entries: the class description once, then the class tag 0x8001.
    expected.U16(2);
    AppendHistoryEntry(expected, QStringLiteral("http://a/feed"), true);
    AppendHistoryEntry(expected, QStringLiteral("http://b/feed"), false);
    // Spaced hex text instead of raw bytes, so that a mismatch shows which byte differs.
    EXPECT_EQ(Save(contents).toHex(' '), expected.m_data.toHex(' '));
}

// Reads the same contents back, and gives every loaded podcast to the owner whole.
TEST_F(PodcastArchiveTest, LoadedPodcastsArriveWholeAndMarkedLoaded)
{
    class CCheckingOwner : public CArchiveContents {
    public:
        // Records the state of a podcast at the moment it is handed over. If the loader passed it
        // on before reading its episodes, the size noted here would be too small, even though the
        // finished list would look right later.
        void AppendLoadedPodcast(std::unique_ptr<CPodcast> podcast) override
        {
            m_arrAppended.push_back({podcast->m_strTitle, podcast->m_pEpisodes->size(), podcast->m_bLoaded});
            for (CEpisode* episode : *podcast->m_pEpisodes)
                m_bOwnersRight = m_bOwnersRight && episode->m_pPodcast == podcast.get();
            // Must come last: the move empties the pointer that the checks above read.
            CArchiveContents::AppendLoadedPodcast(std::move(podcast));
        }
        struct Appended {
            QString title;
            size_t episodes;
            BOOL loaded;
            bool operator==(const Appended&) const = default;
        };
        std::vector<Appended> m_arrAppended;
        bool m_bOwnersRight = true;
    };

    CBytes bytes;
    bytes.U32(2).U32(2);
    AppendPodcast(bytes, 0, 0, 2);
    AppendPodcast(bytes, 1, 3, 2);
    bytes.U16(0);
    CCheckingOwner owner;
    ASSERT_EQ(LoadBytes(bytes.m_data, owner).nStatus, ARCHIVE_OK);
    EXPECT_EQ(owner.m_arrAppended,
              (std::vector<CCheckingOwner::Appended>{{"Podcast 0", 0, TRUE}, {"Podcast 1", 3, TRUE}}));
    EXPECT_TRUE(owner.m_bOwnersRight);
    EXPECT_EQ(owner.m_nArchiveVersion, 2);

    CArchiveContents expected;
    expected.m_nArchiveVersion = 2;
    expected.m_arrPodcasts.push_back(MakePodcast(0, 0));
    expected.m_arrPodcasts.push_back(MakePodcast(1, 3));
    // The version is set in the expected contents as well, because it is part of what the loader
    // fills in and these records were built in memory.
    EXPECT_EQ(Json(owner), Json(expected));
}

TEST_F(PodcastArchiveTest, SampleFilesLoadAndVersionOneRebuildsSummaries)
{
    const QString fixtures = QStringLiteral(PODCAST_FIXTURES "/archive/");
    const QByteArray v2 = ReadFile(fixtures + "sample_v2.dat");
    // Stops the test here if the sample cannot be read; the later byte comparisons need its
    // content.
    ASSERT_FALSE(v2.isEmpty());

    CArchiveContents current;
    ASSERT_EQ(LoadPodcastArchive(fixtures + "sample_v2.dat", current).nStatus, ARCHIVE_OK);
    ASSERT_EQ(current.m_arrPodcasts.size(), 2u);
    const CPodcast& show = *current.m_arrPodcasts[0];
    EXPECT_EQ(show.m_strTitle, QStringLiteral("Example Show"));
    EXPECT_EQ(show.m_strDescription, QStringLiteral(u"Ein Podcast über Beispiele"));
    EXPECT_EQ(show.m_timePublished, 1189500000);
    // A fatal check, because front() and back() below need a filled list.
    ASSERT_EQ(show.m_pEpisodes->size(), 2u);
    const CEpisode& first = *show.m_pEpisodes->front();
    EXPECT_EQ(first.m_strTitle, QStringLiteral(u"Episode 1: Überblick"));
    EXPECT_EQ(first.m_nSize.load(), 1234567);
    EXPECT_EQ(first.m_nStatus.load(), EPISODE_DOWNLOADED);
    EXPECT_EQ(first.m_strDuration.Get(), QStringLiteral("00:42:17"));
    EXPECT_EQ(first.m_timePublished, 1189411200);
    EXPECT_EQ(show.m_pEpisodes->back()->m_nResult.load(), -1);
    EXPECT_EQ(current.m_arrPodcasts[1]->m_nStatus, FETCH_FAILED);
    ASSERT_EQ(current.m_mapHistory.size(), 2u);
    EXPECT_EQ(current.m_mapHistory.at(QStringLiteral("http://example.com/old.xml"))->m_strTitle,
              QStringLiteral("Old Show"));
    // Saving what was read gives the same bytes back.
    EXPECT_EQ(Save(current).toHex(' '), v2.toHex(' '));

    // Version 1 lacks the summaries; rebuilt from the descriptions they equal the stored ones
    // of the version 2 sample, so a save of the old file writes the version 2 sample.
    CArchiveContents old;
    ASSERT_EQ(LoadPodcastArchive(fixtures + "sample_v1.dat", old).nStatus, ARCHIVE_OK);
    EXPECT_EQ(old.m_nArchiveVersion, 1);
    // The two lines meet without a space, because line breaks are removed and not replaced.
    EXPECT_EQ(old.m_arrPodcasts[0]->m_pEpisodes->front()->m_strSummary, QStringLiteral("Line oneLine two"));
    // 200 characters of the description are kept and three dots added, so a cut summary has 203
    // characters.
    EXPECT_EQ(old.m_arrPodcasts[0]->m_pEpisodes->back()->m_strSummary, QString(200, u'x') + "...");
    EXPECT_EQ(Save(old).toHex(' '), v2.toHex(' '));

    CArchiveContents single;
    ASSERT_EQ(LoadPodcastArchive(fixtures + "single_byte.dat", single).nStatus, ARCHIVE_OK);
    ASSERT_EQ(single.m_arrPodcasts.size(), 1u);
    // The euro sign and the curly quotes do not exist in Latin-1, so a reader that decoded
    // single-byte strings as Latin-1 would fail here while plain English titles still passed.
    EXPECT_EQ(single.m_arrPodcasts[0]->m_strTitle, QStringLiteral(u"Café € “quoted”"));
    EXPECT_EQ(single.m_arrPodcasts[0]->m_strUrl, QStringLiteral("http://example.org/a"));
}

TEST_F(PodcastArchiveTest, VersionOneSummaryIsTheCutDescriptionWithoutLineBreaks)
{
    // 150 + 2 + 60 = 212 characters, with the line break inside the first 200. That fixes the
    // order of the steps: removing the break before cutting would leave 50 letters b instead of
    // 48.
    const QString description = QString(150, u'a') + "\r\n" + QString(60, u'b');
    CBytes bytes;
    bytes.U32(1).U32(1);
    bytes.Str("P").Str("").Str("u").Str("s").Str("f").I32(0).I64(0).U32(1);
    AppendEpisode(bytes, 0, 1, description);
    bytes.U16(0);

    CArchiveContents contents;
    ASSERT_EQ(LoadBytes(bytes.m_data, contents).nStatus, ARCHIVE_OK);
    ASSERT_EQ(contents.m_arrPodcasts.size(), 1u);
    const CEpisode& episode = *contents.m_arrPodcasts[0]->m_pEpisodes->front();
    EXPECT_EQ(episode.m_strDescription, description);
    // The first 200 characters (150 a, CR, LF, 48 b), "...", then CR and LF removed.
    EXPECT_EQ(episode.m_strSummary, QString(150, u'a') + QString(48, u'b') + "...");
    // The time follows the place where version 2 has the summary, so a right value here shows that
    // the reader did not look for one in this file.
    EXPECT_EQ(episode.m_timePublished, 1189411200);
}

// One cut position with the number of records expected to survive. Only records that were read to
// their end count.
struct CutCase {
    const char* name;
    qsizetype cut;        // bytes kept
    size_t podcasts;      // podcasts that stay
    size_t history;       // history entries that stay
};

TEST_F(PodcastArchiveTest, ACutOffFileKeepsWhatWasReadWhole)
{
    CBytes bytes;
    bytes.U32(2).U32(3);
    AppendPodcast(bytes, 0, 2, 2);
    // The offsets are taken while the bytes are built, so the cuts stay in the intended records
    // when the layout of a record changes.
    const qsizetype firstPodcastEnd = bytes.Size();
    AppendPodcast(bytes, 1, 1, 2);
    const qsizetype thirdPodcastStart = bytes.Size();
    AppendPodcast(bytes, 2, 3, 2);
    const qsizetype thirdPodcastEnd = bytes.Size();
    bytes.U16(2);
    AppendHistoryEntry(bytes, QStringLiteral("http://a"), true);
    const qsizetype secondEntryStart = bytes.Size();
    AppendHistoryEntry(bytes, QStringLiteral("http://b"), false);

    // The cut 20 bytes before the end of the first podcast removes exactly the last episode's
    // result (4), summary "S1" (4 + 4) and time (8). Its first episode is complete, yet no podcast
    // stays: a podcast is kept whole or not at all. Five bytes into the second history entry lies
    // within its key, which takes 4 + 16 bytes. One byte short breaks the last time value, so that
    // entry is dropped too.
    const std::vector<CutCase> cases = {
        {"after the version", 4, 0, 0},
        {"inside the first podcast's episodes", firstPodcastEnd - 20, 0, 0},
        {"in the middle of the third podcast", (thirdPodcastStart + thirdPodcastEnd) / 2, 2, 0},
        {"before the history count", thirdPodcastEnd, 3, 0},
        {"inside the second history entry", secondEntryStart + 5, 3, 1},
        {"one byte short", bytes.Size() - 1, 3, 1},
    };
    for (const auto& c : cases) {
        CArchiveContents contents;
        const CArchiveResult result = LoadBytes(bytes.m_data.left(c.cut), contents);
        EXPECT_EQ(result.nStatus, ARCHIVE_FAILED) << c.name;
        EXPECT_EQ(contents.m_arrPodcasts.size(), c.podcasts) << c.name;
        EXPECT_EQ(contents.m_mapHistory.size(), c.history) << c.name;
        // The version is kept as soon as it is read; even the file of four bytes reports 2.
        EXPECT_EQ(contents.m_nArchiveVersion, 2) << c.name;
    }
    // The uncut bytes load completely, so the failures above come from the cuts and not from the
    // test data.
    CArchiveContents whole;
    EXPECT_EQ(LoadBytes(bytes.m_data, whole).nStatus, ARCHIVE_OK);
    EXPECT_EQ(whole.m_arrPodcasts.size(), 3u);
    EXPECT_EQ(whole.m_mapHistory.size(), 2u);
}

TEST_F(PodcastArchiveTest, DamagedCountsAndHistoryTagsStopTheLoadKeepingEarlierRecords)
{
    // A sound start with one podcast; the damage is put behind it or in place of its count, so the
    // expected numbers show how far the load got.
    CBytes podcasts;
    podcasts.U32(2).U32(1);
    AppendPodcast(podcasts, 0, 1, 2);
    CBytes oneEntry;
    // Announces three entries but holds one. The reader therefore goes on to a second entry, where
    // the cases place their damaged tag.
    oneEntry.U16(3);
    AppendHistoryEntry(oneEntry, QStringLiteral("http://a"), true);

    struct DamageCase {
        const char* name;
        QByteArray bytes;
        size_t podcasts;
        size_t history;
    };
    // The first case drops the real version and count with mid(8) and claims 0x7FFFFFFF podcasts.
    // In the history case FF FF in the 16-bit count announces a 32-bit count, here 0x01000000. The
    // tag 00 00 stands for a null object and 02 00 for an object already read, since the class
    // took index 1 and the first item index 2; neither is accepted as a new entry. The last two
    // cases fail on the class name "CItem" and on schema 2 in place of 0.
    const std::vector<DamageCase> cases = {
        {"podcast count far beyond the file", Hex("02 00 00 00 FF FF FF 7F") + podcasts.m_data.mid(8), 0, 0},
        {"episode count far beyond the file", CBytes().U32(2).U32(1).Str("t").Str("d").Str("u").Str("s").Str("f")
                                                  .I32(0).I64(0).U32(0x10000000).m_data, 0, 0},
        {"history count far beyond the file", podcasts.m_data + Hex("FF FF 00 00 00 01"), 1, 0},
        {"null object tag", podcasts.m_data + oneEntry.m_data + CBytes().Str("k").m_data + Hex("00 00"), 1, 1},
        {"back-reference tag", podcasts.m_data + oneEntry.m_data + CBytes().Str("k").m_data + Hex("02 00"), 1, 1},
        {"unknown class name", podcasts.m_data + Hex("01 00") + CBytes().Str("k").m_data + Hex("FF FF 00 00 05 00")
                                   + QByteArray("CItem"), 1, 0},
        {"schema mismatch", podcasts.m_data + Hex("01 00") + CBytes().Str("k").m_data + Hex("FF FF 02 00 0C 00")
                                + QByteArray("CHistoryItem"), 1, 0},
    };
    for (const auto& c : cases) {
        CArchiveContents contents;
        const CArchiveResult result = LoadBytes(c.bytes, contents);
        EXPECT_EQ(result.nStatus, ARCHIVE_FAILED) << c.name;
        // A failed load must also say why, whatever kind of damage stopped it.
        EXPECT_FALSE(result.strError.isEmpty()) << c.name;
        EXPECT_EQ(contents.m_arrPodcasts.size(), c.podcasts) << c.name;
        EXPECT_EQ(contents.m_mapHistory.size(), c.history) << c.name;
    }
}

TEST_F(PodcastArchiveTest, ALaterHistoryEntryWithAnEqualKeyReplacesTheEarlier)
{
    CBytes bytes;
    bytes.U32(2).U32(0).U16(2);
    AppendHistoryEntry(bytes, QStringLiteral("http://a"), true, QStringLiteral("old"));
    // The repeated key still arrives as a complete entry with the short class tag. The count in
    // the file is 2, the map ends with 1, and the load is a success.
    AppendHistoryEntry(bytes, QStringLiteral("http://a"), false, QStringLiteral("new"));
    CArchiveContents contents;
    ASSERT_EQ(LoadBytes(bytes.m_data, contents).nStatus, ARCHIVE_OK);
    ASSERT_EQ(contents.m_mapHistory.size(), 1u);
    EXPECT_EQ(contents.m_mapHistory.begin()->second->m_strTitle, QStringLiteral("new"));
}

TEST_F(PodcastArchiveTest, AMissingOrUnreadableFileLoadsNothing)
{
    CArchiveContents contents;
    EXPECT_EQ(LoadPodcastArchive(Path(), contents).nStatus, ARCHIVE_MISSING);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder")));
    // A folder exists but cannot be opened as a file. Unlike a file without read permission, this
    // also works when the tests run as root. It has to be told apart from a missing file.
    EXPECT_EQ(LoadPodcastArchive(Path(QStringLiteral("folder")), contents).nStatus, ARCHIVE_NOT_OPENED);
    EXPECT_TRUE(contents.m_arrPodcasts.empty());
    EXPECT_TRUE(contents.m_mapHistory.empty());
    // Both failed loads used the same contents, so this shows that neither of them touched it.
    EXPECT_EQ(contents.m_nArchiveVersion, 0);
}

TEST_F(PodcastArchiveTest, EveryFieldValueSurvivesARoundTrip)
{
    CArchiveContents contents;
    auto podcast = MakePodcast(0, 2);
    // The headphone sign lies outside the basic plane and takes two UTF-16 units, so a length
    // counted in characters would be wrong for this title.
    podcast->m_strTitle = QStringLiteral(u"Ünïcødé \U0001F3A7 شبكة");
    // 300 units no longer fit the one-byte length of the short string form.
    podcast->m_strDescription = QString(300, u'\x4E2D');
    podcast->m_timePublished = -1;
    podcast->m_nStatus = FETCH_FAILED;
    CEpisode& episode = *podcast->m_pEpisodes->front();
    // 70002 units go beyond a 16-bit length as well, so the next wider length form is used. The
    // line break at the end must come back unchanged, since only summaries lose theirs.
    episode.m_strDescription = QString(70000, u'q') + "\r\n";
    episode.m_nSize = std::numeric_limits<qint64>::max();
    episode.m_nKind = MEDIA_DOCUMENT;
    episode.m_nResult = -2;
    episode.m_timePublished = std::numeric_limits<qint64>::min();
    // A null string next to long ones: it has to load as something whose JSON form is the same.
    episode.m_strReserved = QString();
    contents.m_arrPodcasts.push_back(std::move(podcast));
    contents.m_arrPodcasts.push_back(MakePodcast(1, 0));
    AddHistory(contents, QString(260, u'k'));
    // The empty text is a valid history key and must not be dropped. The other key, with 260
    // units, needs a longer length form in the key position.
    AddHistory(contents, QString());

    const QByteArray bytes = Save(contents);
    CArchiveContents loaded;
    ASSERT_EQ(LoadPodcastArchive(Path(), loaded).nStatus, ARCHIVE_OK);
    // These records were built in memory, while the loaded ones carry the version of the file.
    // Without this line the JSON texts would differ in the version alone.
    contents.m_nArchiveVersion = 2;
    EXPECT_EQ(Json(loaded), Json(contents));
    EXPECT_EQ(Save(loaded), bytes);
}

// Guids and feed validators go into a section after the history: the bytes before it are
// those of the same records without them, so a reader of the version 2 layout reads the same
// archive. The section holds only values that are set, and survives a round trip.
TEST_F(PodcastArchiveTest, GuidsAndValidatorsFollowTheHistoryWhereOlderReadersNeverLook)
{
    CArchiveContents plain;
    plain.m_arrPodcasts.push_back(MakePodcast(0, 2));
    plain.m_arrPodcasts.push_back(MakePodcast(1, 1));
    AddHistory(plain, QStringLiteral("http://a/feed"));
    // Taken before the second save, which replaces the file at the same path.
    const QByteArray plainBytes = Save(plain);

    // Built anew from the same arguments instead of being copied, so the three values set below
    // are the only difference from the plain records.
    CArchiveContents extended;
    extended.m_arrPodcasts.push_back(MakePodcast(0, 2));
    extended.m_arrPodcasts.push_back(MakePodcast(1, 1));
    AddHistory(extended, QStringLiteral("http://a/feed"));
    extended.m_arrPodcasts[0]->m_strETag = QStringLiteral("\"abc\"");
    extended.m_arrPodcasts[0]->m_pEpisodes->back()->m_strGuid = QStringLiteral("guid-1");
    extended.m_arrPodcasts[1]->m_strLastModified = QStringLiteral("Tue, 01 Dec 2026 10:00:00 GMT");
    const QByteArray bytes = Save(extended);

    CBytes section;
    // The magic has no length prefix. After it come the section version 1 and the podcast count 2.
    section.Raw("PODX").U32(1).U32(2);
    // The first podcast has one named value and 2 episodes, the first with 0 values and the second
    // with one. Records without values still get their zero, because values are matched to
    // podcasts and episodes by position, not by a key.
    section.U32(1).Str("etag").Str("\"abc\"").U32(2).U32(0).U32(1).Str("guid").Str("guid-1");
    // The second podcast has one value and a single episode with none. Values that are not set,
    // such as its ETag, do not appear.
    section.U32(1).Str("lastModified").Str("Tue, 01 Dec 2026 10:00:00 GMT").U32(1).U32(0);
    EXPECT_EQ(bytes.toHex(' '), (plainBytes + section.m_data).toHex(' '));

    CArchiveContents loaded;
    ASSERT_EQ(LoadPodcastArchive(Path(), loaded).nStatus, ARCHIVE_OK);
    extended.m_nArchiveVersion = 2;
    EXPECT_EQ(Json(loaded), Json(extended));
    EXPECT_EQ(loaded.m_arrPodcasts[0]->m_pEpisodes->back()->m_strGuid, QStringLiteral("guid-1"));
    EXPECT_EQ(Save(loaded), bytes);
}

// The section is an addition: one that does not fit the podcasts before it, or that names
// values this reader does not know, changes nothing else; one cut short is a damaged archive
// that keeps what was read.
TEST_F(PodcastArchiveTest, AnExtensionThatDoesNotFitIsIgnoredAndUnknownNamesAreSkipped)
{
    CBytes base;
    base.U32(2).U32(1);
    AppendPodcast(base, 0, 1, 2);
    base.U16(0);
    // The guid is the one expected on the single episode after the load; it is empty where the
    // section must have no effect.
    struct Case {
        const char* name;
        QByteArray section;
        int status;
        const char* guid;
    };
    // Lets a case write its section in place: it makes an empty buffer, has the given function
    // fill it and returns the bytes.
    const auto section = [](auto build) {
        CBytes b;
        build(b);
        return b.m_data;
    };
    // The sections with a wrong podcast or episode count are complete in themselves, so they are
    // turned down for the mismatch and not for missing bytes. Those with another magic or a later
    // version end right after their first numbers; success there shows that the reader does not go
    // on into a section it does not know. In the last case a value's name is there but its text is
    // missing.
    const Case cases[] = {
        {"fits", section([](CBytes& b) { b.Raw("PODX").U32(1).U32(1).U32(0).U32(1).U32(1).Str("guid").Str("g"); }),
         ARCHIVE_OK, "g"},
        {"unknown name", section([](CBytes& b) {
             b.Raw("PODX").U32(1).U32(1).U32(0).U32(1).U32(2).Str("later").Str("x").Str("guid").Str("g");
         }),
         ARCHIVE_OK, "g"},
        {"podcast count", section([](CBytes& b) { b.Raw("PODX").U32(1).U32(2).U32(0).U32(0).U32(0).U32(0); }),
         ARCHIVE_OK, ""},
        {"episode count", section([](CBytes& b) { b.Raw("PODX").U32(1).U32(1).U32(0).U32(2).U32(0).U32(0); }),
         ARCHIVE_OK, ""},
        {"other magic", section([](CBytes& b) { b.Raw("XXXX").U32(1).U32(1); }), ARCHIVE_OK, ""},
        {"later version", section([](CBytes& b) { b.Raw("PODX").U32(2).U32(1); }), ARCHIVE_OK, ""},
        {"cut short", section([](CBytes& b) { b.Raw("PODX").U32(1).U32(1).U32(0).U32(1).U32(1).Str("guid"); }),
         ARCHIVE_FAILED, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CArchiveContents loaded;
        EXPECT_EQ(LoadBytes(base.m_data + c.section, loaded).nStatus, c.status);
        ASSERT_EQ(loaded.m_arrPodcasts.size(), 1u);
        ASSERT_EQ(loaded.m_arrPodcasts[0]->m_pEpisodes->size(), 1u);
        EXPECT_EQ(loaded.m_arrPodcasts[0]->m_pEpisodes->front()->m_strGuid, QString::fromLatin1(c.guid));
    }
}

// Downloads stop before a podcast's episodes are written, so no episode is stored waiting
// or in transfer; and a save stops them on every path, since the podcasts go next.
TEST_F(PodcastArchiveTest, SavingStopsDownloadsBeforeEpisodesAreWritten)
{
    struct StopCase {
        const char* name;
        BOOL keep;
        bool openable;
    };
    // The three ways a save can go: podcasts written, podcasts left out because the history is not
    // kept, and no file at all. The queues must be empty after each of them.
    const std::vector<StopCase> cases = {
        {"podcasts written", TRUE, true},
        {"retention ran out", FALSE, true},
        {"file cannot be created", TRUE, false},
    };
    for (const auto& c : cases) {
        CArchiveContents contents;
        contents.m_bKeepHistory = c.keep;
        contents.m_arrPodcasts.push_back(MakePodcast(0, 2));
        contents.m_arrPodcasts.push_back(MakePodcast(1, 1));
        for (const auto& podcast : contents.m_arrPodcasts) {
            CEpisode* waiting = podcast->m_pEpisodes->front();
            // Status and queue are set by hand, without StartDownloads, so no transfer runs in
            // this test.
            waiting->m_nStatus = EPISODE_WAITING;
            podcast->m_pWaitQueue->push_back(waiting);
        }
        // The parent folder does not exist, so the file cannot be created.
        const QString path = c.openable ? Path() : Path(QStringLiteral("missing/podcast.dat"));
        // The result is not checked, because the last case is meant to fail; what counts is the
        // state of the queues afterwards.
        SavePodcastArchive(path, contents);
        // Out of the queue, but still waiting: the next start continues them.
        for (const auto& podcast : contents.m_arrPodcasts) {
            EXPECT_TRUE(podcast->m_pWaitQueue->empty()) << c.name;
            EXPECT_EQ(podcast->m_pEpisodes->front()->m_nStatus.load(), EPISODE_WAITING) << c.name;
        }
        // Only this case leaves a file with podcasts in it to read back.
        if (c.openable && c.keep) {
            CArchiveContents loaded;
            ASSERT_EQ(LoadPodcastArchive(path, loaded).nStatus, ARCHIVE_OK);
            ASSERT_EQ(loaded.m_arrPodcasts.size(), 2u);
            EXPECT_EQ(loaded.m_arrPodcasts[0]->m_pEpisodes->front()->m_nStatus.load(), EPISODE_WAITING);
            EXPECT_EQ(loaded.m_arrPodcasts[1]->m_pEpisodes->front()->m_nStatus.load(), EPISODE_WAITING);
        }
    }
}

// The same with a real transfer held in the middle by the loopback server: it stops, keeps
// its partial file for the next start, and is stored as waiting.
TEST_F(PodcastArchiveTest, ARunningTransferIsStoppedBeforeItsEpisodeIsWritten)
{
    CLoopbackServer server;
    CLoopbackServer::Options options;
    options.headers = {{"ETag", "\"v1\""}};
    // The server stops at the gate after 4096 of 262144 bytes, so the transfer is certain to be
    // unfinished when the save begins, however fast the machine is.
    options.gate = CLoopbackServer::MakeGate();
    options.gateAtBytes = 4096;
    const auto endpoint = server.Serve("/e0.mp3", QByteArray(256 * 1024, 'x'), options);
    // The limit is shared by the whole process; the old value is kept and put back at the end of
    // the test.
    const unsigned savedLimit = g_nMaxConnections.exchange(2);

    CArchiveContents contents;
    contents.m_arrPodcasts.push_back(MakePodcast(0, 2));
    CPodcast& podcast = *contents.m_arrPodcasts[0];
    // The records from MakePodcast point to made-up places. The folder, URL and local path are set
    // to real ones before the download starts.
    podcast.m_strFolder = m_dir.filePath(QStringLiteral("downloads/"));
    ASSERT_TRUE(QDir().mkpath(podcast.m_strFolder));
    CEpisode* running = podcast.m_pEpisodes->front();
    running->m_strUrl = server.url("/e0.mp3");
    running->m_strLocalPath = podcast.m_strFolder + running->m_strFileName;
    running->m_nStatus = EPISODE_WAITING;
    podcast.StartDownloads({running});
    // Waits for both sides: the server has sent up to the gate, and the episode's status says that
    // it is downloading. Either one alone could be true a little before the other.
    ASSERT_TRUE(PumpUntil([&] {
        return options.gate->Arrived() == 1 && running->m_nStatus == EPISODE_DOWNLOADING;
    }));

    ASSERT_EQ(SavePodcastArchive(Path(), contents).nStatus, ARCHIVE_OK);
    // The save returns only after the transfer's thread has ended, so nothing changes the episode
    // while it is written.
    EXPECT_FALSE(running->m_hThread.IsRunning());
    EXPECT_FALSE(QFile::exists(running->m_strLocalPath));
    // The received bytes stay in the partial file, and the state file beside it is there too; the
    // final name must not appear for an incomplete download.
    EXPECT_GT(QFileInfo(PartialDownloadPath(running->m_strLocalPath)).size(), 0);
    EXPECT_TRUE(QFile::exists(PartialDownloadStatePath(running->m_strLocalPath)));
    CArchiveContents loaded;
    ASSERT_EQ(LoadPodcastArchive(Path(), loaded).nStatus, ARCHIVE_OK);
    ASSERT_EQ(loaded.m_arrPodcasts.size(), 1u);
    EXPECT_EQ(loaded.m_arrPodcasts[0]->m_pEpisodes->front()->m_nStatus.load(), EPISODE_WAITING);
    EXPECT_EQ(loaded.m_arrPodcasts[0]->m_pEpisodes->back()->m_nStatus.load(), EPISODE_DOWNLOADED);

    // Releases the server, which still holds the request at the gate, before the test ends.
    options.gate->Open();
    PumpEvents();
    g_nMaxConnections = savedLimit;
}

// A save that would write what the file already holds leaves the file alone (a large archive
// is not rewritten and flushed at every exit); any difference, the retention rule's included,
// writes it.
TEST_F(PodcastArchiveTest, AnUnchangedArchiveIsNotRewritten)
{
    // A save that writes puts a new file in the place of the old one, which gives another inode
    // number. This tells a skipped save from one that wrote the same bytes again. The result is 0
    // when there is no file.
    const auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(Path()).constData(), &st) == 0 ? st.st_ino : 0;
    };
    CArchiveContents contents;
    contents.m_arrPodcasts.push_back(MakePodcast(0, 3));
    AddHistory(contents, QStringLiteral("http://a/feed"));
    const QByteArray first = Save(contents);
    const auto written = inode();
    ASSERT_NE(written, 0u);

    EXPECT_EQ(Save(contents), first);
    EXPECT_EQ(inode(), written) << "an unchanged archive was written again";

    struct Change {
        const char* name;
        std::function<void(CArchiveContents&)> apply;
    };
    // The changes add up, as they are applied to the same contents one after the other. The guid
    // is stored only in the section behind the history, so it shows that the comparison with the
    // file reaches that far. The last change removes the podcasts from the file.
    const Change changes[] = {
        {"episode status", [](CArchiveContents& c) { c.m_arrPodcasts[0]->m_pEpisodes->back()->m_nStatus = EPISODE_NONE; }},
        {"guid", [](CArchiveContents& c) { c.m_arrPodcasts[0]->m_pEpisodes->front()->m_strGuid = QStringLiteral("g"); }},
        {"history", [](CArchiveContents& c) { AddHistory(c, QStringLiteral("http://b/feed")); }},
        {"retention ran out", [](CArchiveContents& c) { c.m_bKeepHistory = FALSE; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const auto before = inode();
        change.apply(contents);
        const QByteArray bytes = Save(contents);
        EXPECT_NE(inode(), before);
        EXPECT_NE(bytes, first);
        // What was written is what a save into a new file writes.
        EXPECT_EQ(SavePodcastArchive(Path(QStringLiteral("fresh.dat")), contents).nStatus, ARCHIVE_OK);
        EXPECT_EQ(ReadFile(Path(QStringLiteral("fresh.dat"))), bytes);
        // Removed so that the next round again writes into a file that does not exist, rather than
        // comparing with this one.
        QFile::remove(Path(QStringLiteral("fresh.dat")));
    }

    // A file longer than what would be written is replaced too.
    contents.m_bKeepHistory = TRUE;
    // Podcasts are kept again, so the file is back to its full form before the tail is added.
    const QByteArray current = Save(contents);
    // The file now begins with exactly the bytes a save would write and has four more. A
    // comparison of those leading bytes alone would wrongly leave it as it is.
    ASSERT_TRUE(WriteFile(Path(), current + "tail"));
    EXPECT_EQ(Save(contents), current);
}

// A loaded library's texts belong to the process: another program that truncates or
// rewrites the file in place while it runs changes nothing of what was loaded.
TEST_F(PodcastArchiveTest, LoadedTextsSurviveTheFileChangedInPlace)
{
    CArchiveContents contents;
    contents.m_arrPodcasts.push_back(MakePodcast(0, 3));
    const QByteArray first = Save(contents);

    CArchiveContents loaded;
    ASSERT_EQ(LoadPodcastArchive(Path(), loaded).nStatus, ARCHIVE_OK);
    // The pointers are collected before the file is changed, so the checks below read the very
    // records that were loaded from it.
    std::vector<CEpisode*> e(loaded.m_arrPodcasts[0]->m_pEpisodes->begin(), loaded.m_arrPodcasts[0]->m_pEpisodes->end());
    ASSERT_EQ(e.size(), 3u);
    {
        // ReadWrite does not truncate or replace the file. Texts that still pointed into a mapping
        // of it would turn into x, or become unreadable after the cut to 7 bytes.
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.write(QByteArray(first.size(), 'x')) == first.size()); // the same inode
        ASSERT_TRUE(file.resize(7));
    }
    EXPECT_EQ(e[0]->m_strDescription, QStringLiteral("d"));
    EXPECT_EQ(e[2]->m_strSummary, QStringLiteral("S2"));
    // The file is damaged now, so this save has to write it anew, from the records in memory
    // alone.
    EXPECT_EQ(Save(loaded), first);
}

TEST_F(PodcastArchiveTest, ExpiredRetentionWritesNoPodcastsButTheHistory)
{
    CArchiveContents contents;
    contents.m_bKeepHistory = FALSE;
    contents.m_arrPodcasts.push_back(MakePodcast(0, 3));
    AddHistory(contents, QStringLiteral("http://a/feed"));
    CBytes expected;
    // The podcast count is 0 although the contents hold one podcast; the history follows as usual.
    expected.U32(2).U32(0).U16(1);
    AppendHistoryEntry(expected, QStringLiteral("http://a/feed"), true);
    EXPECT_EQ(Save(contents).toHex(' '), expected.m_data.toHex(' '));
}

// The owner's default rule is the profile's history retention.
TEST_F(PodcastArchiveTest, TheDefaultRetentionRuleComesFromTheProfile)
{
    class CRows : public CArchiveContents {
    public:
        // Calls the rule of the interface itself, in place of the m_bKeepHistory flag that the
        // other tests set.
        BOOL KeepHistory() override { return IPodcastArchiveOwner::KeepHistory(); }
    };
    CIniProfile profile(m_dir.filePath(QStringLiteral("profile.ini")));
    // The profile is a local object registered for the whole process, so it is taken out again
    // before the test ends.
    AfxSetProfile(&profile);
    const CTimeValue now = GetCurrentTime();
    profile.WriteProfileInt(SECTION_POD_STATUS, ENTRY_EPISODES_HISTORY, HISTORY_SEVEN_DAYS);
    // Eight days ago, one more than the seven days set above, so the period has run out.
    profile.WriteProfileString(SECTION_POD_STATUS, ENTRY_EPISODES_HISTORY_TIME,
                               FormatLocalTime(now - 8 * 86400, PROFILE_DATE_FORMAT));
    CRows rows;
    rows.m_arrPodcasts.push_back(MakePodcast(0, 1));
    // The four bytes after the version are the podcast count.
    EXPECT_EQ(Save(rows).mid(4, 4), Hex("00 00 00 00"));
    // The next period began today: the next save keeps the podcasts.
    EXPECT_EQ(Save(rows).mid(4, 4), Hex("01 00 00 00"));
    AfxSetProfile(nullptr);
}

TEST_F(PodcastArchiveTest, AFailedSaveLeavesThePreviousArchive)
{
    // An empty archive with three more bytes, which no save would produce, so an untouched file
    // can be told from a newly written one.
    const QByteArray previous = Hex("02 00 00 00 00 00 00 00 00 00 01 02 03");
    // 400 episodes with descriptions of 200 units make 160000 bytes of description text alone,
    // well above the limit of 65536 bytes used below. The write therefore starts and fails on its
    // way.
    auto bigContents = [] {
        auto contents = std::make_unique<CArchiveContents>();
        contents->m_arrPodcasts.push_back(MakePodcast(0, 400));
        for (CEpisode* episode : *contents->m_arrPodcasts[0]->m_pEpisodes)
            episode->m_strDescription = QString(200, u'w');
        return contents;
    };

    // The path's parent is a file: nothing can be created.
    {
        ASSERT_TRUE(WriteFile(Path(QStringLiteral("plain")), previous));
        auto contents = bigContents();
        EXPECT_EQ(SavePodcastArchive(Path(QStringLiteral("plain/podcast.dat")), *contents).nStatus,
                  ARCHIVE_NOT_OPENED);
        EXPECT_EQ(ReadFile(Path(QStringLiteral("plain"))), previous);
    }
    // The disk fills up in the middle of the write (a file size limit stands in for it).
    {
        ASSERT_TRUE(WriteFile(Path(), previous));
        auto contents = bigContents();
        struct rlimit old {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        // By default this signal ends the process when a write passes the size limit. Ignored, the
        // write fails with an error instead, as on a full disk.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
        // without special rights.
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const CArchiveResult result = SavePodcastArchive(Path(), *contents);
        // Restored before the checks, so that the limit does not affect what the test itself
        // writes later.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(result.nStatus, ARCHIVE_FAILED);
        EXPECT_EQ(ReadFile(Path()), previous);
    }
    // No temporary file is left behind.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("plain"), QStringLiteral("podcast.dat")}));
}

TEST_F(PodcastArchiveTest, AReadOnlyFolderKeepsThePreviousArchive)
{
    const QByteArray previous = Hex("02 00 00 00 00 00 00 00 00 00");
    ASSERT_TRUE(WriteFile(Path(), previous));
    // Without write permission on the folder no new file can be created in it, while the archive
    // itself could still be overwritten. A save that wrote in place would succeed here and fail
    // the test.
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // A user such as root can write in spite of the permissions, and the save would then succeed.
    if (::access(m_dir.path().toLocal8Bit().constData(), W_OK) == 0) {
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        GTEST_SKIP() << "permissions do not bind this user";
    }
    CArchiveContents contents;
    contents.m_arrPodcasts.push_back(MakePodcast(0, 1));
    EXPECT_EQ(SavePodcastArchive(Path(), contents).nStatus, ARCHIVE_NOT_OPENED);
    // Write permission has to be back before the fixture removes its folder.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(ReadFile(Path()), previous);
}

} // namespace

// A snapshot taken a podcast at a time writes what one taken at once does, and a podcast
// that goes before it was copied is left out.
TEST_F(PodcastArchiveTest, ASnapshotTakenInSlicesWritesWhatOneTakenAtOnceDoes)
{
    CArchiveContents contents;
    for (int i = 0; i < 4; ++i)
        contents.m_arrPodcasts.push_back(MakePodcast(i, 3));
    AddHistory(contents, QStringLiteral("http://a/feed"));
    const QString whole = Path(QStringLiteral("whole.dat"));
    const QString sliced = Path(QStringLiteral("sliced.dat"));
    // The reference file: all podcasts copied in one go.
    ASSERT_EQ(WriteArchiveSnapshot(whole, *TakeArchiveSnapshot(contents, TRUE)).nStatus, ARCHIVE_OK);

    CArchiveSnapshotBuilder builder(contents, TRUE);
    // Starts at 1, because the call that returns true and ends the loop is a slice as well: three
    // calls return false, the fourth finishes.
    int slices = 1;
    while (!builder.Continue(0))
        ++slices;
    EXPECT_EQ(slices, 4); // one podcast per slice when there is no time to spare
    ASSERT_EQ(WriteArchiveSnapshot(sliced, *builder.Take()).nStatus, ARCHIVE_OK);
    EXPECT_EQ(ReadFile(sliced), ReadFile(whole));

    CArchiveSnapshotBuilder forgetting(contents, TRUE);
    // This first slice copies podcast 0, so the two calls below meet one podcast that is already
    // copied and one that is still to come.
    EXPECT_FALSE(forgetting.Continue(0));
    forgetting.Forget(contents.m_arrPodcasts[0].get()); // copied already: stays
    forgetting.Forget(contents.m_arrPodcasts[2].get());
    while (!forgetting.Continue(0)) {
    }
    ASSERT_EQ(WriteArchiveSnapshot(sliced, *forgetting.Take()).nStatus, ARCHIVE_OK);
    CArchiveContents loaded;
    ASSERT_EQ(LoadPodcastArchive(sliced, loaded).nStatus, ARCHIVE_OK);
    // Podcasts 0, 1 and 3 remain. Number 3 moves up to index 2, which the checks below compare by
    // URL.
    ASSERT_EQ(loaded.m_arrPodcasts.size(), 3u);
    EXPECT_EQ(loaded.m_arrPodcasts[1]->m_strUrl, contents.m_arrPodcasts[1]->m_strUrl);
    EXPECT_EQ(loaded.m_arrPodcasts[2]->m_strUrl, contents.m_arrPodcasts[3]->m_strUrl);
    EXPECT_EQ(loaded.m_mapHistory.size(), 1u);
}
