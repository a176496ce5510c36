/*
 * Checks how a web page is told from a feed and how the feed it names is found. IsHtmlPage judges
 * bytes by their content type and first element, FindFeedLink returns the address of the first
 * feed link resolved against the page's own address, and an empty result means that no link was
 * taken. Both are called directly on bytes in memory, so no server or window is needed.
 */
#include "feed/feeddiscovery.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(FeedDiscovery, HtmlPagesAreToldByTheirTypeOrTheirFirstElement)
{
    // A byte order mark, comments and processing instructions before the first element are passed
    // over, so an <rss> inside a comment does not count, while text in front of <html> does.
    // QByteArray reads data up to its first zero byte, so a case cannot hold one.
    struct Case {
        const char* data;
        const char* contentType;
        bool html;
    } cases[] = {
        {"<rss/>", "text/html; charset=UTF-8", true}, // the server's word counts
        {"<rss/>", " Text/HTML ", true},
        {"<!DOCTYPE html>\n<html lang='en'>", "", true},
        {"\xEF\xBB\xBF  <!-- <rss> --><?php x ?>\n<HTML>", "application/octet-stream", true},
        {"<html/>", "", true},
        {"<?xml version='1.0'?><html xmlns='http://www.w3.org/1999/xhtml'>", "application/xml", true},
        {"<htmlx>", "", false},
        {"<htm>", "", false},
        {"<rss><html>", "", false},
        {"text <html>", "", false},
        {"<!-- never closed <html>", "", false},
        {"<", "", false},
        {"", "", false},
        {"<rss/>", "application/rss+xml", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsHtmlPage(QByteArray(c.data), QString::fromLatin1(c.contentType)), c.html) << c.data;
}

TEST(FeedDiscovery, TheFirstFeedLinkIsResolvedAgainstThePage)
{
    struct Case {
        const char* name;
        QByteArray html;
        const char* page;
        // A relative href replaces what follows the last slash of the page address: feed.xml on
        // /show/index.html gives /show/feed.xml, and b on /a/ gives /a/b.
        const char* feed;
    } cases[] = {
        {"relative", "<link rel='alternate' type='application/rss+xml' href='feed.xml'>",
         "https://site.example/show/index.html", "https://site.example/show/feed.xml"},
        {"absolute path, Atom", "<html><head><link rel=alternate type='application/atom+xml; charset=utf-8' href=/a.atom>",
         "https://site.example/show/", "https://site.example/a.atom"},
        {"absolute address", "<link href='http://feeds.example/x' type='application/rss+xml' rel='home alternate'>",
         "https://site.example/", "http://feeds.example/x"},
        {"in the body", "<html><body><div><link rel='alternate' type='application/rss+xml' href='b'></div></body></html>",
         "https://site.example/a/", "https://site.example/a/b"},
        {"a local page gives a file address", "<link rel='alternate' type='application/rss+xml' href='f.xml'>",
         "/srv/pages/index.html", "file:///srv/pages/f.xml"},
        {"no feed link", "<html><head><link rel='stylesheet' href='s.css'></head></html>", "https://site.example/", ""},
        {"not HTML at all", "", "https://site.example/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindFeedLink(c.html, QString::fromLatin1(c.page)), QString::fromLatin1(c.feed)) << c.name;
}

TEST(FeedDiscovery, HostilePagesGiveTheOneRealLinkOrNone)
{
    QFile fixture(QStringLiteral(PODCAST_FIXTURES "/feeds/hostile/page-links.html"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    EXPECT_EQ(FindFeedLink(fixture.readAll(), "http://site.example/shows/page"), "http://evil.example/feed?a=1&b=2#top");

    // Nesting as deep as a page can be written: the walk needs no stack of its own for it.
    QByteArray deep;
    // 100000 open tags make 500000 bytes without one closing tag; a walk that recursed once per
    // level could run out of stack here.
    for (int i = 0; i < 100000; ++i)
        deep += "<div>";
    deep += "<link rel='alternate' type='application/rss+xml' href='deep.xml'>";
    const QString found = FindFeedLink("<html><body>" + deep, "http://site.example/");
    // Either answer passes: a parser may stop at some depth and lose the link, but the call has to
    // return and must not come up with another address.
    EXPECT_TRUE(found.isEmpty() || found == "http://site.example/deep.xml") << found.toStdString();

    // A script address is resolved like any other; the fetch refuses its scheme.
    EXPECT_EQ(FindFeedLink("<link rel='alternate' type='application/rss+xml' href='javascript:alert(1)'>",
                           "http://site.example/"),
              "javascript:alert(1)");
}
