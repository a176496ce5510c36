/*
 * Reads podcast feeds (RSS, RSS 1.0 and Atom, from files and from a loopback HTTP server) and
 * checks the podcast and episodes that come out, then reads changed feeds and checks how they
 * merge with what is there. A read has two steps in a fixed order: LoadFeed fills a CFeedResult
 * from the address in its strUrl, and ApplyFetchResult brings that result into the podcast;
 * ReadInto does both. Expected dates are midnights in Berlin, so the fixture sets that time zone,
 * and expected paths lie under a temporary home set up before the tests run. Where a test compares
 * lists of CEpisode pointers, it checks that a re-read kept the same objects, not just equal
 * texts.
 */
#include "download/downloadfolder.h"
#include "store/feedresult.h"
#include "store/podcast.h"

#include "loopbackserver.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// PODCAST_FIXTURES has to be a string literal macro, because it is joined to "/feeds/" at compile
// time. The trailing slash lets the tests append a file name directly, and makes the folder usable
// as the base of an address.
const QString kFixtures = QStringLiteral(PODCAST_FIXTURES "/feeds/");
// Episodes get their paths in their podcast's folder under the download root: here a
// temporary home's, and a folder name the tests give their podcasts.
const QString kFolderName = QStringLiteral("media.example.com");
// The lambda runs while the constants of this file are initialised, so the variable is set before
// any test body runs. The directory is a static local so that it outlives the lambda: as a plain
// local it would be deleted on return and the variable would name a folder that is gone.
const bool kHomeSet = [] {
    static QTemporaryDir home;
    qputenv("MEDIAHOST_HOME", QFile::encodeName(home.path()));
    return true;
}();
// A function and not a constant, so the download root is asked for when a test needs it, after
// kHomeSet has put the temporary home in place. The result ends in a slash, and tests use its size
// to cut the folder off a local path.
QString Folder() { return GetEpisodeRoot() + kFolderName + u'/'; }

// The real-world feeds of the fixtures: the files SOURCES.tsv lists.
QStringList RealFeeds()
{
    // The list is tab-separated, with the file name in the first column. When it can't be opened
    // the result is empty, which RealFeedsReadWhereWellFormedAndFailCleanlyWhereNot turns into a
    // failure by asking for at least 40 names.
    QFile sources(kFixtures + "SOURCES.tsv");
    if (!sources.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList files;
    sources.readLine(); // the header
    while (!sources.atEnd()) {
        // readLine keeps the line's end, so a line with just one column would carry it into the
        // name without the trim. Blank lines come out empty and are passed over.
        const QString file = QString::fromUtf8(sources.readLine()).section(u'\t', 0, 0).trimmed();
        if (!file.isEmpty())
            files << file;
    }
    return files;
}

// Seconds since the epoch at which a day begins in Berlin, whatever the zone of the machine. 6 May
// 2024 is in summer time, so it gives 22:00 UTC on 5 May, 1714946400; 1 March 2024 is in winter
// time and gives 23:00 UTC on 29 February.
CTimeValue BerlinMidnight(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), QTimeZone("Europe/Berlin")).toSecsSinceEpoch();
}

// Reads a feed into a podcast as a fetch does: LoadFeed, then the merge.
int ReadInto(CPodcast& podcast, const QString& source, QString* error = nullptr)
{
    // The checks in here are EXPECT and not ASSERT, since the fatal kind of GoogleTest can be used
    // only in functions returning void. A caller that can't go on after a bad read wraps the
    // returned status in an ASSERT of its own.
    CFeedResult result;
    result.strUrl = source;
    const int status = podcast.LoadFeed(result);
    EXPECT_EQ(result.nStatus, status);
    // Holds for each read that goes through here: a reason is given exactly when the read did not
    // succeed. A failing read with an empty strError breaks a test even if the test itself looks
    // at the status alone.
    EXPECT_EQ(result.strError.isEmpty(), status == FETCH_OK) << result.strError.toStdString();
    if (error)
        *error = result.strError;
    podcast.ApplyFetchResult(result);
    return status;
}

// Gives an empty array when the file can't be opened, so a caller that would pass on an empty
// document should check for that first, as the DOCTYPE test does.
QByteArray ReadFixture(const QString& file)
{
    QFile f(kFixtures + file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What an episode read from a feed is: its title, enclosure address, kind and size.
struct CEpisodeCase {
    const char* title;
    // A std::string and not a const char*, because some expected addresses are put together at run
    // time from the loopback server's own address.
    std::string url;
    int kind;
    qint64 size;
};

// The episodes are the cases, in order, each with its local path in the podcast's folder.
void ExpectEpisodes(const std::vector<CEpisode*>& episodes, const std::vector<CEpisodeCase>& cases)
{
    // A fatal failure leaves just this helper; the calling test goes on. The sizes must agree
    // before the loop, which indexes both lists with one counter.
    ASSERT_EQ(episodes.size(), cases.size());
    for (size_t i = 0; i < episodes.size(); ++i) {
        const CEpisodeCase& c = cases[i];
        EXPECT_EQ(episodes[i]->m_strTitle, c.title);
        EXPECT_EQ(episodes[i]->m_strUrl.toStdString(), c.url) << c.title;
        EXPECT_EQ(episodes[i]->m_nKind, c.kind) << c.title;
        EXPECT_EQ(episodes[i]->m_nSize, c.size) << c.title;
        // An episode without an address has an empty local path, so it would fail here. Items of
        // that sort are checked by hand in their own tests.
        EXPECT_TRUE(episodes[i]->m_strLocalPath.startsWith(Folder())) << c.title;
    }
}

// GoogleTest makes a new object of this class for each test, so every test starts with an empty
// podcast, an empty directory and file numbers from 1. Read and ReadXml go through ReadInto on the
// shared m_podcast, so calling one of them twice in a test is a first read followed by a re-read.
class FeedReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A date in a feed becomes the midnight of that day in local time, and BerlinMidnight
        // gives the same moment for Berlin. With another zone the expected dates would be off by
        // hours.
        setenv("TZ", "Europe/Berlin", 1);
        // Makes the C library take up the changed TZ variable now, instead of going on with a zone
        // it may have read before.
        tzset();
        m_podcast.m_strFolderName = kFolderName;
    }

    int Read(const QString& source) { return ReadInto(m_podcast, source); }
    int ReadXml(const QByteArray& xml) { return Read(WriteFeed(xml)); }

    // A feed file of the test's own; its path.
    QString WriteFeed(const QByteArray& xml)
    {
        // The counter rises before use, so the files are feed1.xml, feed2.xml and so on. Two feeds
        // of one test can therefore exist side by side, in one folder, which matters where
        // relative addresses are compared.
        const QString path = m_dir.filePath(QStringLiteral("feed%1.xml").arg(++m_nFiles));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The bytes may still be buffered here. The QFile closes as it goes out of scope at the
        // return, so the document is complete on disk by the time the caller opens the path.
        f.write(xml);
        return path;
    }

    // A copy of the pointers in list order, so a snapshot taken before a re-read stays as it was
    // when episodes are appended. Comparing two snapshots checks identity and order together.
    std::vector<CEpisode*> Episodes() const { return {m_podcast.m_pEpisodes->begin(), m_podcast.m_pEpisodes->end()}; }

    QTemporaryDir m_dir;
    int m_nFiles = 0;
    CPodcast m_podcast;
};

} // namespace

TEST(ClassifyMimeType, TypeTrimmedLowerCasedAndCutAtItsParameters)
{
    // The part before the first ";" is what counts: "audio/mpeg; charset=x" is audio, while
    // ";audio/mpeg" has nothing left and names no kind. The "mp3" subtype is taken as audio even
    // under "image/", but an unknown main type such as "x-audio" is not, which leaves such items
    // to the extension check of ClassifyEnclosure.
    struct Case {
        const char* type;
        int kind;
    } cases[] = {
        {"audio/mpeg", MEDIA_AUDIO},        {"Audio/MPEG", MEDIA_AUDIO},       {"audio/mp3", MEDIA_AUDIO},
        {"audio/mp4", MEDIA_AUDIO},         {"audio/x-m4a", MEDIA_AUDIO},      {" audio/mpeg ", MEDIA_AUDIO},
        {"audio/mpeg; charset=x", MEDIA_AUDIO}, {"audio/ogg;codecs=opus", MEDIA_AUDIO}, {"image/mp3", MEDIA_AUDIO},
        {"video/mp4", MEDIA_VIDEO},         {"Video/QuickTime", MEDIA_VIDEO},  {"video/webm ; x=y", MEDIA_VIDEO},
        {"application/pdf", MEDIA_DOCUMENT}, {"x-audio/mp3", MEDIA_OTHER},     {"application/octet-stream", MEDIA_OTHER},
        {"image/jpeg", MEDIA_OTHER},        {"", MEDIA_OTHER},                 {";audio/mpeg", MEDIA_OTHER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPodcast::ClassifyMimeType(QString::fromUtf8(c.type)), c.kind) << c.type;
}

TEST(ClassifyEnclosure, TypesThatNameNoKindFallBackToTheExtension)
{
    // The extension is looked for in the last part of the path, after query and fragment are gone,
    // and in any case: "a.opus?x=1.mp4" is audio by ".opus", not video by ".mp4". A ".pdf" address
    // with no type gives MEDIA_OTHER, so the document kind comes from the type here and not from
    // the extension.
    struct Case {
        const char* type;
        const char* url;
        int kind;
    } cases[] = {
        {"audio/mpeg", "http://h/file.pdf", MEDIA_AUDIO}, // a type that names a kind wins
        {"application/pdf", "http://h/a.mp3", MEDIA_DOCUMENT},
        {"", "http://h/a/show.MP3", MEDIA_AUDIO},
        {"application/octet-stream", "http://h/a.m4b", MEDIA_AUDIO},
        {"binary/octet-stream", "http://h/a.opus?x=1.mp4", MEDIA_AUDIO}, // query removed first
        {"x-audio/mp3", "http://h/a.mp3#t=1.mkv", MEDIA_AUDIO},          // and the fragment
        {"", "http://h/clip.webm", MEDIA_VIDEO},
        {"text/plain", "http://h/clip.3GP", MEDIA_VIDEO},
        {"", "http://h/notes.pdf", MEDIA_OTHER},
        {"", "http://h/x.mp3.html", MEDIA_OTHER},
        {"", "http://h.mp3/file", MEDIA_OTHER}, // the host is not the path's last part
        {"", "http://h/noextension", MEDIA_OTHER},
        {"", "", MEDIA_OTHER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPodcast::ClassifyEnclosure(QString::fromUtf8(c.type), QString::fromUtf8(c.url)), c.kind)
            << c.type << " " << c.url;
}

TEST_F(FeedReader, FirstReadKeepsAudioAndVideoItemsInDocumentOrder)
{
    ASSERT_EQ(Read(kFixtures + "sample.xml"), FETCH_OK);
    EXPECT_EQ(m_podcast.m_nStatus, FETCH_OK);
    EXPECT_TRUE(m_podcast.m_bLoaded);
    EXPECT_EQ(m_podcast.m_strTitle, "Sample Radio & Friends");
    EXPECT_EQ(m_podcast.m_strDescription, "The channel summary comes last and wins.");
    // The channel has a date of its own, 6 May, so the later newest date of 11 May is kept beside
    // it and does not replace it. The fallback from one to the other is tested in
    // DateFallbackAfterASuccessfulFetchWithEpisodes.
    EXPECT_EQ(m_podcast.m_timePublished, BerlinMidnight(2024, 5, 6));
    EXPECT_EQ(m_podcast.m_timeNewest, BerlinMidnight(2024, 5, 11));

    // The document is dropped; audio/mp4 is audio.
    const auto e = Episodes();
    ASSERT_EQ(e.size(), 6u);
    const int kinds[] = {MEDIA_AUDIO, MEDIA_VIDEO, MEDIA_AUDIO, MEDIA_AUDIO, MEDIA_AUDIO, MEDIA_AUDIO};
    for (size_t i = 0; i < e.size(); ++i) {
        // The back pointer is set while the result is merged; episodes that reach the podcast's
        // list must point at the podcast that holds them.
        EXPECT_EQ(e[i]->m_pPodcast, &m_podcast);
        EXPECT_FALSE(e[i]->m_bNew) << i; // a first read brings nothing new to the listener
        EXPECT_EQ(e[i]->m_nStatus, EPISODE_NONE);
        EXPECT_EQ(e[i]->m_nKind, kinds[i]) << i;
    }
    EXPECT_EQ(e[1]->m_strTitle, "A video episode");
    EXPECT_EQ(e[4]->m_strTitle, "Any audio type is audio");

    EXPECT_EQ(e[0]->m_strTitle, "Episode 3: Fish & chips");
    EXPECT_EQ(e[0]->m_strUrl, "https://media.example.com/a/b/show3.MP3");
    EXPECT_EQ(e[0]->m_strFileName, "show3.MP3");
    // The extension is lower-cased, while the file name and the local path keep the spelling of
    // the address.
    EXPECT_EQ(e[0]->m_strExtension, "mp3");
    EXPECT_EQ(e[0]->m_strLocalPath, Folder() + "show3.MP3");
    EXPECT_EQ(e[0]->m_nSize, 12345678);
    EXPECT_EQ(e[0]->m_strDuration.Get(), "01:02:03");
    EXPECT_EQ(e[0]->m_timePublished, BerlinMidnight(2024, 5, 10));
    // The cleaner turns markup into plain text: blocks start on a new line with "\r\n", list
    // entries become "  - " lines, and the leading line breaks are kept in the description.
    EXPECT_EQ(e[0]->m_strDescription, QString::fromUtf8("\r\n\r\nFish & chips \u2026  \r\n  - One\r\n  - TwoBye\r\nnow"));
    // The summary is the description without its line breaks, and nothing is put in their place.
    // That is why "Two", "Bye" and "now", on either side of a tag or a break, run together as
    // "TwoByenow", and the two blanks before the break and the two after it add up to four.
    EXPECT_EQ(e[0]->m_strSummary, QString::fromUtf8("Fish & chips \u2026    - One  - TwoByenow"));

    // No title: the file name, query string and all, stands in.
    EXPECT_EQ(e[2]->m_strFileName, "ep2.mp3");
    EXPECT_EQ(e[2]->m_strTitle, e[2]->m_strFileName);
    EXPECT_EQ(e[2]->m_strExtension, "mp3");
    EXPECT_EQ(e[2]->m_strLocalPath, Folder() + "ep2.mp3");
    EXPECT_EQ(e[2]->m_nSize, 0);
    EXPECT_EQ(e[2]->m_strDuration.Get(), "00:45:10");

    EXPECT_EQ(e[3]->m_strTitle, "Episode 1");
    EXPECT_EQ(e[3]->m_timePublished, BerlinMidnight(2023, 9, 10)); // "10 September 2023"
    EXPECT_EQ(e[3]->m_strExtension, "ep1");     // no "." after the last "/"
    EXPECT_EQ(e[3]->m_nSize, 42);               // leading digits of "42abc"
    EXPECT_EQ(e[3]->m_strDuration.Get(), "01:00:00");
    EXPECT_GT(e[3]->m_strDescription.size(), 200);
    // A long text is cut to its first 200 characters and given three dots, so a summary is at most
    // 203 long; the test over the real feeds uses that bound.
    EXPECT_EQ(e[3]->m_strSummary, e[3]->m_strDescription.left(200) + "...");

    // An audio enclosure without url is still an episode, with nothing to download.
    EXPECT_EQ(e[5]->m_strTitle, "An enclosure without url");
    EXPECT_TRUE(e[5]->m_strUrl.isEmpty());
    EXPECT_TRUE(e[5]->m_strFileName.isEmpty());
    EXPECT_TRUE(e[5]->m_strExtension.isEmpty());
    EXPECT_TRUE(e[5]->m_strLocalPath.isEmpty());
    EXPECT_EQ(e[5]->m_nSize, 5);
}

TEST_F(FeedReader, ReReadMergesByEnclosureAddress)
{
    ASSERT_EQ(Read(kFixtures + "sample.xml"), FETCH_OK);
    // The pointer is kept over the re-read. Status, path and reserved text are then set to values
    // the feed could not give, so the checks below can tell a field that was left alone from one
    // that was written again with the same value.
    CEpisode* known = Episodes()[0];
    known->m_nStatus = EPISODE_DOWNLOADED;
    known->m_strLocalPath = "/elsewhere/show3.MP3";
    known->m_strReserved = "old";

    ASSERT_EQ(Read(kFixtures + "sample-update.xml"), FETCH_OK);
    // An element that is absent leaves the field as it was, and one that is present overwrites it.
    // The re-read therefore can't be treated as a full replacement of the channel's data.
    EXPECT_EQ(m_podcast.m_strTitle, "Sample Radio & Friends");      // no title element: kept
    EXPECT_EQ(m_podcast.m_strDescription, "Updated description."); // present: overwritten
    EXPECT_EQ(m_podcast.m_timePublished, BerlinMidnight(2024, 5, 6)); // no date element: kept
    EXPECT_EQ(m_podcast.m_timeNewest, BerlinMidnight(2024, 5, 13));

    const auto e = Episodes();
    // Six episodes from the first read and two new addresses. Known episodes keep their places at
    // the front even though the update is a different document, and new ones follow.
    ASSERT_EQ(e.size(), 8u);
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

    // New addresses are appended; no title fallback on a re-read.
    EXPECT_EQ(e[6]->m_strUrl, "https://media.example.com/new4.mp3");
    // On a first read an item without a title gets its file name as the title; here the title
    // stays empty, though the address has a file name, "new4.mp3".
    EXPECT_TRUE(e[6]->m_strTitle.isEmpty());
    EXPECT_EQ(e[6]->m_strLocalPath, Folder() + "new4.mp3");
    EXPECT_EQ(e[6]->m_nStatus, EPISODE_NONE);
    // An address twice in one feed: the second item updates the episode the first made.
    EXPECT_EQ(e[7]->m_strUrl, "https://media.example.com/dup.mp3");
    EXPECT_EQ(e[7]->m_strTitle, "Twice, second");
}

TEST_F(FeedReader, ReReadOfTheSameFeedChangesNothingButTexts)
{
    ASSERT_EQ(Read(kFixtures + "sample.xml"), FETCH_OK);
    const auto before = Episodes();
    ASSERT_EQ(Read(kFixtures + "sample.xml"), FETCH_OK);
    // The pointers must be the same ones in the same order, the episode without an address
    // included: it has to find itself again and not be added a second time.
    EXPECT_EQ(Episodes(), before);
}

TEST_F(FeedReader, AnItemWithAKnownEmptyAddressMergesIntoTheFirstSuch)
{
    // Makes the read below a re-read although the list is still empty. The flag matters for
    // repeated items: a first read keeps a repeated item as a second episode, as the four episodes
    // of the libsyn feed show in RealFeedsKeepTheirEpisodesAcrossReReads, whereas a re-read merges
    // it.
    m_podcast.m_bLoaded = TRUE; // as loaded from the archive
    // A missing url attribute and an empty one count as the same address. The second item updates
    // the episode the first one made, so the title that stays is "b".
    ASSERT_EQ(ReadXml("<rss><channel><item><title>a</title><enclosure type='audio/mpeg'/></item>"
                      "<item><title>b</title><enclosure url='' type='audio/mpeg'/></item></channel></rss>"),
              FETCH_OK);
    ASSERT_EQ(Episodes().size(), 1u);
    EXPECT_EQ(Episodes()[0]->m_strTitle, "b");
}

TEST_F(FeedReader, ChannelRules)
{
    // The title and description are what the podcast must hold after one read, with "" for a field
    // no matching element set. Fields written by a second channel replace those of the first one
    // by one: "Two" takes over the title, while the description stays "first" because the second
    // channel has none.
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
        {"no channel search inside a channel",
         "<rss><channel><title>Outer</title><group><channel><title>Inner</title></channel></group></channel></rss>",
         "Outer", "", 0},
        {"names are case-sensitive", "<rss><Channel><title>x</title></Channel><channel><Title>y</Title></channel></rss>",
         "", "", 0},
        {"no channel at all", "<rss><title>x</title></rss>", "", "", 0},
        {"a channel with no children", "<rss><channel/></rss>", "", "", 0},
    };
    for (const Case& c : cases) {
        // A new podcast for each case, since absent elements leave fields as they are and a shared
        // one would carry the title of one case into the next.
        CPodcast podcast;
        CFeedResult result;
        result.strUrl = m_dir.filePath(QStringLiteral("channel.xml"));
        QFile f(result.strUrl);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.xml);
        // The QFile stays in scope during the read, so it has to be closed by hand to get the
        // document onto disk before LoadFeed opens the path.
        f.close();
        // Every case reads as a success, even an rss document with no channel in it. What makes a
        // document fail as no feed is its document element, as
        // DocumentsThatAreNotFeedsFailWithAShortReason shows.
        EXPECT_EQ(podcast.LoadFeed(result), FETCH_OK) << c.name;
        podcast.ApplyFetchResult(result);
        EXPECT_EQ(podcast.m_strTitle, c.title) << c.name;
        EXPECT_EQ(podcast.m_strDescription, c.description) << c.name;
        EXPECT_EQ(podcast.m_pEpisodes->size(), c.episodes) << c.name;
    }
}

TEST_F(FeedReader, RssOneChannelsRead)
{
    ASSERT_EQ(Read(kFixtures + "rss10-rdf.xml"), FETCH_OK);
    EXPECT_EQ(m_podcast.m_strTitle, "RDF Radio");
    EXPECT_EQ(m_podcast.m_strDescription, "An RSS 1.0 channel.");
    const auto e = Episodes();
    // In RSS 1.0 the items stand beside the channel and not inside it, so the reader has to gather
    // them from the document element.
    ASSERT_EQ(e.size(), 2u); // the second item has no media, the image is no item
    EXPECT_EQ(e[0]->m_strTitle, "First");
    EXPECT_EQ(e[0]->m_strUrl, "http://rdf.example/1.mp3");
    EXPECT_EQ(e[0]->m_timePublished, BerlinMidnight(2024, 5, 10)); // dc:date
    EXPECT_EQ(e[0]->m_strDescription, "One & only");
    EXPECT_EQ(e[0]->m_strDuration.Get(), "00:10:00");
    EXPECT_EQ(e[1]->m_strTitle, "Third");
    EXPECT_EQ(e[1]->m_timePublished, BerlinMidnight(2024, 5, 12)); // pubDate before dc:date
    EXPECT_EQ(m_podcast.m_timeNewest, BerlinMidnight(2024, 5, 12));

    // Only the document element's own children are the channel and the items.
    CPodcast nested;
    // The opposite of the rule for rss, where ChannelRules finds a channel at any depth. The
    // wrapped channel and item are passed over, and so is the direct child x:item, because its
    // namespace is a foreign one; the read itself still succeeds.
    ASSERT_EQ(ReadInto(nested, WriteFeed("<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                                         "<wrap><channel><title>Deep</title></channel><item><title>i</title>"
                                         "<enclosure url='http://h/x.mp3' type='audio/mpeg'/></item></wrap>"
                                         "<x:item xmlns:x='http://example.com/x'><enclosure url='http://h/y.mp3' "
                                         "type='audio/mpeg'/></x:item></rdf:RDF>")),
              FETCH_OK);
    EXPECT_EQ(nested.m_strTitle, "");
    EXPECT_TRUE(nested.m_pEpisodes->empty());
}

TEST_F(FeedReader, ChapterMarksWrittenInTheItemAreKept)
{
    // Marks of the chapters namespace, whatever prefix; addresses relative to xml:base;
    // marks without a usable start, and elements of other namespaces, are left out.
    ASSERT_EQ(ReadXml("<rss xmlns:sc='http://podlove.org/simple-chapters/' xmlns:x='http://example.com/x'>"
                      "<channel xml:base='http://h.example/show/'><item><title>Marked</title>"
                      "<enclosure url='http://h.example/1.mp3' type='audio/mpeg'/>"
                      "<sc:chapters version='1.2'>"
                      "<sc:chapter start='00:01:02.500' title='Second' href='notes#2' image='img/2.jpg'/>"
                      "<sc:chapter start='0' title='First'/>"
                      "<sc:chapter start='1:00:00' title='An hour in'/>"
                      "<sc:chapter start='soon' title='No time'/>"
                      "<sc:chapter title='No start'/>"
                      "<x:chapter start='5' title='Other namespace'/>"
                      "</sc:chapters></item>"
                      "<item><title>Unmarked</title><enclosure url='http://h.example/2.mp3' type='audio/mpeg'/>"
                      "<sc:chapters/></item></channel></rss>"),
              FETCH_OK);
    const auto e = Episodes();
    ASSERT_EQ(e.size(), 2u);
    // Starts are in milliseconds and the list is sorted by them, not by document order:
    // "00:01:02.500" is 62 × 1000 + 500 = 62500 and stands second here, although it was written
    // first. The one-part "0" and the three-part "1:00:00" are both accepted. "notes#2" against
    // the base ".../show/" gives ".../show/notes#2".
    const CChapterList expected{{0, "First", "", ""},
                                {62500, "Second", "http://h.example/show/notes#2", "http://h.example/show/img/2.jpg"},
                                {3600000, "An hour in", "", ""}};
    EXPECT_EQ(e[0]->FeedInfo().arrChapters, expected);
    // An empty chapters element is the same as none.
    EXPECT_TRUE(e[1]->FeedInfo().arrChapters.isEmpty());
}

TEST_F(FeedReader, WhatAFeedTellsBeyondItsEnclosures)
{
    ASSERT_EQ(Read(kFixtures + "feed-info.xml"), FETCH_OK);
    // itunes:image comes before the RSS image, wherever it stands; relative to xml:base.
    EXPECT_EQ(m_podcast.m_strImage, "http://info.example/show/art/cover.jpg");
    EXPECT_TRUE(m_podcast.m_bSerial);
    // The expected strings are compared with what FeedInfo() gives. An empty string and a season
    // of 0 stand for things the feed does not tell or tells in a form that is not accepted.
    struct Case {
        const char* title;
        const char* image;
        const char* type;
        qint64 season;
        const char* number;
        const char* chapters;
        QList<CTranscriptLink> transcripts;
    } cases[] = {
        // iTunes numbers come before podcast: ones.
        {"Numbered by iTunes", "http://info.example/ep1.jpg", "trailer", 2, "7", "", {}},
        // Numbers iTunes does not give right fall back to podcast: ones; a transcript needs
        // an address without control characters.
        {"Numbered by the podcast namespace", "", "", 3, "12.5", "http://info.example/show/chapters/2.json",
         {{"http://info.example/show/t/2.vtt", "text/vtt"}, {"http://info.example/t/2.srt", "application/x-subrip"}}},
        {"Nothing more", "", "", 0, "", "", {}},
    };
    const auto e = Episodes();
    // Also guards the loop, which walks the array of cases by the episodes' index.
    ASSERT_EQ(e.size(), std::size(cases));
    for (size_t i = 0; i < e.size(); ++i) {
        const Case& c = cases[i];
        // FeedInfo() can be called for an episode that holds no info, and then gives empty fields:
        // the third case goes through here and is found below to have a null m_pFeedInfo.
        const CEpisodeFeedInfo& info = e[i]->FeedInfo();
        EXPECT_EQ(e[i]->m_strTitle, c.title);
        EXPECT_EQ(info.strImage, c.image) << c.title;
        EXPECT_EQ(info.strEpisodeType, c.type) << c.title;
        EXPECT_EQ(info.nSeason, c.season) << c.title;
        EXPECT_EQ(info.strEpisodeNumber, c.number) << c.title;
        EXPECT_EQ(info.strChapters, c.chapters) << c.title;
        EXPECT_EQ(info.arrTranscripts, c.transcripts) << c.title;
    }
    // Stands after the loop on purpose of the check: reading the episode through FeedInfo() must
    // not have created an object for it.
    EXPECT_FALSE(e[2]->m_pFeedInfo); // nothing held for an episode the feed tells nothing more of

    // A re-read takes what the feed tells now; the RSS image stands in without itunes:image,
    // and a feed without itunes:type leaves the podcast as it was.
    ASSERT_EQ(ReadXml("<rss xmlns:itunes='http://www.itunes.com/dtds/podcast-1.0.dtd'><channel>"
                      "<image><url>http://info.example/rss.png</url></image>"
                      "<item><title>Numbered by iTunes</title><itunes:episodeType>bonus</itunes:episodeType>"
                      "<enclosure url='http://info.example/1.mp3' type='audio/mpeg'/></item>"
                      "<item><title>Numbered by the podcast namespace</title>"
                      "<enclosure url='http://info.example/2.mp3' type='audio/mpeg'/></item></channel></rss>"),
              FETCH_OK);
    EXPECT_EQ(m_podcast.m_strImage, "http://info.example/rss.png");
    EXPECT_TRUE(m_podcast.m_bSerial);
    // The re-read carries two of the three episodes. The one missing from the feed stays in the
    // list, since a merge takes nothing away.
    ASSERT_EQ(Episodes().size(), 3u);
    // The pointers in e date from before the re-read, so these checks see the known episodes
    // updated in place. Unlike the texts of the channel, an episode's info is replaced as a whole:
    // the image goes because the new item has none.
    EXPECT_EQ(e[0]->FeedInfo().strEpisodeType, "bonus");
    EXPECT_TRUE(e[0]->FeedInfo().strImage.isEmpty());
    // With nothing left to tell, the info object itself is dropped and not just emptied, the same
    // state as that of an episode that never had any.
    EXPECT_FALSE(e[1]->m_pFeedInfo);
}

// The notes as written: content:encoded, else a description with markup, kept only where
// they say more than the plain description; a re-read takes the notes the feed has now.
TEST_F(FeedReader, NotesAreKeptAsWrittenWhenTheySayMore)
{
    ASSERT_EQ(Read(kFixtures + "transistor-oxideandfriends.xml"), FETCH_OK);
    ASSERT_EQ(Episodes().size(), 1u);
    const QString notes = Episodes()[0]->FeedInfo().strNotes;
    EXPECT_TRUE(notes.startsWith(u"<p>Intel has a new CEO!"));
    EXPECT_TRUE(notes.contains(u"<a href=\"https://bsky.app/profile/bcantrill.bsky.social\">Bryan Cantrill</a>"));
    // The description stays plain text; the markup is found in the notes alone.
    EXPECT_FALSE(Episodes()[0]->m_strDescription.contains(u'<'));

    // Notes that say what the description says are not kept twice.
    CPodcast same;
    same.m_strFolderName = kFolderName;
    ASSERT_EQ(ReadInto(same, kFixtures + "libsyn-internetbox.xml"), FETCH_OK);
    for (const CEpisode* episode : *same.m_pEpisodes)
        EXPECT_TRUE(episode->FeedInfo().strNotes.isEmpty()) << episode->m_strTitle.toStdString();

    // Three items, one for each way the notes can go: content:encoded that differs from the
    // description, an escaped description with a link in it, and content:encoded that repeats the
    // description word for word.
    const QByteArray feed = "<rss xmlns:content='http://purl.org/rss/1.0/modules/content/'><channel>"
                            "<item><title>Rich</title><description>Short.</description>"
                            "<content:encoded><![CDATA[<p>Long <b>notes</b></p>]]></content:encoded>"
                            "<enclosure url='http://n.example/1.mp3' type='audio/mpeg'/></item>"
                            "<item><title>Marked up</title><description>&lt;p&gt;With a &lt;a href='https://n.example/'&gt;link&lt;/a&gt;&lt;/p&gt;</description>"
                            "<enclosure url='http://n.example/2.mp3' type='audio/mpeg'/></item>"
                            "<item><title>Plain</title><description>Only words.</description>"
                            "<content:encoded>Only words.</content:encoded>"
                            "<enclosure url='http://n.example/3.mp3' type='audio/mpeg'/></item>"
                            "</channel></rss>";
    CPodcast written;
    written.m_strFolderName = kFolderName;
    ASSERT_EQ(ReadInto(written, WriteFeed(feed)), FETCH_OK);
    // Pointers into the podcast's episodes, taken once. The second read has the same addresses, so
    // it updates these objects and the checks after it can use the same list.
    std::vector<CEpisode*> e(written.m_pEpisodes->begin(), written.m_pEpisodes->end());
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0]->FeedInfo().strNotes, "<p>Long <b>notes</b></p>");
    EXPECT_EQ(e[0]->m_strDescription, "Short.");
    // The feed has the markup escaped, and the XML parser has undone that before the text gets
    // here. The notes are otherwise as written, with the single quotes around the address still in
    // place.
    EXPECT_EQ(e[1]->FeedInfo().strNotes, "<p>With a <a href='https://n.example/'>link</a></p>");
    EXPECT_FALSE(e[2]->m_pFeedInfo);

    QByteArray changed = feed;
    // The first item gets different notes. The second loses its link and is left with "<p>With a
    // link</p>", whose tags add nothing to the plain text.
    changed.replace("Long <b>notes</b>", "Other <i>notes</i>").replace("&lt;a href='https://n.example/'&gt;link&lt;/a&gt;", "link");
    ASSERT_EQ(ReadInto(written, WriteFeed(changed)), FETCH_OK);
    EXPECT_EQ(e[0]->FeedInfo().strNotes, "<p>Other <i>notes</i></p>");
    // A paragraph tag alone is not worth keeping: without the link the notes say what the
    // description says, so the notes of the first read are removed.
    EXPECT_FALSE(e[1]->m_pFeedInfo);
}

TEST_F(FeedReader, ElementsAreMatchedByNamespaceNotPrefix)
{
    // The same feed with the iTunes namespace bound to ns0: the same durations.
    CPodcast itunes;
    ASSERT_EQ(ReadInto(itunes, kFixtures + "libsyn-internetbox.xml"), FETCH_OK);
    ASSERT_EQ(Read(kFixtures + "derived-ns0-prefix.xml"), FETCH_OK);
    const auto other = Episodes();
    // Must hold before the loop below, which steps an iterator over the other list without
    // checking for its end. The next line makes sure the loop compares something at all.
    ASSERT_EQ(other.size(), itunes.m_pEpisodes->size());
    ASSERT_FALSE(other.empty());
    auto expected = itunes.m_pEpisodes->begin();
    for (CEpisode* e : other) {
        EXPECT_FALSE(e->m_strDuration.Get().isEmpty());
        EXPECT_EQ(e->m_strDuration.Get(), (*expected++)->m_strDuration.Get());
    }
    EXPECT_EQ(m_podcast.m_strDescription, itunes.m_strDescription);

    // Each document has the description "D" followed by a summary "S". When the summary is
    // recognised as an iTunes element it comes later and wins, giving "S"; when not, "D" is left.
    // The duration tells the same for an item: "1:00" becomes "00:01:00" or stays empty.
    struct Case {
        const char* name;
        const char* rss; // the rss element's attributes
        const char* summary; // the channel's summary element
        const char* duration; // the item's duration element
        const char* description;
        // The itunes prefix is a fallback with limits: undeclared, or bound to an address the
        // reader does not know, it still counts as iTunes. Bound to the address of another known
        // vocabulary, here Media RSS, the elements belong to that one and are not read as iTunes.
        const char* expectedDuration;
    } cases[] = {
        {"another prefix", "xmlns:i='http://www.itunes.com/dtds/podcast-1.0.dtd'", "<i:summary>S</i:summary>",
         "<i:duration>1:00</i:duration>", "S", "00:01:00"},
        {"the address in another case, over https, with a trailing slash",
         "xmlns:i='HTTPS://www.iTunes.com/DTDs/Podcast-1.0.dtd/'", "<i:summary>S</i:summary>",
         "<i:duration>1:00</i:duration>", "S", "00:01:00"},
        {"a default namespace", "", "<summary xmlns='http://www.itunes.com/dtds/podcast-1.0.dtd'>S</summary>",
         "<duration xmlns='http://www.itunes.com/dtds/podcast-1.0.dtd'>1:00</duration>", "S", "00:01:00"},
        {"the itunes prefix undeclared", "", "<itunes:summary>S</itunes:summary>",
         "<itunes:duration>1:00</itunes:duration>", "S", "00:01:00"},
        {"the itunes prefix bound to an address of no vocabulary", "xmlns:itunes='http://example.com/itunes'",
         "<itunes:summary>S</itunes:summary>", "<itunes:duration>1:00</itunes:duration>", "S", "00:01:00"},
        {"the itunes prefix bound to another vocabulary", "xmlns:itunes='http://search.yahoo.com/mrss/'",
         "<itunes:summary>S</itunes:summary>", "<itunes:duration>1:00</itunes:duration>", "D", ""},
        {"another namespace under another prefix", "xmlns:x='http://example.com/x'", "<x:summary>S</x:summary>",
         "<x:duration>1:00</x:duration>", "D", ""},
    };
    for (const Case& c : cases) {
        CPodcast podcast;
        // QByteArray has to come first, since adding a const char* to a plain string literal does
        // not compile. The attributes go into the rss start tag, which is left open for them.
        const QByteArray xml = QByteArray("<rss ") + c.rss + "><channel><description>D</description>" + c.summary +
                               "<item>" + c.duration + "<enclosure url='http://h/a.mp3' type='audio/mpeg'/></item>" +
                               "</channel></rss>";
        ASSERT_EQ(ReadInto(podcast, WriteFeed(xml)), FETCH_OK) << c.name;
        EXPECT_EQ(podcast.m_strDescription, c.description) << c.name;
        ASSERT_EQ(podcast.m_pEpisodes->size(), 1u) << c.name;
        EXPECT_EQ(podcast.m_pEpisodes->front()->m_strDuration.Get(), c.expectedDuration) << c.name;
    }
}

TEST_F(FeedReader, DateFallbackAfterASuccessfulFetchWithEpisodes)
{
    // Only a document item: the newest date is raised but no episode is kept, so no fallback.
    ASSERT_EQ(ReadXml("<rss><channel><item><pubDate>1 Mar 2024</pubDate>"
                      "<enclosure url='http://h/v.pdf' type='application/pdf'/></item></channel></rss>"),
              FETCH_OK);
    // The date counts although the item is a document and gives no episode. The podcast still has
    // no episodes, so its own date stays 0.
    EXPECT_EQ(m_podcast.m_timeNewest, BerlinMidnight(2024, 3, 1));
    EXPECT_EQ(m_podcast.m_timePublished, 0);
    // An audio item arrives: the podcast without a channel date takes the newest date.
    ASSERT_EQ(ReadXml("<rss><channel><item><pubDate>2 Feb 2024</pubDate>"
                      "<enclosure url='http://h/a.mp3' type='audio/mpeg'/></item></channel></rss>"),
              FETCH_OK);
    // Not the audio item's 2 February: the newest date is kept from the earlier read and goes up
    // but not down, so 1 March is what the fallback takes.
    EXPECT_EQ(m_podcast.m_timePublished, BerlinMidnight(2024, 3, 1));
    // An unparsable channel date overwrites with 0, which the fallback then fills again.
    ASSERT_EQ(ReadXml("<rss><channel><pubDate>soon</pubDate></channel></rss>"), FETCH_OK);
    // This feed has no items at all. The episode from the read before is still in the list, and
    // that is enough for the fallback to apply.
    EXPECT_EQ(m_podcast.m_timePublished, BerlinMidnight(2024, 3, 1));
}

TEST_F(FeedReader, AFailedReadChangesNoFieldButStatusAndLoaded)
{
    ASSERT_EQ(Read(kFixtures + "sample.xml"), FETCH_OK);
    const auto before = Episodes();
    const QString title = m_podcast.m_strTitle;
    // The title is complete before the document breaks off, so a reader that wrote straight into
    // the podcast would have changed it to "Broken". Keeping the result apart until the read has
    // ended is what the title check below relies on.
    ASSERT_EQ(ReadXml("<rss><channel><title>Broken</title><item>"), FETCH_FAILED);
    EXPECT_EQ(m_podcast.m_nStatus, FETCH_FAILED);
    EXPECT_EQ(m_podcast.m_strTitle, title);
    EXPECT_EQ(Episodes(), before);

    CPodcast fresh;
    CFeedResult result;
    // A path in the test's own directory that nothing has written, so opening it fails.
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
    // 304 characters with the extension, which is more than the 255 bytes common file systems
    // allow for one name. It has to be shortened to be stored at all.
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
    // m_strFileName is the last part of the address as it stands, ".." and overlong names
    // included. It must not be used as a name on disk; the local path checked below is the one
    // that has been made fit for that.
    EXPECT_EQ(e[1]->m_strFileName, "..");
    EXPECT_EQ(e[2]->m_strFileName, longName);
    // A relative ".." resolves against the feed's own address: the folder above the feed's.
    EXPECT_EQ(e[3]->m_strUrl, QUrl::fromLocalFile(QDir::cleanPath(m_dir.path() + "/..") + u'/').toString());
    EXPECT_EQ(e[3]->m_strFileName, "");
    // A set drops equal paths, so its size is 4 only when all four differ. Two of the items have
    // an empty file name, which means the name on disk can't come from the file name alone.
    QSet<QString> paths;
    for (CEpisode* episode : e) {
        const QString& path = episode->m_strLocalPath;
        // Has to hold before the next line cuts the folder off by its length; otherwise the name
        // checked below would be an arbitrary piece of some other path.
        ASSERT_TRUE(path.startsWith(Folder())) << path.toStdString();
        const QString name = path.mid(Folder().size());
        EXPECT_FALSE(name.isEmpty());
        // Together with the check for "..", this makes the name a single path part, so the file
        // can't end up in another folder.
        EXPECT_FALSE(name.contains(u'/'));
        EXPECT_NE(name, "..");
        // Counted in UTF-8 bytes and not in characters, because the file system's limit is in
        // bytes: 200 characters of two bytes each would be too long already.
        EXPECT_LE(name.toUtf8().size(), 255);
        paths.insert(path);
    }
    EXPECT_EQ(paths.size(), 4); // different addresses, different files
    // The shortening has to happen before the extension, not at the end of the name.
    EXPECT_TRUE(e[2]->m_strLocalPath.endsWith(".mp3"));
}

TEST_F(FeedReader, EnclosureRules)
{
    // Read over http, so that addresses relative to the feed resolve against its address.
    CLoopbackServer server;
    auto feed = server.Serve("/shows/rules.xml", ReadFixture("enclosure-rules.xml"));
    ASSERT_EQ(Read(server.url("/shows/rules.xml")), FETCH_OK);
    // The server's address is known only once it runs, so the expected address of the item that is
    // relative to the feed is put together here. All the others resolve against an xml:base or
    // carry a host of their own.
    const std::string root = server.url("/").toStdString();
    // In document order. In the first case the address comes from one enclosure and the type from
    // the other, so "b.pdf" is audio. Bases nest from channel to item to enclosure, and one that
    // is no address is passed over: "ep9.mp3" resolves against the channel's ".../shows/".
    const std::vector<CEpisodeCase> cases = {
        {"An untyped second enclosure keeps the type", "http://h.example/b.pdf", MEDIA_AUDIO, 100},
        {"Audio media content without an enclosure", "http://h.example/m.mp3", MEDIA_AUDIO, 200},
        {"The first audio or video media content", "http://h.example/clip", MEDIA_VIDEO, 0},
        {"An enclosure before media content", "http://h.example/e.mp3", MEDIA_AUDIO, 0},
        {"Blanks around the address", "http://h.example/c.mp3", MEDIA_AUDIO, 0},
        {"Relative to the channel's base", "http://cdn.example/shows/ep6.mp3", MEDIA_AUDIO, 0},
        {"Relative to the item's base", "http://cdn.example/shows/sub/ep7.mp3?x=1", MEDIA_AUDIO, 0},
        {"Relative to the enclosure's own base", "http://other.example/ep8.mp3", MEDIA_AUDIO, 0},
        {"Against a base that is no address", "http://cdn.example/shows/ep9.mp3", MEDIA_AUDIO, 0},
        {"Relative to the feed's address", root + "top.mp3", MEDIA_AUDIO, 0},
        {"Protocol-relative", "http://p.example/p.mp3", MEDIA_AUDIO, 0},
    };
    ExpectEpisodes(Episodes(), cases); // the item with an image only is not one
}

// Items whose media are media:group alternatives: the first audio or video one is the
// enclosure, as an item's own media:content is; an enclosure or an earlier media:content
// of the item's own goes first, a group of pictures gives nothing.
TEST_F(FeedReader, MediaGroupAlternatives)
{
    ASSERT_EQ(Read(kFixtures + "media-group.xml"), FETCH_OK);
    // One case per item that must give an episode. The address of "Episode 40" has neither type
    // nor extension to go by, so its kind comes from the medium attribute. Sizes are exact, which
    // shows that address and size were taken from the same alternative.
    const std::vector<CEpisodeCase> cases = {
        {"Max schaukelt", "https://media.tube.example.org/videos/e5ae90de-2160.mp4", MEDIA_VIDEO, 26517343},
        {"Azure Friday: Deploying with Bicep", "https://cdn.channel.example.com/azfr663.mp3", MEDIA_AUDIO, 13878646},
        {"Episode 41: Thumbnails first", "https://audio.example.net/ep41/episode.mp3", MEDIA_AUDIO, 48211003},
        {"Episode 40: Untyped, told by its medium", "https://audio.example.net/ep40/episode", MEDIA_AUDIO, 39001122},
        {"Episode 39: Relative to the group's base", "https://cdn.audio.example.net/ep39/episode.mp3", MEDIA_AUDIO,
         41000000},
        {"Episode 38: A picture group, then its own media content", "https://audio.example.net/ep38/episode.mp3",
         MEDIA_AUDIO, 42000000},
        {"Episode 37: The other namespace address", "https://audio.example.net/ep37/episode.opus", MEDIA_AUDIO,
         22000000},
        {"Episode 36: An enclosure beside the group", "https://audio.example.net/ep36/episode.mp3", MEDIA_AUDIO,
         36000000},
    };
    ExpectEpisodes(Episodes(), cases); // the group of pictures and a page is no episode
}

TEST_F(FeedReader, HostileFeedsReadIntactFromAFileAndOverHttp)
{
    // The titles pin both ends of the list, so lost, doubled or reordered items show up. For the
    // large document T99 and T3999 fit a step of 100 over 40 episodes: 99 + 39 × 100 = 3999.
    struct Case {
        const char* file;
        size_t episodes;
        const char* firstTitle;
        const char* lastTitle;
    } cases[] = {
        {"hostile/parser-cache-small.xml", 0, "", ""},
        {"hostile/parser-cache-large.xml", 40, "T99", "T3999"},
        {"hostile/sax-edges.xml", 3, "OneTwo", "Second channel"},
    };
    CLoopbackServer server;
    for (const Case& c : cases) {
        QFile f(kFixtures + c.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.file;
        const std::string path = std::string("/") + c.file;
        auto endpoint = server.Serve(path, f.readAll());
        // The same bytes from disk and from the server, each into a podcast of its own. Over HTTP
        // the document may reach the parser in other pieces than from a file, and the result must
        // not depend on that.
        for (const QString& source : {kFixtures + c.file, server.url(path)}) {
            SCOPED_TRACE(source.toStdString());
            CPodcast podcast;
            CFeedResult result;
            result.strUrl = source;
            EXPECT_EQ(podcast.LoadFeed(result), FETCH_OK) << result.strError.toStdString();
            podcast.ApplyFetchResult(result);
            ASSERT_EQ(podcast.m_pEpisodes->size(), c.episodes);
            // front() and back() are undefined on an empty list.
            if (c.episodes == 0)
                continue;
            EXPECT_EQ(podcast.m_pEpisodes->front()->m_strTitle, c.firstTitle);
            EXPECT_EQ(podcast.m_pEpisodes->back()->m_strTitle, c.lastTitle);
        }
    }
}

// Everything the reader gives for one read, field by field, as one text.
QString DescribeRead(const QString& path)
{
    CPodcast podcast;
    podcast.m_strFolderName = kFolderName;
    QString error;
    const int status = ReadInto(podcast, path, &error);
    QStringList lines{QString::number(status), error, podcast.m_strTitle, podcast.m_strDescription,
                      QString::number(podcast.m_timePublished), QString::number(podcast.m_timeNewest),
                      podcast.m_strNewFeedUrl, podcast.m_strImage};
    for (const CEpisode* e : *podcast.m_pEpisodes)
        lines << QStringList{e->m_strTitle, e->m_strUrl, e->m_strGuid, e->m_strDescription, e->m_strSummary,
                             e->m_strDescriptionKey, e->m_strDuration.Get(),
                             QString::number(e->m_nSize), QString::number(e->m_nKind),
                             QString::number(e->m_timePublished), e->m_strLocalPath, e->FeedInfo().strImage,
                             e->FeedInfo().strEpisodeNumber, e->FeedInfo().strChapters}
                     .join(u'|');
    return lines.join(u'\n');
}

// The same document with a DOCTYPE, after its XML declaration when it has one.
QByteArray WithDoctype(QByteArray xml)
{
    qsizetype at = 0;
    // XML allows nothing before its declaration, so a DOCTYPE in front of it would break the
    // document. The limit of 8 leaves room for a byte order mark or a few blanks, and keeps a
    // "<?xml" further inside the document from being taken for the declaration. Without one, the
    // DOCTYPE goes to the very start.
    if (const qsizetype declaration = xml.indexOf("<?xml"); declaration >= 0 && declaration < 8)
        at = xml.indexOf("?>", declaration) + 2;
    // Put in without a line break, so that line numbers in the error texts of malformed feeds stay
    // the same with and without it.
    return xml.insert(at, "<!DOCTYPE any>");
}

TEST_F(FeedReader, FeedsReadWithADoctypeReadAsWithout)
{
    // A DOCTYPE brings the parser's entity handling in (declarations kept, references
    // resolved within the budget): the podcast must be the same.
    QStringList files = RealFeeds();
    files << "hostile/sax-edges.xml"
          << "hostile/parser-cache-large.xml"
          << "atom.xml"
          << "hostile/atom-odd.xml"
          << "enclosure-rules.xml"
          << "feed-info.xml"
          << "rss10-rdf.xml";
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray xml = ReadFixture(file);
        ASSERT_FALSE(xml.isEmpty());
        // A fixture that had a DOCTYPE already would get a second one, which is not well-formed,
        // and the comparison would fail for a reason that has nothing to do with the reader.
        ASSERT_FALSE(xml.left(4096).contains("<!DOCTYPE"));
        // Both in the same folder: relative addresses resolve against the document's.
        EXPECT_EQ(DescribeRead(WriteFeed(WithDoctype(xml))).toStdString(), DescribeRead(WriteFeed(xml)).toStdString());
    }
}

TEST_F(FeedReader, EntityAmplificationFailsTheReadAndChangesNothing)
{
    // One 100 KB entity, referenced 150 times per item in a title or in an enclosure
    // address: 2 MB of document asking for 300 MB of text.
    QByteArray refs;
    for (int i = 0; i < 150; ++i)
        refs += "&e;";
    // Text and attribute values reach the reader in different ways, so the limit is tested for
    // both.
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
        podcast.m_strFolderName = kFolderName;
        // A good read comes first, so that the podcast has a title and episodes the failing read
        // could damage.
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
        // Both cases use the same path, so the earlier document is cut off before the new one is
        // written.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
        f.close();

        CFeedResult result;
        result.strUrl = path;
        EXPECT_EQ(podcast.LoadFeed(result), FETCH_FAILED);
        // Makes sure the read fails because of the limit. A fault in the XML put together above
        // would also give FETCH_FAILED, but with another reason.
        EXPECT_TRUE(result.strError.contains("limit")) << result.strError.toStdString();
        // Items read before the limit was reached are not handed over, so the merge has nothing to
        // apply.
        EXPECT_TRUE(result.items.empty());
        podcast.ApplyFetchResult(result);
        EXPECT_EQ(podcast.m_nStatus, FETCH_FAILED);
        EXPECT_EQ(podcast.m_strTitle, "Sample Radio & Friends");
        // Compares pointers: the episodes of the first read are still there, and no item of the
        // second has been added.
        EXPECT_EQ(std::vector<CEpisode*>(podcast.m_pEpisodes->begin(), podcast.m_pEpisodes->end()), before);
    }
}

TEST_F(FeedReader, RealFeedsReadWhereWellFormedAndFailCleanlyWhereNot)
{
    const QDir feeds(kFixtures);
    const QStringList files = RealFeeds();
    // Keeps the test from passing on an empty or shortened list of files.
    ASSERT_GE(files.size(), 40);
    for (const QString& file : files) {
        // White space before the declaration is passed over, and a document that is not
        // UTF-8 is read as windows-1252: those read.
        const bool malformed = file.startsWith("malformed-") && file != "malformed-taverncast-leadingnl.xml" &&
                               file != "malformed-uol-latin1-nodecl.xml";
        CPodcast podcast;
        podcast.m_strFolderName = kFolderName;
        CFeedResult result;
        result.strUrl = feeds.filePath(file);
        const int status = podcast.LoadFeed(result);
        podcast.ApplyFetchResult(result);
        EXPECT_EQ(status, malformed ? FETCH_FAILED : FETCH_OK) << file.toStdString() << ": " << result.strError.toStdString();
        if (malformed) {
            // A malformed document can have a good title and good items before its fault. None of
            // them may show in the podcast.
            EXPECT_TRUE(podcast.m_strTitle.isEmpty()) << file.toStdString();
            EXPECT_TRUE(podcast.m_pEpisodes->empty()) << file.toStdString();
            continue;
        }
        EXPECT_FALSE(podcast.m_strTitle.isEmpty()) << file.toStdString();
        EXPECT_EQ(podcast.m_strTitle, podcast.m_strTitle.trimmed()) << file.toStdString();
        for (const CEpisode* e : *podcast.m_pEpisodes) {
            // Other kinds are dropped during the read, so a document or an unknown kind in the
            // list means the filter has been passed by.
            EXPECT_TRUE(e->m_nKind == MEDIA_AUDIO || e->m_nKind == MEDIA_VIDEO) << file.toStdString();
            EXPECT_FALSE(e->m_strTitle.isEmpty()) << file.toStdString();
            // 200 characters and the three dots of a shortened text.
            EXPECT_LE(e->m_strSummary.size(), 203);
            // The cut at 200 counts UTF-16 units, and a character such as an emoji takes two of
            // them, so a cut between the two would leave an invalid string.
            EXPECT_TRUE(e->m_strSummary.isValidUtf16()) << file.toStdString(); // no half of a pair
            // An episode without an address has nothing to download and no local path; for the
            // others the path has to lie in the podcast's folder.
            EXPECT_TRUE(e->m_strUrl.isEmpty() || e->m_strLocalPath.startsWith(Folder()));
        }
    }
}

TEST_F(FeedReader, RealFeedSpecifics)
{
    const QString& feeds = kFixtures;
    // The counts are fixed numbers for fixed files, so a change in which items count as episodes
    // shows here even when every other rule still holds. A null title means the title is not
    // compared for that feed. The escaped bytes are UTF-8 for "è", which the Latin-1 file holds as
    // a single byte.
    struct Case {
        const char* file;
        size_t episodes;
        const char* title;
    } cases[] = {
        {"vrt-degrote-unboundprefix.xml", 12, nullptr},
        {"ccma-seriesicinema-latin1.xml", 50, "S\xc3\xa8ries i Cinema"},
        {"omny-freakonomics.xml", 565, "Freakonomics Radio"},
        {"podbean-thestandard.xml", 739, nullptr},
        // Every audio and video episode they carry: typed audio/mp3, untyped, video.
        {"fireside-smashingsecurity.xml", 211, nullptr},
        {"squarespace-atp.xml", 100, nullptr},
        {"malformed-taverncast-leadingnl.xml", 131, nullptr}, // audio/mp3 and x-audio/mp3 too
        {"anchor-treehole-chinese.xml", 52, nullptr},
        {"peertube-video.xml", 1, nullptr},
        {"rev9-channel9-media.xml", 1, nullptr},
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
    // One duration is enough: had the undeclared prefix not been taken as iTunes, no episode of
    // this feed would get one from its itunes: elements.
    bool anyDuration = false;
    for (const CEpisode* e : *vrt.m_pEpisodes)
        anyDuration = anyDuration || !e->m_strDuration.Get().isEmpty();
    EXPECT_TRUE(anyDuration);
}

namespace {

struct CEpisodeIdentity {
    const char* guid; // "" for none
    const char* url;
    const char* title;
};

// The texts go into the document unescaped, so the cases must not contain "&", "<" or a single
// quote in an address.
QByteArray FeedOf(const std::vector<CEpisodeIdentity>& items)
{
    QByteArray xml = "<rss><channel>";
    for (const CEpisodeIdentity& item : items) {
        xml += "<item><title>" + QByteArray(item.title) + "</title>";
        // The blanks around the guid are part of the test: the cases expect "g1", so the reader
        // has to trim before it stores or compares.
        if (*item.guid)
            xml += "<guid isPermaLink='false'> " + QByteArray(item.guid) + " </guid>";
        xml += "<enclosure url='" + QByteArray(item.url) + "' type='audio/mpeg'/></item>";
    }
    return xml + "</channel></rss>";
}

} // namespace

TEST_F(FeedReader, ReReadIdentifiesEpisodesByGuidThenByAddress)
{
    const char* a = "http://h.example/a.mp3";
    const char* b = "http://h.example/b.mp3";
    // Each case gives the list before, the items of the re-read and the list after. Matching needs
    // the guids of the whole feed in advance: with "g1" known at an address and the items "g2" and
    // "g1" both at it, the item "g2" comes first, and is a new episode only because "g1" is still
    // to follow. Were "g1" gone from the feed, the item would take that episode over and give it
    // the new guid.
    struct Case {
        const char* name;
        std::vector<CEpisodeIdentity> known; // as loaded from an archive, downloaded
        std::vector<CEpisodeIdentity> items; // the re-read
        // Known episodes first, in their old order, then the new ones in the order of the feed. In
        // the last case "A" moves to the second address, which leaves the first one free: the item
        // without a guid finds no episode there and is added, and "B" is not touched.
        std::vector<CEpisodeIdentity> after;
    } cases[] = {
        {"a guid match takes the new address",
         {{"g1", "http://t1.example/h/a.mp3", "A"}},
         {{"g1", "http://t2.example/h/a.mp3", "A2"}},
         {{"g1", "http://t2.example/h/a.mp3", "A2"}}},
        {"an episode without a guid adopts the item's", {{"", a, "A"}}, {{"g1", a, "A2"}}, {{"g1", a, "A2"}}},
        {"re-runs sharing one address keep their own titles",
         {{"g1", a, "First run"}, {"g2", a, "Re-run"}},
         {{"g1", a, "First run"}, {"g2", a, "Re-run"}},
         {{"g1", a, "First run"}, {"g2", a, "Re-run"}}},
        {"an address whose episode has a guid the feed still carries is a new episode",
         {{"g1", a, "A"}},
         {{"g2", a, "B"}, {"g1", a, "A"}},
         {{"g1", a, "A"}, {"g2", a, "B"}}},
        {"an item whose guid changed is the episode at its address whose guid is gone",
         {{"g1", a, "A"}, {"g2", b, "B"}},
         {{"g1-new", a, "A2"}, {"g2", b, "B2"}},
         {{"g1-new", a, "A2"}, {"g2", b, "B2"}}},
        {"an item without a guid merges by address, guid or not", {{"g1", a, "A"}}, {{"", a, "A2"}}, {{"g1", a, "A2"}}},
        {"episodes without a guid adopt in list order",
         {{"", a, "A"}, {"", a, "B"}},
         {{"g1", a, "A2"}, {"g2", a, "B2"}, {"g3", a, "C"}},
         {{"g1", a, "A2"}, {"g2", a, "B2"}, {"g3", a, "C"}}},
        {"of two episodes with one guid the first is matched",
         {{"g1", a, "A"}, {"g1", b, "B"}},
         {{"g1", "http://h.example/c.mp3", "C"}},
         {{"g1", "http://h.example/c.mp3", "C"}, {"g1", b, "B"}}},
        {"a guid twice in one feed identifies neither item: each goes by its address",
         {},
         {{"g9", a, "X1"}, {"g9", b, "X2"}, {"g9", a, "X3"}},
         {{"g9", a, "X3"}, {"g9", b, "X2"}}},
        {"a guid every item carries: new episodes still come in, none is overwritten",
         {{"chan", a, "A"}, {"chan", b, "B"}},
         {{"chan", "http://h.example/c.mp3", "New"}, {"chan", a, "A2"}, {"chan", b, "B2"}},
         {{"chan", a, "A2"}, {"chan", b, "B2"}, {"chan", "http://h.example/c.mp3", "New"}}},
        {"an address a merge gave up is free for an item without a guid",
         {{"g1", a, "A"}, {"", b, "B"}},
         {{"g1", b, "A2"}, {"", a, "new"}},
         {{"g1", b, "A2"}, {"", b, "B"}, {"", a, "new"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPodcast podcast;
        podcast.m_strFolderName = kFolderName;
        // Without this the read would count as a first read, which does not merge repeated items.
        podcast.m_bLoaded = TRUE;
        std::vector<CEpisode*> known;
        for (const CEpisodeIdentity& k : c.known) {
            auto* episode = new CEpisode(&podcast);
            episode->m_strGuid = QString::fromUtf8(k.guid);
            episode->m_strUrl = QString::fromUtf8(k.url);
            episode->m_strTitle = QString::fromUtf8(k.title);
            // A name that none of the addresses has, so it would show if the merge wrote the file
            // name again. The path below is made from the old title for the same reason: the title
            // changes, the path must not.
            episode->m_strFileName = "kept.mp3";
            episode->m_strLocalPath = "/kept/" + episode->m_strTitle;
            episode->m_nStatus = EPISODE_DOWNLOADED;
            // The listener's state, which no re-read changes.
            episode->m_bNew = known.size() % 2 ? TRUE : FALSE;
            episode->m_bPlayed = TRUE;
            episode->m_nPosition = 42;
            episode->m_timeLastPlayed = 1700000000;
            podcast.m_pEpisodes->push_back(episode);
            known.push_back(episode);
        }
        ASSERT_EQ(ReadInto(podcast, WriteFeed(FeedOf(c.items))), FETCH_OK);
        const std::vector<CEpisode*> e(podcast.m_pEpisodes->begin(), podcast.m_pEpisodes->end());
        // Comes before the loops that index the list. No case expects fewer episodes than were
        // known, so the loop over the known ones stays within it too.
        ASSERT_EQ(e.size(), c.after.size());
        for (size_t i = 0; i < e.size(); ++i) {
            EXPECT_EQ(e[i]->m_strGuid, c.after[i].guid) << i;
            EXPECT_EQ(e[i]->m_strUrl, c.after[i].url) << i;
            EXPECT_EQ(e[i]->m_strTitle, c.after[i].title) << i;
        }
        // Known episodes stay where they were, with their file and download state.
        for (size_t i = 0; i < known.size(); ++i) {
            EXPECT_EQ(e[i], known[i]);
            EXPECT_EQ(e[i]->m_strFileName, "kept.mp3");
            EXPECT_EQ(e[i]->m_strLocalPath, "/kept/" + QString::fromUtf8(c.known[i].title));
            EXPECT_EQ(e[i]->m_nStatus, EPISODE_DOWNLOADED);
            EXPECT_EQ(e[i]->m_bNew, i % 2 ? TRUE : FALSE) << i;
            EXPECT_TRUE(e[i]->m_bPlayed && e[i]->m_nPosition == 42 && e[i]->m_timeLastPlayed == 1700000000) << i;
        }
        // What the re-read brought is new to the listener (a podcast without episodes before
        // had its first read).
        for (size_t i = known.size(); i < e.size(); ++i) {
            // For a podcast that had no episodes before, even a re-read brings nothing new; the
            // case with an empty known list goes this way although m_bLoaded is set.
            EXPECT_EQ(e[i]->m_bNew, known.empty() ? FALSE : TRUE) << i;
            EXPECT_TRUE(!e[i]->m_bPlayed && e[i]->m_nPosition == 0) << i;
        }
    }
}

// A podcast stored without a read of its feed (an imported subscription list) gets its
// episodes at its first read as a first read does: none of them is new to the listener.
TEST_F(FeedReader, ThePodcastsFirstEpisodesAreNotNewEvenWhenItWasStoredBefore)
{
    CPodcast podcast;
    podcast.m_strFolderName = kFolderName;
    podcast.m_bLoaded = TRUE; // as the archive loads it
    // The list is empty although the podcast counts as loaded. What decides whether the episodes
    // are new is that there were none before, not the flag.
    ASSERT_EQ(ReadInto(podcast, WriteFeed(FeedOf({{"g1", "http://h.example/a.mp3", "A"}}))), FETCH_OK);
    ASSERT_EQ(podcast.m_pEpisodes->size(), 1u);
    EXPECT_FALSE(podcast.m_pEpisodes->front()->m_bNew);
    // The feed has the new item first, but the list keeps "A" at the front and appends "B". "A" is
    // in this feed again and must not become new by that.
    ASSERT_EQ(ReadInto(podcast, WriteFeed(FeedOf({{"g2", "http://h.example/b.mp3", "B"},
                                                  {"g1", "http://h.example/a.mp3", "A"}}))), FETCH_OK);
    ASSERT_EQ(podcast.m_pEpisodes->size(), 2u);
    EXPECT_FALSE(podcast.m_pEpisodes->front()->m_bNew);
    EXPECT_TRUE(podcast.m_pEpisodes->back()->m_bNew);
}

TEST_F(FeedReader, RealFeedsKeepTheirEpisodesAcrossReReads)
{
    // Items that share one enclosure address, each with a guid of its own: nothing moves.
    CPodcast reruns;
    ASSERT_EQ(ReadInto(reruns, kFixtures + "podbean-thestandard.xml"), FETCH_OK);
    // Titles in list order. Merged by address alone, the items sharing one would all write to the
    // same episode, and the second list would differ from the first.
    std::vector<QString> titles;
    for (const CEpisode* e : *reruns.m_pEpisodes)
        titles.push_back(e->m_strTitle);
    ASSERT_EQ(titles.size(), 739u);
    ASSERT_EQ(ReadInto(reruns, kFixtures + "podbean-thestandard.xml"), FETCH_OK);
    std::vector<QString> again;
    for (const CEpisode* e : *reruns.m_pEpisodes)
        again.push_back(e->m_strTitle);
    EXPECT_EQ(again, titles);

    // Another tracking prefix on every enclosure: the same 565 episodes, at their new addresses.
    CPodcast tracked;
    tracked.m_strFolderName = kFolderName;
    ASSERT_EQ(ReadInto(tracked, kFixtures + "omny-freakonomics.xml"), FETCH_OK);
    ASSERT_EQ(tracked.m_pEpisodes->size(), 565u);
    CEpisode* downloaded = tracked.m_pEpisodes->front();
    downloaded->m_nStatus = EPISODE_DOWNLOADED;
    const QString localPath = downloaded->m_strLocalPath;
    const QByteArray prefix = "https://chtbl.com/track/288D49/";
    QByteArray moved = ReadFixture("omny-freakonomics.xml");
    // If the fixture lacked the prefix, the replacement would do nothing and the checks below
    // would only see a re-read of the same feed.
    ASSERT_TRUE(moved.contains(prefix));
    moved.replace(prefix, "https://pdst.example/e/");
    ASSERT_EQ(ReadInto(tracked, WriteFeed(moved)), FETCH_OK);
    EXPECT_EQ(tracked.m_pEpisodes->size(), 565u);
    // Every address is replaced, that of the downloaded episode included. Finding the episodes
    // again can't rest on the address here, so it is the guids that keep the count at 565.
    for (const CEpisode* e : *tracked.m_pEpisodes)
        EXPECT_TRUE(e->m_strUrl.startsWith("https://pdst.example/e/")) << e->m_strUrl.toStdString();
    EXPECT_EQ(tracked.m_pEpisodes->front(), downloaded);
    EXPECT_EQ(downloaded->m_nStatus, EPISODE_DOWNLOADED);
    // The path was worked out from the first address and stays, because a file is already stored
    // there.
    EXPECT_EQ(downloaded->m_strLocalPath, localPath);

    // Episodes from an archive without guids take them on, and keep their state. The feed
    // repeats its last item, guid and all: a guid twice is no identity, so those two merge
    // by their address into the first episode with it, and take no guid on.
    CPodcast archived;
    ASSERT_EQ(ReadInto(archived, kFixtures + "libsyn-internetbox.xml"), FETCH_OK);
    std::vector<QString> guids;
    for (CEpisode* e : *archived.m_pEpisodes) {
        guids.push_back(e->m_strGuid);
        // Puts the episodes into the state an archive without guids would give, with the real
        // guids kept aside for the comparison.
        e->m_strGuid.clear();
        e->m_nStatus = EPISODE_DOWNLOADED;
    }
    const std::vector<CEpisode*> before(archived.m_pEpisodes->begin(), archived.m_pEpisodes->end());
    ASSERT_EQ(ReadInto(archived, kFixtures + "libsyn-internetbox.xml"), FETCH_OK);
    ASSERT_EQ(std::vector<CEpisode*>(archived.m_pEpisodes->begin(), archived.m_pEpisodes->end()), before);
    ASSERT_EQ(before.size(), 4u);
    // The first read kept the repeated item as a fourth episode. That the last two guids are equal
    // is what the next check builds on.
    EXPECT_EQ(guids[2], guids[3]);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_FALSE(guids[i].isEmpty());
        // The first two episodes take their guids back. Both items with the repeated guid go by
        // address to the third episode, which gets no guid, and the fourth is left as it was.
        EXPECT_EQ(before[i]->m_strGuid, i < 2 ? guids[i] : QString()) << i;
        EXPECT_EQ(before[i]->m_nStatus, EPISODE_DOWNLOADED);
    }
}

TEST_F(FeedReader, AtomFeedsReadAsAChannel)
{
    ASSERT_EQ(Read(kFixtures + "atom.xml"), FETCH_OK);
    EXPECT_EQ(m_podcast.m_strTitle, "Atom Radio");
    EXPECT_EQ(m_podcast.m_strDescription, "Episodes in an Atom feed.");
    EXPECT_EQ(m_podcast.m_timeNewest, BerlinMidnight(2024, 5, 12)); // the entry without media counts
    const auto e = Episodes();
    ASSERT_EQ(e.size(), 2u);

    EXPECT_EQ(e[0]->m_strTitle, "Second episode");
    EXPECT_EQ(e[0]->m_strGuid, "tag:atom.example.com,2024:2");
    EXPECT_EQ(e[0]->m_timePublished, BerlinMidnight(2024, 5, 11)); // published wins, its date as written
    EXPECT_EQ(e[0]->m_strUrl, "https://media.example.com/atom/2.mp3"); // the first enclosure link
    EXPECT_EQ(e[0]->m_nSize, 2345);
    EXPECT_EQ(e[0]->m_nKind, MEDIA_AUDIO);
    // The same cleaning as for RSS: the description keeps its leading line breaks, and the summary
    // is without them.
    EXPECT_EQ(e[0]->m_strDescription, "\r\n\r\nFish & chips"); // summary before content
    EXPECT_EQ(e[0]->m_strSummary, "Fish & chips");
    EXPECT_EQ(e[0]->m_strLocalPath, Folder() + "2.mp3");

    EXPECT_EQ(e[1]->m_strTitle, "First episode, a video");
    EXPECT_EQ(e[1]->m_strGuid, "tag:atom.example.com,2024:1");
    EXPECT_EQ(e[1]->m_timePublished, BerlinMidnight(2024, 5, 1)); // updated stands in
    EXPECT_EQ(e[1]->m_nKind, MEDIA_VIDEO);                          // untyped: by its extension
    EXPECT_EQ(e[1]->m_strFileName, "1.webm");
    EXPECT_EQ(e[1]->m_strDescription, "Only content here.");

    // A re-read with moved enclosures merges by id.
    QByteArray moved = ReadFixture("atom.xml");
    // After this no enclosure address matches a known one, so the ids are all the merge has to go
    // by. The comparison with e below then checks that the same two objects are still in the list.
    moved.replace("https://media.example.com/atom/", "https://cdn.example.net/");
    ASSERT_EQ(ReadXml(moved), FETCH_OK);
    ASSERT_EQ(Episodes(), e);
    EXPECT_EQ(e[0]->m_strUrl, "https://cdn.example.net/2.mp3");

    // The vocabulary follows the namespace of the document element and does not mix: inside Atom
    // an RSS enclosure gives no episode, though the read succeeds. A feed element without the Atom
    // 1.0 namespace is not accepted as a feed at all.
    struct Case {
        const char* name;
        const char* xml;
        int status;
        size_t episodes;
    } cases[] = {
        {"any prefix for the Atom namespace",
         "<a:feed xmlns:a='http://www.w3.org/2005/Atom'><a:title>T</a:title><a:entry><a:title>E</a:title>"
         "<a:link rel='enclosure' href='http://h/e.mp3' type='audio/mpeg'/></a:entry></a:feed>",
         FETCH_OK, 1},
        {"RSS names inside Atom mean nothing",
         "<feed xmlns='http://www.w3.org/2005/Atom'><title>T</title><item><enclosure url='http://h/i.mp3'"
         " type='audio/mpeg'/></item><entry><title>E</title><enclosure url='http://h/e.mp3' type='audio/mpeg'/>"
         "</entry></feed>",
         FETCH_OK, 0},
        {"a feed outside the Atom namespace", "<feed><title>T</title></feed>", FETCH_FAILED, 0},
        {"the old Atom 0.3 namespace", "<feed xmlns='http://purl.org/atom/ns#'><title>T</title></feed>", FETCH_FAILED, 0},
    };
    for (const Case& c : cases) {
        CPodcast podcast;
        EXPECT_EQ(ReadInto(podcast, WriteFeed(c.xml)), c.status) << c.name;
        EXPECT_EQ(podcast.m_pEpisodes->size(), c.episodes) << c.name;
    }
}

TEST_F(FeedReader, DocumentsThatAreNotFeedsFailWithAShortReason)
{
    CLoopbackServer server;
    // An endpoint that answers with a status and no feed, to check that the reason names the HTTP
    // error and not a fault found in the body.
    auto gone = server.ServeStatus("/gone.xml", 404);
    auto html = server.Serve("/page", "<!DOCTYPE html><html><head><title>Shop</title></head><body>Hi</body></html>");
    struct Case {
        const char* name;
        QString source;
        const char* reason; // the start of it
    } cases[] = {
        {"a document element that is neither rss nor feed",
         WriteFeed("<channel><title>x</title><item><enclosure url='http://h/a.mp3' type='audio/mpeg'/></item></channel>"),
         "not a podcast feed"},
        {"an RDF element outside the RDF namespace", WriteFeed("<RDF><channel/></RDF>"), "not a podcast feed"},
        {"an HTML page naming no feed", server.url("/page"), "not a podcast feed"},
        {"a page that is not XML either", WriteFeed("<html><body><p>one<p>two</body>"), "not a podcast feed"},
        {"not well-formed", WriteFeed("<rss>\n<channel>\n</rss>"), "line 3: "},
        {"the real truncated feed", kFixtures + "malformed-truncated-reuters.xml", "line "},
        {"plain text", kFixtures + "malformed-notxml.xml", "line 1: "},
        {"an HTTP error", server.url("/gone.xml"), "HTTP 404 Not Found"},
        {"a missing file", m_dir.filePath("absent.xml"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPodcast podcast;
        QString error;
        EXPECT_EQ(ReadInto(podcast, c.source, &error), FETCH_FAILED);
        EXPECT_TRUE(error.startsWith(QLatin1StringView(c.reason))) << error.toStdString();
        // The reason has to stay short whatever the document holds, so that a whole page can't end
        // up in it.
        EXPECT_LT(error.size(), 200);
        // ApplyFetchResult is what carries the reason over to the podcast; LoadFeed alone leaves
        // it in the result.
        EXPECT_EQ(podcast.m_strError, error);
        EXPECT_TRUE(podcast.m_pEpisodes->empty());
        // The next read that succeeds clears the reason.
        EXPECT_EQ(ReadInto(podcast, kFixtures + "sample.xml"), FETCH_OK);
        EXPECT_TRUE(podcast.m_strError.isEmpty());
    }
}

TEST_F(FeedReader, AnOddAtomFeedReadsFieldByField)
{
    ASSERT_EQ(Read(kFixtures + "hostile/atom-odd.xml"), FETCH_OK);
    EXPECT_EQ(m_podcast.m_strTitle, QString::fromUtf8("Odd \xf0\x9f\x8e\x99 Atom"));
    const auto e = Episodes();
    ASSERT_EQ(e.size(), 3u);
    // The first enclosure link is the enclosure, even without an address.
    EXPECT_EQ(e[0]->m_strTitle, "No address on the first enclosure");
    EXPECT_TRUE(e[0]->m_strUrl.isEmpty());
    EXPECT_TRUE(e[0]->m_strLocalPath.isEmpty());
    EXPECT_EQ(e[0]->m_nSize, -1);
    // The entry inside is not read; a blank-padded rel still names the enclosure.
    EXPECT_EQ(e[1]->m_strGuid, "outer");
    EXPECT_EQ(e[1]->m_strUrl, "http://h.example/outer.MP3?x=1");
    EXPECT_EQ(e[1]->m_nKind, MEDIA_AUDIO);
    EXPECT_EQ(e[1]->m_nSize, std::numeric_limits<qint64>::max());
    // A later id wins, as later elements do; the relative address resolves against the
    // feed's (a backslash is no separator), its file stays in the folder.
    EXPECT_EQ(e[2]->m_strTitle, "Prefixed");
    EXPECT_EQ(e[2]->m_strGuid, "x2");
    EXPECT_EQ(e[2]->m_nSize, 12);
    // FullyEncoded makes the expected address match whatever characters the path of the fixtures
    // folder has. The "%5C" are the backslashes, which stay part of the last path segment and lead
    // to no folder above.
    EXPECT_EQ(e[2]->m_strUrl, QUrl::fromLocalFile(kFixtures).toString(QUrl::FullyEncoded) + "hostile/..%5C..%5Cup.mp3");
    ASSERT_TRUE(e[2]->m_strLocalPath.startsWith(Folder()));
    // With no slash in what follows the folder, the file lies directly in it.
    EXPECT_FALSE(e[2]->m_strLocalPath.mid(Folder().size()).contains(u'/'));
}

// A feed longer than the read keeps: the newest items by date stay (of equal dates the one
// earlier in the document), in document order, and the others are counted. Long enough
// that the list is cut down while reading too.
TEST(FeedReaderLimit, ALongFeedKeepsItsNewestItemsAndCountsTheRest)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.xml"));
    QByteArray xml = R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Long</title>)";
    // Item i is dated day (i * 7) % 20 of May 2024; items 0 and 20 share a date, as do 1
    // and 21, and so on. The video item and the page item are not episodes.
    const int kItems = 40;
    for (int i = 0; i < kItems; ++i)
        xml += QStringLiteral(R"(<item><title>%1</title><pubDate>%2 May 2024 10:00:00 GMT</pubDate>)"
                              R"(<description>text %1</description>)"
                              R"(<enclosure url="http://m.example/%1.mp3" type="audio/mpeg"/></item>)")
                   .arg(i)
                   .arg((i * 7) % 20 + 1)
                   .toUtf8();
    // An item without a date ranks below all dated ones, so it is left out under both limits,
    // although it is the last episode in the document.
    xml += R"(<item><title>undated</title><enclosure url="http://m.example/u.mp3" type="audio/mpeg"/></item>)";
    // The latest date of the feed, on an item that is no episode. It takes no place under the
    // limit and isn't counted as left out, but it does raise the newest date.
    xml += R"(<item><title>page</title><pubDate>31 May 2024 10:00:00 GMT</pubDate></item>)";
    xml += "</channel></rss>";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml);
    file.close();

    // A limit of 3 takes both items of day 20 and one of day 19, where item 14 wins over 34
    // because it comes earlier. A limit of 5 takes both days whole and item 11 of day 18. The
    // titles are in document order, not by date.
    struct Case {
        qsizetype limit;
        QStringList titles;
    } cases[] = {
        // Day 20 is items 17 and 37, day 19 items 14 and 34, day 18 items 11 and 31.
        {3, {"14", "17", "37"}},
        {5, {"11", "14", "17", "34", "37"}},
        {0, {}}, // no limit: all 41 episodes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        CPodcast podcast;
        CFeedResult result;
        result.strUrl = path;
        result.nMaxItems = c.limit;
        ASSERT_EQ(podcast.LoadFeed(result), FETCH_OK);
        // Taken from the result itself: the cut is made by LoadFeed, and nothing is merged into
        // the podcast in this test.
        QStringList titles;
        for (const auto& item : result.items)
            titles << item->m_strTitle;
        if (c.limit == 0) {
            EXPECT_EQ(titles.size(), kItems + 1);
            EXPECT_EQ(result.nItemsLeftOut, 0);
            continue;
        }
        EXPECT_EQ(titles, c.titles);
        // 41 episodes less the limit, so 38 left out for 3 and 36 for 5.
        EXPECT_EQ(result.nItemsLeftOut, kItems + 1 - c.limit);
        // The newest date of the feed counts every item, those left out too.
        for (const auto& item : result.items) {
            // Strictly greater, because the page item's 31 May is later than the 20 May of the
            // newest episode that can be kept.
            EXPECT_GT(result.timeNewest, item->m_timePublished);
            // Each item still has its own description after the list has been cut down, so the
            // texts of dropped items have not slipped into kept ones.
            EXPECT_EQ(item->m_strDescription, "text " + item->m_strTitle);
        }
    }
}

// An episode that takes a re-read item's new address: one not downloaded is named, stored
// and probed after the new address; a downloaded one keeps what describes its file.
TEST_F(FeedReader, AnEpisodeThatMovesToANewAddressIsNamedAfterItUnlessDownloaded)
{
    // The failed status goes the same way as none: without a finished file there is nothing the
    // old name has to agree with.
    struct Case {
        int status;
        const char* fileName;
        const char* extension;
        QString localPath;
    } cases[] = {
        {EPISODE_NONE, "x.m4a", "m4a", Folder() + "x.m4a"},
        {EPISODE_FAILED, "x.m4a", "m4a", Folder() + "x.m4a"},
        {EPISODE_DOWNLOADED, "x.mp3", "mp3", Folder() + "x.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        CPodcast podcast;
        podcast.m_strFolderName = kFolderName;
        ASSERT_EQ(ReadInto(podcast, WriteFeed(FeedOf({{"g1", "http://h.example/x.mp3", "X"}}))), FETCH_OK);
        ASSERT_EQ(podcast.m_pEpisodes->size(), 1u);
        CEpisode* episode = podcast.m_pEpisodes->front();
        // The starting point the cases depend on: the first read has named the file after the old
        // address.
        ASSERT_EQ(episode->m_strLocalPath, Folder() + "x.mp3");
        // Set by hand between the two reads. The status at the time of the merge is the one thing
        // that differs between the cases.
        episode->m_nStatus = c.status;
        // The same guid with another address, so the merge finds the episode by its guid. The
        // extension changes too, from mp3 to m4a, which shows whether the name, the extension and
        // the path move together.
        ASSERT_EQ(ReadInto(podcast, WriteFeed(FeedOf({{"g1", "http://h.example/x.m4a", "X"}}))), FETCH_OK);
        ASSERT_EQ(podcast.m_pEpisodes->size(), 1u);
        // The address moves in all three cases, the downloaded one included; the fields after it
        // are the ones that depend on the status.
        EXPECT_EQ(episode->m_strUrl, "http://h.example/x.m4a");
        EXPECT_EQ(episode->m_strFileName, c.fileName);
        EXPECT_EQ(episode->m_strExtension, c.extension);
        EXPECT_EQ(episode->m_strLocalPath, c.localPath);
    }
}
