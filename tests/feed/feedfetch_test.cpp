#include "download/downloadfolder.h"
#include "framework/core/wnd.h"
#include "store/globals.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include "eventloop.h"
#include "loopbackserver.h"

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
        qputenv("MEDIAHOST_HOME", QFile::encodeName(m_home.path()));
        g_hPodcastListWnd = m_list.GetSafeHwnd();
    }
    void TearDown() override { g_hPodcastListWnd = 0; }

    struct Message {
        CPodcast* podcast;
        LPARAM firstFetch;
    };

    // Starts a fetch and waits for its message; takes the result unless told not to.
    LPARAM Fetch(CPodcast& podcast, bool take = true)
    {
        m_bTake = take;
        const size_t before = m_messages.size();
        podcast.StartFetch();
        EXPECT_TRUE(PumpUntil([&] { return m_messages.size() > before; }));
        return m_messages.empty() ? -1 : m_messages.back().firstFetch;
    }

    size_t MessagesFor(const CPodcast* podcast) const
    {
        size_t n = 0;
        for (const Message& m : m_messages)
            n += m.podcast == podcast;
        return n;
    }

    QTemporaryDir m_home;
    std::vector<CPodcast*> m_owned; // the rows of this list
    bool m_bTake = true;
    std::vector<Message> m_messages;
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

TEST(ServerKey, KeyAndFolderName)
{
    struct Case {
        const char* url;
        const char* key;
        const char* folder;
    } cases[] = {
        {"http://feeds.example.com/show/rss.xml", "http://feeds.example.com", "R/http___feeds.example.com/"},
        {"http://feeds.example.com:8080/rss", "http://feeds.example.com:8080", "R/http___feeds.example.com_8080/"},
        {"feeds.example.com/show/rss", "feeds.example.com", "R/feeds.example.com/"},
        {"https://feeds.example.com/rss", "https:", "R/https_/"},
        {"http://feeds.example.com", "http://feeds.example.com", "R/http___feeds.example.com/"},
        {"itpc://http://x.example/a", "itpc://http://x.example", "R/itpc___http___x.example/"},
        {"HTTP://x.example/a", "HTTP:", "R/HTTP_/"}, // the scheme is matched case-sensitively
        {"/home/user/feed.xml", "", "R//"},
        {"", "", "R//"},
    };
    for (const Case& c : cases) {
        const QString key = CPodcast::ServerKey(QString::fromUtf8(c.url));
        EXPECT_EQ(key, c.key) << c.url;
        EXPECT_EQ(PodcastFolder("R/", key), c.folder) << c.url;
    }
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
    const QString folder = GetDownloadRoot() + QStringLiteral("http___127.0.0.1_%1/").arg(m_server.port());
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
        EXPECT_EQ(Fetch(fresh), 1) << source.toStdString();
        EXPECT_EQ(fresh.m_nStatus, FETCH_FAILED) << source.toStdString();
        EXPECT_TRUE(fresh.m_bLoaded);
        EXPECT_FALSE(fresh.m_bFetching);
        EXPECT_TRUE(fresh.m_strTitle.isEmpty());
        EXPECT_TRUE(fresh.m_pEpisodes->empty());

        // A known podcast keeps its title, date and episodes.
        CPodcast known;
        m_owned.push_back(&known);
        known.m_strUrl = m_server.url("/good.xml");
        ASSERT_EQ(Fetch(known), 1);
        const CTimeValue published = known.m_timePublished;
        known.m_strUrl = source;
        EXPECT_EQ(Fetch(known), 0);
        EXPECT_EQ(known.m_nStatus, FETCH_FAILED) << source.toStdString();
        EXPECT_EQ(known.m_strTitle, "Sample Radio & Friends");
        EXPECT_EQ(known.m_timePublished, published);
        EXPECT_EQ(known.m_pEpisodes->size(), 6u);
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
    podcast.StartFetch(); // its result has not been taken yet
    PumpEvents();
    EXPECT_EQ(m_server.RequestCount("/slow.xml"), 1);
    EXPECT_EQ(MessagesFor(&podcast), 1u);

    EXPECT_TRUE(podcast.TakeFetchResult());
    EXPECT_FALSE(podcast.TakeFetchResult()); // nothing left to take
    EXPECT_EQ(podcast.m_pEpisodes->size(), 6u);
    EXPECT_EQ(Fetch(podcast), 0); // once taken, the next fetch runs
    EXPECT_EQ(m_server.RequestCount("/slow.xml"), 2);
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
    ASSERT_TRUE(PumpUntil([&] { return !podcast.m_hFetchThread.IsRunning(); }));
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
    // As an episode loaded from the archive: no raw text, a description of its own.
    e[3]->m_strRawDescription.clear();
    e[3]->m_strDescription = "from the archive";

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

TEST_F(FeedFetch, AMessageThatOutlivesItsPodcastIsNotTaken)
{
    auto feed = m_server.Serve("/feed.xml", FixtureFeed());
    auto podcast = std::make_unique<CPodcast>();
    const CPodcast* address = podcast.get();
    podcast->m_strUrl = m_server.url("/feed.xml");
    podcast->StartFetch();
    podcast->m_hFetchThread.Join(); // no events run meanwhile: the result waits, its message is queued
    podcast.reset();                // the podcast goes before its message is handled
    PumpEvents();
    ASSERT_EQ(MessagesFor(address), 1u); // delivered, and not taken: the list does not own it
}
