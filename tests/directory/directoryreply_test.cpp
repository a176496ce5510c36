// The directories' replies read into results: what each format gives, and what a hostile
// or broken reply gives instead.
#include "directory/directoryreply.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

using Parser = CDirectoryReply (*)(const QByteArray&);

QByteArray Fixture(const QString& name)
{
    QFile f(QStringLiteral(PODCAST_FIXTURES "/directory/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Replies in the shape the directories send them (tests/fixtures/directory).
TEST(DirectoryReply, EachFormatGivesTitleAuthorArtworkEpisodesAndFeed)
{
    struct Row {
        const char* fixture;
        Parser parse;
        size_t nResults;
        CDirectoryResult first;
    };
    const Row rows[] = {
        {"itunes-search.json", ParseItunesReply, 2,
         {"The Daily", "The New York Times", "https://is1-ssl.mzstatic.com/image/thumb/600x600bb.jpg", 2400,
          "https://feeds.simplecast.com/54nAGcIl", "1200361736", {}}},
        {"gpodder-search.json", ParseGpodderReply, 1,
         {"Linux Outlaws", "Sixgun Productions", "http://example.org/logo.png", -1,
          "http://feeds.feedburner.com/linuxoutlaws", {}, {}}},
        {"podcastindex-byterm.json", ParsePodcastIndexReply, 1,
         {"Batman University", "Tony Sindelar", "https://www.theincomparable.com/imgs/logos/logo-batmanuniversity-3x.jpg",
          19, "https://feeds.theincomparable.com/batmanuniversity", {}, {}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fixture);
        const CDirectoryReply reply = row.parse(Fixture(QString::fromLatin1(row.fixture)));
        EXPECT_TRUE(reply.strError.isEmpty()) << reply.strError.toStdString();
        ASSERT_EQ(reply.results.size(), row.nResults);
        const CDirectoryResult& r = reply.results[0];
        EXPECT_EQ(r.strTitle, row.first.strTitle);
        EXPECT_EQ(r.strAuthor, row.first.strAuthor);
        EXPECT_EQ(r.strArtworkUrl, row.first.strArtworkUrl);
        EXPECT_EQ(r.nEpisodeCount, row.first.nEpisodeCount);
        EXPECT_EQ(r.strFeedUrl, row.first.strFeedUrl);
        EXPECT_EQ(r.strItunesId, row.first.strItunesId);
    }
    // An iTunes result without a feed address is kept with its id, for the lookup.
    const CDirectoryReply itunes = ParseItunesReply(Fixture(QStringLiteral("itunes-search.json")));
    ASSERT_EQ(itunes.results.size(), 2u);
    EXPECT_EQ(itunes.results[1].strFeedUrl, QString());
    EXPECT_EQ(itunes.results[1].strItunesId, QStringLiteral("1535809341"));
}

TEST(DirectoryReply, BrokenRepliesAreNamedAndGiveNoResults)
{
    struct Row {
        Parser parse;
        QByteArray body;
        const char* error; // the start of the reason
    };
    const Row rows[] = {
        {ParseItunesReply, "", "not a valid reply"},
        {ParseItunesReply, R"({"results": [{"collectionName": "cut off)", "not a valid reply"},
        {ParseItunesReply, "<html><body>Service Unavailable</body></html>", "not a valid reply"},
        {ParseItunesReply, R"({"resultCount": 0})", "not a list of podcasts"},
        {ParseItunesReply, R"([1, 2])", "not a list of podcasts"},
        {ParseGpodderReply, R"({"url": "http://a.example/f"})", "not a list of podcasts"},
        {ParseGpodderReply, "\xEF\xBB\xBF[", "not a valid reply"},
        {ParsePodcastIndexReply, R"({"status":"false","description":"Authorization header value is not valid"})",
         "Authorization header value is not valid"},
        {ParsePodcastIndexReply, R"({"status":false})", "the search was refused"},
        {ParsePodcastIndexReply, R"({"status":"true","feeds":{}})", "not a list of podcasts"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body.toStdString());
        const CDirectoryReply reply = row.parse(row.body);
        EXPECT_TRUE(reply.strError.startsWith(QLatin1String(row.error))) << reply.strError.toStdString();
        EXPECT_TRUE(reply.results.empty());
    }
}

// What the replies hold is written by whoever answers: no address but http(s) is taken, no
// text keeps what would break a line or a list, and no reply makes an unbounded list.
TEST(DirectoryReply, HostileFieldsAreCleanedOrLeftOut)
{
    const CDirectoryReply reply = ParseGpodderReply(Fixture(QStringLiteral("hostile-gpodder.json")));
    ASSERT_TRUE(reply.strError.isEmpty()) << reply.strError.toStdString();
    ASSERT_EQ(reply.results.size(), 3u);
    // Tabs, line breaks, a right-to-left override and a lone surrogate in the title.
    EXPECT_EQ(reply.results[0].strTitle, QStringLiteral("Evil Title with tab and newline\uFFFD"));
    EXPECT_EQ(reply.results[0].strArtworkUrl, QString()); // javascript:
    // A very long title is cut; a missing one shows the feed address.
    EXPECT_EQ(reply.results[1].strTitle.size(), kMaxDirectoryText);
    EXPECT_EQ(reply.results[2].strTitle, QStringLiteral("https://ok.example/feed"));
    for (const CDirectoryResult& r : reply.results)
        EXPECT_TRUE(r.strFeedUrl.startsWith(QLatin1String("http")));

    // Counts that are no whole numbers, ids that are not digits, addresses of other schemes.
    const CDirectoryReply itunes = ParseItunesReply(Fixture(QStringLiteral("hostile-itunes.json")));
    ASSERT_TRUE(itunes.strError.isEmpty()) << itunes.strError.toStdString();
    ASSERT_EQ(itunes.results.size(), 2u);
    EXPECT_EQ(itunes.results[0].nEpisodeCount, -1);
    EXPECT_EQ(itunes.results[0].strFeedUrl, QString()); // file:///etc/passwd
    EXPECT_EQ(itunes.results[0].strItunesId, QStringLiteral("42"));
    EXPECT_EQ(itunes.results[1].nEpisodeCount, -1);
    EXPECT_EQ(itunes.results[1].strFeedUrl, QStringLiteral("https://fine.example/rss"));

    QByteArray many = "[";
    for (int i = 0; i < 5000; ++i)
        many += QStringLiteral(R"({"url":"https://f.example/%1","title":"t"},)").arg(i).toUtf8();
    many.back() = ']';
    EXPECT_EQ(ParseGpodderReply(many).results.size(), static_cast<size_t>(kMaxDirectoryResults));
}

TEST(DirectoryReply, TextsAreCleanedForOneLine)
{
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("  a\tb\r\nc  "), QStringLiteral("a b c")},
        {QStringLiteral("M\u00fcll & \u6771\u4eac"), QStringLiteral("M\u00fcll & \u6771\u4eac")},
        {QStringLiteral("x\u202Ey\u2028z"), QStringLiteral("x y z")},
        // Surrogates without their pair.
        {QString(QChar(0xD800)) + QStringLiteral("a") + QChar(0xDC00), QStringLiteral("\uFFFDa\uFFFD")},
        {QStringLiteral("\U0001F399 Pod"), QStringLiteral("\U0001F399 Pod")},
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(CleanDirectoryText(in), out) << in.toStdString();
}
