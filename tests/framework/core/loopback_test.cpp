// The loopback server is a seam of many tests; this pins down the behaviours they rely on.
#include "framework/core/curlhandle.h"

#include "loopbackserver.h"

#include <gtest/gtest.h>

namespace {

// curl hands over a body in pieces, so each is added to the string behind user; returning any
// count other than size * n makes curl fail the transfer.
size_t Append(char* data, size_t size, size_t n, void* user)
{
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

struct Fetched {
    CURLcode code;
    long status;
    std::string body;
};

Fetched Fetch(const QString& url)
{
    CCurlHandle curl;
    ApplyCommonOptions(curl.get(), CUrlPolicy::NetworkOnly, CNetworkSettings{}, CTransferKind::File);
    // Has to stay in place until curl_easy_perform returns, because curl writes through the
    // address of its body.
    Fetched f{};
    QByteArray u = url.toUtf8();
    curl_easy_setopt(curl.get(), CURLOPT_URL, u.constData());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &f.body);
    f.code = curl_easy_perform(curl.get());
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &f.status);
    return f;
}

} // namespace

TEST(LoopbackServer, ServesBodiesStatusesRedirectsAndDrops)
{
    CLoopbackServer server;
    QByteArray body(200000, 'x');
    // The results are kept in variables because a route lasts only as long as its handle:
    // resetting a below turns /a into a 404.
    auto a = server.Serve("/a", body);
    CLoopbackServer::Options chunked;
    chunked.withLength = false;
    auto b = server.Serve("/b", body, chunked);
    auto e = server.ServeStatus("/e", 500);
    auto r = server.ServeRedirect("/r", "/a");
    CLoopbackServer::Options drop;
    // 1000 of the 200000 bytes, so the transfer breaks off early and Fetch reports a code other
    // than CURLE_OK.
    drop.dropAfterBytes = 1000;
    auto d = server.Serve("/d", body, drop);

    EXPECT_EQ(Fetch(server.url("/a")).body.size(), body.size());
    EXPECT_EQ(Fetch(server.url("/b")).body.size(), body.size());
    EXPECT_EQ(Fetch(server.url("/e")).status, 500);
    // The full 200000 bytes show that the redirect to /a was followed.
    EXPECT_EQ(Fetch(server.url("/r")).body.size(), body.size());
    EXPECT_NE(Fetch(server.url("/d")).code, CURLE_OK);
    EXPECT_EQ(Fetch(server.url("/missing")).status, 404);
    a.reset();
    EXPECT_EQ(Fetch(server.url("/a")).status, 404);
    EXPECT_EQ(server.RequestCount("/a"), 3); // direct, via redirect, after removal
}
