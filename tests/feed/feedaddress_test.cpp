/*
 * Checks three functions that turn a feed's address into other text: the feed a podcast link
 * names, the form in which two spellings of one feed compare equal, and the server the address
 * belongs to. Most of the checks are tables whose rows run through one loop, so a new case is
 * usually a new row. No server is started and no feed is read. The tests share no state and can
 * run in any order.
 */
#include "feed/feedaddress.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The podcast links of web pages name http(s) feeds; other texts stay as they are.
TEST(FeedAddressFromLink, PodcastLinksNameTheirFeed)
{
    struct Case {
        const char* link;
        const char* address;
    } cases[] = {
        {"feed://example.com/rss", "http://example.com/rss"},
        {"ITPC://example.com/rss?x=1", "http://example.com/rss?x=1"},
        {"pcast://example.com/rss", "http://example.com/rss"},
        {"podcast://example.com/rss", "http://example.com/rss"},
        {"feed:https://example.com/rss", "https://example.com/rss"},
        {"feed://https://example.com/rss", "https://example.com/rss"},
        {"feed:HTTP://example.com/rss", "HTTP://example.com/rss"},
        {"https://example.com/feed://x", "https://example.com/feed://x"},
        {"feed:", "feed:"},
        {"feed:/etc/passwd", "feed:/etc/passwd"},
        {"feedback://example.com", "feedback://example.com"},
        {"/home/me/feed.xml", "/home/me/feed.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedAddressFromLink(QString::fromUtf8(c.link)).toStdString(), c.address) << c.link;
}

// Addresses of one feed written differently compare equal; anything that may name another
// document does not.
TEST(FeedIdentity, SameFeedWrittenDifferentlyAndOtherFeeds)
{
    struct Case {
        const char* a;
        const char* b;
        // Whether the two identities must match; the identity's own text is not pinned. A port is
        // dropped only when it is the default of its own scheme: ":80" vanishes from http but
        // stays on https, whose default is 443.
        bool same;
    } cases[] = {
        {"http://example.com/feed", "HTTP://Example.COM/feed", true},
        {"http://example.com/feed", "http://example.com:80/feed", true},
        {"https://example.com/feed", "https://example.com:443/feed/", true},
        {"http://example.com/feed", "http://example.com/feed//", true},
        {"http://example.com", "http://example.com/", true},
        {"http://example.com/feed#top", "http://example.com/feed", true},
        {"ftp://example.com/feed.xml", "ftp://example.com:21/feed.xml", true},
        {"http://example.com/feed", "http://example.com/Feed", false},     // paths are case-sensitive
        {"http://example.com/feed", "https://example.com/feed", false},    // another scheme
        {"http://example.com/feed", "http://example.com:8080/feed", false}, // another port
        {"https://example.com:80/feed", "https://example.com/feed", false}, // 80 is not https's port
        {"http://example.com/feed?a=1", "http://example.com/feed?a=2", false},
        {"http://example.com/feed?a=1", "http://example.com/feed/?a=1", true},
        {"http://user@example.com/feed", "http://example.com/feed", false},
        {"http://example.com/a%2Fb", "http://example.com/a/b", false},
        {"not an address", "not an address", true},
        {"not an address", "NOT AN ADDRESS", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        const QString a = FeedIdentity(QString::fromUtf8(c.a));
        const QString b = FeedIdentity(QString::fromUtf8(c.b));
        // The comparison is between two bools, so a failure would print only true or false; the
        // message adds both identities.
        EXPECT_EQ(a == b, c.same) << c.a << " | " << c.b << " -> " << a.toStdString() << " | " << b.toStdString();
        // Only a is put through twice, but in rows that expect a match b has the same identity and
        // is covered too.
        EXPECT_EQ(FeedIdentity(a), a) << c.a; // an identity is its own
    }
}

TEST(FeedIdentity, ALocalFeedIsItsAbsolutePath)
{
    QTemporaryDir dir;
    // The file is never created, so the identity has to come from the path alone.
    const QString path = dir.filePath(QStringLiteral("feed.xml"));
    EXPECT_EQ(FeedIdentity(path), FeedIdentity(QStringLiteral("file://") + path));
    // Neither does "x" exist: "/./x/../feed.xml" must reduce to "/feed.xml" as text.
    EXPECT_EQ(FeedIdentity(dir.path() + QStringLiteral("/./x/../feed.xml")), FeedIdentity(path));
    EXPECT_NE(FeedIdentity(path), FeedIdentity(dir.filePath(QStringLiteral("other.xml"))));
    // A name that starts with ":" is a file here, not one of Qt's resources.
    for (const char* odd : {"//dps://", "/a//b/", "/..", "::/..", ":x"}) // an identity is its own
        EXPECT_EQ(FeedIdentity(FeedIdentity(QString::fromUtf8(odd))), FeedIdentity(QString::fromUtf8(odd))) << odd;
}

// The server a fetch counts against: one per scheme, host and port.
TEST(FeedServer, SchemeHostAndPortOfANetworkAddress)
{
    struct Case {
        const char* address;
        const char* server;
    } cases[] = {
        {"http://Example.com/feed", "http://example.com:80"},
        {"http://example.com:80/a", "http://example.com:80"},
        {"HTTPS://example.com/feed", "https://example.com:443"},
        {"https://example.com:8443/feed", "https://example.com:8443"},
        {"ftp://example.com/f.xml", "ftp://example.com:21"},
        {"http://127.0.0.1:5000/x", "http://127.0.0.1:5000"},
        {"/home/user/feed.xml", ""},
        {"file:///home/user/feed.xml", ""},
        {"example.com/feed", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedServer(QString::fromUtf8(c.address)), c.server) << c.address;
}
