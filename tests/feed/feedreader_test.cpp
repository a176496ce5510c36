#include "store/feedresult.h"
#include "store/podcast.h"

#include "loopbackserver.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

const QString kFixtures = QStringLiteral(PODCAST_FIXTURES "/feeds/");
const QString kFolder = QStringLiteral("/downloads/media.example.com/");

// The real-world feeds of the fixtures: the files SOURCES.tsv lists.
QStringList RealFeeds()
{
    QFile sources(kFixtures + "SOURCES.tsv");
    if (!sources.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList files;
    sources.readLine(); // the header
    while (!sources.atEnd()) {
        const QString file = QString::fromUtf8(sources.readLine()).section(u'\t', 0, 0).trimmed();
        if (!file.isEmpty())
            files << file;
    }
    return files;
}

CTimeValue BerlinMidnight(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), QTimeZone("Europe/Berlin")).toSecsSinceEpoch();
}

class FeedReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        m_podcast.m_strFolder = kFolder;
    }

    // Reads a feed into the podcast as a fetch does: LoadFeed, then the merge.
    int Read(const QString& source)
    {
        CFeedResult result;
        result.strUrl = source;
        const int status = m_podcast.LoadFeed(result);
        EXPECT_EQ(result.nStatus, status);
        m_podcast.ApplyFetchResult(result);
        return status;
    }

    int ReadXml(const QByteArray& xml)
    {
        const QString path = m_dir.filePath(QStringLiteral("feed%1.xml").arg(++m_nFiles));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
        f.close();
        return Read(path);
    }

    std::vector<CEpisode*> Episodes() const { return {m_podcast.m_pEpisodes->begin(), m_podcast.m_pEpisodes->end()}; }

    QTemporaryDir m_dir;
    int m_nFiles = 0;
    CPodcast m_podcast;
};

} // namespace

TEST(ClassifyMimeType, TableAfterLowerCasing)
{
    struct Case {
        const char* type;
        int kind;
    } cases[] = {
        {"video/mpeg", MEDIA_VIDEO},   {"video/mp4", MEDIA_VIDEO},      {"video/x-m4v", MEDIA_VIDEO},
        {"Video/QuickTime", MEDIA_VIDEO}, {"audio/mpeg", MEDIA_AUDIO},  {"Audio/MPEG", MEDIA_AUDIO},
        {"audio/x-mp3", MEDIA_AUDIO},  {"audio/x-m4a", MEDIA_AUDIO},    {"image/mp3", MEDIA_AUDIO},
        {"application/pdf", MEDIA_DOCUMENT}, {"audio/mp4", MEDIA_OTHER}, {"audio/mpeg ", MEDIA_OTHER},
        {"audio/mpeg; charset=x", MEDIA_OTHER}, {"audio/mp3", MEDIA_OTHER}, {"", MEDIA_OTHER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPodcast::ClassifyMimeType(QString::fromUtf8(c.type)), c.kind) << c.type;
}

TEST_F(FeedReader, FirstReadKeepsAudioItemsInDocumentOrder)
{
    ASSERT_EQ(Read(kFixtures + "sample.xml"), FETCH_OK);
    EXPECT_EQ(m_podcast.m_nStatus, FETCH_OK);
    EXPECT_TRUE(m_podcast.m_bLoaded);
    EXPECT_EQ(m_podcast.m_strTitle, "Sample Radio & Friends");
    EXPECT_EQ(m_podcast.m_strDescription, "The channel summary comes last and wins.");
    EXPECT_EQ(m_podcast.m_timePublished, BerlinMidnight(2024, 5, 6));
    EXPECT_EQ(m_podcast.m_timeNewest, BerlinMidnight(2024, 5, 11)); // the dropped video item counts

    const auto e = Episodes();
    ASSERT_EQ(e.size(), 4u);
    for (CEpisode* episode : e) {
        EXPECT_EQ(episode->m_pPodcast, &m_podcast);
        EXPECT_EQ(episode->m_nStatus, EPISODE_NONE);
        EXPECT_EQ(episode->m_nKind, MEDIA_AUDIO);
    }

    EXPECT_EQ(e[0]->m_strTitle, "Episode 3: Fish & chips");
    EXPECT_EQ(e[0]->m_strUrl, "https://media.example.com/a/b/show3.MP3");
    EXPECT_EQ(e[0]->m_strFileName, "show3.MP3");
    EXPECT_EQ(e[0]->m_strExtension, "mp3");
    EXPECT_EQ(e[0]->m_strLocalPath, kFolder + "show3.MP3");
    EXPECT_EQ(e[0]->m_nSize, 12345678);
    EXPECT_EQ(e[0]->m_strDuration.Get(), "01:02:03");
    EXPECT_EQ(e[0]->m_timePublished, BerlinMidnight(2024, 5, 10));
    EXPECT_EQ(e[0]->m_strRawDescription, "<p>Fish &amp; chips &#8230;</p><ul><li>One</li><li>Two</li></ul>Bye<br/>now");
    EXPECT_EQ(e[0]->m_strDescription, QString::fromUtf8("\r\n\r\nFish & chips \u2026  \r\n  - One\r\n  - TwoBye\r\nnow"));
    EXPECT_EQ(e[0]->m_strSummary, QString::fromUtf8("Fish & chips \u2026    - One  - TwoByenow"));

    // No title: the file name, query string and all, stands in.
    EXPECT_EQ(e[1]->m_strFileName, "ep2.mp3?id=2&src=rss");
    EXPECT_EQ(e[1]->m_strTitle, e[1]->m_strFileName);
    EXPECT_EQ(e[1]->m_strExtension, "mp3?id=2&src=rss");
    EXPECT_EQ(e[1]->m_strLocalPath, kFolder + "ep2.mp3?id=2&src=rss");
    EXPECT_EQ(e[1]->m_nSize, 0);
    EXPECT_EQ(e[1]->m_strDuration.Get(), "00:45:10");

    EXPECT_EQ(e[2]->m_strTitle, "Episode 1");
    EXPECT_EQ(e[2]->m_timePublished, 0);        // "10 September 2023" does not parse
    EXPECT_EQ(e[2]->m_strExtension, "ep1");     // no "." after the last "/"
    EXPECT_EQ(e[2]->m_nSize, 42);               // leading digits of "42abc"
    EXPECT_EQ(e[2]->m_strDuration.Get(), "00:00:3600");
    EXPECT_GT(e[2]->m_strDescription.size(), 200);
    EXPECT_EQ(e[2]->m_strSummary, e[2]->m_strDescription.left(200) + "...");

    // An audio enclosure without url is still an episode, with nothing to download.
    EXPECT_EQ(e[3]->m_strTitle, "An enclosure without url");
    EXPECT_TRUE(e[3]->m_strUrl.isEmpty());
    EXPECT_TRUE(e[3]->m_strFileName.isEmpty());
    EXPECT_TRUE(e[3]->m_strExtension.isEmpty());
    EXPECT_TRUE(e[3]->m_strLocalPath.isEmpty());
    EXPECT_EQ(e[3]->m_nSize, 5);
}

TEST_F(FeedReader, ReReadMergesByEnclosureAddress)
{
    ASSERT_EQ(Read(kFixtures + "sample.xml"), FETCH_OK);
    CEpisode* known = Episodes()[0];
    known->m_nStatus = EPISODE_DOWNLOADED;
    known->m_strLocalPath = "/elsewhere/show3.MP3";
    known->m_strReserved = "old";

    ASSERT_EQ(Read(kFixtures + "sample-update.xml"), FETCH_OK);
    EXPECT_EQ(m_podcast.m_strTitle, "Sample Radio & Friends");      // no title element: kept
    EXPECT_EQ(m_podcast.m_strDescription, "Updated description."); // present: overwritten
    EXPECT_EQ(m_podcast.m_timePublished, BerlinMidnight(2024, 5, 6)); // no date element: kept
    EXPECT_EQ(m_podcast.m_timeNewest, BerlinMidnight(2024, 5, 13));

    const auto e = Episodes();
    ASSERT_EQ(e.size(), 6u);
    // The known episode takes title, description, summary, date and the reserved text...
    EXPECT_EQ(e[0], known);
    EXPECT_EQ(known->m_strTitle, "Episode 3 (updated)");
    EXPECT_EQ(known->m_strDescription, "New text"); // "&lt;b&gt;" reached the cleaner as a tag
    EXPECT_EQ(known->m_strSummary, "New text");
    EXPECT_EQ(known->m_timePublished, BerlinMidnight(2024, 5, 12));
    EXPECT_TRUE(known->m_strReserved.isEmpty());
    // ...and keeps its download state, size, duration, kind and file.
    EXPECT_EQ(known->m_nStatus, EPISODE_DOWNLOADED);
    EXPECT_EQ(known->m_strLocalPath, "/elsewhere/show3.MP3");
    EXPECT_EQ(known->m_nSize, 12345678);
    EXPECT_EQ(known->m_strDuration.Get(), "01:02:03");
    EXPECT_EQ(known->m_strFileName, "show3.MP3");
    // The raw description is not part of the merge.
    EXPECT_EQ(known->m_strRawDescription, "<p>Fish &amp; chips &#8230;</p><ul><li>One</li><li>Two</li></ul>Bye<br/>now");

    // New addresses are appended; no title fallback on a re-read.
    EXPECT_EQ(e[4]->m_strUrl, "https://media.example.com/new4.mp3");
    EXPECT_TRUE(e[4]->m_strTitle.isEmpty());
    EXPECT_EQ(e[4]->m_strLocalPath, kFolder + "new4.mp3");
    EXPECT_EQ(e[4]->m_nStatus, EPISODE_NONE);
    // An address twice in one feed: the second item updates the episode the first made.
    EXPECT_EQ(e[5]->m_strUrl, "https://media.example.com/dup.mp3");
    EXPECT_EQ(e[5]->m_strTitle, "Twice, second");
}

TEST_F(FeedReader, ReReadOfTheSameFeedChangesNothingButTexts)
{
    ASSERT_EQ(Read(kFixtures + "sample.xml"), FETCH_OK);
    const auto before = Episodes();
    ASSERT_EQ(Read(kFixtures + "sample.xml"), FETCH_OK);
    EXPECT_EQ(Episodes(), before);
}

TEST_F(FeedReader, AnItemWithAKnownEmptyAddressMergesIntoTheFirstSuch)
{
    m_podcast.m_bLoaded = TRUE; // as loaded from the archive
    ASSERT_EQ(ReadXml("<rss><channel><item><title>a</title><enclosure type='audio/mpeg'/></item>"
                      "<item><title>b</title><enclosure url='' type='audio/mpeg'/></item></channel></rss>"),
              FETCH_OK);
    ASSERT_EQ(Episodes().size(), 1u);
    EXPECT_EQ(Episodes()[0]->m_strTitle, "b");
}

TEST_F(FeedReader, ChannelRules)
{
    struct Case {
        const char* name;
        const char* xml;
        const char* title;
        const char* description;
        size_t episodes;
    } cases[] = {
        {"description after summary wins",
         "<rss><channel><itunes:summary>S</itunes:summary><description>D</description></channel></rss>", "", "D", 0},
        {"channels below the document element at any depth",
         "<rss><wrap><deeper><channel><title>Deep</title><item><title>i</title>"
         "<enclosure url='http://h/x.mp3' type='audio/mpeg'/></item></channel></deeper></wrap></rss>",
         "Deep", "", 1},
        {"several channels: later fields win, items add up",
         "<rss><channel><title>One</title><description>first</description><item><title>1</title>"
         "<enclosure url='http://h/1.mp3' type='audio/mpeg'/></item></channel>"
         "<channel><title>Two</title><item><title>2</title><enclosure url='http://h/2.mp3' type='audio/mpeg'/>"
         "</item></channel></rss>",
         "Two", "first", 2},
        {"the document element itself is not a channel",
         "<channel><title>Not read</title><item><title>i</title><enclosure url='http://h/x.mp3' type='audio/mpeg'/>"
         "</item></channel>",
         "", "", 0},
        {"no channel search inside a channel",
         "<rss><channel><title>Outer</title><group><channel><title>Inner</title></channel></group></channel></rss>",
         "Outer", "", 0},
        {"names are case-sensitive", "<rss><Channel><title>x</title></Channel><channel><Title>y</Title></channel></rss>",
         "", "", 0},
        {"no channel at all", "<rss><title>x</title></rss>", "", "", 0},
        {"a channel with no children", "<rss><channel/></rss>", "", "", 0},
    };
    for (const Case& c : cases) {
        CPodcast podcast;
        CFeedResult result;
        result.strUrl = m_dir.filePath(QStringLiteral("channel.xml"));
        QFile f(result.strUrl);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.xml);
        f.close();
        EXPECT_EQ(podcast.LoadFeed(result), FETCH_OK) << c.name;
        podcast.ApplyFetchResult(result);
        EXPECT_EQ(podcast.m_strTitle, c.title) << c.name;
        EXPECT_EQ(podcast.m_strDescription, c.description) << c.name;
        EXPECT_EQ(podcast.m_pEpisodes->size(), c.episodes) << c.name;
    }
}

TEST_F(FeedReader, ElementNamesAreMatchedWithThePrefixAsWritten)
{
    const QString& feeds = kFixtures;
    CPodcast itunes;
    CFeedResult a;
    a.strUrl = feeds + "libsyn-internetbox.xml";
    ASSERT_EQ(itunes.LoadFeed(a), FETCH_OK);
    itunes.ApplyFetchResult(a);

    ASSERT_EQ(Read(feeds + "derived-ns0-prefix.xml"), FETCH_OK);
    const auto other = Episodes();
    ASSERT_EQ(other.size(), itunes.m_pEpisodes->size());
    ASSERT_FALSE(other.empty());
    EXPECT_FALSE(itunes.m_pEpisodes->front()->m_strDuration.Get().isEmpty());
    for (CEpisode* e : other)
        EXPECT_TRUE(e->m_strDuration.Get().isEmpty()); // ns0:duration is not itunes:duration
    // The channel's description comes after its ns0:summary in this feed, so both read it.
    EXPECT_EQ(m_podcast.m_strDescription, itunes.m_strDescription);

    // An iTunes-style element under another prefix does not replace the description.
    ASSERT_EQ(ReadXml("<rss xmlns:i='http://www.itunes.com/dtds/podcast-1.0.dtd'><channel><description>D</description>"
                      "<i:summary>S</i:summary></channel></rss>"),
              FETCH_OK);
    EXPECT_EQ(m_podcast.m_strDescription, "D");
}

TEST_F(FeedReader, DateFallbackAfterASuccessfulFetchWithEpisodes)
{
    // Only a video item: the newest date is raised but no episode is kept, so no fallback.
    ASSERT_EQ(ReadXml("<rss><channel><item><pubDate>1 Mar 2024</pubDate>"
                      "<enclosure url='http://h/v.mp4' type='video/mp4'/></item></channel></rss>"),
              FETCH_OK);
    EXPECT_EQ(m_podcast.m_timeNewest, BerlinMidnight(2024, 3, 1));
    EXPECT_EQ(m_podcast.m_timePublished, 0);
    // An audio item arrives: the podcast without a channel date takes the newest date.
    ASSERT_EQ(ReadXml("<rss><channel><item><pubDate>2 Feb 2024</pubDate>"
                      "<enclosure url='http://h/a.mp3' type='audio/mpeg'/></item></channel></rss>"),
              FETCH_OK);
    EXPECT_EQ(m_podcast.m_timePublished, BerlinMidnight(2024, 3, 1));
    // An unparsable channel date overwrites with 0, which the fallback then fills again.
    ASSERT_EQ(ReadXml("<rss><channel><pubDate>soon</pubDate></channel></rss>"), FETCH_OK);
    EXPECT_EQ(m_podcast.m_timePublished, BerlinMidnight(2024, 3, 1));
}

TEST_F(FeedReader, AFailedReadChangesNoFieldButStatusAndLoaded)
{
    ASSERT_EQ(Read(kFixtures + "sample.xml"), FETCH_OK);
    const auto before = Episodes();
    const QString title = m_podcast.m_strTitle;
    ASSERT_EQ(ReadXml("<rss><channel><title>Broken</title><item>"), FETCH_FAILED);
    EXPECT_EQ(m_podcast.m_nStatus, FETCH_FAILED);
    EXPECT_EQ(m_podcast.m_strTitle, title);
    EXPECT_EQ(Episodes(), before);

    CPodcast fresh;
    CFeedResult result;
    result.strUrl = m_dir.filePath("absent.xml");
    EXPECT_EQ(fresh.LoadFeed(result), FETCH_FAILED);
    EXPECT_FALSE(result.strError.isEmpty());
    fresh.ApplyFetchResult(result);
    EXPECT_TRUE(fresh.m_bLoaded); // a failed first fetch still ends the first-fetch state
    EXPECT_EQ(fresh.m_nStatus, FETCH_FAILED);
    EXPECT_TRUE(fresh.m_pEpisodes->empty());
}

TEST_F(FeedReader, UnsafeFileNamesGetASafeLocalPathInsideTheFolder)
{
    const QString longName = QString(300, u'n') + ".mp3";
    ASSERT_EQ(ReadXml("<rss><channel>"
                      "<item><title>a</title><enclosure url='http://h/dir/' type='audio/mpeg'/></item>"
                      "<item><title>b</title><enclosure url='http://h/..' type='audio/mpeg'/></item>"
                      "<item><title>c</title><enclosure url='http://h/" + longName.toUtf8() + "' type='audio/mpeg'/></item>"
                      "<item><title>d</title><enclosure url='..' type='audio/mpeg'/></item>"
                      "</channel></rss>"),
              FETCH_OK);
    const auto e = Episodes();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0]->m_strFileName, "");
    EXPECT_EQ(e[1]->m_strFileName, "..");
    EXPECT_EQ(e[2]->m_strFileName, longName);
    EXPECT_EQ(e[3]->m_strFileName, "..");
    QSet<QString> paths;
    for (CEpisode* episode : e) {
        const QString& path = episode->m_strLocalPath;
        ASSERT_TRUE(path.startsWith(kFolder)) << path.toStdString();
        const QString name = path.mid(kFolder.size());
        EXPECT_FALSE(name.isEmpty());
        EXPECT_FALSE(name.contains(u'/'));
        EXPECT_NE(name, "..");
        EXPECT_LE(name.toUtf8().size(), 255);
        paths.insert(path);
    }
    EXPECT_EQ(paths.size(), 4); // different addresses, different files
    EXPECT_TRUE(e[2]->m_strLocalPath.endsWith(".mp3"));
}

TEST_F(FeedReader, HostileFeedsReadIntactFromAFileAndOverHttp)
{
    struct Case {
        const char* file;
        size_t episodes;
        const char* firstTitle;
        const char* lastTitle;
    } cases[] = {
        {"hostile/parser-cache-small.xml", 0, "", ""},
        {"hostile/parser-cache-large.xml", 40, "T99", "T3999"},
    };
    CLoopbackServer server;
    for (const Case& c : cases) {
        QFile f(kFixtures + c.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.file;
        const std::string path = std::string("/") + c.file;
        auto endpoint = server.Serve(path, f.readAll());
        for (const QString& source : {kFixtures + c.file, server.url(path)}) {
            SCOPED_TRACE(source.toStdString());
            CPodcast podcast;
            CFeedResult result;
            result.strUrl = source;
            EXPECT_EQ(podcast.LoadFeed(result), FETCH_OK) << result.strError.toStdString();
            podcast.ApplyFetchResult(result);
            ASSERT_EQ(podcast.m_pEpisodes->size(), c.episodes);
            if (c.episodes == 0)
                continue;
            EXPECT_EQ(podcast.m_pEpisodes->front()->m_strTitle, c.firstTitle);
            EXPECT_EQ(podcast.m_pEpisodes->back()->m_strTitle, c.lastTitle);
        }
    }
}

TEST_F(FeedReader, EntityAmplificationFailsTheReadAndChangesNothing)
{
    // One 100 KB entity, referenced 150 times per item in a title or in an enclosure
    // address: 2 MB of document asking for 300 MB of text.
    QByteArray refs;
    for (int i = 0; i < 150; ++i)
        refs += "&e;";
    struct Case {
        const char* name;
        QByteArray item;
    } cases[] = {
        {"element text", "<item><title>" + refs + "</title><enclosure url='http://h.example/a.mp3' type='audio/mpeg'/></item>"},
        {"attribute value", "<item><title>t</title><enclosure url='http://h.example/" + refs + "' type='audio/mpeg'/></item>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPodcast podcast;
        podcast.m_strFolder = kFolder;
        CFeedResult first;
        first.strUrl = kFixtures + "sample.xml";
        ASSERT_EQ(podcast.LoadFeed(first), FETCH_OK);
        podcast.ApplyFetchResult(first);
        const std::vector<CEpisode*> before(podcast.m_pEpisodes->begin(), podcast.m_pEpisodes->end());

        QByteArray xml = "<!DOCTYPE rss [<!ENTITY e '" + QByteArray(100000, 'x') + "'>]><rss><channel><title>Bomb</title>";
        for (int i = 0; i < 20; ++i)
            xml += c.item;
        xml += "</channel></rss>";
        const QString path = m_dir.filePath("bomb.xml");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
        f.close();

        CFeedResult result;
        result.strUrl = path;
        EXPECT_EQ(podcast.LoadFeed(result), FETCH_FAILED);
        EXPECT_TRUE(result.strError.contains("limit")) << result.strError.toStdString();
        EXPECT_TRUE(result.items.empty());
        podcast.ApplyFetchResult(result);
        EXPECT_EQ(podcast.m_nStatus, FETCH_FAILED);
        EXPECT_EQ(podcast.m_strTitle, "Sample Radio & Friends");
        EXPECT_EQ(std::vector<CEpisode*>(podcast.m_pEpisodes->begin(), podcast.m_pEpisodes->end()), before);
    }
}

TEST_F(FeedReader, RealFeedsReadWhereWellFormedAndFailCleanlyWhereNot)
{
    const QDir feeds(kFixtures);
    const QStringList files = RealFeeds();
    ASSERT_GE(files.size(), 40);
    for (const QString& file : files) {
        const bool malformed = file.startsWith("malformed-");
        CPodcast podcast;
        podcast.m_strFolder = kFolder;
        CFeedResult result;
        result.strUrl = feeds.filePath(file);
        const int status = podcast.LoadFeed(result);
        podcast.ApplyFetchResult(result);
        EXPECT_EQ(status, malformed ? FETCH_FAILED : FETCH_OK) << file.toStdString() << ": " << result.strError.toStdString();
        if (malformed) {
            EXPECT_TRUE(podcast.m_strTitle.isEmpty()) << file.toStdString();
            EXPECT_TRUE(podcast.m_pEpisodes->empty()) << file.toStdString();
            continue;
        }
        EXPECT_FALSE(podcast.m_strTitle.isEmpty()) << file.toStdString();
        EXPECT_EQ(podcast.m_strTitle, podcast.m_strTitle.trimmed()) << file.toStdString();
        for (const CEpisode* e : *podcast.m_pEpisodes) {
            EXPECT_EQ(e->m_nKind, MEDIA_AUDIO);
            EXPECT_FALSE(e->m_strTitle.isEmpty()) << file.toStdString();
            EXPECT_LE(e->m_strSummary.size(), 203);
            EXPECT_TRUE(e->m_strUrl.isEmpty() || e->m_strLocalPath.startsWith(kFolder));
        }
    }
}

TEST_F(FeedReader, RealFeedSpecifics)
{
    const QString& feeds = kFixtures;
    struct Case {
        const char* file;
        size_t episodes;
        const char* title;
    } cases[] = {
        {"vrt-degrote-unboundprefix.xml", 12, nullptr},
        {"ccma-seriesicinema-latin1.xml", 50, "S\xc3\xa8ries i Cinema"},
        {"omny-freakonomics.xml", 565, "Freakonomics Radio"},
        {"podbean-thestandard.xml", 739, nullptr},
        {"peertube-video.xml", 0, nullptr}, // video only
    };
    for (const Case& c : cases) {
        CPodcast podcast;
        CFeedResult result;
        result.strUrl = feeds + c.file;
        ASSERT_EQ(podcast.LoadFeed(result), FETCH_OK) << c.file;
        podcast.ApplyFetchResult(result);
        EXPECT_EQ(podcast.m_pEpisodes->size(), c.episodes) << c.file;
        if (c.title) {
            EXPECT_EQ(podcast.m_strTitle, QString::fromUtf8(c.title)) << c.file;
        }
    }
    // The undeclared itunes: prefix still reads as itunes: elements.
    CPodcast vrt;
    CFeedResult result;
    result.strUrl = feeds + "vrt-degrote-unboundprefix.xml";
    ASSERT_EQ(vrt.LoadFeed(result), FETCH_OK);
    vrt.ApplyFetchResult(result);
    bool anyDuration = false;
    for (const CEpisode* e : *vrt.m_pEpisodes)
        anyDuration = anyDuration || !e->m_strDuration.Get().isEmpty();
    EXPECT_TRUE(anyDuration);
}
