// Subscription lists: reading the feeds of a list (nested outlines too), refusing what is
// not one, the hostile list, choosing what to subscribe to, and writing a list that reads
// back the same.
#include "feed/opml.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(PODCAST_FIXTURES "/opml/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<COpmlFeed> Parse(const QByteArray& data, bool expectOk = true)
{
    std::vector<COpmlFeed> feeds;
    QString error;
    EXPECT_EQ(ParseOpml(data, feeds, &error), expectOk) << error.toStdString();
    return feeds;
}

} // namespace

TEST(Opml, ReadsEveryOutlineWithAFeedAddressNestedOrNotInDocumentOrder)
{
    const std::vector<COpmlFeed> feeds = Parse(Fixture("subscriptions.opml"));
    const std::vector<COpmlFeed> expected = {
        {QStringLiteral("The Morning Brief"), QStringLiteral("https://news.example/brief.xml")},
        {QStringLiteral("Town Radio"), QStringLiteral("http://radio.example/feed?id=7&fmt=rss")},
        {QStringLiteral("Café Stories"), QStringLiteral("https://stories.example/rss")},
    };
    EXPECT_EQ(feeds, expected);
}

TEST(Opml, WhatIsNoSubscriptionListIsRefusedWithAReason)
{
    const char* cases[] = {
        "",
        "not xml at all",
        "<opml><body><outline xmlUrl='http://a.example/'></body></opml>", // not well-formed
        "<rss><channel/></rss>",                                         // another document
        "<OPML><body><outline xmlUrl='http://a.example/'/></body></OPML>",
    };
    for (const char* text : cases) {
        std::vector<COpmlFeed> feeds{{QStringLiteral("left over"), QStringLiteral("http://x.example/")}};
        QString error;
        EXPECT_FALSE(ParseOpml(QByteArray(text), feeds, &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
        EXPECT_TRUE(feeds.empty()) << text;
    }
    // A list without a body, or with outlines outside it, has no feeds.
    EXPECT_TRUE(Parse("<opml version='2.0'><head/></opml>").empty());
    EXPECT_TRUE(Parse("<opml><outline xmlUrl='http://a.example/'/></opml>").empty());
}

TEST(Opml, AHostileListReadsNoLocalFileGrowsNothingAndSubscribesToNetworkFeedsOnly)
{
    std::vector<COpmlFeed> feeds;
    QString error;
    // Entities that would grow without bound: the parser refuses the list.
    EXPECT_FALSE(ParseOpml(Fixture("hostile.opml"), feeds, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(feeds.empty());

    // The external entity is never read; of the addresses only the network feeds are chosen.
    feeds = Parse(Fixture("hostile-addresses.opml"));
    ASSERT_EQ(feeds.size(), 7u);
    for (const COpmlFeed& feed : feeds)
        EXPECT_FALSE(feed.strTitle.contains(QStringLiteral("root:"))) << feed.strTitle.toStdString();
    const COpmlChoice choice = ChooseNewFeeds(feeds, {});
    ASSERT_EQ(choice.newFeeds.size(), 2u);
    EXPECT_EQ(choice.newFeeds[0].strXmlUrl, QStringLiteral("http://evil.example/a.xml"));
    EXPECT_EQ(choice.newFeeds[1].strXmlUrl, QStringLiteral("https://good.example/feed.xml"));
    EXPECT_EQ(choice.nRefused, 5);

    // Outlines nested past the parser's depth limit: refused, no crash, no deep recursion.
    QByteArray deep = "<opml><body>";
    for (int i = 0; i < 100000; ++i)
        deep += "<outline xmlUrl='http://deep.example/'>";
    EXPECT_FALSE(ParseOpml(deep, feeds, &error));
    // Nested as deep as the parser allows: every level is read.
    QByteArray nested = "<opml><body>";
    for (int i = 0; i < 200; ++i)
        nested += "<outline xmlUrl='http://n.example/" + QByteArray::number(i) + "'>";
    for (int i = 0; i < 200; ++i)
        nested += "</outline>";
    nested += "</body></opml>";
    const std::vector<COpmlFeed> levels = Parse(nested);
    ASSERT_EQ(levels.size(), 200u);
    EXPECT_EQ(levels.back().strXmlUrl, QStringLiteral("http://n.example/199"));
}

TEST(Opml, ChoosesFeedsNotSubscribedYetOnceEach)
{
    const std::vector<COpmlFeed> feeds = {
        {QStringLiteral("A"), QStringLiteral("http://a.example/feed")},
        {QStringLiteral("B"), QStringLiteral("https://b.example/feed")},
        {QStringLiteral("A again"), QStringLiteral("http://a.example/feed")},
        {QStringLiteral("C"), QStringLiteral("ftp://c.example/feed.xml")},
        {QStringLiteral("Other case"), QStringLiteral("HTTP://A.example:80/feed/")}, // the same feed as A
        {QStringLiteral("Bad"), QStringLiteral("htp://d.example/feed")},
        {QStringLiteral("B written differently"), QStringLiteral("https://B.EXAMPLE:443/feed")},
        {QStringLiteral("Other path case"), QStringLiteral("http://a.example/Feed")}, // another feed
        {QStringLiteral("A podcast link"), QStringLiteral("itpc://e.example/feed")},   // an http feed
        {QStringLiteral("A as a link"), QStringLiteral("feed://a.example/feed")},      // the same feed as A
    };
    const COpmlChoice choice = ChooseNewFeeds(feeds, {QStringLiteral("https://b.example/feed")});
    const std::vector<COpmlFeed> expected = {feeds[0], feeds[3], feeds[7],
                                             {QStringLiteral("A podcast link"), QStringLiteral("http://e.example/feed")}};
    EXPECT_EQ(choice.newFeeds, expected);
    EXPECT_EQ(choice.nAlreadySubscribed, 5);
    EXPECT_EQ(choice.nRefused, 1);
}

TEST(Opml, WrittenListIsOpml2AndReadsBackTheSame)
{
    const std::vector<COpmlFeed> feeds = {
        {QStringLiteral("Talk & \"Tea\" <live>"), QStringLiteral("http://a.example/feed?x=1&y=2")},
        {QStringLiteral("Café ünïcode 🎧"), QStringLiteral("https://b.example/rss")},
        {QString(), QStringLiteral("https://untitled.example/rss")},
    };
    const QByteArray data = WriteOpml(feeds);
    EXPECT_TRUE(data.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(data.contains("<opml version=\"2.0\">"));
    EXPECT_EQ(data.count("type=\"rss\""), 3);
    std::vector<COpmlFeed> back = Parse(data);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], feeds[0]);
    EXPECT_EQ(back[1], feeds[1]);
    // A podcast without a title is named by its address.
    EXPECT_EQ(back[2].strTitle, feeds[2].strXmlUrl);

    // Characters XML cannot hold are left out, so the list stays readable.
    back = Parse(WriteOpml({{QStringLiteral("Bell\x07 and\x01 nul"), QStringLiteral("http://c.example/\x1b")}}));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].strTitle, QStringLiteral("Bell and nul"));
    EXPECT_EQ(back[0].strXmlUrl, QStringLiteral("http://c.example/"));
    EXPECT_TRUE(Parse(WriteOpml({})).empty());
}
