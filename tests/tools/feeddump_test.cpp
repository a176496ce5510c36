// feeddump (and episodedownload) run the real fetch path in a process of their own; these
// tests run the built tools.
#include "loopbackserver.h"
#include "spawnedprocess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The macros are string literals from the build, joined to the rest at compile time. Both tools
// have to be built before these tests run.
const QString kTool = QStringLiteral(PODCAST_BINARY_DIR "/tools/feeddump");
const QString kDownloadTool = QStringLiteral(PODCAST_BINARY_DIR "/tools/episodedownload");
const QString kFixtures = QStringLiteral(PODCAST_FIXTURES "/feeds/");

// What a run left behind. exitCode stays -1 when the tool did not start or finish in time, and out
// keeps the raw bytes for failure messages.
struct CDump {
    int exitCode = -1;
    QJsonObject json;
    QByteArray out;
};

// Runs a tool to its end and collects its exit code and standard output. The variables are added
// to the inherited environment. The tool keeps its files under home, so two runs given the same
// home find each other's files, which the resume test relies on.
CDump RunTool(const QString& tool, const QStringList& args, const QString& home)
{
    CDump dump;
    CSpawnedProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MEDIAHOST_HOME", home);
    // A fixed zone, because the dates expected below are midnights in Berlin: 1714946400 is 5 May
    // 22:00 UTC, which is already 6 May there in summer time.
    env.insert("TZ", "Europe/Berlin");
    process.setProcessEnvironment(env);
    process.start(tool, args);
    // After a minute without an end the caller gets exit code -1 and no output.
    if (!process.waitForFinished(60000))
        return dump;
    dump.exitCode = process.exitCode();
    dump.out = process.readAllStandardOutput();
    // Invalid text gives a null document and so an empty object; broken output shows up as missing
    // keys.
    dump.json = QJsonDocument::fromJson(dump.out).object();
    return dump;
}

CDump RunFeeddump(const QStringList& args, const QString& home) { return RunTool(kTool, args, home); }

// Sorted, so that key lists can be compared whole and a key too many fails like one too few. The
// expected lists must be written in the same case-sensitive order, with chapterMarks before
// chapters.
QStringList Keys(const QJsonObject& o)
{
    QStringList keys = o.keys();
    keys.sort();
    return keys;
}

// Each test gets an empty home of its own, which QTemporaryDir deletes when the test ends.
class Feeddump : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A missing tool would otherwise show only as exit code -1. A fatal failure in SetUp keeps
        // the test body from running.
        ASSERT_TRUE(QFile::exists(kTool)) << "build the feeddump target first";
        ASSERT_TRUE(m_home.isValid());
    }
    QTemporaryDir m_home;
};

} // namespace

TEST_F(Feeddump, PrintsThePodcastOfAFileWithExactlyTheKeys)
{
    const CDump dump = RunFeeddump({kFixtures + "sample.xml"}, m_home.path());
    ASSERT_EQ(dump.exitCode, 0);
    const QJsonObject& j = dump.json;
    EXPECT_EQ(Keys(j), QStringList({"description", "episodes", "error", "etag", "folder", "image", "lastModified",
                                    "newest", "published", "server", "status", "title", "url"}));
    // 0 is a feed that was read; a failed fetch or parse gives 2, as a later test shows.
    EXPECT_EQ(j["status"].toInt(), 0);
    EXPECT_EQ(j["error"].toString(), "");
    EXPECT_EQ(j["url"].toString(), kFixtures + "sample.xml");
    EXPECT_EQ(j["title"].toString(), "Sample Radio & Friends");
    EXPECT_EQ(j["published"].toInteger(), 1714946400); // 6 May 2024, midnight in Berlin
    EXPECT_EQ(j["newest"].toInteger(), 1715378400);    // 11 May 2024
    // The folder takes the title as it is, ampersand and spaces included, and an episode's
    // localPath is this folder plus its file name.
    EXPECT_EQ(j["folder"].toString(), m_home.path() + "/Podcast/" + j["title"].toString() + "/");

    const QJsonArray episodes = j["episodes"].toArray();
    ASSERT_EQ(episodes.size(), 6);
    const QJsonObject first = episodes[0].toObject();
    EXPECT_EQ(Keys(first), QStringList({"chapterMarks", "chapters", "description", "duration", "episode", "episodeType", "error",
                                        "extension", "fileName", "guid", "image", "kind", "localPath", "published",
                                        "season", "size", "status", "summary", "title", "transcripts", "url"}));
    EXPECT_EQ(first["guid"].toString(), "");
    EXPECT_EQ(first["title"].toString(), "Episode 3: Fish & chips");
    EXPECT_EQ(first["description"].toString(),
              QString::fromUtf8("\r\n\r\nFish & chips \u2026  \r\n  - One\r\n  - TwoBye\r\nnow"));
    EXPECT_EQ(first["duration"].toString(), "01:02:03");
    EXPECT_EQ(first["fileName"].toString(), "show3.MP3");
    // The extension is put in lower case, while the file name above keeps its capitals.
    EXPECT_EQ(first["extension"].toString(), "mp3");
    EXPECT_EQ(first["size"].toInteger(), 12345678);
    EXPECT_EQ(first["kind"].toInt(), 2);
    // 0 is an episode not downloaded. The download test below sees 4 after a broken transfer and 3
    // after a complete one.
    EXPECT_EQ(first["status"].toInt(), 0);
    EXPECT_EQ(first["published"].toInteger(), 1715292000);
    EXPECT_EQ(first["localPath"].toString(), j["folder"].toString() + "show3.MP3");
}

TEST_F(Feeddump, PrintsWhatTheFeedTellsBeyondItsEnclosures)
{
    const CDump dump = RunFeeddump({kFixtures + "feed-info.xml"}, m_home.path());
    ASSERT_EQ(dump.exitCode, 0);
    EXPECT_EQ(dump.json["image"].toString(), "http://info.example/show/art/cover.jpg");
    const QJsonArray episodes = dump.json["episodes"].toArray();
    ASSERT_EQ(episodes.size(), 3);
    const QJsonObject first = episodes[0].toObject();
    EXPECT_EQ(first["image"].toString(), "http://info.example/ep1.jpg");
    EXPECT_EQ(first["episodeType"].toString(), "trailer");
    EXPECT_EQ(first["season"], QJsonValue(2));
    EXPECT_EQ(first["episode"], QJsonValue(7));
    const QJsonObject second = episodes[1].toObject();
    // Episode numbers may have a fraction, so the value must not pass through an integer on its
    // way.
    EXPECT_EQ(second["episode"], QJsonValue(12.5));
    EXPECT_EQ(second["chapters"].toString(), "http://info.example/show/chapters/2.json");
    const QJsonArray transcripts = second["transcripts"].toArray();
    ASSERT_EQ(transcripts.size(), 2);
    EXPECT_EQ(transcripts[0].toObject(), (QJsonObject{{"url", "http://info.example/show/t/2.vtt"}, {"type", "text/vtt"}}));
    // Whole objects are compared, so a mark without an address or image must still have both keys,
    // with empty strings.
    EXPECT_EQ(second["chapterMarks"],
              QJsonValue(QJsonArray{QJsonObject{{"start", 0}, {"title", "Welcome"}, {"url", ""}, {"image", ""}},
                                    QJsonObject{{"start", 150500},
                                                {"title", "Notes"},
                                                {"url", "http://info.example/show/notes.html"},
                                                {"image", "http://info.example/show/art/notes.jpg"}}}));
    const QJsonObject last = episodes[2].toObject();
    // True only for a null that is present: a missing key gives an undefined value, for which
    // isNull is false.
    EXPECT_TRUE(last["season"].isNull());
    EXPECT_TRUE(last["episode"].isNull());
    // An episode without transcripts has an empty array here, not a null.
    EXPECT_EQ(last["transcripts"], QJsonValue(QJsonArray()));
}

TEST_F(Feeddump, RereadMergesTheSecondSource)
{
    const CDump dump =
        RunFeeddump({"--reread", kFixtures + "sample-update.xml", kFixtures + "sample.xml"}, m_home.path());
    ASSERT_EQ(dump.exitCode, 0);
    const QJsonArray episodes = dump.json["episodes"].toArray();
    // sample.xml alone gives six episodes, so eight can't come from that source by itself. The
    // address and the description below are those of sample-update.xml, the first of the two
    // arguments.
    ASSERT_EQ(episodes.size(), 8);
    EXPECT_EQ(episodes[0].toObject()["title"].toString(), "Episode 3 (updated)");
    EXPECT_EQ(episodes[0].toObject()["duration"].toString(), "01:02:03");
    EXPECT_EQ(episodes[6].toObject()["title"].toString(), "");
    EXPECT_EQ(dump.json["url"].toString(), kFixtures + "sample-update.xml");
    EXPECT_EQ(dump.json["description"].toString(), "Updated description.");
}

TEST_F(Feeddump, ReadsOverHttpAndReportsAFailedFetchAsStatusTwo)
{
    CLoopbackServer server;
    QFile f(kFixtures + "sample.xml");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    auto feed = server.Serve("/feed.xml", f.readAll());
    auto gone = server.ServeStatus("/gone.xml", 404);

    const CDump ok = RunFeeddump({server.url("/feed.xml")}, m_home.path());
    ASSERT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.json["status"].toInt(), 0);
    EXPECT_EQ(ok.json["server"].toString(), QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    EXPECT_EQ(ok.json["episodes"].toArray().size(), 6);
    EXPECT_EQ(ok.json["url"].toString(), server.url("/feed.xml"));

    const CDump failed = RunFeeddump({server.url("/gone.xml")}, m_home.path());
    // The run counts as successful although the fetch failed. The failure is told in the JSON, by
    // status 2 and the error text, while wrong arguments give an exit code other than 0.
    ASSERT_EQ(failed.exitCode, 0);
    EXPECT_EQ(failed.json["status"].toInt(), 2);
    EXPECT_EQ(failed.json["error"].toString(), "HTTP 404 Not Found");
    EXPECT_TRUE(failed.json["episodes"].toArray().isEmpty());
    EXPECT_EQ(failed.json["title"].toString(), "");

    // A file that can't be parsed has the same status 2 as the HTTP failure; the error text tells
    // them apart, here by starting with a line number.
    const CDump malformed = RunFeeddump({kFixtures + "malformed-truncated-reuters.xml"}, m_home.path());
    ASSERT_EQ(malformed.exitCode, 0);
    EXPECT_EQ(malformed.json["status"].toInt(), 2);
    EXPECT_TRUE(malformed.json["error"].toString().startsWith("line ")) << malformed.out.toStdString();
}

// The title goes from XML into the tool's JSON and back through Qt's parser, so a wrong escape
// changes it or makes the whole output unreadable. It mixes a quote, a backslash, control
// characters and a newline with a euro sign of three UTF-8 bytes and an emoji of four, which takes
// two UTF-16 units in a QString.
TEST_F(Feeddump, EscapesTextsAsJson)
{
    const QString path = m_home.filePath("escapes.xml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<rss><channel><title>Quote \" back\\slash tab&#9;bell&#x7F; \xe2\x82\xac\nline \xf0\x9f\x98\x80</title></channel></rss>");
    // Closing flushes the buffered text, which the tool then reads from another process.
    f.close();
    const CDump dump = RunFeeddump({path}, m_home.path());
    ASSERT_EQ(dump.exitCode, 0);
    EXPECT_EQ(dump.json["title"].toString(), QString::fromUtf8("Quote \" back\\slash tab\tbell\x7f \xe2\x82\xac\nline \xf0\x9f\x98\x80"));
}

TEST_F(Feeddump, WrongArgumentsAreAUsageError)
{
    // No source at all, then --reread without its sources, then two sources without --reread.
    EXPECT_NE(RunFeeddump({}, m_home.path()).exitCode, 0);
    EXPECT_NE(RunFeeddump({"--reread"}, m_home.path()).exitCode, 0);
    EXPECT_NE(RunFeeddump({"a", "b"}, m_home.path()).exitCode, 0);
    EXPECT_NE(RunFeeddump({"--download", "0", "a"}, m_home.path()).exitCode, 0); // episodedownload's job
    // episodedownload takes an episode's index and a feed. Here the index is first missing and
    // then negative, and the usage error is exactly 2.
    EXPECT_EQ(RunTool(kDownloadTool, {"a"}, m_home.path()).exitCode, 2);
    EXPECT_EQ(RunTool(kDownloadTool, {"-1", "a"}, m_home.path()).exitCode, 2);
}

// The server breaks off its first three responses after 10000 bytes each, and the first run uses
// up all three: bytes 0 to 9999, 10000 to 19999 and 20000 to 29999. The second run, with the same
// home, asks for the rest from 30000 and gets the remaining 18044 of 48044 bytes.
TEST_F(Feeddump, DownloadsAnEpisodeAndASecondRunResumesAnInterruptedOne)
{
    CLoopbackServer server;
    // Real media, so that the downloaded file passes its check.
    QByteArray wav = "RIFF";
    {
        // A PCM WAV of silence: 8 kHz mono 16-bit, 3 s.
        const quint32 data = 8000 * 2 * 3;
        // Appends the integer's bytes as they lie in memory, which on a little-endian machine is
        // the order that WAV uses.
        auto u32 = [&wav](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&wav](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
        // The RIFF size counts what follows this field: 36 bytes of headers and 48000 of samples.
        // With the 8 bytes before, the file has 48044.
        u32(36 + data);
        wav.append("WAVEfmt ");
        // A format block of 16 bytes: PCM, one channel, 8000 samples a second, 16000 bytes a
        // second, 2 bytes per frame and 16 bits per sample.
        u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
        wav.append("data");
        u32(data);
        wav.append(QByteArray(data, '\0'));
    }
    CLoopbackServer::Options resumable;
    // Without ranges a retry would have to start again at byte 0. The ETag lets a client tell that
    // the file is the same one between requests.
    resumable.ranges = true;
    resumable.headers = {{"ETag", "\"w1\""}};
    resumable.chunkSize = 4096;
    resumable.dropAfterBytes = 10000;
    resumable.dropResponses = 3; // every try of the first run breaks off
    auto episode = server.Serve("/ep.wav", wav, resumable);
    const QByteArray feed = "<rss><channel><title>D</title><item><title>E</title><enclosure url=\"" +
                            server.url("/ep.wav").toUtf8() + "\" type=\"audio/mpeg\"/></item></channel></rss>";
    auto feedEndpoint = server.Serve("/feed.xml", feed);

    const CDump first = RunTool(kDownloadTool, {"0", server.url("/feed.xml")}, m_home.path());
    // The exit code is 0 even though the download broke off; the episode's own status and error
    // tell of it.
    ASSERT_EQ(first.exitCode, 0);
    QJsonObject e = first.json["episodes"].toArray()[0].toObject();
    EXPECT_EQ(e["status"].toInt(), 4);
    EXPECT_EQ(e["error"].toString(), "connection lost");

    const CDump second = RunTool(kDownloadTool, {"0", server.url("/feed.xml")}, m_home.path());
    ASSERT_EQ(second.exitCode, 0);
    e = second.json["episodes"].toArray()[0].toObject();
    EXPECT_EQ(e["status"].toInt(), 3);
    EXPECT_EQ(e["error"].toString(), "");
    EXPECT_EQ(e["size"].toInteger(), wav.size());
    QFile downloaded(e["localPath"].toString());
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), wav);
    // Requests count from 0, so 3 is the fourth, the first one made by the second run.
    EXPECT_EQ(server.RequestHeader("/ep.wav", 3, "Range"), "bytes=30000-");
    EXPECT_EQ(server.BytesSent("/ep.wav"), wav.size()); // nothing was sent twice
}

// While a transfer waits for data, episodedownload's main thread waits too, and uses no
// processor time: it blocks on the download's end rather than polling for events.
TEST_F(Feeddump, EpisodedownloadSleepsWhileItsDownloadWaits)
{
    CLoopbackServer server;
    CLoopbackServer::Options held;
    // The server stops after 1000 of the 4000 bytes until the gate is opened, which keeps the tool
    // in mid-transfer for as long as the test needs.
    held.gate = CLoopbackServer::MakeGate();
    held.gateAtBytes = 1000;
    auto episode = server.Serve("/held.wav", QByteArray(4000, 'x'), held);
    const QByteArray feed = "<rss><channel><title>D</title><item><title>E</title><enclosure url=\"" +
                            server.url("/held.wav").toUtf8() + "\" type=\"audio/mpeg\"/></item></channel></rss>";
    auto feedEndpoint = server.Serve("/feed.xml", feed);

    // RunTool doesn't fit here, as it returns only after the tool has ended or run out of time.
    CSpawnedProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MEDIAHOST_HOME", m_home.path());
    process.setProcessEnvironment(env);
    process.start(kDownloadTool, {"0", server.url("/feed.xml")});
    // The path below needs the process id, which is known only once the process has started.
    ASSERT_TRUE(process.waitForStarted());
    // The processor time of the main thread (its task has the process's id), in clock ticks.
    const QString stat = QStringLiteral("/proc/%1/task/%1/stat").arg(process.processId());
    // Gives user and system time together, or -1 when the file can't be read or has too few
    // fields.
    const auto mainThreadTicks = [&] {
        QFile file(stat);
        if (!file.open(QIODevice::ReadOnly))
            return -1LL;
        // After the command's name in parentheses: utime and stime are fields 14 and 15.
        const QByteArray text = file.readAll();
        // The command's name may itself contain spaces or parentheses, so splitting starts two
        // characters past the last closing one. The first piece is then field 3, which puts fields
        // 14 and 15 at 11 and 12.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 13 ? fields[11].toLongLong() + fields[12].toLongLong() : -1LL;
    };
    // Waits at most 30 seconds, 600 times 50 ms, for the transfer to reach the gate.
    for (int i = 0; i < 600 && held.gate->Arrived() == 0; ++i)
        QThread::msleep(50);
    ASSERT_EQ(held.gate->Arrived(), 1);
    // Read only once the transfer is held, so that the work of starting up and reading the feed
    // doesn't count.
    const long long before = mainThreadTicks();
    QThread::msleep(500); // the transfer stays held: a polling thread spins all this time
    const long long after = mainThreadTicks();
    // Opened before the remaining checks, so that the tool can go on and end whatever they find.
    held.gate->Open();
    ASSERT_TRUE(process.waitForFinished(60000));
    // A first reading of -1 would leave nothing to compare with. At 100 ticks a second, the limit
    // below is 10 ticks, or 100 ms of the 500 ms held; a spinning thread would use about 50.
    ASSERT_GE(before, 0);
    // A fifth of the wait at most; a thread that polls uses most of it.
    EXPECT_LT(after - before, sysconf(_SC_CLK_TCK) / 10) << "main thread ticks while waiting";
}
