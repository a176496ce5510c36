/*
 * Starts small HTTP servers on the loopback interface inside the test process and checks what
 * FetchUrl reports about them: result code, HTTP status, body, error text, number of tries and
 * redirect target. A test registers its paths on a CLoopbackServer first, keeps the returned
 * values in locals for the whole test, then fetches server.url(path). Where the request itself
 * matters, the test reads back the headers or the request count that the server recorded for a
 * path, with requests numbered from 0. Tests that expect server errors start from QuickRetries, so
 * that repeated tries cost milliseconds.
 */
#include "framework/core/urlfetch.h"

#include "framework/core/thread.h"
#include "loopbackserver.h"
#include "testcertificates.h"
#include "testfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Retries that do not make a test wait.
CUrlRequest QuickRetries()
{
    CUrlRequest request;
    // Only the delay between tries changes; the number of tries and the timeouts keep their
    // defaults, so a test still sees the normal retry behaviour.
    request.settings.nRetryDelayMs = 10;
    return request;
}

} // namespace

TEST(UrlFetch, HttpOutcomes)
{
    CLoopbackServer server;
    QByteArray body(300000, 'b');
    CLoopbackServer::Options chunked;
    chunked.withLength = false;
    CLoopbackServer::Options drop;
    // The connection ends after 1000 of the 300000 body bytes. The status line has gone out by
    // then, which is why the dropped cases below expect status 200 together with E_FAIL.
    drop.dropAfterBytes = 1000;
    CLoopbackServer::Options dropChunked = drop;
    // Without a length the client has no byte count to compare with, so the cut has to be noticed
    // from the missing end of the body.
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
        // The status of the last response: /moved expects 200 from /plain, not the redirect's own
        // status.
        long status;
    } cases[] = {
        {"/plain", S_OK, 200},    {"/chunked", S_OK, 200},  {"/moved", S_OK, 200},
        {"/dropped", E_FAIL, 200}, {"/dropped-chunked", E_FAIL, 200},
        {"/404", E_FAIL, 404},    {"/500", E_FAIL, 500},    {"/nothing-here", E_FAIL, 404},
    };
    for (const Case& c : cases) {
        CUrlFetchResult r = FetchUrl(server.url(c.path), CUrlPolicy::NetworkOnly, QuickRetries());
        EXPECT_EQ(r.hr, c.hr) << c.path;
        EXPECT_EQ(r.nHttpStatus, c.status) << c.path;
        if (c.hr == S_OK)
            EXPECT_EQ(r.data, body) << c.path;
        else {
            // A failed fetch hands out no partial body, not even the 1000 bytes that arrived
            // before a drop.
            EXPECT_TRUE(r.data.isEmpty()) << c.path;
            EXPECT_FALSE(r.strError.isEmpty()) << c.path;
        }
    }
}

TEST(UrlFetch, DeadServerFails)
{
    // The port outlives the server. It was open a moment ago and is closed once the inner block
    // ends, so a connection to it should find no listener.
    int port;
    {
        CLoopbackServer gone;
        port = gone.port();
    }
    CUrlFetchResult r = FetchUrl(QStringLiteral("http://127.0.0.1:%1/feed").arg(port), CUrlPolicy::NetworkOnly, QuickRetries());
    EXPECT_EQ(r.hr, E_FAIL);
}

TEST(UrlFetch, LocalFilesOnlyWhenAllowed)
{
    QTemporaryDir dir;
    // The blank makes the plain path and the encoded URL differ: the URL holds %20, which has to
    // be decoded again before the file can be opened.
    const QString path = dir.filePath("a file.xml");
    ASSERT_TRUE(WriteTestFile(path, "local"));
    const QString fileUrl = QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());

    EXPECT_EQ(FetchUrl(path, CUrlPolicy::AllowLocal).data, "local");
    EXPECT_EQ(FetchUrl(fileUrl, CUrlPolicy::AllowLocal).data, "local");
    // The file exists and was just read through the same URL, so this failure comes from the
    // policy alone.
    EXPECT_EQ(FetchUrl(fileUrl, CUrlPolicy::NetworkOnly).hr, E_FAIL);
    EXPECT_EQ(FetchUrl(dir.filePath("missing.xml"), CUrlPolicy::AllowLocal).hr, E_FAIL);
    EXPECT_EQ(FetchUrl(QString(), CUrlPolicy::AllowLocal).hr, E_FAIL);

    // A redirect from the network to a local file is not followed.
    CLoopbackServer server;
    auto redirect = server.ServeRedirect("/to-file", fileUrl.toStdString());
    // AllowLocal covers the address the caller passes in, not one that a server names, so this
    // fails even under the policy that permits local files.
    EXPECT_EQ(FetchUrl(server.url("/to-file"), CUrlPolicy::AllowLocal).hr, E_FAIL);
}

TEST(UrlFetch, BodiesBeyondTheLimitAreRefused)
{
    CLoopbackServer server;
    CLoopbackServer::Options chunked;
    // With no length announced, the limit can only be applied to the bytes as they come in.
    chunked.withLength = false;
    auto big = server.Serve("/big", QByteArray(100000, 'x'), chunked);
    CUrlFetchResult r = FetchUrl(server.url("/big"), CUrlPolicy::NetworkOnly, nullptr, 50000);
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_TRUE(r.data.isEmpty());
    // The limit is inclusive: a body of exactly 100000 bytes passes a limit of 100000.
    EXPECT_EQ(FetchUrl(server.url("/big"), CUrlPolicy::NetworkOnly, nullptr, 100000).hr, S_OK);
}

TEST(UrlFetch, AbortFlagStopsASlowTransfer)
{
    CLoopbackServer server;
    CLoopbackServer::Options slow;
    slow.chunkSize = 100;
    slow.delayPerChunkMs = 100; // 100 s for the whole body
    auto endpoint = server.Serve("/slow", QByteArray(100000, 's'), slow);

    // Declared before the thread that writes it, and the thread is joined before the test ends, so
    // the reference captured below stays valid.
    std::atomic<bool> abort{false};
    CThread setter;
    setter.Start([&] {
        // Gives the transfer time to get under way, so that the flag interrupts a running transfer
        // and not one that has yet to start.
        Sleep(100);
        abort = true;
    });
    CUrlFetchResult r = FetchUrl(server.url("/slow"), CUrlPolicy::NetworkOnly, &abort);
    setter.Join();
    EXPECT_EQ(r.hr, E_ABORT);
    // Some chunks of 100 bytes may have arrived before the abort; they are not handed out.
    EXPECT_TRUE(r.data.isEmpty());
}

namespace {


// A zlib stream: what "Content-Encoding: deflate" carries.
QByteArray Deflated(const QByteArray& data) { return qCompress(data, 9).mid(4); }

} // namespace

TEST(UrlFetch, ATricklingServerCannotHoldAFetchPastItsDeadline)
{
    CLoopbackServer server;
    CLoopbackServer::Options trickle;
    // 3 bytes every 300 ms are 10 bytes a second, about 10000 seconds for the whole body. The
    // connection is never idle for long, so only a limit on the total time can end this fetch.
    trickle.chunkSize = 3;
    trickle.delayPerChunkMs = 300;
    auto slow = server.Serve("/slow.xml", QByteArray(100000, 'x'), trickle);
    CUrlRequest request = QuickRetries();
    request.settings.nFeedTimeoutSeconds = 1;
    // A timeout counts as worth another try, so a single try keeps the test near one second and
    // makes the timeout the final result.
    request.settings.nMaxTries = 1;
    const CUrlFetchResult r = FetchUrl(server.url("/slow.xml"), CUrlPolicy::NetworkOnly, request);
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(r.strError, "timed out");
}

TEST(UrlFetch, IdentifiesItselfAndDecodesCompressedFeedsWithinTheCap)
{
    CLoopbackServer server;
    // 200011 bytes once decoded: 200000 blanks between a 5-byte and a 6-byte tag. They compress
    // very well, so the comparison below shows that the body was really decoded.
    const QByteArray feed = "<rss>" + QByteArray(200000, ' ') + "</rss>";
    CLoopbackServer::Options deflate;
    deflate.headers = {{"Content-Encoding", "deflate"}};
    auto small = server.Serve("/feed.xml", Deflated(feed), deflate);
    // A few kilobytes on the wire that decode to 64 MB.
    auto bomb = server.Serve("/bomb.xml", Deflated(QByteArray(64 << 20, 'a')), deflate);

    CUrlFetchResult r = FetchUrl(server.url("/feed.xml"), CUrlPolicy::NetworkOnly);
    // An assertion that ends the test here: the header checks below need a request that was made
    // and answered.
    ASSERT_EQ(r.hr, S_OK) << r.strError.toStdString();
    EXPECT_EQ(r.data, feed);
    EXPECT_NE(server.RequestHeader("/feed.xml", 0, "Accept-Encoding").find("deflate"), std::string::npos);
    EXPECT_NE(server.RequestHeader("/feed.xml", 0, "Accept-Encoding").find("gzip"), std::string::npos);
    // The macro expands to a string literal, which the compiler joins to the one before it.
    EXPECT_EQ(server.RequestHeader("/feed.xml", 0, "User-Agent"), "mediahost/" MEDIAHOST_TEST_VERSION);

    CUrlRequest named;
    named.settings.strUserAgent = "Custom/2";
    EXPECT_EQ(FetchUrl(server.url("/feed.xml"), CUrlPolicy::NetworkOnly, named).hr, S_OK);
    // Index 1 is the second request for this path; the fetch with the default name was index 0.
    EXPECT_EQ(server.RequestHeader("/feed.xml", 1, "User-Agent"), "Custom/2");

    // The cap of 1048576 bytes is applied to the decoded data. The compressed stream is far
    // smaller than that, so a check of the received bytes alone would let all 67108864 decoded
    // bytes through.
    r = FetchUrl(server.url("/bomb.xml"), CUrlPolicy::NetworkOnly, CUrlRequest{}, nullptr, 1 << 20);
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_TRUE(r.strError.startsWith("document larger than")) << r.strError.toStdString();
    EXPECT_TRUE(r.data.isEmpty());
}

TEST(UrlFetch, ValidatorsMakeAConditionalRequestAnswered304)
{
    CLoopbackServer server;
    CLoopbackServer::Options validated;
    // Lets the server answer 304 when a request carries a validator that matches the headers set
    // below.
    validated.conditional = true;
    validated.headers = {{"ETag", "\"v1\""}, {"Last-Modified", "Tue, 01 Oct 2024 10:00:00 GMT"}};
    auto feed = server.Serve("/feed.xml", "<rss/>", validated);

    CUrlFetchResult first = FetchUrl(server.url("/feed.xml"), CUrlPolicy::NetworkOnly);
    ASSERT_EQ(first.hr, S_OK);
    EXPECT_FALSE(first.bNotModified);
    EXPECT_EQ(first.strETag, "\"v1\"");
    EXPECT_EQ(first.strLastModified, "Tue, 01 Oct 2024 10:00:00 GMT");

    // Either validator alone is enough for a 304. An outdated tag or no validator at all brings
    // the full body again.
    struct Case {
        QString etag;
        QString lastModified;
        bool notModified;
    } cases[] = {
        {"\"v1\"", "", true},
        {"", "Tue, 01 Oct 2024 10:00:00 GMT", true},
        {"\"v0\"", "", false},
        {"", "", false},
    };
    // Request 0 was the unconditional fetch above, so the first case of the loop is request 1.
    int n = 1;
    for (const Case& c : cases) {
        CUrlRequest request;
        request.strETag = c.etag;
        request.strLastModified = c.lastModified;
        const CUrlFetchResult r = FetchUrl(server.url("/feed.xml"), CUrlPolicy::NetworkOnly, request);
        // Not modified is a success with an empty body. A caller has to look at bNotModified
        // before it takes empty data for an empty document.
        EXPECT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.bNotModified, c.notModified) << c.etag.toStdString();
        EXPECT_EQ(r.data, c.notModified ? QByteArray() : QByteArray("<rss/>"));
        // For a case without a validator the expected value is the empty string, so an invented
        // tag or date would show up here.
        EXPECT_EQ(server.RequestHeader("/feed.xml", n, "If-None-Match"), c.etag.toStdString());
        EXPECT_EQ(server.RequestHeader("/feed.xml", n, "If-Modified-Since"), c.lastModified.toStdString());
        ++n;
    }
}

TEST(UrlFetch, ServerTroubleIsTriedAgainUpToThreeTimes)
{
    CLoopbackServer server;
    CLoopbackServer::Options now;
    // A Retry-After of 0 asks for the next try without a wait.
    now.headers = {{"Retry-After", "0"}};
    auto flaky = server.ServeSequence("/flaky", {{503, {}, now}, {200, "ok", {}}});
    // These two errors carry no Retry-After, so the waits come from the back-off, which starts
    // from the 10 ms of QuickRetries. The third answer succeeds, on the last try that is allowed.
    auto backOff = server.ServeSequence("/backoff", {{502, {}, {}}, {504, {}, {}}, {200, "ok", {}}});
    auto down = server.ServeStatus("/down", 503);
    auto missing = server.ServeStatus("/missing", 404);
    auto busy = server.ServeSequence("/busy", {{429, {}, now}, {200, "ok", {}}});

    struct Case {
        const char* path;
        HRESULT hr;
        // The number of requests the server must see. A lasting 503 uses up all three tries, while
        // a 404 is final after the first.
        int requests;
        const char* error;
    } cases[] = {
        {"/flaky", S_OK, 2, ""},
        {"/backoff", S_OK, 3, ""},
        {"/busy", S_OK, 2, ""},
        {"/down", E_FAIL, 3, "HTTP 503 Service Unavailable"},
        {"/missing", E_FAIL, 1, "HTTP 404 Not Found"},
    };
    for (const Case& c : cases) {
        const CUrlFetchResult r = FetchUrl(server.url(c.path), CUrlPolicy::NetworkOnly, QuickRetries());
        EXPECT_EQ(r.hr, c.hr) << c.path;
        // The fetch's own count and the server's count are checked against the same number, so a
        // try that never reached the server, or one that was not counted, is noticed.
        EXPECT_EQ(r.nTries, c.requests) << c.path;
        EXPECT_EQ(server.RequestCount(c.path), c.requests) << c.path;
        EXPECT_EQ(r.strError, c.error) << c.path;
    }
}

TEST(UrlFetch, AnAbortEndsTheWaitForTheNextTryAtOnce)
{
    CLoopbackServer server;
    CLoopbackServer::Options later;
    later.headers = {{"Retry-After", "60"}};
    auto busy = server.ServeSequence("/busy", {{503, {}, later}});
    std::atomic<bool> abort{false};
    // Written by the fetching thread and read here only after Join, so the two threads never use
    // it at the same time.
    CUrlFetchResult r;
    CThread fetch;
    fetch.Start([&] { r = FetchUrl(server.url("/busy"), CUrlPolicy::NetworkOnly, CUrlRequest{}, &abort); });
    // The flag may be set only after the first request has arrived; set earlier, it could end the
    // fetch before any request and the count of 1 below would fail.
    while (server.RequestCount("/busy") == 0)
        Sleep(5);
    abort = true;
    fetch.Join(); // without the abort this would take a minute
    EXPECT_EQ(r.hr, E_ABORT);
    EXPECT_EQ(server.RequestCount("/busy"), 1);
}

TEST(UrlFetch, PermanentRedirectsTellTheNewAddressTemporaryOnesDoNot)
{
    CLoopbackServer server;
    auto feed = server.Serve("/new.xml", "<rss/>");
    auto permanent = server.ServeRedirect("/301.xml", "/new.xml", 301);
    auto permanent308 = server.ServeRedirect("/308.xml", "/new.xml", 308);
    auto temporary = server.ServeRedirect("/302.xml", "/new.xml", 302);
    auto temporary307 = server.ServeRedirect("/307.xml", "/new.xml", 307);
    // A permanent hop followed by a temporary one: /301-302.xml leads to /302.xml, which leads to
    // /new.xml. The body comes from the end of the chain, but the lasting address is /302.xml.
    auto chain = server.ServeRedirect("/301-302.xml", "/302.xml", 301);
    struct Case {
        const char* path;
        std::string moved;
    } cases[] = {
        {"/new.xml", ""}, {"/301.xml", "/new.xml"}, {"/308.xml", "/new.xml"},
        {"/302.xml", ""}, {"/307.xml", ""},         {"/301-302.xml", "/302.xml"},
    };
    for (const Case& c : cases) {
        const CUrlFetchResult r = FetchUrl(server.url(c.path), CUrlPolicy::NetworkOnly);
        ASSERT_EQ(r.hr, S_OK) << c.path;
        EXPECT_EQ(r.data, "<rss/>");
        // The cases name paths, while the result holds a full address, hence server.url. It stays
        // empty when nothing moved for good.
        EXPECT_EQ(r.strPermanentUrl, c.moved.empty() ? QString() : server.url(c.moved)) << c.path;
    }
}

TEST(UrlFetch, CertificatesAreVerifiedAgainstTheTrustedAuthority)
{
    // Declared first and therefore destroyed last: the directory and the certificate files made in
    // it exist for as long as the servers and fetches use them.
    QTemporaryDir dir;
    CTestCertificates certs;
    ASSERT_TRUE(certs.Make(dir.path())) << certs.strError.toStdString();
    CLoopbackServer good(certs.strServerCert, certs.strServerKey);
    CLoopbackServer wrongHost(certs.strWrongHostCert, certs.strWrongHostKey);
    auto a = good.Serve("/feed.xml", "<rss/>");
    auto b = wrongHost.Serve("/feed.xml", "<rss/>");

    CUrlRequest trusting;
    // Only requests that carry this bundle accept the test authority; the setting belongs to the
    // request and does not affect the fetch with defaults below.
    trusting.settings.strCaBundle = certs.strCaFile;
    CUrlFetchResult r = FetchUrl(good.url("/feed.xml"), CUrlPolicy::NetworkOnly, trusting);
    EXPECT_EQ(r.hr, S_OK) << r.strError.toStdString();
    EXPECT_EQ(r.data, "<rss/>");

    // The system's authorities do not know the test authority.
    r = FetchUrl(good.url("/feed.xml"), CUrlPolicy::NetworkOnly);
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_TRUE(r.strError.startsWith("certificate problem: ")) << r.strError.toStdString();
    // A certificate does not get better by asking again, so the failure is final after one try.
    EXPECT_EQ(r.nTries, 1);

    r = FetchUrl(wrongHost.url("/feed.xml"), CUrlPolicy::NetworkOnly, trusting);
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_TRUE(r.strError.startsWith("certificate problem: ")) << r.strError.toStdString();
    // The authority is accepted here, so what fails is the host name. The address in the message
    // tells this failure from an unknown authority.
    EXPECT_TRUE(r.strError.contains("127.0.0.1")) << r.strError.toStdString();
}

TEST(UrlFetch, TheProxySettingOverridesTheEnvironment)
{
    CLoopbackServer proxy;
    CLoopbackServer other;
    auto viaSetting = proxy.Serve("/feed.xml", "<rss>setting</rss>");
    auto viaEnvironment = other.Serve("/feed.xml", "<rss>environment</rss>");
    // Null when the variable was not set at all, which differs from set but empty; the restore at
    // the end relies on that difference.
    const QByteArray saved = qgetenv("http_proxy");
    // This changes the environment of the whole process. The checks that follow are EXPECT and not
    // ASSERT, so a failed one still reaches the lines that restore the old value.
    qputenv("http_proxy", other.url("").toUtf8());
    // Names under .invalid never resolve, so an answer can only have come through a proxy, and its
    // text tells which one.
    const QString address = QStringLiteral("http://feeds.example.invalid/feed.xml");

    CUrlFetchResult r = FetchUrl(address, CUrlPolicy::NetworkOnly);
    EXPECT_EQ(r.data, "<rss>environment</rss>") << r.strError.toStdString();
    CUrlRequest request;
    // The environment still points at the other server, so the answer from this one shows that the
    // setting wins.
    request.settings.strProxy = proxy.url("");
    r = FetchUrl(address, CUrlPolicy::NetworkOnly, request);
    EXPECT_EQ(r.data, "<rss>setting</rss>") << r.strError.toStdString();
    // The proxy receives the host of the wanted address, not its own.
    EXPECT_EQ(proxy.RequestHeader("/feed.xml", 0, "Host"), "feeds.example.invalid");
    if (saved.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", saved);
}
