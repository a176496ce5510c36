// bench_archive [--podcasts N] [--episodes M] [--runs R]: the archive against the feed reader.
//
// Writes N feeds of M items each (default 100 x 1,000) into a temporary folder, then, in
// this one run, best of R (default 3):
//   feed   every feed read with LoadFeed (the reference: the same items from their source)
//   save   the podcasts built from those reads written with SavePodcastArchive
//   load   that archive read back with LoadPodcastArchive
// and prints save/feed and load/feed (target: load at least 5 times faster than the feed
// read, load/feed <= 0.2).
#include "download/downloadfolder.h"
#include "store/archivecontents.h"
#include "store/feedresult.h"
#include "store/podcast.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Four bytes above 0x7f make two accented letters here, so the reader also meets text that is not
// plain ASCII. The literal "Stra\xc3\x9f" "e" is split because a hex escape takes every hex digit
// that follows, and the e would become part of it.
const char* const kWords[] = {
    "podcast", "episode", "interview", "history", "science", "music", "story", "guest", "listener",
    "question", "answer", "world", "city", "river", "journey", "season", "news", "culture",
    "Stra\xc3\x9f" "e", "caf\xc3\xa9", "na\xc3\xafve", "technology", "future", "conversation", "review",
};
const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Feeds shaped like real ones: an HTML description of a few hundred bytes with entities,
// a summary, a duration and an audio enclosure per item. Fixed seed: the same every run.
class CFeedWriter {
public:
    explicit CFeedWriter(unsigned seed) : m_rng(seed) {}

    // Returns one whole feed as UTF-8 bytes. Every random choice advances the one m_rng, so a draw
    // added or removed here changes all text after it, in this feed and in the feeds written later
    // by the same object.
    QByteArray Feed(int podcast, int items)
    {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\">\n"
                         "<channel>\n<title>";
        xml += Sentence(4) + " " + QByteArray::number(podcast) + "</title>\n<description>" + Sentence(30)
            + "</description>\n<pubDate>Tue, 10 Sep 2024 08:00:00 +0200</pubDate>\n";
        for (int i = 0; i < items; ++i) {
            const QByteArray n = QByteArray::number(i);
            xml += "<item>\n<title>" + Sentence(6) + " &amp; " + Word() + " #" + n + "</title>\n";
            xml += "<link>http://feeds.example.org/p" + QByteArray::number(podcast) + "/" + n + "</link>\n";
            // The podcast and item numbers together make the guid unique over all feeds: item 7 of
            // feed 3 gets p3-7.
            xml += "<guid isPermaLink=\"false\">p" + QByteArray::number(podcast) + "-" + n + "</guid>\n";
            xml += "<pubDate>" + Date(i) + "</pubDate>\n";
            // CDATA lets the markup reach the reader as it stands. Outside it &ndash; would break
            // the XML, which predefines only amp, lt, gt, quot and apos.
            xml += "<description><![CDATA[<p>" + Sentence(25) + ".</p><p><b>" + Sentence(5) + "</b> "
                + Sentence(30) + " &ndash; <a href=\"http://example.org/\">" + Word() + "</a></p>]]></description>\n";
            xml += "<itunes:summary>" + Sentence(20) + " &quot;" + Word() + "&quot;</itunes:summary>\n";
            // Hours run from 0 to 2 without padding, minutes and seconds are padded, as in
            // 2:05:09.
            xml += "<itunes:duration>" + QByteArray::number(Pick(3)) + ":" + TwoDigits(Pick(60)) + ":"
                + TwoDigits(Pick(60)) + "</itunes:duration>\n";
            xml += "<enclosure url=\"http://media.example.org/p" + QByteArray::number(podcast) + "/episode-" + n
                + ".mp3\" length=\"" + QByteArray::number(10000000 + Pick(90000000))
                + "\" type=\"audio/mpeg\"/>\n</item>\n";
        }
        return xml + "</channel>\n</rss>\n";
    }

private:
    // The distribution includes both ends, hence n - 1: Pick(60) gives 0 to 59. n must be at least
    // 1.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    QByteArray Word() { return kWords[Pick(static_cast<int>(std::size(kWords)))]; }
    // The first word is taken before the loop, so there is no leading space, and a count of 0
    // still gives one word.
    QByteArray Sentence(int words)
    {
        QByteArray s = Word();
        for (int i = 1; i < words; ++i)
            s += ' ' + Word();
        return s;
    }
    // 7 becomes 07; a longer number is kept whole, not cut.
    static QByteArray TwoDigits(int v) { return QByteArray::number(v).rightJustified(2, '0'); }
    QByteArray Date(int i)
    {
        // Days stop at 28 so that the date exists in every month. The month moves on every 28
        // items and the year every 336 (12 x 28), so no two items of a feed share a day. Item 1000
        // gets day 1 + 20 = 21, month 35 % 12 = 11 (Dec) and year 2000 + 2 = 2002.
        const int day = 1 + i % 28;
        return QByteArray(kDays[i % 7]) + ", " + TwoDigits(day) + " " + kMonths[(i / 28) % 12] + " "
            + QByteArray::number(2000 + i / 336) + " " + TwoDigits(Pick(24)) + ":" + TwoDigits(Pick(60))
            + ":00 +0000";
    }

    std::mt19937 m_rng;
};

// Reads every feed with LoadFeed; the results are kept so that the caller can build podcasts.
double ReadFeeds(const QStringList& feeds, std::vector<std::unique_ptr<CFeedResult>>& results,
                 std::vector<std::unique_ptr<CPodcast>>& podcasts)
{
    // Emptied before the clock starts, so freeing old entries is not counted. Returns the
    // milliseconds, or -1 at the first feed that fails, with the feeds read before it still in
    // both vectors.
    results.clear();
    podcasts.clear();
    const auto start = Clock::now();
    for (const QString& feed : feeds) {
        auto podcast = std::make_unique<CPodcast>();
        podcast->m_strUrl = feed;
        auto result = std::make_unique<CFeedResult>();
        if (podcast->LoadFeed(*result) != FETCH_OK)
            return -1;
        // Both vectors grow together, so results[i] belongs to podcasts[i]; main pairs them by
        // index.
        podcasts.push_back(std::move(podcast));
        results.push_back(std::move(result));
    }
    return Ms(Clock::now() - start);
}

qint64 FileSize(const QStringList& files)
{
    // QFileInfo gives 0 for a file that does not exist, so such a file adds nothing.
    qint64 size = 0;
    for (const QString& file : files)
        size += QFileInfo(file).size();
    return size;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int podcastCount = 100, episodeCount = 1000, runs = 3;
    const QStringList args = app.arguments().mid(1);
    // Options are read in pairs of name and value. An unknown name is skipped with its value, and
    // a last name without a value is ignored.
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        // toInt gives 0 for text that is not a number, and max raises that to 1, so "--runs abc"
        // means one run and the loop below runs at least once.
        const int value = std::max(1, args[i + 1].toInt());
        if (args[i] == u"--podcasts")
            podcastCount = value;
        else if (args[i] == u"--episodes")
            episodeCount = value;
        else if (args[i] == u"--runs")
            runs = value;
    }

    // Removes the folder with the feeds and the archive when main returns, on the error paths too.
    QTemporaryDir dir;
    // Set before the first podcast is made, and pointing into the temporary folder.
    qputenv("MEDIAHOST_HOME", QFile::encodeName(dir.path() + "/home"));
    QStringList feeds;
    CFeedWriter writer(20240910);
    for (int p = 0; p < podcastCount; ++p) {
        const QString path = dir.filePath(QStringLiteral("feed%1.xml").arg(p));
        // Goes out of scope at the end of each pass, which closes the file and writes out what is
        // buffered before any feed is read.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(writer.Feed(p, episodeCount)) < 0) {
            std::fprintf(stderr, "bench_archive: cannot write %s\n", qPrintable(path));
            return 1;
        }
        feeds << path;
    }
    const QString archive = dir.filePath(QStringLiteral("podcast.dat"));

    // Larger than any real time, so the first run's value always replaces it.
    double feedMs = 1e300, saveMs = 1e300, loadMs = 1e300;
    size_t loadedEpisodes = 0;
    for (int run = 0; run < runs; ++run) {
        std::vector<std::unique_ptr<CFeedResult>> results;
        CArchiveContents contents;
        const double f = ReadFeeds(feeds, results, contents.m_arrPodcasts);
        // Must come before the min below, where -1 would win as the best time.
        if (f < 0) {
            std::fputs("bench_archive: a feed could not be read\n", stderr);
            return 1;
        }
        feedMs = std::min(feedMs, f);
        // The podcasts as a first fetch leaves them, outside the timing.
        for (size_t i = 0; i < results.size(); ++i) {
            CPodcast& podcast = *contents.m_arrPodcasts[i];
            podcast.m_strServer = CPodcast::ServerKey(podcast.m_strUrl);
            podcast.ApplyFetchResult(*results[i]);
        }
        // Frees the feed results before the save, so they take no memory while the archive is
        // written and read.
        results.clear();

        auto start = Clock::now();
        const CArchiveResult saved = SavePodcastArchive(archive, contents);
        saveMs = std::min(saveMs, Ms(Clock::now() - start));

        // A new object each run, so every load starts from empty contents. It is created before
        // the clock starts and destroyed after the clock is read.
        auto loaded = std::make_unique<CArchiveContents>();
        start = Clock::now();
        const CArchiveResult read = LoadPodcastArchive(archive, *loaded);
        loadMs = std::min(loadMs, Ms(Clock::now() - start));
        // Checked after both timings, so a failed save is still followed by a load; the message
        // joins the error texts of both.
        if (saved.nStatus != ARCHIVE_OK || read.nStatus != ARCHIVE_OK) {
            std::fprintf(stderr, "bench_archive: %s\n", qPrintable(saved.strError + read.strError));
            return 1;
        }
        // Reset each run, so the printed number is that of the last load and not a sum over the
        // runs.
        loadedEpisodes = 0;
        for (const auto& podcast : loaded->m_arrPodcasts)
            loadedEpisodes += podcast->m_pEpisodes->size();
    }

    // Megabytes are decimal (1e6 bytes). The archive's size is that of the last run's save.
    std::printf("bench_archive: %d podcasts x %d episodes, %zu episodes loaded; feeds %.1f MB, archive %.1f MB; "
                "best of %d\n",
                podcastCount, episodeCount, loadedEpisodes, FileSize(feeds) / 1e6, QFileInfo(archive).size() / 1e6,
                runs);
    std::printf("%-24s %10.1f ms\n", "feed read (LoadFeed)", feedMs);
    std::printf("%-24s %10.1f ms   save/feed %.3f\n", "archive save", saveMs, saveMs / feedMs);
    // The two figures are inverses: a feed read of 500 ms and a load of 100 ms print 0.200 and
    // 5.0x, which just meets the target.
    std::printf("%-24s %10.1f ms   load/feed %.3f (%.1fx faster)\n", "archive load", loadMs, loadMs / feedMs,
                feedMs / loadMs);
    std::printf("target (load at least 5x faster than the feed read): %s\n",
                feedMs / loadMs >= 5 ? "met" : "NOT met");
    // A missed target is only printed; the exit code is 1 only when a file could not be written or
    // read.
    return 0;
}
