#include "download/downloadfolder.h"
#include "framework/core/profile.h"
#include "framework/core/wnd.h"
#include "store/archivecontents.h"
#include "store/globals.h"
#include "store/podcast.h"
#include "store/podcastarchive.h"
#include "store/podcastdefs.h"
#include "store/settings.h"

#include "eventloop.h"
#include "loopbackserver.h"
#include "silentserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

QByteArray FixtureFeed()
{
    QFile f(QStringLiteral(PODCAST_FIXTURES "/feeds/sample.xml"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A headless podcast list window: records every WM_PODCAST_FETCHED it gets, and takes the
// result of a podcast it knows about (the real list looks the podcast up in its rows).
class FeedFetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // Set before anything asks for a path: GetDownloadRoot follows this variable, so the
        // folders of a test lie in its own temporary home.
        qputenv("MEDIAHOST_HOME", QFile::encodeName(m_home.path()));
        g_hPodcastListWnd = m_list.GetSafeHwnd();
        // Failed tries are tried again without the usual second of waiting.
        AfxSetProfile(&m_profile);
        m_profile.WriteProfileInt(SECTION_NETWORK, ENTRY_RETRY_DELAY, 10);
    }
    // Both globals refer to members of this fixture and must be cleared before those are
    // destroyed.
    void TearDown() override
    {
        g_hPodcastListWnd = 0;
        AfxSetProfile(nullptr);
    }

    // The podcast pointer serves as an identity only. The podcast may be gone by the time its
    // message is handled, so the pointer is followed only after it has been found in m_owned.
    struct Message {
        CPodcast* podcast;
        // 1 for a podcast's first fetch, also when that one fails, and 0 for later ones.
        LPARAM firstFetch;
    };

    // Starts a fetch (of the older pages with olderPages) and waits for its message; takes
    // the result unless told not to.
    LPARAM Fetch(CPodcast& podcast, bool take = true, bool olderPages = false)
    {
        m_bTake = take;
        const size_t before = m_messages.size();
        podcast.StartFetch(olderPages);
        EXPECT_TRUE(PumpUntil([&] { return m_messages.size() > before; }));
        return m_messages.empty() ? -1 : m_messages.back().firstFetch;
    }

    // Compares addresses without following them, so it also works for a podcast already destroyed.
    size_t MessagesFor(const CPodcast* podcast) const
    {
        size_t n = 0;
        for (const Message& m : m_messages)
            n += m.podcast == podcast;
        return n;
    }

    // Members are built in this order and destroyed in the reverse one: the profile needs the
    // folder's path, and the window's handler uses the vectors and the flag, so the window has to
    // come after them and go before them.
    QTemporaryDir m_home;
    CIniProfile m_profile{m_home.filePath("profile.ini")};
    // Holds bare pointers: remove a podcast before a new one can be built at its address, or the
    // list would take the newcomer for the old one.
    std::vector<CPodcast*> m_owned; // the rows of this list
    bool m_bTake = true;
    std::vector<Message> m_messages;
    // Runs on the thread that pumps events, the same one that reads the podcasts in the tests, so
    // a result is never taken while a test is looking at the fields.
    CMessageWnd m_list{[this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message != WM_PODCAST_FETCHED)
            return 0;
        auto* podcast = reinterpret_cast<CPodcast*>(wParam);
        m_messages.push_back({podcast, lParam});
        if (m_bTake && std::find(m_owned.begin(), m_owned.end(), podcast) != m_owned.end()) {
            EXPECT_TRUE(podcast->TakeFetchResult());
        }
        return 0;
    }};
    CLoopbackServer m_server;
};

} // namespace

TEST(ServerKey, TheTextBeforeTheFirstSlashAfterTheScheme)
{
    struct Case {
        const char* url;
        const char* key;
    } cases[] = {
        {"http://feeds.example.com/show/rss.xml", "http://feeds.example.com"},
        {"http://feeds.example.com:8080/rss", "http://feeds.example.com:8080"},
        {"feeds.example.com/show/rss", "feeds.example.com"},
        {"https://feeds.example.com/rss", "https:"},
        {"http://feeds.example.com", "http://feeds.example.com"},
        {"itpc://http://x.example/a", "itpc://http://x.example"},
        {"HTTP://x.example/a", "HTTP:"}, // the scheme is matched case-sensitively
        {"/home/user/feed.xml", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const QString key = CPodcast::ServerKey(QString::fromUtf8(c.url));
        EXPECT_EQ(key, c.key) << c.url;
    }
}

TEST_F(FeedFetch, FeedsReadInTheEncodingTheyAreIn)
{
    // Each feed's title and item title as bytes; read on a first fetch (parsed as it
    // arrives) and on a re-read (held whole), with the Content-Type the server gives.
    struct Case {
        const char* name;
        QByteArray declaration;
        QByteArray title; // bytes as sent
        std::string contentType;
        const char* expected;
    } cases[] = {
        {"Latin-1, declared by the HTTP charset only", "", "Caf\xe9", "text/xml; charset=\"ISO-8859-1\"",
         "Caf\u00e9"},
        {"Latin-1 without any declaration", "", "Caf\xe9", "text/xml", "Caf\u00e9"},
        {"windows-1252 declared as UTF-8", "<?xml version='1.0' encoding='UTF-8'?>", "\x93" "Caf\xe9\x94 \x80",
         "application/rss+xml", "\u201cCaf\u00e9\u201d \u20ac"},
        {"a declaration before the HTTP charset", "<?xml version='1.0' encoding='UTF-8'?>", "Caf\xc3\xa9",
         "text/xml; charset=ISO-8859-1", "Caf\u00e9"},
        {"UTF-8 with an HTML character name", "", "Caf&eacute;&nbsp;!", "text/xml", "Caf\u00e9\u00a0!"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/enc" + std::to_string(++n) + ".xml";
        const auto feed = [&](const QByteArray& suffix) {
            return c.declaration + "<rss><channel><title>" + c.title + suffix + "</title><item><title>" + c.title +
                   "</title><enclosure url='http://h.example/" + suffix + "a.mp3' type='audio/mpeg'/></item>" +
                   "</channel></rss>";
        };
        CLoopbackServer::Options options;
        options.contentType = c.contentType;
        CPodcast podcast;
        m_owned.push_back(&podcast);
        podcast.m_strUrl = m_server.url(path);
        {
            auto endpoint = m_server.Serve(path, feed(""), options);
            EXPECT_EQ(Fetch(podcast), 1);
        }
        EXPECT_EQ(podcast.m_nStatus, FETCH_OK) << podcast.m_strError.toStdString();
        EXPECT_EQ(podcast.m_strTitle, QString::fromUtf8(c.expected));
        ASSERT_EQ(podcast.m_pEpisodes->size(), 1u);
        EXPECT_EQ(podcast.m_pEpisodes->front()->m_strTitle, QString::fromUtf8(c.expected));
        {
            auto endpoint = m_server.Serve(path, feed("2"), options);
            EXPECT_EQ(Fetch(podcast), 0);
        }
        EXPECT_EQ(podcast.m_nStatus, FETCH_OK) << podcast.m_strError.toStdString();
        EXPECT_EQ(podcast.m_strTitle, QString::fromUtf8(c.expected) + "2");
        EXPECT_EQ(podcast.m_pEpisodes->size(), 2u);
        m_owned.pop_back();
    }
}

TEST_F(FeedFetch, AFirstFetchFollowsTheFeedsPages)
{
    // Three pages, each naming the next (the last one names the first again); the second
    // repeats an item of the first.
    const auto page = [](const char* next, std::initializer_list<const char*> items) {
        QByteArray xml = "<rss xmlns:atom='http://www.w3.org/2005/Atom'><channel><title>Paged</title>";
        if (*next)
            xml += QByteArray("<atom:link rel='next' href='") + next + "'/>";
        for (const char* item : items)
            xml += QByteArray("<item><title>") + item + "</title><guid>" + item +
                   "</guid><enclosure url='http://h.example/" + item + ".mp3' type='audio/mpeg'/></item>";
        return xml + "</channel></rss>";
    };
    auto first = m_server.Serve("/paged/1.xml", page("2.xml", {"e6", "e5"}));
    auto second = m_server.Serve("/paged/2.xml", page("/paged/3.xml", {"e5", "e4", "e3"}));
    auto third = m_server.Serve("/paged/3.xml", page("1.xml", {"e2", "e1"}));
    const auto titles = [](const CPodcast& podcast) {
        QStringList list;
        for (const CEpisode* e : *podcast.m_pEpisodes)
            list << e->m_strTitle;
        return list;
    };

    CPodcast podcast;
    m_owned.push_back(&podcast);
    podcast.m_strUrl = m_server.url("/paged/1.xml");
    EXPECT_EQ(Fetch(podcast), 1);
    EXPECT_EQ(podcast.m_nStatus, FETCH_OK);
    EXPECT_EQ(titles(podcast), (QStringList{"e6", "e5", "e4", "e3", "e2", "e1"}));
    // A re-read reads the first page only.
    EXPECT_EQ(Fetch(podcast), 0);
    EXPECT_EQ(podcast.m_pEpisodes->size(), 6u);

    // The pages stop at the most items a read keeps; a page that fails keeps the earlier ones;
    // a page is never a local file.
    struct Case {
        const char* name;
        int maxItems;
        QByteArray firstPage;
        QStringList titles;
    } cases[] = {
        {"the item limit", 3, page("2.xml", {"e6", "e5"}), {"e6", "e5", "e4"}},
        {"a page that fails", 0, page("gone.xml", {"e6"}), {"e6"}},
        {"a local page", 0, page("file:///etc/hostname", {"e6"}), {"e6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_profile.WriteProfileInt(SECTION_SETTINGS, ENTRY_MAX_FEED_ITEMS, c.maxItems);
        auto start = m_server.Serve("/paged/start.xml", c.firstPage);
        CPodcast other;
        m_owned.push_back(&other);
        other.m_strUrl = m_server.url("/paged/start.xml");
        EXPECT_EQ(Fetch(other), 1);
        EXPECT_EQ(other.m_nStatus, FETCH_OK);
        EXPECT_EQ(titles(other), c.titles);
        m_owned.pop_back();
    }
    m_profile.WriteProfileInt(SECTION_SETTINGS, ENTRY_MAX_FEED_ITEMS, 0);
}

namespace {

// The three pages of the paged fixture feed (paged-1.xml names paged-2.xml, which names
// paged-3.xml), served from /paged/.
std::vector<CLoopbackServer::EndpointPtr> ServePagedFixture(CLoopbackServer& server)
{
    std::vector<CLoopbackServer::EndpointPtr> pages;
    for (int n = 1; n <= 3; ++n) {
        const std::string name = "paged-" + std::to_string(n) + ".xml";
        QFile file(QStringLiteral(PODCAST_FIXTURES "/feeds/") + QString::fromStdString(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        pages.push_back(server.Serve("/paged/" + name, file.readAll()));
    }
    return pages;
}

// The episodes' titles without their common "Episode " ("9 8 7"), in the podcast's order.
QString EpisodeNumbers(const CPodcast& podcast)
{
    QStringList numbers;
    for (const CEpisode* e : *podcast.m_pEpisodes)
        numbers << QString(e->m_strTitle).remove(QStringLiteral("Episode "));
    return numbers.join(u' ');
}

// A page of a paged feed: its items by title (guid and file named alike), naming next.
QByteArray PageXml(const QString& next, std::initializer_list<const char*> items)
{
    QByteArray xml = "<rss xmlns:atom='http://www.w3.org/2005/Atom'><channel><title>Paged</title>";
    if (!next.isEmpty())
        xml += "<atom:link rel='next' href='" + next.toUtf8() + "'/>";
    for (const char* item : items)
        xml += QByteArray("<item><title>") + item + "</title><guid>" + item + "</guid><enclosure url='http://h.example/" +
               item + ".mp3' type='audio/mpeg'/></item>";
    return xml + "</channel></rss>";
}

} // namespace

// The first read stops at its bounds (pages, items); each load of older pages on request
// goes on from there with the same bounds until the last page, adding the items the
// podcast lacks as older episodes, not new. A page whose items were not all taken is read
// again; a first page cut by the item bound too.
TEST_F(FeedFetch, OlderPagesLoadOnRequestFromWhereTheLastReadStopped)
{
    const auto pages = ServePagedFixture(m_server);
    struct Case {
        const char* name;
        int maxItems;
        int maxPages;
        std::vector<QString> steps; // after the first read, then after each load
    } cases[] = {
        {"one page a read", 0, 1, {"9 8 7", "9 8 7 6 5 4", "9 8 7 6 5 4 3 2 1"}},
        {"four items a read", 4, 0, {"9 8 7 6", "9 8 7 6 5 4 3 2", "9 8 7 6 5 4 3 2 1"}},
        {"two items a read, the first page cut",
         2,
         0,
         {"9 8", "9 8 7 6", "9 8 7 6 5 4", "9 8 7 6 5 4 3 2", "9 8 7 6 5 4 3 2 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_profile.WriteProfileInt(SECTION_SETTINGS, ENTRY_MAX_FEED_ITEMS, c.maxItems);
        m_profile.WriteProfileInt(SECTION_SETTINGS, ENTRY_MAX_FEED_PAGES, c.maxPages);
        CPodcast podcast;
        m_owned.push_back(&podcast);
        podcast.m_strUrl = m_server.url("/paged/paged-1.xml");
        EXPECT_EQ(Fetch(podcast), 1);
        ASSERT_EQ(podcast.m_nStatus, FETCH_OK);
        EXPECT_EQ(EpisodeNumbers(podcast), c.steps[0]);
        EXPECT_FALSE(podcast.m_olderPagesRead);
        for (size_t step = 1; step < c.steps.size(); ++step) {
            SCOPED_TRACE(step);
            ASSERT_TRUE(podcast.CanLoadOlderEpisodes());
            const size_t before = podcast.m_pEpisodes->size();
            EXPECT_EQ(Fetch(podcast, true, true), 0);
            EXPECT_EQ(EpisodeNumbers(podcast), c.steps[step]);
            ASSERT_TRUE(podcast.m_olderPagesRead);
            EXPECT_EQ(podcast.m_olderPagesRead->nStatus, FETCH_OK);
            EXPECT_EQ(podcast.m_olderPagesRead->nAdded, static_cast<qsizetype>(podcast.m_pEpisodes->size() - before));
            EXPECT_TRUE(podcast.m_arrArrived.empty());
            for (auto it = std::next(podcast.m_pEpisodes->begin(), static_cast<std::ptrdiff_t>(before));
                 it != podcast.m_pEpisodes->end(); ++it) {
                EXPECT_FALSE((*it)->m_bNew);
                EXPECT_EQ((*it)->m_nStatus.load(), EPISODE_NONE);
            }
        }
        EXPECT_FALSE(podcast.CanLoadOlderEpisodes());
        EXPECT_TRUE(podcast.m_strOlderPage.isEmpty());
        // A check reads the first page only and keeps what the older pages gave.
        EXPECT_EQ(Fetch(podcast), 0);
        EXPECT_EQ(EpisodeNumbers(podcast), c.steps.back());
        EXPECT_FALSE(podcast.m_olderPagesRead);
        m_owned.pop_back();
    }
    m_profile.WriteProfileInt(SECTION_SETTINGS, ENTRY_MAX_FEED_ITEMS, 0);
    m_profile.WriteProfileInt(SECTION_SETTINGS, ENTRY_MAX_FEED_PAGES, 0);

    // A podcast subscribed without a read (an imported list) is first read as a re-read, of
    // the first page: the older pages are offered for loading.
    CPodcast imported;
    m_owned.push_back(&imported);
    imported.m_strUrl = m_server.url("/paged/paged-1.xml");
    imported.m_bLoaded = TRUE;
    EXPECT_EQ(Fetch(imported), 0);
    EXPECT_EQ(EpisodeNumbers(imported), "9 8 7");
    ASSERT_TRUE(imported.CanLoadOlderEpisodes());
    EXPECT_EQ(Fetch(imported, true, true), 0);
    EXPECT_EQ(EpisodeNumbers(imported), "9 8 7 6 5 4 3 2 1");
    EXPECT_FALSE(imported.CanLoadOlderEpisodes());
    // Its next checks do not offer them again.
    EXPECT_EQ(Fetch(imported), 0);
    EXPECT_FALSE(imported.CanLoadOlderEpisodes());
    m_owned.pop_back();
}

// An episode of an older page that the user removed does not come back: not with a check
// of the first page, nor when its page is read again.
TEST_F(FeedFetch, ARemovedOlderEpisodeStaysRemoved)
{
    const auto pages = ServePagedFixture(m_server);
    m_profile.WriteProfileInt(SECTION_SETTINGS, ENTRY_MAX_FEED_ITEMS, 4);
    CPodcast podcast;
    m_owned.push_back(&podcast);
    podcast.m_strUrl = m_server.url("/paged/paged-1.xml");
    EXPECT_EQ(Fetch(podcast), 1);
    ASSERT_EQ(EpisodeNumbers(podcast), "9 8 7 6");
    podcast.DeleteEpisodes({podcast.m_pEpisodes->back()}, FALSE);
    EXPECT_EQ(Fetch(podcast), 0);
    EXPECT_EQ(EpisodeNumbers(podcast), "9 8 7");
    EXPECT_EQ(Fetch(podcast, true, true), 0); // the second page again, then the third
    EXPECT_EQ(EpisodeNumbers(podcast), "9 8 7 5 4 3 2");
    m_profile.WriteProfileInt(SECTION_SETTINGS, ENTRY_MAX_FEED_ITEMS, 0);
}

// The chain of pages ends at a page read before (one that names the first page or itself),
// and at an address that is no http or https one, whether a page names it or the archive
// holds it; a page that fails is tried again by the next load.
TEST_F(FeedFetch, OlderPagesEndAtALoopAndAtAHostileAddressAndRetryAFailedPage)
{
    m_profile.WriteProfileInt(SECTION_SETTINGS, ENTRY_MAX_FEED_PAGES, 1);
    struct Loop {
        const char* name;
        std::string folder;
        const char* secondNext;
    } loops[] = {{"the second page names the first", "/loop1/", "1.xml"},
                 {"the second page names itself", "/loop2/", "2.xml"}};
    for (const Loop& c : loops) {
        SCOPED_TRACE(c.name);
        auto first = m_server.Serve(c.folder + "1.xml", PageXml("2.xml", {"b"}));
        auto second = m_server.Serve(c.folder + "2.xml", PageXml(c.secondNext, {"a"}));
        CPodcast podcast;
        m_owned.push_back(&podcast);
        podcast.m_strUrl = m_server.url(c.folder + "1.xml");
        EXPECT_EQ(Fetch(podcast), 1);
        ASSERT_TRUE(podcast.CanLoadOlderEpisodes());
        EXPECT_EQ(Fetch(podcast, true, true), 0);
        EXPECT_EQ(EpisodeNumbers(podcast), "b a");
        EXPECT_FALSE(podcast.CanLoadOlderEpisodes());
        EXPECT_EQ(m_server.RequestCount(c.folder + "1.xml"), 1);
        EXPECT_EQ(m_server.RequestCount(c.folder + "2.xml"), 1);
        m_owned.pop_back();
    }
    m_profile.WriteProfileInt(SECTION_SETTINGS, ENTRY_MAX_FEED_PAGES, 0);

    const QString ftp = QStringLiteral("ftp://127.0.0.1:%1/hostile/2.xml").arg(m_server.port());
    for (const QString& next : {QStringLiteral("file:///etc/hostname"), QStringLiteral("data:text/xml,%3Crss%2F%3E"), ftp,
                                QStringLiteral("javascript:alert(1)"), QStringLiteral("//")}) {
        SCOPED_TRACE(next.toStdString());
        auto first = m_server.Serve("/hostile/1.xml", PageXml(next, {"b"}));
        CPodcast podcast;
        m_owned.push_back(&podcast);
        podcast.m_strUrl = m_server.url("/hostile/1.xml");
        EXPECT_EQ(Fetch(podcast), 1);
        EXPECT_EQ(EpisodeNumbers(podcast), "b");
        EXPECT_FALSE(podcast.CanLoadOlderEpisodes());
        // Held by the archive (a hand-edited one): refused at the load as well.
        podcast.m_strOlderPage = next;
        EXPECT_EQ(Fetch(podcast, true, true), 0);
        ASSERT_TRUE(podcast.m_olderPagesRead);
        EXPECT_EQ(podcast.m_olderPagesRead->nAdded, 0);
        EXPECT_FALSE(podcast.CanLoadOlderEpisodes());
        m_owned.pop_back();
    }
    EXPECT_EQ(m_server.RequestCount("/hostile/2.xml"), 0);

    // A page that fails keeps its place for the next load; the reason is told.
    m_profile.WriteProfileInt(SECTION_SETTINGS, ENTRY_MAX_FEED_PAGES, 1);
    auto first = m_server.Serve("/failing/1.xml", PageXml("2.xml", {"b"}));
    CPodcast podcast;
    m_owned.push_back(&podcast);
    podcast.m_strUrl = m_server.url("/failing/1.xml");
    EXPECT_EQ(Fetch(podcast), 1);
    {
        auto failing = m_server.ServeStatus("/failing/2.xml", 500);
        EXPECT_EQ(Fetch(podcast, true, true), 0);
    }
    ASSERT_TRUE(podcast.m_olderPagesRead);
    EXPECT_EQ(podcast.m_olderPagesRead->nStatus, FETCH_FAILED);
    EXPECT_FALSE(podcast.m_olderPagesRead->strError.isEmpty());
    EXPECT_EQ(podcast.m_nStatus, FETCH_OK); // the feed itself reads
    EXPECT_TRUE(podcast.CanLoadOlderEpisodes());
    auto second = m_server.Serve("/failing/2.xml", PageXml({}, {"a"}));
    EXPECT_EQ(Fetch(podcast, true, true), 0);
    EXPECT_EQ(EpisodeNumbers(podcast), "b a");
    EXPECT_EQ(podcast.m_olderPagesRead->nStatus, FETCH_OK);
    EXPECT_FALSE(podcast.CanLoadOlderEpisodes());
    m_owned.pop_back();
    m_profile.WriteProfileInt(SECTION_SETTINGS, ENTRY_MAX_FEED_PAGES, 0);
}

TEST_F(FeedFetch, FirstAndLaterFetchOverHttp)
{
    auto feed = m_server.Serve("/show/feed.xml", FixtureFeed());
    CPodcast podcast;
    m_owned.push_back(&podcast);
    podcast.m_strUrl = m_server.url("/show/feed.xml");

    EXPECT_EQ(Fetch(podcast), 1);
    EXPECT_EQ(m_messages.back().podcast, &podcast);
    EXPECT_EQ(podcast.m_nStatus, FETCH_OK);
    EXPECT_TRUE(podcast.m_bLoaded);
    EXPECT_FALSE(podcast.m_bFetching);
    EXPECT_EQ(podcast.m_strTitle, "Sample Radio & Friends");
    const QString server = QStringLiteral("http://127.0.0.1:%1").arg(m_server.port());
    EXPECT_EQ(podcast.m_strServer, server);
    // The podcast's own folder, named after its title.
    const QString folder = GetDownloadRoot() + QStringLiteral("Sample Radio & Friends/");
    EXPECT_EQ(podcast.m_strFolder, folder);
    ASSERT_EQ(podcast.m_pEpisodes->size(), 6u);
    EXPECT_EQ(podcast.m_pEpisodes->front()->m_strLocalPath, folder + "show3.MP3");
    EXPECT_TRUE(GetDownloadRoot().startsWith(m_home.path()));

    EXPECT_EQ(Fetch(podcast), 0);
    EXPECT_EQ(podcast.m_nStatus, FETCH_OK);
    EXPECT_EQ(podcast.m_pEpisodes->size(), 6u);
    EXPECT_EQ(MessagesFor(&podcast), 2u);
}

TEST_F(FeedFetch, FailuresEndTheFetchWithStatusTwoAndKeepTheFields)
{
    CLoopbackServer::Options drop;
    drop.dropAfterBytes = 500;
    auto good = m_server.Serve("/good.xml", FixtureFeed());
    auto dropped = m_server.Serve("/dropped.xml", FixtureFeed(), drop);
    auto missing = m_server.ServeStatus("/missing.xml", 404);
    auto broken = m_server.Serve("/broken.xml", QByteArray("<rss><channel><title>Half"));
    int deadPort;
    {
        // A server that starts and goes at once leaves a port number on which nothing listens, so
        // a connection to it is refused.
        CLoopbackServer dead;
        deadPort = dead.port();
    }
    const QString sources[] = {
        m_server.url("/dropped.xml"),
        m_server.url("/missing.xml"),
        m_server.url("/broken.xml"),
        QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(deadPort),
        m_home.filePath("no-such-file.xml"),
    };
    for (const QString& source : sources) {
        // A first fetch that fails still ends the first-fetch state.
        CPodcast fresh;
        m_owned.push_back(&fresh);
        fresh.m_strUrl = source;
        // The 1 shows that the try counts as the first fetch although it failed. m_bLoaded is set
        // all the same, while title and episodes stay empty.
        EXPECT_EQ(Fetch(fresh), 1) << source.toStdString();
        EXPECT_EQ(fresh.m_nStatus, FETCH_FAILED) << source.toStdString();
        EXPECT_TRUE(fresh.m_bLoaded);
        EXPECT_FALSE(fresh.m_bFetching);
        EXPECT_TRUE(fresh.m_strTitle.isEmpty());
        EXPECT_TRUE(fresh.m_pEpisodes->empty());

        // A known podcast keeps its title, date and episodes.
        CPodcast known;
        m_owned.push_back(&known);
        // Read once from the good address and then pointed at the bad one, so that the second
        // fetch has something to lose.
        known.m_strUrl = m_server.url("/good.xml");
        ASSERT_EQ(Fetch(known), 1);
        const CTimeValue published = known.m_timePublished;
        known.m_strUrl = source;
        EXPECT_EQ(Fetch(known), 0);
        EXPECT_EQ(known.m_nStatus, FETCH_FAILED) << source.toStdString();
        EXPECT_EQ(known.m_strTitle, "Sample Radio & Friends");
        EXPECT_EQ(known.m_timePublished, published);
        EXPECT_EQ(known.m_pEpisodes->size(), 6u);
        // fresh and known go at the end of each round. Their pointers have to leave the list with
        // them, since the next round may put its own podcasts at the same addresses.
        m_owned.clear();
    }
}

TEST_F(FeedFetch, AStartWhileTheFetchRunsOrItsResultWaitsIsRefused)
{
    CLoopbackServer::Options slow;
    slow.chunkSize = 512;
    slow.delayPerChunkMs = 20; // a few hundred milliseconds in all
    auto feed = m_server.Serve("/slow.xml", FixtureFeed(), slow);
    CPodcast podcast;
    m_owned.push_back(&podcast);
    podcast.m_strUrl = m_server.url("/slow.xml");

    podcast.StartFetch();
    ASSERT_TRUE(PumpUntil([&] { return m_server.RequestCount("/slow.xml") == 1; }));
    podcast.StartFetch(); // the fetch is running
    m_bTake = false;
    ASSERT_TRUE(PumpUntil([&] { return MessagesFor(&podcast) == 1; }));
    EXPECT_TRUE(podcast.m_bFetching);
    // The thread that handed its result over ends by itself; then nothing runs.
    ASSERT_TRUE(PumpUntil([&] { return !g_feedFetches.Holds(&podcast); }));
    podcast.StartFetch(); // its result has not been taken yet
    // A wrongly started fetch would be running now; once every fetch thread has ended, the
    // server has seen all it will see.
    EXPECT_FALSE(g_feedFetches.Holds(&podcast));
    ASSERT_TRUE(PumpUntil([&] { return !g_feedFetches.Holds(&podcast); }));
    PumpEvents();
    EXPECT_EQ(m_server.RequestCount("/slow.xml"), 1);
    EXPECT_EQ(MessagesFor(&podcast), 1u);

    EXPECT_TRUE(podcast.TakeFetchResult());
    EXPECT_FALSE(podcast.TakeFetchResult()); // nothing left to take
    EXPECT_EQ(podcast.m_pEpisodes->size(), 6u);
    EXPECT_EQ(Fetch(podcast), 0); // once taken, the next fetch runs
    EXPECT_EQ(m_server.RequestCount("/slow.xml"), 2);
}

// A check of many podcasts on servers that accept and never answer: a few fetches run at a
// time, no more than the per-server limit against one server, and the check ends by the
// feed deadline counted from the request (the later fetches fail without connecting).
TEST_F(FeedFetch, ACheckReadsAFewFeedsAtATimeAndEndsByTheFeedDeadline)
{
    struct Case {
        int maxFetches;
        unsigned perServer;
        int expectedPeak;
    } cases[] = {{3, 16, 3}, {8, 2, 2}};
    const unsigned savedLimit = g_nMaxConnections.load();
    m_profile.WriteProfileInt(SECTION_NETWORK, ENTRY_FEED_TIMEOUT, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxFetches);
        m_profile.WriteProfileInt(SECTION_SETTINGS, ENTRY_MAX_FEED_FETCHES, c.maxFetches);
        g_nMaxConnections = c.perServer;
        CSilentServer silent;
        std::vector<std::unique_ptr<CPodcast>> podcasts(24);
        m_messages.clear();
        for (size_t i = 0; i < podcasts.size(); ++i) {
            podcasts[i] = std::make_unique<CPodcast>();
            podcasts[i]->m_strUrl = QStringLiteral("http://127.0.0.1:%1/feed%2.xml").arg(silent.port()).arg(i);
            m_owned.push_back(podcasts[i].get());
        }
        for (auto& podcast : podcasts)
            podcast->StartFetch();
        // Every podcast shows that it is being fetched, also those waiting for their turn.
        EXPECT_TRUE(std::all_of(podcasts.begin(), podcasts.end(), [](const auto& p) { return p->m_bFetching != 0; }));
        EXPECT_TRUE(g_feedFetches.IsWaiting(podcasts.back().get()));
        ASSERT_TRUE(PumpUntil([&] { return m_messages.size() == podcasts.size(); }));
        EXPECT_EQ(silent.PeakOpen(), c.expectedPeak);
        // The check ends by the deadline: once the first fetches of the server ran out of
        // time, the waiting ones fail without trying it, instead of one batch after another.
        EXPECT_EQ(silent.Accepted(), c.expectedPeak);
        for (const auto& podcast : podcasts) {
            EXPECT_EQ(podcast->m_nStatus, FETCH_FAILED);
            EXPECT_EQ(podcast->m_strError, "timed out");
            EXPECT_FALSE(podcast->m_bFetching);
        }
        m_owned.clear();
    }
    g_nMaxConnections = savedLimit;
}

// A long check of a server that answers: a fetch that waited for its turn longer than the
// feed time limit still has the whole limit once it starts (only a server that ran out of
// time makes the waiting ones fail at once).
TEST_F(FeedFetch, AFetchThatWaitedItsTurnStillHasItsWholeTime)
{
    const QByteArray body = FixtureFeed();
    CLoopbackServer::Options slow;
    slow.chunkSize = static_cast<int>(body.size() / 10 + 1);
    slow.delayPerChunkMs = 200; // some two seconds a feed, within the limit of three
    auto feed = m_server.Serve("/slow.xml", body, slow);
    m_profile.WriteProfileInt(SECTION_NETWORK, ENTRY_FEED_TIMEOUT, 3);
    m_profile.WriteProfileInt(SECTION_SETTINGS, ENTRY_MAX_FEED_FETCHES, 1);
    std::vector<std::unique_ptr<CPodcast>> podcasts(2);
    for (auto& podcast : podcasts) {
        podcast = std::make_unique<CPodcast>();
        podcast->m_strUrl = m_server.url("/slow.xml");
        m_owned.push_back(podcast.get());
    }
    for (auto& podcast : podcasts)
        podcast->StartFetch();
    ASSERT_TRUE(PumpUntil([&] { return m_messages.size() == podcasts.size(); }));
    for (auto& podcast : podcasts)
        EXPECT_EQ(podcast->m_nStatus, FETCH_OK) << podcast->m_strError.toStdString();
    m_owned.clear();
}

// At exit the waiting fetches are dropped and the running ones aborted and waited for.
TEST_F(FeedFetch, StoppingTheFetchesDropsTheWaitingAndAbortsTheRunning)
{
    CSilentServer silent;
    std::vector<std::unique_ptr<CPodcast>> podcasts(20);
    for (size_t i = 0; i < podcasts.size(); ++i) {
        podcasts[i] = std::make_unique<CPodcast>();
        podcasts[i]->m_strUrl = QStringLiteral("http://127.0.0.1:%1/feed%2.xml").arg(silent.port()).arg(i);
        podcasts[i]->StartFetch();
    }
    const int running = static_cast<int>(std::min(g_nMaxConnections.load(), 8u));
    ASSERT_TRUE(PumpUntil([&] { return silent.Open() == running; }));
    g_feedFetches.Stop(); // the feed deadline is two minutes: only an abort ends them now
    for (const auto& podcast : podcasts)
        EXPECT_FALSE(g_feedFetches.Holds(podcast.get()));
    PumpEvents();
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(silent.Accepted(), running);
    // The queue takes fetches again.
    auto feed = m_server.Serve("/feed.xml", FixtureFeed());
    podcasts[0]->m_strUrl = m_server.url("/feed.xml");
    m_owned.push_back(podcasts[0].get());
    EXPECT_EQ(Fetch(*podcasts[0]), 1);
    EXPECT_EQ(podcasts[0]->m_nStatus, FETCH_OK);
}

TEST_F(FeedFetch, DestroyingAPodcastStopsItsFetch)
{
    CLoopbackServer::Options slow;
    slow.chunkSize = 16;
    slow.delayPerChunkMs = 200; // minutes for the whole body
    auto feed = m_server.Serve("/endless.xml", FixtureFeed(), slow);
    auto podcast = std::make_unique<CPodcast>();
    const CPodcast* address = podcast.get();
    m_owned.push_back(podcast.get());
    podcast->m_strUrl = m_server.url("/endless.xml");
    podcast->StartFetch();
    ASSERT_TRUE(PumpUntil([&] { return m_server.RequestCount("/endless.xml") == 1; }));

    m_owned.clear();
    podcast.reset(); // aborts the transfer and joins the thread
    // The thread has been joined, so a message would already be queued. Pumping would bring it to
    // the window, and the count of 0 shows that the stopped fetch sent none.
    PumpEvents();
    EXPECT_EQ(MessagesFor(address), 0u);
}

TEST_F(FeedFetch, WithoutAPodcastListTheResultIsDroppedAndTheNextFetchRuns)
{
    auto feed = m_server.Serve("/feed.xml", FixtureFeed());
    CPodcast podcast;
    m_owned.push_back(&podcast);
    podcast.m_strUrl = m_server.url("/feed.xml");
    g_hPodcastListWnd = 0;
    podcast.StartFetch();
    ASSERT_TRUE(PumpUntil([&] { return !g_feedFetches.Holds(&podcast); }));
    EXPECT_FALSE(podcast.TakeFetchResult());
    EXPECT_FALSE(podcast.m_bLoaded);

    g_hPodcastListWnd = m_list.GetSafeHwnd();
    EXPECT_EQ(Fetch(podcast), 1);
    EXPECT_EQ(podcast.m_pEpisodes->size(), 6u);
}

TEST_F(FeedFetch, ManyPodcastsFetchInParallel)
{
    auto feed = m_server.Serve("/feed.xml", FixtureFeed());
    std::vector<std::unique_ptr<CPodcast>> podcasts;
    for (int i = 0; i < 8; ++i) {
        podcasts.push_back(std::make_unique<CPodcast>());
        podcasts.back()->m_strUrl = m_server.url("/feed.xml");
        m_owned.push_back(podcasts.back().get());
    }
    for (auto& p : podcasts)
        p->StartFetch();
    // This checks the total only; the loop below makes sure that the messages are spread one to
    // each podcast.
    ASSERT_TRUE(PumpUntil([&] { return m_messages.size() == podcasts.size(); }));
    for (auto& p : podcasts) {
        EXPECT_EQ(MessagesFor(p.get()), 1u);
        EXPECT_EQ(p->m_nStatus, FETCH_OK);
        EXPECT_EQ(p->m_pEpisodes->size(), 6u);
    }
}

TEST_F(FeedFetch, ReReadSharesUnchangedDescriptionsAndCleansChangedOnes)
{
    QByteArray xml = FixtureFeed();
    auto feed = m_server.Serve("/feed.xml", xml);
    CPodcast podcast;
    m_owned.push_back(&podcast);
    podcast.m_strUrl = m_server.url("/feed.xml");
    ASSERT_EQ(Fetch(podcast), 1);
    std::vector<CEpisode*> e(podcast.m_pEpisodes->begin(), podcast.m_pEpisodes->end());
    ASSERT_EQ(e.size(), 6u);
    const QString description = e[0]->m_strDescription;
    const QString longDescription = e[3]->m_strDescription;
    // A description of its own, as if replaced after the read.
    e[3]->m_strDescription = "from the archive";
    // As an archive from before bodies were hashed: the same body is read and merged.
    podcast.m_strBodyHash.clear();

    ASSERT_EQ(Fetch(podcast), 0);
    EXPECT_EQ(e[0]->m_strDescription, description);
    EXPECT_EQ(e[0]->m_strDescription.constData(), description.constData()); // the same text, not a new one
    EXPECT_EQ(e[3]->m_strDescription, longDescription);                    // cleaned again from the feed
    EXPECT_EQ(e[3]->m_strSummary, longDescription.left(200) + "...");

    xml.replace("Fish &amp; chips &#8230;", "Changed");
    auto changed = m_server.Serve("/feed.xml", xml);
    ASSERT_EQ(Fetch(podcast), 0);
    EXPECT_EQ(e[0]->m_strDescription, "\r\n\r\nChanged  \r\n  - One\r\n  - TwoBye\r\nnow");
    EXPECT_EQ(e[0]->m_strSummary, "Changed    - One  - TwoByenow");
}

TEST_F(FeedFetch, DescriptionKeysSurviveTheArchiveSoAReReadAfterARestartCleansNothingUnchanged)
{
    QByteArray xml = FixtureFeed();
    auto feed = m_server.Serve("/feed.xml", xml);
    CArchiveContents saved;
    saved.m_arrPodcasts.push_back(std::make_unique<CPodcast>());
    CPodcast& first = *saved.m_arrPodcasts.back();
    m_owned.push_back(&first);
    first.m_strUrl = m_server.url("/feed.xml");
    ASSERT_EQ(Fetch(first), 1);
    // Items with a description element carry a key; the others have nothing to keep.
    std::vector<bool> described;
    for (const CEpisode* e : *first.m_pEpisodes)
        described.push_back(!e->m_strDescriptionKey.isEmpty());
    ASSERT_EQ(std::count(described.begin(), described.end(), true), 3);
    const QString archive = m_home.filePath("podcast.dat");
    ASSERT_EQ(SavePodcastArchive(archive, saved).nStatus, ARCHIVE_OK);

    CArchiveContents loaded;
    ASSERT_EQ(LoadPodcastArchive(archive, loaded).nStatus, ARCHIVE_OK);
    ASSERT_EQ(loaded.m_arrPodcasts.size(), 1u);
    CPodcast& podcast = *loaded.m_arrPodcasts.front();
    m_owned.push_back(&podcast);
    std::vector<CEpisode*> e(podcast.m_pEpisodes->begin(), podcast.m_pEpisodes->end());
    ASSERT_EQ(e.size(), described.size());
    std::vector<QString> descriptions;
    for (const CEpisode* episode : e)
        descriptions.push_back(episode->m_strDescription);

    ASSERT_EQ(Fetch(podcast), 0);
    for (size_t i = 0; i < e.size(); ++i) {
        SCOPED_TRACE(i);
        if (described[i]) {
            EXPECT_EQ(e[i]->m_strDescription.constData(), descriptions[i].constData()); // kept, not cleaned again
        }
    }

    // A changed description does not match its key: it is cleaned, and the key follows it.
    const QString oldKey = e[0]->m_strDescriptionKey;
    xml.replace("Fish &amp; chips &#8230;", "Changed");
    auto changed = m_server.Serve("/feed.xml", xml);
    ASSERT_EQ(Fetch(podcast), 0);
    EXPECT_EQ(e[0]->m_strDescription, "\r\n\r\nChanged  \r\n  - One\r\n  - TwoBye\r\nnow");
    EXPECT_NE(e[0]->m_strDescriptionKey, oldKey);
    EXPECT_EQ(e[3]->m_strDescription.constData(), descriptions[3].constData());
}

TEST_F(FeedFetch, AMessageThatOutlivesItsPodcastIsNotTaken)
{
    auto feed = m_server.Serve("/feed.xml", FixtureFeed());
    auto podcast = std::make_unique<CPodcast>();
    const CPodcast* address = podcast.get();
    podcast->m_strUrl = m_server.url("/feed.xml");
    podcast->StartFetch();
    while (g_feedFetches.Holds(podcast.get())) // no events run meanwhile: the result waits,
        Sleep(1);                              // its message is queued
    podcast.reset();                // the podcast goes before its message is handled
    PumpEvents();
    ASSERT_EQ(MessagesFor(address), 1u); // delivered, and not taken: the list does not own it
}

TEST_F(FeedFetch, AnAddressTwiceInThePodcastUpdatesOnlyTheFirstEpisodeWithIt)
{
    // A first read keeps every audio item, so two episodes may share an enclosure address.
    const QByteArray twice =
        "<rss><channel><title>Twice</title>"
        "<item><title>First</title><description>&lt;p&gt;one&lt;/p&gt;</description>"
        "<enclosure url='http://media.example/same.mp3' type='audio/mpeg'/></item>"
        "<item><title>Second</title><description>&lt;p&gt;two&lt;/p&gt;</description>"
        "<enclosure url='http://media.example/same.mp3' type='audio/mpeg'/></item>"
        "</channel></rss>";
    // Later the feed has that address once, retitled, with the first episode's description.
    const QByteArray retitled =
        "<rss><channel><title>Twice</title>"
        "<item><title>Retitled</title><description>&lt;p&gt;one&lt;/p&gt;</description>"
        "<enclosure url='http://media.example/same.mp3' type='audio/mpeg'/></item>"
        "</channel></rss>";
    auto feed = m_server.Serve("/twice.xml", twice);
    CPodcast podcast;
    m_owned.push_back(&podcast);
    podcast.m_strUrl = m_server.url("/twice.xml");
    ASSERT_EQ(Fetch(podcast), 1);
    std::vector<CEpisode*> e(podcast.m_pEpisodes->begin(), podcast.m_pEpisodes->end());
    ASSERT_EQ(e.size(), 2u);
    const QString firstDescription = e[0]->m_strDescription;
    const QString secondDescription = e[1]->m_strDescription;
    ASSERT_NE(firstDescription, secondDescription);

    auto changed = m_server.Serve("/twice.xml", retitled);
    ASSERT_EQ(Fetch(podcast), 0);
    ASSERT_EQ(podcast.m_pEpisodes->size(), 2u);
    EXPECT_EQ(e[0]->m_strTitle, "Retitled");
    EXPECT_EQ(e[1]->m_strTitle, "Second");
    EXPECT_EQ(e[1]->m_strDescription, secondDescription);
    // The unchanged description was recognised as the first episode's own: its text is
    // shared, not cleaned into a new one.
    EXPECT_EQ(e[0]->m_strDescription, firstDescription);
    EXPECT_EQ(e[0]->m_strDescription.constData(), firstDescription.constData());
}

namespace {

// A feed with a single episode. Title and address go into the XML unescaped, so they must hold no
// & or <. The blanks around the new address have to be trimmed by the reader: the tests expect it
// back without them.
QByteArray SmallFeed(const QString& title, const QString& newFeedUrl = {})
{
    QString feed = QStringLiteral("<rss xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"><channel><title>%1</title>").arg(title);
    if (!newFeedUrl.isEmpty())
        feed += QStringLiteral("<itunes:new-feed-url> %1 </itunes:new-feed-url>").arg(newFeedUrl);
    feed += QStringLiteral("<item><title>One</title><enclosure url=\"http://h/one.mp3\" type=\"audio/mpeg\"/></item>"
                           "</channel></rss>");
    return feed.toUtf8();
}

} // namespace

TEST_F(FeedFetch, AnUnchangedFeedIsAnswered304AndChangesNothing)
{
    CLoopbackServer::Options validated;
    // The server answers 304 when a request brings back the validators it sent before. The first
    // request has none yet, and the second carries both.
    validated.conditional = true;
    validated.headers = {{"ETag", "\"rev7\""}, {"Last-Modified", "Tue, 01 Oct 2024 10:00:00 GMT"}};
    auto feed = m_server.Serve("/feed.xml", FixtureFeed(), validated);
    CPodcast podcast;
    m_owned.push_back(&podcast);
    podcast.m_strUrl = m_server.url("/feed.xml");
    ASSERT_EQ(Fetch(podcast), 1);
    EXPECT_EQ(podcast.m_strETag, "\"rev7\"");
    EXPECT_EQ(podcast.m_strLastModified, "Tue, 01 Oct 2024 10:00:00 GMT");
    EXPECT_EQ(m_server.RequestHeader("/feed.xml", 0, "If-None-Match"), "");

    // Marks that a merge would overwrite.
    podcast.m_strTitle = "kept";
    podcast.m_pEpisodes->front()->m_strTitle = "kept too";
    const size_t episodes = podcast.m_pEpisodes->size();
    EXPECT_EQ(Fetch(podcast), 0);
    EXPECT_EQ(podcast.m_nStatus, FETCH_OK);
    EXPECT_TRUE(podcast.m_strError.isEmpty());
    EXPECT_EQ(m_server.RequestHeader("/feed.xml", 1, "If-None-Match"), "\"rev7\"");
    EXPECT_EQ(m_server.RequestHeader("/feed.xml", 1, "If-Modified-Since"), "Tue, 01 Oct 2024 10:00:00 GMT");
    EXPECT_EQ(podcast.m_strTitle, "kept");
    EXPECT_EQ(podcast.m_pEpisodes->front()->m_strTitle, "kept too");
    EXPECT_EQ(podcast.m_pEpisodes->size(), episodes);
    // The tag outlives a 304, so the fetch after it can ask the same way.
    EXPECT_EQ(podcast.m_strETag, "\"rev7\"");
}

TEST_F(FeedFetch, TheSameBodyAgainChangesNothingAChangedOneMerges)
{
    // No validators: every fetch gets the whole body, in pieces of a few bytes.
    CLoopbackServer::Options pieces;
    pieces.chunkSize = 97;
    QByteArray xml = FixtureFeed();
    auto feed = m_server.Serve("/feed.xml", xml, pieces);
    CPodcast podcast;
    m_owned.push_back(&podcast);
    podcast.m_strUrl = m_server.url("/feed.xml");
    ASSERT_EQ(Fetch(podcast), 1);
    ASSERT_EQ(podcast.m_pEpisodes->size(), 6u);
    EXPECT_FALSE(podcast.m_strBodyHash.isEmpty());
    const QString hash = podcast.m_strBodyHash;

    // Marks that a merge would overwrite.
    podcast.m_strTitle = "kept";
    podcast.m_pEpisodes->front()->m_strTitle = "kept too";
    EXPECT_EQ(Fetch(podcast), 0);
    EXPECT_EQ(podcast.m_nStatus, FETCH_OK);
    EXPECT_EQ(podcast.m_strTitle, "kept");
    EXPECT_EQ(podcast.m_pEpisodes->front()->m_strTitle, "kept too");
    EXPECT_EQ(podcast.m_strBodyHash, hash);

    xml.replace("</channel>", "<item><title>New</title><enclosure url='http://h.example/new.mp3' type='audio/mpeg'/>"
                              "</item></channel>");
    feed.reset(); // the path is free for the changed body
    feed = m_server.Serve("/feed.xml", xml, pieces);
    EXPECT_EQ(Fetch(podcast), 0);
    EXPECT_EQ(podcast.m_pEpisodes->size(), 7u);
    EXPECT_NE(podcast.m_strTitle, "kept");
    EXPECT_NE(podcast.m_strBodyHash, hash);
}

TEST_F(FeedFetch, ALongBodyChangedAnywhereMergesFromOneRequest)
{
    // Bodies far longer than the start a re-read compares with the last body's, sent with
    // and without a length: a body changed at its start is parsed as it comes, one changed
    // only further on is held and read whole, and either merges as a first read of it would
    // read, from one request per fetch. The same body again still changes nothing.
    QByteArray base = FixtureFeed();
    base.replace("</channel>", "<!--" + QByteArray(200 * 1024, 'x') + "--></channel>");
    const QByteArray item = "<item><title>New</title><guid>new-guid</guid>"
                            "<description>&lt;p&gt;Fresh&lt;/p&gt;</description>"
                            "<enclosure url='http://h.example/new.mp3' type='audio/mpeg'/></item>";
    QByteArray atStart = base;
    atStart.insert(atStart.indexOf("<item>"), item);
    QByteArray atEnd = base;
    atEnd.replace("</channel>", item + "</channel>");
    QByteArray inTheMiddle = base;
    inTheMiddle.replace("x--></channel>", "y--></channel>");
    const struct {
        const char* name;
        const QByteArray& changed;
        size_t episodes;
    } cases[] = {{"a new item at the top", atStart, 7}, {"a new item at the end", atEnd, 7},
                 {"a change past the start", inTheMiddle, 6}};
    const auto summary = [](const CPodcast& podcast) {
        QStringList rows{podcast.m_strTitle};
        for (const CEpisode* e : *podcast.m_pEpisodes)
            rows << e->m_strTitle + u'|' + e->m_strUrl + u'|' + e->m_strGuid + u'|' + e->m_strDescription + u'|' +
                        QString::number(e->m_timePublished);
        return rows;
    };
    for (const bool withLength : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withLength ? ", with a length" : ", chunked"));
            CLoopbackServer::Options options;
            options.withLength = withLength;
            options.chunkSize = 4096;
            const std::string path = std::string("/feed") + (withLength ? "l" : "c") + std::to_string(&c - cases) + ".xml";
            auto feed = m_server.Serve(path, base, options);
            CPodcast podcast;
            m_owned.push_back(&podcast);
            podcast.m_strUrl = m_server.url(path);
            ASSERT_EQ(Fetch(podcast), 1);
            ASSERT_EQ(podcast.m_pEpisodes->size(), 6u);
            podcast.m_strTitle = "kept";
            EXPECT_EQ(Fetch(podcast), 0);
            EXPECT_EQ(podcast.m_strTitle, "kept");

            feed.reset();
            feed = m_server.Serve(path, c.changed, options);
            EXPECT_EQ(Fetch(podcast), 0);
            EXPECT_EQ(podcast.m_nStatus, FETCH_OK);
            EXPECT_EQ(m_server.RequestCount(path), 3);
            EXPECT_EQ(podcast.m_pEpisodes->size(), c.episodes);

            // What a podcast that held the same episodes gets from a whole read of the body.
            CPodcast whole;
            m_owned.push_back(&whole);
            whole.m_strUrl = podcast.m_strUrl;
            feed.reset();
            feed = m_server.Serve(path, base, options);
            ASSERT_EQ(Fetch(whole), 1);
            whole.m_strBodyHash.clear();
            feed.reset();
            feed = m_server.Serve(path, c.changed, options);
            EXPECT_EQ(Fetch(whole), 0);
            EXPECT_EQ(summary(podcast), summary(whole));

            // The changed body again: nothing changes.
            podcast.m_strTitle = "kept";
            EXPECT_EQ(Fetch(podcast), 0);
            EXPECT_EQ(podcast.m_strTitle, "kept");
        }
    }
}

TEST_F(FeedFetch, AFirstReadWhoseBodyBrokeOffReadsTheRetriedBodyAlone)
{
    // The first response breaks off in the middle of the items; the retry delivers it all.
    CLoopbackServer::Options drop;
    drop.dropAfterBytes = FixtureFeed().size() / 2;
    drop.dropResponses = 1;
    auto feed = m_server.Serve("/feed.xml", FixtureFeed(), drop);
    CPodcast podcast;
    m_owned.push_back(&podcast);
    podcast.m_strUrl = m_server.url("/feed.xml");
    ASSERT_EQ(Fetch(podcast), 1);
    EXPECT_EQ(podcast.m_nStatus, FETCH_OK) << podcast.m_strError.toStdString();
    EXPECT_EQ(podcast.m_pEpisodes->size(), 6u);
}

TEST_F(FeedFetch, AFailedFetchKeepsAShortReasonAndASuccessClearsIt)
{
    CLoopbackServer::Options trickle;
    // Bytes keep coming, but so slowly that the timeout set below ends the fetch long before the
    // body is complete.
    trickle.chunkSize = 3;
    trickle.delayPerChunkMs = 300;
    auto good = m_server.Serve("/good.xml", FixtureFeed());
    auto missing = m_server.ServeStatus("/missing.xml", 404);
    auto down = m_server.ServeStatus("/down.xml", 503);
    auto slow = m_server.Serve("/slow.xml", FixtureFeed(), trickle);
    int deadPort;
    {
        CLoopbackServer dead;
        deadPort = dead.port();
    }
    // Holds for the good feed as well, which the local server delivers well within it. The profile
    // belongs to this test, so other tests keep their own value.
    m_profile.WriteProfileInt(SECTION_NETWORK, ENTRY_FEED_TIMEOUT, 1);
    struct Case {
        QString url;
        const char* error;
    } cases[] = {
        {m_server.url("/missing.xml"), "HTTP 404 Not Found"},
        {m_server.url("/down.xml"), "HTTP 503 Service Unavailable"},
        {QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(deadPort), "connection refused"},
        {m_server.url("/slow.xml"), "timed out"},
    };
    for (const Case& c : cases) {
        CPodcast podcast;
        m_owned.push_back(&podcast);
        podcast.m_strUrl = c.url;
        Fetch(podcast);
        EXPECT_EQ(podcast.m_nStatus, FETCH_FAILED) << c.error;
        EXPECT_EQ(podcast.m_strError, c.error);
        podcast.m_strUrl = m_server.url("/good.xml");
        Fetch(podcast);
        EXPECT_EQ(podcast.m_nStatus, FETCH_OK);
        EXPECT_TRUE(podcast.m_strError.isEmpty());
        m_owned.clear();
    }
    EXPECT_EQ(m_server.RequestCount("/down.xml"), 3); // tried three times in all
}

TEST_F(FeedFetch, APermanentRedirectMovesThePodcastATemporaryOneDoesNot)
{
    auto feed = m_server.Serve("/new.xml", SmallFeed("Moved"));
    auto permanent = m_server.ServeRedirect("/301.xml", "/new.xml", 301);
    auto permanent308 = m_server.ServeRedirect("/308.xml", "/new.xml", 308);
    auto temporary = m_server.ServeRedirect("/302.xml", "/new.xml", 302);
    auto temporary307 = m_server.ServeRedirect("/307.xml", "/new.xml", 307);
    struct Case {
        const char* path;
        bool moves;
    } cases[] = {{"/301.xml", true}, {"/308.xml", true}, {"/302.xml", false}, {"/307.xml", false}};
    for (const Case& c : cases) {
        CPodcast podcast;
        m_owned.push_back(&podcast);
        const QString old = m_server.url(c.path);
        podcast.m_strUrl = old;
        Fetch(podcast);
        EXPECT_EQ(podcast.m_nStatus, FETCH_OK) << c.path;
        EXPECT_EQ(podcast.m_strTitle, "Moved");
        // A moved podcast takes the final address and notes the old one. A temporary redirect
        // serves this read only: the podcast still gets the title found at /new.xml but keeps its
        // address.
        EXPECT_EQ(podcast.m_strUrl, c.moves ? m_server.url("/new.xml") : old) << c.path;
        EXPECT_EQ(podcast.m_strMovedFrom, c.moves ? old : QString()) << c.path;
        // The next fetch goes to the address it has now and moves no more.
        Fetch(podcast);
        // m_strMovedFrom tells of the last fetch only; a caller that needs the old address must
        // read it before the next one.
        EXPECT_TRUE(podcast.m_strMovedFrom.isEmpty());
        m_owned.clear();
    }
}

// A feed that moved and then redirects back to its former address: the podcast stays
// where it moved, so two servers pointing at each other never move it to and fro.
TEST_F(FeedFetch, APermanentRedirectBackToTheFormerAddressIsNotFollowedBack)
{
    const QString a = m_server.url("/a.xml");
    const QString b = m_server.url("/b.xml");
    auto moveTo = [](const QString& address) {
        CLoopbackServer::Answer answer;
        answer.status = 301;
        answer.options.headers = {{"Location", address.toStdString()}};
        return answer;
    };
    const CLoopbackServer::Answer feed{200, SmallFeed("Feed"), {}};
    auto first = m_server.ServeSequence("/a.xml", {moveTo(b), feed});
    auto second = m_server.ServeSequence("/b.xml", {feed, moveTo(a)});
    CPodcast podcast;
    m_owned.push_back(&podcast);
    podcast.m_strUrl = a;
    Fetch(podcast);
    ASSERT_EQ(podcast.m_nStatus, FETCH_OK);
    ASSERT_EQ(podcast.m_strUrl, b);
    Fetch(podcast); // b now sends it back to a, which reads
    EXPECT_EQ(podcast.m_nStatus, FETCH_OK);
    EXPECT_EQ(m_server.RequestCount("/a.xml"), 2);
    EXPECT_EQ(podcast.m_strUrl, b);
    EXPECT_TRUE(podcast.m_strMovedFrom.isEmpty());
}

TEST_F(FeedFetch, AnAnnouncedNewAddressIsReadNextTimeAndBecomesTheAddress)
{
    const QString a = m_server.url("/a.xml");
    const QString b = m_server.url("/b.xml");
    auto oldFeed = m_server.Serve("/a.xml", SmallFeed("Old home", b));
    // The new feed points back at the old one: a loop that is not followed.
    auto newFeed = m_server.Serve("/b.xml", SmallFeed("New home", a));
    CPodcast podcast;
    m_owned.push_back(&podcast);
    podcast.m_strUrl = a;
    Fetch(podcast);
    EXPECT_EQ(podcast.m_strTitle, "Old home");
    EXPECT_EQ(podcast.m_strUrl, a);
    // The announcement changes nothing yet: the address waits here until the next fetch tries it.
    EXPECT_EQ(podcast.m_strNewFeedUrl, b);

    Fetch(podcast);
    EXPECT_EQ(podcast.m_nStatus, FETCH_OK);
    EXPECT_EQ(podcast.m_strTitle, "New home");
    // The announced address becomes the podcast's own only once it has been read. The feed there
    // names a again, which is dropped; taking it would send the podcast back and forth between the
    // two.
    EXPECT_EQ(podcast.m_strUrl, b);
    EXPECT_EQ(podcast.m_strMovedFrom, a);
    EXPECT_TRUE(podcast.m_strNewFeedUrl.isEmpty()); // back to a: ignored

    Fetch(podcast);
    EXPECT_EQ(podcast.m_strUrl, b);
    // One request in all: the second fetch went straight to b and did not ask a first.
    EXPECT_EQ(m_server.RequestCount("/a.xml"), 1);
}

TEST_F(FeedFetch, AnAnnouncedAddressThatDoesNotReadLeavesThePodcastWhereItIs)
{
    const QString a = m_server.url("/a.xml");
    struct Case {
        QString announced;
        // Whether the address is kept for the next fetch at all. The http address is kept although
        // nothing can be read there, since that shows only when it is tried; the others are
        // already refused by the first read.
        bool tried;
    } cases[] = {
        {m_server.url("/missing.xml"), true},
        {QStringLiteral("file:///etc/passwd"), false},   // not an address a feed may move to
        {QStringLiteral("ftp://127.0.0.1/feed.xml"), false},
        {QStringLiteral("not an address"), false},
        {a, false},                                     // the address it has
    };
    for (const Case& c : cases) {
        auto feed = m_server.Serve("/a.xml", SmallFeed("Stays", c.announced));
        CPodcast podcast;
        m_owned.push_back(&podcast);
        podcast.m_strUrl = a;
        Fetch(podcast);
        EXPECT_EQ(podcast.m_strNewFeedUrl, c.tried ? c.announced : QString()) << c.announced.toStdString();
        Fetch(podcast);
        // For the missing page the second fetch fails at the announced address and falls back to
        // the old one, so it still ends well. In the other cases there is nothing but the old one
        // to read.
        EXPECT_EQ(podcast.m_nStatus, FETCH_OK);
        EXPECT_EQ(podcast.m_strUrl, a) << c.announced.toStdString();
        EXPECT_EQ(podcast.m_strTitle, "Stays");
        m_owned.clear();
    }
}

TEST_F(FeedFetch, AnHtmlPageLeadsToTheFeedItNamesOnce)
{
    auto rss = m_server.Serve("/shows/feed.rss", FixtureFeed());
    CLoopbackServer::Options html;
    html.contentType = "text/html; charset=utf-8";
    const QByteArray head = "<html><head><link rel='stylesheet' href='s.css'>"
                            "<link rel='alternate' type='text/html' href='/other'>";
    auto page = m_server.Serve("/shows/page",
                               head + "<LINK REL='Alternate home' TYPE='application/RSS+xml' HREF=' feed.rss '>"
                                      "<link rel='alternate' type='application/rss+xml' href='/second'></head>",
                               html);
    // Served as bytes, but its first element is html: still a page.
    auto untyped = m_server.Serve("/shows/untyped", "<!-- hi -->\n<!DOCTYPE html><html><head>"
                                                    "<link rel=alternate type=application/atom+xml href=/shows/feed.rss>");
    auto toPage = m_server.Serve("/shows/topage", head + "<link rel='alternate' type='application/rss+xml' href='page'>", html);
    auto toFile =
        m_server.Serve("/shows/tofile", head + "<link rel='alternate' type='application/rss+xml' href='file:///etc/hostname'>", html);
    // A real feed on this machine: were the link read as the user's own address, it would read.
    auto toLocalFeed = m_server.Serve("/shows/tolocalfeed",
                                      head + "<link rel='alternate' type='application/rss+xml' href='file://" +
                                          QByteArray(PODCAST_FIXTURES) + "/feeds/sample.xml'>",
                                      html);
    auto toGone = m_server.Serve("/shows/togone", head + "<link rel='alternate' type='application/rss+xml' href='nothing'>", html);
    auto noLink = m_server.Serve("/shows/nolink", head + "</head><body>A shop</body></html>", html);
    // A feed served as text/html is still a feed.
    auto typedHtml = m_server.Serve("/shows/feed-as-html", FixtureFeed(), html);
    struct Case {
        const char* name;
        std::string page;
        std::string movesTo; // empty: the podcast keeps its address
        const char* reason;  // a failure's, the start of it; null: the fetch reads
    } cases[] = {
        {"a page with a relative feed link", "/shows/page", "/shows/feed.rss", nullptr},
        {"an untyped page with an Atom link", "/shows/untyped", "/shows/feed.rss", nullptr},
        {"a link to another page is not followed further", "/shows/topage", "", "not a podcast feed"},
        {"a page cannot make the reader open a local file", "/shows/tofile", "", ""},
        {"nor a local feed", "/shows/tolocalfeed", "", ""},
        {"a link that leads nowhere", "/shows/togone", "", "HTTP 404"},
        {"a page without a feed link", "/shows/nolink", "", "not a podcast feed"},
        {"a feed served as text/html", "/shows/feed-as-html", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPodcast podcast;
        m_owned.push_back(&podcast);
        podcast.m_strUrl = m_server.url(c.page);
        Fetch(podcast);
        EXPECT_EQ(podcast.m_nStatus, c.reason ? FETCH_FAILED : FETCH_OK);
        if (c.reason) {
            EXPECT_TRUE(podcast.m_strError.startsWith(QLatin1StringView(c.reason))) << podcast.m_strError.toStdString();
        }
        EXPECT_EQ(podcast.m_pEpisodes->size(), c.reason ? 0u : 6u);
        EXPECT_EQ(podcast.m_strUrl, m_server.url(c.movesTo.empty() ? c.page : c.movesTo));
        EXPECT_EQ(podcast.m_strMovedFrom, c.movesTo.empty() ? QString() : m_server.url(c.page));
        m_owned.clear();
    }
    EXPECT_EQ(m_server.RequestCount("/second"), 0);
    EXPECT_EQ(m_server.RequestCount("/other"), 0);
    EXPECT_EQ(m_server.RequestCount("/shows/page"), 2); // once itself, once from /shows/topage: not on from there
}
