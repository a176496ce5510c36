#include "framework/core/urlfetch.h"

#include "framework/core/thread.h"
#include "loopbackserver.h"
#include "testfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

TEST(UrlFetch, HttpOutcomes)
{
    CLoopbackServer server;
    QByteArray body(300000, 'b');
    CLoopbackServer::Options chunked;
    chunked.withLength = false;
    CLoopbackServer::Options drop;
    drop.dropAfterBytes = 1000;
    CLoopbackServer::Options dropChunked = drop;
    dropChunked.withLength = false;
    auto plain = server.Serve("/plain", body);
    auto chunks = server.Serve("/chunked", body, chunked);
    auto moved = server.ServeRedirect("/moved", "/plain");
    auto dropped = server.Serve("/dropped", body, drop);
    auto droppedChunked = server.Serve("/dropped-chunked", body, dropChunked);
    auto e404 = server.ServeStatus("/404", 404);
    auto e500 = server.ServeStatus("/500", 500);

    struct Case {
        const char* path;
        HRESULT hr;
        long status;
    } cases[] = {
        {"/plain", S_OK, 200},    {"/chunked", S_OK, 200},  {"/moved", S_OK, 200},
        {"/dropped", E_FAIL, 200}, {"/dropped-chunked", E_FAIL, 200},
        {"/404", E_FAIL, 404},    {"/500", E_FAIL, 500},    {"/nothing-here", E_FAIL, 404},
    };
    for (const Case& c : cases) {
        CUrlFetchResult r = FetchUrl(server.url(c.path), CUrlPolicy::NetworkOnly);
        EXPECT_EQ(r.hr, c.hr) << c.path;
        EXPECT_EQ(r.nHttpStatus, c.status) << c.path;
        if (c.hr == S_OK)
            EXPECT_EQ(r.data, body) << c.path;
        else {
            EXPECT_TRUE(r.data.isEmpty()) << c.path;
            EXPECT_FALSE(r.strError.isEmpty()) << c.path;
        }
    }
}

TEST(UrlFetch, DeadServerFails)
{
    int port;
    {
        CLoopbackServer gone;
        port = gone.port();
    }
    CUrlFetchResult r = FetchUrl(QStringLiteral("http://127.0.0.1:%1/feed").arg(port), CUrlPolicy::NetworkOnly);
    EXPECT_EQ(r.hr, E_FAIL);
}

TEST(UrlFetch, LocalFilesOnlyWhenAllowed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a file.xml");
    ASSERT_TRUE(WriteTestFile(path, "local"));
    const QString fileUrl = QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());

    EXPECT_EQ(FetchUrl(path, CUrlPolicy::AllowLocal).data, "local");
    EXPECT_EQ(FetchUrl(fileUrl, CUrlPolicy::AllowLocal).data, "local");
    EXPECT_EQ(FetchUrl(fileUrl, CUrlPolicy::NetworkOnly).hr, E_FAIL);
    EXPECT_EQ(FetchUrl(dir.filePath("missing.xml"), CUrlPolicy::AllowLocal).hr, E_FAIL);
    EXPECT_EQ(FetchUrl(QString(), CUrlPolicy::AllowLocal).hr, E_FAIL);

    // A redirect from the network to a local file is not followed.
    CLoopbackServer server;
    auto redirect = server.ServeRedirect("/to-file", fileUrl.toStdString());
    EXPECT_EQ(FetchUrl(server.url("/to-file"), CUrlPolicy::AllowLocal).hr, E_FAIL);
}

TEST(UrlFetch, BodiesBeyondTheLimitAreRefused)
{
    CLoopbackServer server;
    CLoopbackServer::Options chunked;
    chunked.withLength = false;
    auto big = server.Serve("/big", QByteArray(100000, 'x'), chunked);
    CUrlFetchResult r = FetchUrl(server.url("/big"), CUrlPolicy::NetworkOnly, nullptr, 50000);
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_TRUE(r.data.isEmpty());
    EXPECT_EQ(FetchUrl(server.url("/big"), CUrlPolicy::NetworkOnly, nullptr, 100000).hr, S_OK);
}

TEST(UrlFetch, AbortFlagStopsASlowTransfer)
{
    CLoopbackServer server;
    CLoopbackServer::Options slow;
    slow.chunkSize = 100;
    slow.delayPerChunkMs = 100; // 100 s for the whole body
    auto endpoint = server.Serve("/slow", QByteArray(100000, 's'), slow);

    std::atomic<bool> abort{false};
    CThread setter;
    setter.Start([&] {
        Sleep(100);
        abort = true;
    });
    CUrlFetchResult r = FetchUrl(server.url("/slow"), CUrlPolicy::NetworkOnly, &abort);
    setter.Join();
    EXPECT_EQ(r.hr, E_ABORT);
    EXPECT_TRUE(r.data.isEmpty());
}
