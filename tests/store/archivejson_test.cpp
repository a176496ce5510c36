// The JSON form of archive contents and the archivedump tool built on it.
#include "store/archivejson.h"
#include "store/podcast.h"
#include "store/settings.h"
#include "archivetestutil.h"
#include "spawnedprocess.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <set>

namespace {

// The tests load this stored archive and measure saved files against it byte for byte. They rely
// on its shape: at least two podcasts, two or more episodes in the first, exactly two history
// entries, and none of the optional values the tests later set and clear. A replacement sample has
// to keep all of that.
const QString kSample = QStringLiteral(PODCAST_FIXTURES "/archive/sample_v2.dat");

// Returning a set makes the comparisons independent of key order while still failing on a missing
// key as well as an extra one.
std::set<QString> Keys(const QJsonObject& object)
{
    // The list needs a name: begin() and end() taken from two separate keys() calls would belong
    // to different lists.
    const QStringList keys = object.keys();
    return {keys.begin(), keys.end()};
}

TEST(ArchiveJson, ObjectsHaveExactlyTheirKeys)
{
    CArchiveContents contents;
    ASSERT_EQ(LoadPodcastArchive(kSample, contents).nStatus, ARCHIVE_OK);
    const QJsonObject json = ArchiveToJson(contents);
    // Equality rather than containment means a key newly written for every archive must be added
    // to these lists, while a key written only when its value is set must stay out of them.
    EXPECT_EQ(Keys(json), (std::set<QString>{"version", "podcasts", "history"}));
    EXPECT_EQ(json["version"].toInt(), 2);
    const QJsonObject podcast = json["podcasts"].toArray().at(0).toObject();
    // The speed and the serial flag are dumped even when unset, unlike values such as the etag,
    // which leave no key behind.
    EXPECT_EQ(Keys(podcast), (std::set<QString>{"title", "description", "url", "server", "folder", "status",
                                                "published", "episodes", "playbackSpeedPercent",
                                                "serial"}));
    EXPECT_EQ(podcast["published"].toInteger(), 1189500000);
    const QJsonObject episode = podcast["episodes"].toArray().at(0).toObject();
    EXPECT_EQ(Keys(episode), (std::set<QString>{"title", "description", "fileName", "extension", "url", "kind",
                                                "reserved", "size", "status", "localPath", "duration", "result",
                                                "summary", "published", "new", "played", "position",
                                                "lastPlayed", "userFile", "season"}));
    // Comparing with a QJsonValue checks the type too. toBool() would also give false for a
    // missing key or for a number.
    EXPECT_EQ(episode["new"], QJsonValue(false));
    EXPECT_EQ(episode["position"], QJsonValue(0));
    EXPECT_EQ(episode["title"].toString(), QStringLiteral(u"Episode 1: Überblick"));
    EXPECT_EQ(episode["size"].toInteger(), 1234567);
    const QJsonArray history = json["history"].toArray();
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(Keys(history.at(0).toObject()), (std::set<QString>{"key", "url", "title", "description", "added"}));
}

TEST(ArchiveJson, JsonRoundTripWritesTheSameArchive)
{
    CArchiveContents loaded;
    ASSERT_EQ(LoadPodcastArchive(kSample, loaded).nStatus, ARCHIVE_OK);
    // Through text, as the tool does.
    const QJsonDocument text = QJsonDocument::fromJson(QJsonDocument(ArchiveToJson(loaded)).toJson());
    CArchiveContents rebuilt;
    QString error;
    ASSERT_TRUE(ArchiveFromJson(text.object(), rebuilt, error)) << error.toStdString();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.dat"));
    ASSERT_EQ(SavePodcastArchive(out, rebuilt).nStatus, ARCHIVE_OK);
    // Equal bytes show that the JSON carries everything the archive stores, in the same order.
    EXPECT_EQ(ReadFile(out), ReadFile(kSample));

    // With a guid and validators, which only appear when set.
    loaded.m_arrPodcasts[0]->m_strETag = QStringLiteral("W/\"1\"");
    loaded.m_arrPodcasts[0]->m_pEpisodes->front()->m_strGuid = QStringLiteral("urn:1");
    const QJsonObject extended = QJsonDocument::fromJson(QJsonDocument(ArchiveToJson(loaded)).toJson()).object();
    const QJsonObject podcast = extended["podcasts"].toArray().at(0).toObject();
    EXPECT_EQ(podcast["etag"].toString(), QStringLiteral("W/\"1\""));
    // Only the etag was set, so the other validator must have no key at all, not an empty string.
    EXPECT_FALSE(podcast.contains(QStringLiteral("lastModified")));
    EXPECT_EQ(podcast["episodes"].toArray().at(0).toObject()["guid"].toString(), QStringLiteral("urn:1"));
    CArchiveContents rebuiltExtended;
    ASSERT_TRUE(ArchiveFromJson(extended, rebuiltExtended, error)) << error.toStdString();
    EXPECT_EQ(rebuiltExtended.m_arrPodcasts[0]->m_pEpisodes->front()->m_strGuid, QStringLiteral("urn:1"));
    EXPECT_EQ(rebuiltExtended.m_arrPodcasts[0]->m_strETag, QStringLiteral("W/\"1\""));
}

namespace {

// An archive's dump, read back and saved, is that archive byte for byte.
void ExpectTheDumpWritesTheArchive(const QJsonObject& json, const QString& stored, const QTemporaryDir& dir)
{
    CArchiveContents rebuilt;
    QString error;
    // A failed assertion returns from this helper only. The calling test is marked as failed but
    // goes on with its next statement.
    ASSERT_TRUE(ArchiveFromJson(json, rebuilt, error)) << error.toStdString();
    // The stored archive must have another name in this directory, or saving here would overwrite
    // it and the file would be compared with itself.
    const QString written = dir.filePath(QStringLiteral("rebuilt.dat"));
    ASSERT_EQ(SavePodcastArchive(written, rebuilt).nStatus, ARCHIVE_OK);
    EXPECT_EQ(ReadFile(written), ReadFile(stored));
}

} // namespace

// The listener's state of each episode and the speed chosen for a podcast: absent from an archive that has none (written byte
// for byte as before), kept through the archive and through its dump.
TEST(ArchiveJson, ListeningStateGoesThroughTheArchiveAndItsDump)
{
    CArchiveContents loaded;
    ASSERT_EQ(LoadPodcastArchive(kSample, loaded).nStatus, ARCHIVE_OK);
    // This refers to the episode inside loaded, so the same object can be cleared at the end and
    // saved again.
    CEpisode& episode = *loaded.m_arrPodcasts[0]->m_pEpisodes->front();
    episode.m_bNew = TRUE;
    episode.m_bPlayed = TRUE;
    episode.m_nPosition = 130;
    episode.m_timeLastPlayed = 1767225600;
    loaded.m_arrPodcasts[0]->m_nPlaybackSpeed = 150;
    QTemporaryDir dir;
    const QString stored = dir.filePath(QStringLiteral("state.dat"));
    ASSERT_EQ(SavePodcastArchive(stored, loaded).nStatus, ARCHIVE_OK);
    EXPECT_NE(ReadFile(stored), ReadFile(kSample));

    // Loading into fresh contents means the values checked below can only have come from the file.
    CArchiveContents again;
    ASSERT_EQ(LoadPodcastArchive(stored, again).nStatus, ARCHIVE_OK);
    const CEpisode& back = *again.m_arrPodcasts[0]->m_pEpisodes->front();
    EXPECT_TRUE(back.m_bNew);
    EXPECT_TRUE(back.m_bPlayed);
    EXPECT_EQ(back.m_nPosition, 130);
    EXPECT_EQ(back.m_timeLastPlayed, 1767225600);
    EXPECT_EQ(again.m_arrPodcasts[0]->m_nPlaybackSpeed, 150);
    // Zero stands for no chosen speed; the 150 given to the first podcast must not spill over to
    // the second.
    EXPECT_EQ(again.m_arrPodcasts[1]->m_nPlaybackSpeed, 0);
    // The first dereference gives the list's pointer, the second the episode itself.
    const CEpisode& other = **std::next(again.m_arrPodcasts[0]->m_pEpisodes->begin());
    EXPECT_FALSE(other.m_bNew || other.m_bPlayed || other.m_nPosition || other.m_timeLastPlayed);

    // The dump is made from the reloaded contents, so the state passes from file to memory to JSON
    // text and back to a file before the bytes are compared.
    const QJsonObject json = QJsonDocument::fromJson(QJsonDocument(ArchiveToJson(again)).toJson()).object();
    const QJsonObject dumped = json["podcasts"].toArray().at(0).toObject()["episodes"].toArray().at(0).toObject();
    EXPECT_EQ(dumped["new"], QJsonValue(true));
    EXPECT_EQ(dumped["played"], QJsonValue(true));
    EXPECT_EQ(dumped["position"], QJsonValue(130));
    EXPECT_EQ(dumped["lastPlayed"], QJsonValue(1767225600));
    // The key speaks of percent and the member already holds percent: 150 is written as 150,
    // without scaling.
    EXPECT_EQ(json["podcasts"].toArray().at(0).toObject()["playbackSpeedPercent"], QJsonValue(150));
    ExpectTheDumpWritesTheArchive(json, stored, dir);

    // Cleared again, the archive is the one without state.
    episode.m_bNew = episode.m_bPlayed = FALSE;
    episode.m_nPosition = episode.m_timeLastPlayed = 0;
    loaded.m_arrPodcasts[0]->m_nPlaybackSpeed = 0;
    // This saves over the longer file from before. Any bytes left from it would break the
    // comparison with the sample.
    ASSERT_EQ(SavePodcastArchive(stored, loaded).nStatus, ARCHIVE_OK);
    EXPECT_EQ(ReadFile(stored), ReadFile(kSample));
}

// A podcast's own check and clean-up rules: unset (as the global setting) they are neither
// stored nor dumped, so the archive is written byte for byte as before; set, 0 included
// (no limit), they go through the archive and its dump.
TEST(ArchiveJson, PodcastRulesGoThroughTheArchiveAndItsDumpOnlyWhenSet)
{
    CArchiveContents loaded;
    ASSERT_EQ(LoadPodcastArchive(kSample, loaded).nStatus, ARCHIVE_OK);
    CPodcast& podcast = *loaded.m_arrPodcasts[0];
    // Unset is -1 because 0 is a rule in its own right, so code that tests these members for
    // non-zero would lose a chosen 0.
    EXPECT_EQ(podcast.m_nCheckDownload, -1);
    podcast.m_nCheckDownload = DOWNLOAD_ALL;
    podcast.m_nCleanupKeep = 0;
    podcast.m_nCleanupPlayedDays = 7;
    // The entries are given with the urn first, while the dump below expects the http address
    // first.
    podcast.m_setRemoved = {QStringLiteral("urn:gone"), QStringLiteral("http://feeds.test/gone.mp3")};
    podcast.m_pEpisodes->front()->m_bUserFile = TRUE;
    QTemporaryDir dir;
    const QString stored = dir.filePath(QStringLiteral("rules.dat"));
    ASSERT_EQ(SavePodcastArchive(stored, loaded).nStatus, ARCHIVE_OK);

    CArchiveContents again;
    ASSERT_EQ(LoadPodcastArchive(stored, again).nStatus, ARCHIVE_OK);
    const CPodcast& back = *again.m_arrPodcasts[0];
    EXPECT_EQ(back.m_nCheckDownload, DOWNLOAD_ALL);
    EXPECT_EQ(back.m_nCleanupKeep, 0);
    EXPECT_EQ(back.m_nCleanupPlayedDays, 7);
    EXPECT_TRUE(back.m_pEpisodes->front()->m_bUserFile);
    EXPECT_EQ(back.m_setRemoved, podcast.m_setRemoved);

    const QJsonObject json = QJsonDocument::fromJson(QJsonDocument(ArchiveToJson(again)).toJson()).object();
    const QJsonObject dumped = json["podcasts"].toArray().at(0).toObject();
    // DOWNLOAD_ALL is 0 in the dump, so here too a zero has to be written rather than taken for
    // unset.
    EXPECT_EQ(dumped["checkDownload"], QJsonValue(0));
    EXPECT_EQ(dumped["cleanupKeep"], QJsonValue(0));
    EXPECT_EQ(dumped["cleanupPlayedDays"], QJsonValue(7));
    // The removed items become one string, joined by line breaks in sorted order, so the same set
    // gives the same dump whatever order it was filled in.
    EXPECT_EQ(dumped["removedItems"], QJsonValue(QStringLiteral("http://feeds.test/gone.mp3\nurn:gone")));
    EXPECT_FALSE(json["podcasts"].toArray().at(1).toObject().contains(QStringLiteral("checkDownload")));
    CArchiveContents rebuilt;
    QString error;
    ASSERT_TRUE(ArchiveFromJson(json, rebuilt, error)) << error.toStdString();
    // A missing key has to come back as -1. Were it read as 0, the second podcast would gain a
    // rule of its own and the rebuilt archive would differ from the stored one.
    EXPECT_EQ(rebuilt.m_arrPodcasts[1]->m_nCleanupKeep, -1);
    const QString written = dir.filePath(QStringLiteral("rebuilt.dat"));
    ASSERT_EQ(SavePodcastArchive(written, rebuilt).nStatus, ARCHIVE_OK);
    EXPECT_EQ(ReadFile(written), ReadFile(stored));

    // Although -1 means unset in memory, it is refused in JSON: leaving the key out is the one way
    // to say unset there.
    EXPECT_FALSE(ArchiveFromJson(QJsonDocument::fromJson(R"({"podcasts": [{"cleanupKeep": -1}]})").object(), rebuilt,
                                 error));

    podcast.m_nCheckDownload = podcast.m_nCleanupKeep = podcast.m_nCleanupPlayedDays = -1;
    podcast.m_setRemoved.clear();
    podcast.m_pEpisodes->front()->m_bUserFile = FALSE;
    ASSERT_EQ(SavePodcastArchive(stored, loaded).nStatus, ARCHIVE_OK);
    EXPECT_EQ(ReadFile(stored), ReadFile(kSample));
}

// What the feed tells beyond enclosures: absent from an archive that has none, kept through
// the archive and its dump.
TEST(ArchiveJson, FeedInfoGoesThroughTheArchiveAndItsDump)
{
    CArchiveContents loaded;
    ASSERT_EQ(LoadPodcastArchive(kSample, loaded).nStatus, ARCHIVE_OK);
    CPodcast& podcast = *loaded.m_arrPodcasts[0];
    podcast.m_strImage = QStringLiteral("http://h.example/cover.jpg");
    podcast.m_bSerial = TRUE;
    podcast.m_strOlderPage = QStringLiteral("http://h.example/feed.xml?page=3");
    CEpisode& episode = *podcast.m_pEpisodes->front();
    CEpisodeFeedInfo info;
    info.strImage = QStringLiteral("http://h.example/1.jpg");
    info.strEpisodeType = QStringLiteral("bonus");
    info.nSeason = 3;
    // The episode number is text, so a value like 12.5 survives as written, whereas the season is
    // an integer.
    info.strEpisodeNumber = QStringLiteral("12.5");
    info.strChapters = QStringLiteral("http://h.example/1.json");
    // The second transcript has no type, which checks that an empty part keeps its place in the
    // list and is not dropped or filled in.
    info.arrTranscripts = {{QStringLiteral("http://h.example/1.vtt"), QStringLiteral("text/vtt")},
                           {QStringLiteral("http://h.example/1.srt"), QString()}};
    // Markup, double quotes from outside ASCII and a line break must all survive both the
    // archive's strings and JSON escaping.
    info.strNotes = QStringLiteral("<p>Notes with <b>bold</b>, \u201cquotes\u201d and a line\nbreak</p>");
    // The two chapters complement each other: one starts at 0 and has an image but no link, the
    // other has a link but no image and sets the last member to false instead of leaving its
    // default.
    info.arrChapters = {{0, QStringLiteral("Intro"), QString(), QStringLiteral("http://h.example/c0.jpg")},
                        {62500, QStringLiteral("News"), QStringLiteral("http://h.example/news"), QString(), false}};
    episode.SetFeedInfo(info);
    QTemporaryDir dir;
    const QString stored = dir.filePath(QStringLiteral("info.dat"));
    ASSERT_EQ(SavePodcastArchive(stored, loaded).nStatus, ARCHIVE_OK);

    CArchiveContents again;
    ASSERT_EQ(LoadPodcastArchive(stored, again).nStatus, ARCHIVE_OK);
    EXPECT_EQ(again.m_arrPodcasts[0]->m_strImage, podcast.m_strImage);
    EXPECT_TRUE(again.m_arrPodcasts[0]->m_bSerial);
    EXPECT_EQ(again.m_arrPodcasts[0]->m_strOlderPage, podcast.m_strOlderPage);
    EXPECT_EQ(again.m_arrPodcasts[0]->m_pEpisodes->front()->FeedInfo(), info);
    // An episode without feed information keeps a null pointer after loading rather than an empty
    // structure.
    EXPECT_FALSE((*std::next(again.m_arrPodcasts[0]->m_pEpisodes->begin()))->m_pFeedInfo);

    const QJsonObject json = QJsonDocument::fromJson(QJsonDocument(ArchiveToJson(again)).toJson()).object();
    EXPECT_EQ(json["podcasts"].toArray().at(0).toObject()["olderPage"], QJsonValue(podcast.m_strOlderPage));
    const QJsonObject dumped = json["podcasts"].toArray().at(0).toObject()["episodes"].toArray().at(0).toObject();
    EXPECT_EQ(dumped["season"], QJsonValue(3));
    EXPECT_EQ(dumped["episode"], QJsonValue("12.5"));
    ExpectTheDumpWritesTheArchive(json, stored, dir);

    // Without it, the archive is the one it was.
    podcast.m_strImage.clear();
    podcast.m_bSerial = FALSE;
    podcast.m_strOlderPage.clear();
    // Setting an empty structure must count as having none, otherwise the saved file would differ
    // from the sample.
    episode.SetFeedInfo({});
    ASSERT_EQ(SavePodcastArchive(stored, loaded).nStatus, ARCHIVE_OK);
    EXPECT_EQ(ReadFile(stored), ReadFile(kSample));
}

TEST(ArchiveJson, WrongTypesAndRangesAreRefusedMissingKeysDefault)
{
    struct JsonCase {
        const char* json;
        bool ok;
    };
    // Absent keys are fine at each level, but a present one must have the right type and range.
    // 4294967296 is 2 to the power of 32, one more than 32 bits can hold; 1.5 is not whole; "2" is
    // a string and 1 is not a boolean. A negative position is refused, while a negative published
    // time is accepted. 9007199254740991 is 2 to the power of 53 minus 1, the end of the range in
    // which a double holds every integer exactly, and it must pass with either sign.
    const std::vector<JsonCase> cases = {
        {R"({})", true},
        {R"({"podcasts": [{"episodes": [{}]}], "history": [{}]})", true},
        {R"({"podcasts": [{"title": 5}]})", false},
        {R"({"podcasts": [{"status": 4294967296}]})", false},
        {R"({"podcasts": [{"episodes": [{"size": 1.5}]}]})", false},
        {R"({"podcasts": [{"episodes": [{"kind": "2"}]}]})", false},
        {R"({"podcasts": {}})", false},
        {R"({"podcasts": [3]})", false},
        {R"({"history": [{"added": "yesterday"}]})", false},
        {R"({"podcasts": [{"episodes": [{"new": 1}]}]})", false},
        {R"({"podcasts": [{"episodes": [{"position": -5}]}]})", false},
        {R"({"podcasts": [{"episodes": [{"played": true, "position": 12, "lastPlayed": 1700000000}]}]})", true},
        {R"({"podcasts": [{"published": -9007199254740991, "episodes": [{"size": 9007199254740991}]}]})", true},
    };
    for (const auto& c : cases) {
        // Contents and error are new for each case, so a message from an earlier refusal cannot
        // satisfy a later check.
        CArchiveContents contents;
        QString error;
        // Text that is not valid JSON parses to an empty object, which is accepted like the first
        // case. A new row therefore has to be well formed to test what it is meant to.
        EXPECT_EQ(ArchiveFromJson(QJsonDocument::fromJson(c.json).object(), contents, error), c.ok) << c.json;
        // The message and the result go together: a refusal must explain itself and a success must
        // leave the error empty.
        EXPECT_EQ(error.isEmpty(), c.ok) << c.json;
    }
    CArchiveContents contents;
    QString error;
    // Two identical empty episodes must remain two; reading does not merge them as duplicates.
    ASSERT_TRUE(ArchiveFromJson(QJsonDocument::fromJson(R"({"podcasts": [{"episodes": [{}, {}]}]})").object(),
                                contents, error));
    ASSERT_EQ(contents.m_arrPodcasts.size(), 1u);
    EXPECT_EQ(contents.m_arrPodcasts[0]->m_pEpisodes->size(), 2u);
    // Each episode points back to its podcast, and the reader has to set that pointer to the
    // object held in the contents.
    EXPECT_EQ(contents.m_arrPodcasts[0]->m_pEpisodes->front()->m_pPodcast, contents.m_arrPodcasts[0].get());
}

// The tool itself, when the build made it.
class ArchiveDumpTool : public ::testing::Test {
protected:
    // Skipping from SetUp keeps the test body from running, so a build without the tool reports a
    // skip instead of a failure.
    void SetUp() override
    {
        m_strTool = QStringLiteral(PODCAST_BINARY_DIR "/tools/archivedump");
        if (!QFileInfo(m_strTool).isExecutable())
            GTEST_SKIP() << "archivedump is not built";
    }
    // Gives back the tool's exit code and, when asked, its standard output, which replaces what
    // the buffer held before. The check on finishing within a minute is an EXPECT because the
    // ASSERT forms need a function returning void.
    int Run(const QStringList& args, QByteArray* out = nullptr)
    {
        CSpawnedProcess process;
        process.start(m_strTool, args);
        EXPECT_TRUE(process.waitForFinished(60000));
        if (out)
            *out = process.readAllStandardOutput();
        return process.exitCode();
    }
    QString m_strTool;
    // Each test gets its own fixture object and so its own directory, which is removed along with
    // it.
    QTemporaryDir m_dir;
};

TEST_F(ArchiveDumpTool, DumpsWritesAndReportsPartialReads)
{
    QByteArray out;
    ASSERT_EQ(Run({kSample}, &out), 0);
    CArchiveContents contents;
    ASSERT_EQ(LoadPodcastArchive(kSample, contents).nStatus, ARCHIVE_OK);
    // Parsed objects are compared, so the tool's indentation and key order do not matter.
    EXPECT_EQ(QJsonDocument::fromJson(out).object(), ArchiveToJson(contents));

    const QString json = m_dir.filePath(QStringLiteral("in.json"));
    const QString archive = m_dir.filePath(QStringLiteral("out.dat"));
    // The tool's output is stored untouched, so this also shows that --write accepts what the
    // plain dump prints.
    ASSERT_TRUE(WriteFile(json, out));
    EXPECT_EQ(Run({QStringLiteral("--write"), json, archive}), 0);
    EXPECT_EQ(ReadFile(archive), ReadFile(kSample));

    // Cut inside the second podcast: the first is printed, the exit code says it failed.
    const QString cut = m_dir.filePath(QStringLiteral("cut.dat"));
    const QByteArray sample = ReadFile(kSample);
    // The 400 bytes are chosen for this sample: the cut must fall after the first podcast is
    // complete and before the second is. Another sample needs the number checked again.
    ASSERT_TRUE(WriteFile(cut, sample.left(sample.size() - 400)));
    EXPECT_EQ(Run({cut}, &out), 1);
    // Even after a partial read the output has to be a complete JSON document, holding just the
    // podcasts read in full.
    EXPECT_EQ(QJsonDocument::fromJson(out).object()["podcasts"].toArray().size(), 1);

    // Code 2 sets a file that cannot be opened and a call without arguments apart from code 1,
    // where part of the archive was still printed.
    EXPECT_EQ(Run({m_dir.filePath(QStringLiteral("none.dat"))}), 2);
    EXPECT_EQ(Run({}), 2);
}

} // namespace
