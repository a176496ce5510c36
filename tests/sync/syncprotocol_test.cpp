/*
 * Tests the reading and writing of the sync server's JSON, and the choice of server addresses that
 * may receive a password. Replies come from fixture files or short literals and go straight to the
 * parsers, which fill an output object, or return false and set an error text. Writing is tested
 * by reading the result back or by comparing its exact bytes. The instant kMay10 ties the time,
 * action and round-trip tests together.
 */
#include "sync/syncconnection.h"
#include "sync/syncprotocol.h"

#include "archivetestutil.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

constexpr CTimeValue kMay10 = 1715365802; // 2024-05-10T18:30:02 UTC

// Uses EXPECT because a fatal ASSERT returns without a value and so compiles only in void
// functions. A file that can't be opened is reported here, and the caller gets empty bytes.
QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(PODCAST_FIXTURES "/sync/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

} // namespace

// The zone's offset is taken off to reach UTC: 20:30:02+02:00 and 13:00:02-05:30 are both
// 18:30:02. A fraction of a second is dropped, missing seconds count as 0, which is 2 less than
// kMay10, and a plain number is seconds since 1970. The result -1 means unreadable, which covers
// impossible dates, a date without a time and anything before 1970.
TEST(SyncProtocolTest, TimestampsWithAnyZoneOrNoneReadAsUtc)
{
    const struct {
        const char* text;
        CTimeValue expected;
    } cases[] = {
        {"2024-05-10T18:30:02", kMay10},
        {"2024-05-10T18:30:02Z", kMay10},
        {"2024-05-10t18:30:02z", kMay10},
        {"2024-05-10 18:30:02", kMay10},
        {"2024-05-10T18:30:02.999Z", kMay10},
        {"2024-05-10T20:30:02+02:00", kMay10},
        {"2024-05-10T20:30:02+0200", kMay10},
        {"2024-05-10T13:00:02-05:30", kMay10},
        {"2024-05-10T20:30:02+02", kMay10},
        {"2024-05-10T18:30", kMay10 - 2},
        {" 1715365802 ", kMay10},
        {"", -1},
        {"2024-05-10", -1},
        {"2024-13-10T18:30:02", -1},
        {"2024-02-30T18:30:02", -1},
        {"2024-05-10T24:30:02", -1},
        {"2024-05-10T18:30:02+", -1},
        {"2024-05-10T18:30:02ZZ", -1},
        {"2024-05-10T18:30:02+25:00", -1},
        {"2024-05-10T18:30:02.", -1},
        {"1969-12-31T23:59:59", -1},
        {"-5", -1},
        {"yesterday", -1},
        {"٢٠٢٤-05-10T18:30:02", -1},
    };
    // The last case needs fromUtf8: its year is written in Arabic-Indic digits, which must not
    // pass as ASCII ones.
    for (const auto& c : cases)
        EXPECT_EQ(ParseSyncTime(QString::fromUtf8(c.text)), c.expected) << c.text;
    // Written times are in UTC but carry no zone, the form that the first case above reads back as
    // the same instant.
    EXPECT_EQ(FormatSyncTime(kMay10), QStringLiteral("2024-05-10T18:30:02"));
}

// A broken action is skipped and the parse still succeeds, so the count and the order of kinds
// show which ones were kept.
TEST(SyncProtocolTest, ActionsOfAnyCaseAndZoneAreReadAndBrokenOnesLeftOut)
{
    CEpisodeActions actions;
    QString error;
    ASSERT_TRUE(ParseEpisodeActions(Fixture("actions-mixed.json"), &actions, &error)) << error.toStdString();
    EXPECT_EQ(actions.nTimestamp, 1715365900);
    ASSERT_EQ(actions.arrActions.size(), 5u);
    const CSyncAction& play = actions.arrActions[0];
    EXPECT_EQ(play.nKind, CSyncActionKind::Play);
    EXPECT_EQ(play.strPodcast, QStringLiteral("https://feeds.example/a.xml"));
    EXPECT_EQ(play.strEpisode, QStringLiteral("https://media.example/a1.mp3"));
    EXPECT_EQ(play.strGuid, QStringLiteral("a1"));
    EXPECT_EQ(play.tTimestamp, kMay10);
    EXPECT_EQ(play.nStarted, 0);
    EXPECT_EQ(play.nPosition, 120);
    EXPECT_EQ(play.nTotal, 1800);
    // In the order of the reply. The fatal check on the count above keeps the loop's index inside
    // these five.
    const CSyncActionKind kinds[] = {CSyncActionKind::Play, CSyncActionKind::Download, CSyncActionKind::New,
                                     CSyncActionKind::Play, CSyncActionKind::Delete};
    for (size_t i = 0; i < actions.arrActions.size(); ++i) {
        EXPECT_EQ(actions.arrActions[i].nKind, kinds[i]) << i;
        EXPECT_EQ(actions.arrActions[i].tTimestamp, kMay10) << i;
    }
    EXPECT_EQ(actions.arrActions[2].strDevice, QStringLiteral("phone"));
    // A play without a usable position is kept, with -1 in its place.
    EXPECT_EQ(actions.arrActions[3].nPosition, -1);
    EXPECT_EQ(actions.arrActions[1].nPosition, -1); // only a play carries positions
}

// Each text goes through both parsers. A parser may accept a text as long as it delivers nothing
// from it; if it refuses, it has to give a reason.
TEST(SyncProtocolTest, BrokenRepliesAreRefusedWithAReason)
{
    const struct {
        const char* fixture;
        const char* text;
    } cases[] = {
        {"hostile-types.json", nullptr},
        {"hostile-numbers.json", nullptr},
        {"hostile-nesting.json", nullptr},
        {"hostile-truncated.json", nullptr},
        {nullptr, "[]"},
        {nullptr, "{\"actions\": {}, \"timestamp\": 5}"},
        {nullptr, "{\"actions\": []}"},
        {nullptr, "{\"actions\": [], \"timestamp\": -3}"},
        {nullptr, "{\"actions\": [], \"timestamp\": \"soon\"}"},
        {nullptr, "<html>Bad gateway</html>"},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        // Each row sets either the fixture or the text and leaves the other null.
        const QByteArray json = c.fixture ? Fixture(c.fixture) : QByteArray(c.text);
        CEpisodeActions actions;
        CSubscriptionChanges changes;
        QString actionError, subscriptionError;
        const bool bActions = ParseEpisodeActions(json, &actions, &actionError);
        const bool bSubscriptions = ParseSubscriptionChanges(json, &changes, &subscriptionError);
        // hostile-numbers.json is readable as actions, with its unusable action left out.
        if (bActions) {
            EXPECT_TRUE(actions.arrActions.empty()) << json.toStdString();
        } else {
            EXPECT_FALSE(actionError.isEmpty());
        }
        EXPECT_FALSE(bSubscriptions && !changes.arrAdd.isEmpty()) << json.toStdString();
        if (!bSubscriptions) {
            EXPECT_FALSE(subscriptionError.isEmpty());
        }
    }
}

TEST(SyncProtocolTest, SubscriptionChangesAndUploadRepliesKeepUsableAddresses)
{
    CSubscriptionChanges changes;
    QString error;
    ASSERT_TRUE(ParseSubscriptionChanges(Fixture("subscriptions.json"), &changes, &error)) << error.toStdString();
    EXPECT_EQ(changes.arrAdd, (QStringList{"https://feeds.example/a.xml", "https://feeds.example/b.xml"}));
    EXPECT_EQ(changes.arrRemove, QStringList{"https://feeds.example/c.xml"});
    EXPECT_EQ(changes.nTimestamp, 1715365900);

    CUploadReply reply;
    ASSERT_TRUE(ParseUploadReply(Fixture("upload-reply.json"), &reply, &error)) << error.toStdString();
    EXPECT_EQ(reply.nTimestamp, 1715365901);
    ASSERT_EQ(reply.arrUpdateUrls.size(), 1u);
    // The first address is the one that was sent, the second the one to use in its place, here the
    // same feed over https.
    EXPECT_EQ(reply.arrUpdateUrls[0].first, QStringLiteral("http://feeds.example/a.xml"));
    EXPECT_EQ(reply.arrUpdateUrls[0].second, QStringLiteral("https://feeds.example/a.xml"));
    // Nextcloud answers an upload with no body at all.
    ASSERT_TRUE(ParseUploadReply(QByteArray(), &reply, &error));
    // reply still holds the pair from the parse before, so the empty list also shows that a parse
    // clears old results.
    EXPECT_TRUE(reply.arrUpdateUrls.empty());
}

// WriteEpisodeActions gives only the array, so the object and the timestamp that the parser
// requires are put around it. The second action shows that an empty guid and positions of -1
// survive the trip.
TEST(SyncProtocolTest, WrittenActionsReadBackAsTheyWere)
{
    std::vector<CSyncAction> actions(2);
    actions[0] = {"https://f.example/a", "https://m.example/1.mp3", "g1", {}, CSyncActionKind::Play, kMay10, 10, 60, 1800};
    actions[1] = {"https://f.example/a", "https://m.example/2.mp3", {}, {}, CSyncActionKind::New, kMay10 + 1, -1, -1, -1};
    const QByteArray json = "{\"actions\":" + WriteEpisodeActions(actions, QStringLiteral("desk")) + ",\"timestamp\":1}";
    CEpisodeActions read;
    QString error;
    ASSERT_TRUE(ParseEpisodeActions(json, &read, &error)) << error.toStdString();
    ASSERT_EQ(read.arrActions.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // The device comes from the writer's argument, as the actions themselves have none.
        CSyncAction expected = actions[i];
        expected.strDevice = QStringLiteral("desk");
        EXPECT_EQ(read.arrActions[i], expected) << i;
    }
    // Compared byte for byte: slashes stay unescaped, and an empty list is written as [] rather
    // than left out.
    EXPECT_EQ(WriteSubscriptionChange({"https://a.example/"}, {}), QByteArray(R"({"add":["https://a.example/"],"remove":[]})"));
}

TEST(SyncProtocolTest, PasswordsTravelOnlyEncryptedOrToThisMachine)
{
    const struct {
        const char* server;
        bool bAllowed;
    } cases[] = {
        {"https://gpodder.example", true},
        {"HTTPS://cloud.example/nextcloud", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.12.0.3", true},
        {"http://localhost:3000", true},
        {"http://[::1]:8080", true},
        {"http://gpodder.example", false},
        {"http://127.0.0.1.example.org", false},
        {"http://10.0.0.2", false},
        {"http://127.0.0.256", false},
        {"ftp://127.0.0.1", false},
        {"file:///tmp/x", false},
        {"gpodder.example", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckSyncServerAddress(QString::fromLatin1(c.server)).isEmpty(), c.bAllowed) << c.server;
    // The reason has to name the missing encryption, not just say that the address is refused.
    EXPECT_TRUE(CheckSyncServerAddress(QStringLiteral("http://gpodder.example")).contains(QLatin1String("unencrypted")));
}
