// The demo podcast: the feed and episodes made at build time, served on 127.0.0.1 with the
// real port in every address, read by the system's own feed reader, downloaded over its
// URL download, and accepted as audio by the media graph.
#include "demofeedserver.h"

#include "framework/core/urldownload.h"
#include "framework/core/urlfetch.h"
#include "host/globalfunc.h"
#include "host/graph.h"
#include "store/feedresult.h"
#include "store/podcast.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// LoadFeed gets its address from the CFeedResult and leaves status, title, picture and items in
// that same object, so the checks read the result and not the podcast.
TEST(HostPartsDemo, FeedIsReadByTheFeedReaderWithTheServersAddresses)
{
    CDemoFeedServer server;
    const QString url = server.Start();
    ASSERT_FALSE(url.isEmpty()) << server.GetError().toStdString();
    ASSERT_GT(server.GetPort(), 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server.GetPort());
    EXPECT_EQ(url, base + QStringLiteral("feed.xml"));
    EXPECT_EQ(server.Start(), url); // already running: same address

    CPodcast podcast;
    CFeedResult result;
    result.strUrl = url;
    podcast.LoadFeed(result);
    ASSERT_EQ(result.nStatus, FETCH_OK) << result.strError.toStdString();
    ASSERT_TRUE(result.title.has_value());
    EXPECT_EQ(*result.title, QStringLiteral("Tone Talk (demo)"));
    // Fatal, because items.front() below needs at least one item.
    ASSERT_GE(result.items.size(), 3u);
    ASSERT_LE(result.items.size(), 4u);
    // The podcast's and the episodes' artwork is served beside them.
    ASSERT_TRUE(result.image.has_value());
    EXPECT_EQ(*result.image, base + QStringLiteral("artwork/cover.png"));
    for (const QString& picture : {*result.image, result.items.front()->FeedInfo().strImage}) {
        SCOPED_TRACE(picture.toStdString());
        const CUrlFetchResult fetched = FetchUrl(picture, CUrlPolicy::NetworkOnly);
        ASSERT_EQ(fetched.hr, S_OK);
        // A PNG file begins with the byte 0x89 and the letters PNG; the hex escape ends at the P,
        // which is no hex digit.
        EXPECT_TRUE(fetched.data.startsWith("\x89PNG"));
        EXPECT_EQ(fetched.strContentType, QStringLiteral("image/png"));
    }

    QTemporaryDir dir;
    for (const auto& episode : result.items) {
        SCOPED_TRACE(episode->m_strTitle.toStdString());
        EXPECT_FALSE(episode->m_strTitle.isEmpty());
        EXPECT_NE(episode->m_timePublished, 0);
        EXPECT_EQ(episode->m_nKind.load(), MEDIA_AUDIO);
        EXPECT_TRUE(episode->m_strUrl.startsWith(base + QStringLiteral("episodes/"))) << episode->m_strUrl.toStdString();
        // A token left in an address would mean that the server had not put its own address in its
        // place.
        EXPECT_FALSE(episode->m_strUrl.contains(QLatin1String(CDemoFeedServer::kBaseToken)));

        // Section -1 is the part after the last slash, so .../episodes/tone-talk-01-welcome.mp3 is
        // saved as tone-talk-01-welcome.mp3 in the temporary folder.
        const QString file = dir.filePath(episode->m_strUrl.section(u'/', -1));
        ASSERT_EQ(URLDownloadToFile(episode->m_strUrl, file, nullptr, CUrlPolicy::NetworkOnly), S_OK);
        // The announced length is the real one.
        EXPECT_EQ(QFileInfo(file).size(), episode->m_nSize.load());
        CGraph graph;
        graph.SetFile(file);
        ASSERT_GE(graph.Load(), 0);
        // Compared for equality, not as a bit test: a further flag beside the audio one fails too.
        EXPECT_EQ(graph.GetMediaFlags(), MEDIA_FLAG_AUDIO);
        EXPECT_GT(graph.GetDuration(), 2.0);
        EXPECT_LT(graph.GetDuration(), 10.0);
    }
}

TEST(HostPartsDemo, EpisodesCarryTags)
{
    // Reads the files straight from the demo folder; no server runs here.
    const QDir folder(CDemoFeedServer::DefaultFolder());
    // Sorted by name, since the title and track number expected below are those of the first
    // episode.
    const QStringList episodes = folder.entryList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name);
    ASSERT_GE(episodes.size(), 3) << folder.absolutePath().toStdString();
    BrellinMovieInfo movie;
    BrellinMetaInfo meta;
    ASSERT_EQ(CGlobalFunc::GetMediaMetaInfo(folder.filePath(episodes.first()), &movie, &meta), 0);
    EXPECT_EQ(meta.m_strTitle, QByteArray("Welcome to Tone Talk"));
    EXPECT_EQ(meta.m_strAlbum, QByteArray("Tone Talk (demo)"));
    EXPECT_EQ(meta.m_nTrack, 1);
    EXPECT_FALSE(meta.m_strArtist.isEmpty());
}

TEST(HostPartsDemo, OnlyTheFeedAndItsEpisodesAreServedAndStopEndsServing)
{
    CDemoFeedServer server;
    const QString url = server.Start();
    ASSERT_FALSE(url.isEmpty()) << server.GetError().toStdString();
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.GetPort());
    // Bare folders, a step to the parent, a path continued below a file, a name outside the demo,
    // and last a picture and an episode each asked for in the other's folder.
    for (const char* path : {"/", "/episodes/", "/episodes/../feed.xml.bak", "/feed.xml/x", "/CMakeFiles",
                             "/artwork/", "/episodes/cover.png", "/artwork/tone-talk-01-welcome.mp3"}) {
        SCOPED_TRACE(path);
        const CUrlFetchResult r = FetchUrl(base + QLatin1String(path), CUrlPolicy::NetworkOnly);
        EXPECT_NE(r.hr, S_OK);
        // The 404 shows that the server itself refused; a failed connection would also give an hr
        // other than S_OK.
        EXPECT_EQ(r.nHttpStatus, 404);
    }
    // The feed still arrives after the refusals, so the 404s above do not come from a server that
    // refuses everything.
    const CUrlFetchResult feed = FetchUrl(url, CUrlPolicy::NetworkOnly);
    ASSERT_EQ(feed.hr, S_OK);
    EXPECT_TRUE(feed.data.contains(base.toUtf8() + "/episodes/"));

    server.Stop();
    EXPECT_FALSE(server.IsRunning());
    EXPECT_TRUE(server.GetFeedUrl().isEmpty());
    // Uses the address kept from before Stop, as GetFeedUrl is empty by now.
    EXPECT_NE(FetchUrl(url, CUrlPolicy::NetworkOnly).hr, S_OK);
    // And it starts again.
    EXPECT_FALSE(server.Start().isEmpty());
}

// A taken port (another demo running, say) moves the server to a free one, with the
// addresses in its feed following.
TEST(HostPartsDemo, TakenPortFallsBackToAFreeOne)
{
    CDemoFeedServer first;
    // Port 0 lets this server start whatever else holds the usual port; it must keep running while
    // the second one asks for its port.
    ASSERT_FALSE(first.Start(0).isEmpty()) << first.GetError().toStdString();
    CDemoFeedServer second;
    const QString url = second.Start(first.GetPort());
    ASSERT_FALSE(url.isEmpty()) << second.GetError().toStdString();
    EXPECT_NE(second.GetPort(), first.GetPort());
    // Both feeds are fetched, so the first server must go on serving its own port after the second
    // has started.
    for (CDemoFeedServer* server : {&first, &second}) {
        const CUrlFetchResult feed = FetchUrl(server->GetFeedUrl(), CUrlPolicy::NetworkOnly);
        ASSERT_EQ(feed.hr, S_OK);
        EXPECT_TRUE(feed.data.contains(QStringLiteral("http://127.0.0.1:%1/episodes/").arg(server->GetPort()).toUtf8()));
    }
}

TEST(HostPartsDemo, MissingDemoFilesGiveAClearError)
{
    QTemporaryDir empty;
    // The folder is declared before the server and therefore outlives it.
    CDemoFeedServer server(empty.path());
    // Start reports failure by an empty address, and GetError then names the file that could not
    // be had.
    EXPECT_TRUE(server.Start().isEmpty());
    EXPECT_FALSE(server.IsRunning());
    EXPECT_TRUE(server.GetError().contains(QStringLiteral("feed.xml"))) << server.GetError().toStdString();
}
