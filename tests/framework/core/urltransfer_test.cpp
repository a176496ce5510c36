// The pieces that fetches and downloads share: the setup of a transfer, the short reasons
// of failures, which failures are tried again and after how long, and how a redirect chain
// tells a move.
#include "framework/core/urltransfer.h"

#include "loopbackserver.h"

#include <gtest/gtest.h>

#include <cerrno>

// A transfer result is judged by the curl code and, for CURLE_HTTP_RETURNED_ERROR, by the HTTP
// status as well. Retries follow a list of statuses and not the whole 5xx range: 500, 502, 503 and
// 504 are tried again, 501 and 599 are not. A status without a known phrase is shown as its bare
// number.
TEST(UrlTransfer, FailuresGetShortReasons)
{
    struct Case {
        CURLcode code;
        long status;
        // The longer message that curl gives. It reaches the reader only for certificate failures,
        // with its leading "SSL certificate problem: " or "SSL: " replaced by a common prefix; the
        // other codes get a fixed text.
        const char* detail;
        const char* text;
        bool retry;
    } cases[] = {
        {CURLE_HTTP_RETURNED_ERROR, 404, "", "HTTP 404 Not Found", false},
        {CURLE_HTTP_RETURNED_ERROR, 410, "", "HTTP 410 Gone", false},
        {CURLE_HTTP_RETURNED_ERROR, 403, "", "HTTP 403 Forbidden", false},
        {CURLE_HTTP_RETURNED_ERROR, 416, "", "HTTP 416 Range Not Satisfiable", false},
        {CURLE_HTTP_RETURNED_ERROR, 408, "", "HTTP 408 Request Timeout", true},
        {CURLE_HTTP_RETURNED_ERROR, 429, "", "HTTP 429 Too Many Requests", true},
        {CURLE_HTTP_RETURNED_ERROR, 500, "", "HTTP 500 Internal Server Error", true},
        {CURLE_HTTP_RETURNED_ERROR, 501, "", "HTTP 501 Not Implemented", false},
        {CURLE_HTTP_RETURNED_ERROR, 502, "", "HTTP 502 Bad Gateway", true},
        {CURLE_HTTP_RETURNED_ERROR, 503, "", "HTTP 503 Service Unavailable", true},
        {CURLE_HTTP_RETURNED_ERROR, 504, "", "HTTP 504 Gateway Timeout", true},
        {CURLE_HTTP_RETURNED_ERROR, 599, "", "HTTP 599", false},
        {CURLE_COULDNT_RESOLVE_HOST, 0, "Could not resolve host: x.invalid", "host not found", false},
        {CURLE_COULDNT_CONNECT, 0, "Failed to connect", "connection refused", true},
        {CURLE_OPERATION_TIMEDOUT, 0, "Operation timed out after 1000 ms", "timed out", true},
        {CURLE_RECV_ERROR, 0, "", "connection lost", true},
        {CURLE_PARTIAL_FILE, 0, "", "connection lost", true},
        {CURLE_PEER_FAILED_VERIFICATION, 0, "SSL certificate problem: self-signed certificate",
         "certificate problem: self-signed certificate", false},
        {CURLE_PEER_FAILED_VERIFICATION, 0, "SSL: no alternative certificate subject name matches target host name 'x'",
         "certificate problem: no alternative certificate subject name matches target host name 'x'", false},
        {CURLE_TOO_MANY_REDIRECTS, 0, "", "too many redirects", false},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, "", "address not allowed", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TransferErrorText(c.code, c.status, c.detail), QString::fromUtf8(c.text)) << c.text;
        EXPECT_EQ(IsRetryable(c.code, c.status), c.retry) << c.text;
    }
    // Failed writes are told by errno. A full disk and a used-up quota read the same.
    EXPECT_EQ(WriteErrorText(ENOSPC), "disk full");
    EXPECT_EQ(WriteErrorText(EDQUOT), "disk full");
    EXPECT_EQ(WriteErrorText(EFBIG), "file too large");
}

TEST(UrlTransfer, RetryWaitsFollowRetryAfterOrBackOffWithJitter)
{
    // The arguments are the number of the try that failed, the wait the server asked for in
    // milliseconds, and the base of the back-off. A wait of 0 is a real answer and must not be
    // taken for "none given", which is -1.
    EXPECT_EQ(RetryDelayMs(1, 0, 1000), 0);
    EXPECT_EQ(RetryDelayMs(1, 5000, 1000), 5000);
    EXPECT_EQ(RetryDelayMs(2, 3600 * 1000, 1000), 60 * 1000); // capped
    // The back-off is random, so many draws are checked against its bounds. The base doubles with
    // each try and varies by 20 percent: 1000 gives 800 to 1200 after the first try, 2000 gives
    // 1600 to 2400 after the second.
    for (int i = 0; i < 200; ++i) {
        const qint64 first = RetryDelayMs(1, -1, 1000);
        const qint64 second = RetryDelayMs(2, -1, 1000);
        EXPECT_GE(first, 800);
        EXPECT_LE(first, 1200);
        EXPECT_GE(second, 1600);
        EXPECT_LE(second, 2400);
    }
    EXPECT_FALSE(WaitUnlessStopped(60 * 1000, [] { return true; })); // a stop ends the wait at once
    // True means that the whole wait passed without a stop; a wait of 0 is over at once.
    EXPECT_TRUE(WaitUnlessStopped(0, [] { return false; }));
}

TEST(UrlTransfer, RetryAfterValuesThatNameNoWaitFallBackToTheBackOff)
{
    struct Case {
        QByteArray value;
        // Milliseconds, or -1 when the value names no usable wait. 120 seconds would be 120000 and
        // is cut to 60000.
        qint64 ms;
    } cases[] = {
        {"120", 60 * 1000}, // capped
        {"5", 5000},
        {"0", 0},
        {"-5", -1},
        {"-1", -1},
        {"soon", -1},
        {"", -1},
        {"Mon, 01 Jan 2001 00:00:00 GMT", 0}, // a date already past: no wait
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseRetryAfter(c.value), c.ms) << c.value.toStdString();
    // The two functions chained as a fetch needs them: "-5" parses to -1, and -1 selects the
    // back-off. A negative number passed on as it stands would not be a wait at all.
    const qint64 backOff = RetryDelayMs(1, ParseRetryAfter("-5"), 1000);
    EXPECT_GE(backOff, 800);
    EXPECT_LE(backOff, 1200);
}

TEST(UrlTransfer, OnlyLeadingPermanentRedirectsMoveTheAddress)
{
    using Hops = std::vector<CResponseHeaders::CHop>;
    struct Case {
        // One entry for each response, in order: its status and the address that gave it. A
        // redirect's target is therefore the address of the next entry.
        Hops hops;
        const char* moved;
    } cases[] = {
        {{{200, "http://a/feed"}}, ""},
        {{{301, "http://a/feed"}, {200, "http://b/feed"}}, "http://b/feed"},
        {{{308, "http://a/feed"}, {301, "http://b/feed"}, {200, "http://c/feed"}}, "http://c/feed"},
        {{{302, "http://a/feed"}, {200, "http://b/feed"}}, ""},
        {{{307, "http://a/feed"}, {301, "http://b/feed"}, {200, "http://c/feed"}}, ""},
        // A temporary hop after a permanent one: the feed moved to where the 301 pointed.
        {{{301, "http://a/feed"}, {302, "http://b/feed"}, {200, "http://c/feed"}}, "http://b/feed"},
    };
    for (const Case& c : cases) {
        CResponseHeaders headers;
        headers.hops = c.hops;
        // The address moves along the permanent hops at the front and stops at the first other
        // status. With 308, 301, 200 it passes a and b and ends at c; with 307 first it does not
        // move, whatever follows.
        EXPECT_EQ(headers.PermanentAddress(), QByteArray(c.moved)) << c.moved;
    }
}

namespace {

// A write callback for libcurl. It has to return the number of bytes it was given, since a
// different count makes libcurl fail the transfer.
size_t KeepBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<QByteArray*>(user)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

} // namespace

TEST(UrlTransfer, ASetUpTransferSendsTheSettingsAndTheGivenValidatorsOnly)
{
    CLoopbackServer server;
    CLoopbackServer::Options options;
    options.headers = {{"ETag", "\"v2\""}};
    const auto doc = server.Serve("/doc", "body", options);
    const auto gone = server.ServeStatus("/gone", 404);
    CNetworkSettings settings;
    // The settings are handed over by pointer below, so they are declared outside the loop and
    // outlive each transfer.
    settings.strUserAgent = QStringLiteral("probe/1");

    struct Case {
        const char* path;
        CTransferKind kind;
        CURLcode code;
        long status;
        QByteArray body;
    };
    const Case cases[] = {
        {"/doc", CTransferKind::Feed, CURLE_OK, 200, "body"},
        {"/doc", CTransferKind::File, CURLE_OK, 200, "body"},
        // An error status fails the transfer before any body is taken.
        {"/gone", CTransferKind::File, CURLE_HTTP_RETURNED_ERROR, 404, ""},
    };
    // Counts the requests for /doc so far, because the server numbers requests separately for each
    // path. The two /doc cases read index 0 and 1, and /gone reads its own index 0.
    int requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Declared before the transfer that writes to it through KeepBody, so it is destroyed
        // after that transfer.
        QByteArray body;
        CTransferSetup transfer;
        // Two validators are given, one of them empty. The empty one must not reach the server as
        // a value, which the If-Modified-Since check below confirms.
        ASSERT_TRUE(transfer.Prepare({server.url(c.path).toUtf8(), CUrlPolicy::NetworkOnly, &settings, c.kind,
                                      {{"If-None-Match", "\"v1\""}, {"If-Modified-Since", ""}}, KeepBody, &body}));
        EXPECT_EQ(transfer.Perform(), c.code);
        EXPECT_EQ(transfer.ResponseCode(), c.status);
        // Empty for the 404, as KeepBody is not given the text of an error page.
        EXPECT_EQ(body, c.body);
        const int n = c.status == 200 ? requests++ : 0;
        EXPECT_EQ(server.RequestHeader(c.path, n, "User-Agent"), "probe/1");
        EXPECT_EQ(server.RequestHeader(c.path, n, "If-None-Match"), "\"v1\"");
        EXPECT_EQ(server.RequestHeader(c.path, n, "If-Modified-Since"), "");
        // The response headers are of interest on success, the error text on failure; a failed
        // transfer has to leave some text behind.
        if (c.status == 200)
            EXPECT_EQ(transfer.Headers().etag, "\"v2\"");
        else
            EXPECT_NE(std::string(transfer.ErrorText()), "");
    }
}
