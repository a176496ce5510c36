/*
 * Checks the login flow on two levels: the reply parsers are fed hand-written JSON, and the flow
 * object polls a fake server until access is granted or the wait ends. CStartedFlow owns the
 * server, the flow and the data Start filled in, and starts the login in its constructor, so the
 * flow tests assert bStarted before they poll. The fake's switches set how many polls stay
 * pending, and a test may replace them between two waits on the same flow.
 */
#include "sync/nextcloudlogin.h"

#include "archivetestutil.h"
#include "fakesyncserver.h"

#include <gtest/gtest.h>

namespace {

// A login flow started on the fake server, which grants access after nPending polls.
struct CStartedFlow {
    // The pending count is set before Start, so the first poll already meets it. A constructor
    // cannot return a result, so bStarted carries it to the test, which has to stop there itself.
    explicit CStartedFlow(int nPending)
    {
        SetPending(nPending);
        QString error;
        bStarted = flow.Start(&start, &error);
        EXPECT_TRUE(bStarted) << error.toStdString();
    }
    // Builds a fresh set of switches instead of changing the current one, so a call also puts
    // every other switch back to its default.
    void SetPending(int nPending)
    {
        CFakeSyncServer::Switches switches;
        switches.nLoginPolls = nPending;
        server.SetSwitches(switches);
    }
    CFakeSyncServer server{QStringLiteral("alice"), QStringLiteral("app-pw")};
    // Must stay declared after server: its initializer calls server.Url(), and members are built
    // in declaration order.
    CNextcloudLoginFlow flow{server.Url(), CNetworkSettings{}};
    CLoginFlowStart start;
    bool bStarted = false;
};

} // namespace

// The login and poll addresses a server names must lie below the server the user gave.
TEST(NextcloudLoginTest, LoginAddressesOutsideTheServerAreRefused)
{
    // The server has a path of its own, and an accepted poll path is what follows it:
    // ".../nc/login/v2/poll" gives "/login/v2/poll".
    const QString server = QStringLiteral("https://cloud.example/nc");
    // Each refused row breaks one thing: host, scheme, port, folder, dot segments, user info, or
    // the scheme of the login address. The row with "/nc/../admin/poll" begins with the right text
    // but resolves to "/admin/poll", so a plain prefix comparison would let it through.
    const struct {
        const char* endpoint;
        const char* login;
        const char* pollPath; // nullptr: refused
    } cases[] = {
        {"https://cloud.example/nc/login/v2/poll", "https://cloud.example/nc/login/v2/flow/x", "/login/v2/poll"},
        {"https://cloud.example/nc/index.php/login/v2/poll", "https://cloud.example/nc/index.php/login/v2/flow/x",
         "/index.php/login/v2/poll"},
        {"https://evil.example/nc/login/v2/poll", "https://cloud.example/nc/login/v2/flow/x", nullptr},
        {"http://cloud.example/nc/login/v2/poll", "https://cloud.example/nc/login/v2/flow/x", nullptr},
        {"https://cloud.example:8443/nc/login/v2/poll", "https://cloud.example/nc/login/v2/flow/x", nullptr},
        {"https://cloud.example/other/login/v2/poll", "https://cloud.example/nc/login/v2/flow/x", nullptr},
        {"https://cloud.example/nc/../admin/poll", "https://cloud.example/nc/login/v2/flow/x", nullptr},
        {"https://user:pw@cloud.example/nc/login/v2/poll", "https://cloud.example/nc/login/v2/flow/x", nullptr},
        {"https://cloud.example/nc/login/v2/poll", "javascript:alert(1)", nullptr},
        {"https://cloud.example/nc/login/v2/poll", "file:///etc/passwd", nullptr},
    };
    for (const auto& c : cases) {
        const QByteArray json = QStringLiteral(R"({"poll": {"token": "t", "endpoint": "%1"}, "login": "%2"})")
                                    .arg(QLatin1String(c.endpoint), QLatin1String(c.login))
                                    .toUtf8();
        CLoginFlowStart start;
        QString error;
        const bool ok = ParseLoginFlowStart(json, server, &start, &error);
        EXPECT_EQ(ok, c.pollPath != nullptr) << c.endpoint << " " << c.login;
        if (ok)
            EXPECT_EQ(start.strPollPath, QLatin1String(c.pollPath)) << c.endpoint;
        else
            EXPECT_FALSE(error.isEmpty());
    }
    CLoginFlowResult result;
    QString error;
    // Well-formed JSON is not enough: this reply has no password in it and must be refused, just
    // like text that is not JSON.
    EXPECT_FALSE(ParseLoginFlowResult(R"({"server": "x", "loginName": "alice"})", &result, &error));
    EXPECT_FALSE(ParseLoginFlowResult("not json", &result, &error));
}

TEST(NextcloudLoginTest, TheFlowGivesTheAppPasswordOnceAccessIsGranted)
{
    // Two polls stay pending, so the third is the one that grants.
    CStartedFlow started(2);
    ASSERT_TRUE(started.bStarted);
    CFakeSyncServer& server = started.server;
    CNextcloudLoginFlow& flow = started.flow;
    CLoginFlowStart start = started.start;
    QString error;
    EXPECT_EQ(start.strLoginUrl, server.Url() + QStringLiteral("/login/v2/flow/abc"));
    CLoginFlowResult result;
    EXPECT_EQ(flow.Poll(start, &result, &error), CNextcloudLoginFlow::CPoll::Pending);
    EXPECT_EQ(flow.Poll(start, &result, &error), CNextcloudLoginFlow::CPoll::Pending);
    ASSERT_EQ(flow.Poll(start, &result, &error), CNextcloudLoginFlow::CPoll::Granted) << error.toStdString();
    EXPECT_EQ(result.strUser, QStringLiteral("alice"));
    EXPECT_EQ(result.strAppPassword, QStringLiteral("app-pw"));
    // Plain http to another machine would carry the token in the clear.
    CNextcloudLoginFlow plain(QStringLiteral("http://cloud.example"), CNetworkSettings{});
    EXPECT_FALSE(plain.Start(&start, &error));
    EXPECT_TRUE(error.contains(QLatin1String("unencrypted")));
}

// Waiting for the grant ends when it comes, when the caller stops it, or after its polls.
TEST(NextcloudLoginTest, WaitingForTheGrantEndsAtTheGrantAStopOrTheLastPoll)
{
    // Far more pending polls than both waits below make together, so neither can end by a grant.
    CStartedFlow started(1000000);
    ASSERT_TRUE(started.bStarted);
    CNextcloudLoginFlow& flow = started.flow;
    const CLoginFlowStart& start = started.start;
    CFakeSyncServer& server = started.server;
    QString error;
    CLoginFlowResult result;
    // The limit of 3 polls ends this wait. A timeout and a stop both return Pending, and only the
    // error text tells them apart.
    EXPECT_EQ(flow.WaitForGrant(start, 1, 3, [] { return false; }, &result, &error), CNextcloudLoginFlow::CPoll::Pending);
    EXPECT_TRUE(error.startsWith(QStringLiteral("no access was granted within"))) << error.toStdString();
    EXPECT_EQ(server.Requests("POST/login/v2/poll"), 3);

    int asked = 0;
    error.clear();
    // The stop is asked more often than the server is polled: the callback says no twice and yes
    // on its third call, with a single poll sent in between.
    EXPECT_EQ(flow.WaitForGrant(start, 1, 100, [&] { return ++asked > 2; }, &result, &error),
              CNextcloudLoginFlow::CPoll::Pending);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(server.Requests("POST/login/v2/poll"), 4); // one more, then the stop

    // The same flow and start data are used again, so neither the timeout nor the stop may have
    // made them useless. One pending poll fits well within the limit of 5.
    started.SetPending(1);
    ASSERT_EQ(flow.WaitForGrant(start, 1, 5, [] { return false; }, &result, &error), CNextcloudLoginFlow::CPoll::Granted);
    EXPECT_EQ(result.strAppPassword, QStringLiteral("app-pw"));
}
