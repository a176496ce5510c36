/*
 * Tests how a sync settles local against remote changes, by calling the deciding functions
 * directly on values built here. Subscriptions are planned from three lists: what is here now,
 * what the last sync stored and what the server reports. An episode is decided from its local
 * state, its stored state and the latest remote action, and the side with the later time wins. The
 * resulting uploads are then read back as another client would read them, and the last test
 * matches remote actions to episodes. The episode tables share small builders and one fixed clock,
 * so no result depends on the real time.
 */
#include "sync/syncmerge.h"

#include "archivetestutil.h"

#include <gtest/gtest.h>

namespace {

// Play times in the episode tables lie on either side of kLastSync and before kNow, which stands
// for the moment of the sync itself.
constexpr CTimeValue kLastSync = 1715000000;
constexpr CTimeValue kNow = kLastSync + 3600;
constexpr qint64 kThreshold = 15;

const QString A = QStringLiteral("https://a.example/feed");
const QString B = QStringLiteral("https://b.example/feed");
const QString C = QStringLiteral("https://c.example/feed");
const QString D = QStringLiteral("https://d.example/feed");

// The zero before the position is where the play started. A position and total of -1 mean that the
// action carries none.
CSyncAction Play(CTimeValue t, qint64 position, qint64 total, const QString& guid = QStringLiteral("g1"))
{
    return {A, QStringLiteral("https://m.example/1.mp3"), guid, {}, CSyncActionKind::Play, t, 0, position, total};
}

// The time may stay 0 in an expected state, because the tables compare with SameStateAs and check
// tChanged separately.
CSyncedEpisode State(bool bPlayed, qint64 position, CTimeValue t = 0, bool bNew = false)
{
    CSyncedEpisode state;
    state.bPlayed = bPlayed;
    state.nPosition = position;
    state.bNew = bNew;
    state.tChanged = t;
    return state;
}

// A tLastPlayed of 0 means that no play dates the state, so a change in it has to take the time of
// the sync. A total of -1 is an unknown duration.
CLocalEpisode Local(CSyncedEpisode state, CTimeValue tLastPlayed = 0, qint64 total = 1800)
{
    CLocalEpisode local;
    local.strPodcast = A;
    local.strEpisode = QStringLiteral("https://m.example/1.mp3");
    local.strGuid = QStringLiteral("g1");
    local.state = state;
    local.nTotal = total;
    local.tLastPlayed = tLastPlayed;
    return local;
}

} // namespace

// A local change is the difference between local and stored. With {A, C} here and {A, B} stored, C
// was added and B removed since the last sync, so C is uploaded as an addition and B as a removal.
// On the first sync nothing is stored that could show a removal, so both sides are joined: a
// remote removal of A leaves A subscribed and uploads it.
TEST(SyncMergeTest, SubscriptionsMergeFirstThenFollowTheLatestSide)
{
    const struct {
        const char* name;
        QStringList local, stored;
        bool bFirst;
        QStringList remoteAdd, remoteRemove;
        QStringList subscribe, unsubscribe, uploadAdd, uploadRemove;
    } cases[] = {
        {"first sync merges both ways", {A, B}, {}, true, {B, C}, {D}, {C}, {}, {A}, {}},
        {"first sync removes nothing here", {A}, {}, true, {}, {A}, {}, {}, {A}, {}},
        {"address variants are one feed", {"HTTPS://A.example:443/feed/"}, {}, true, {A}, {}, {}, {}, {}, {}},
        {"remote changes are taken", {A, B}, {A, B}, false, {C}, {B}, {C}, {B}, {}, {}},
        {"local changes are sent", {A, C}, {A, B}, false, {}, {}, {}, {}, {C}, {B}},
        {"a local removal wins over a remote re-add", {A}, {A, B}, false, {B}, {}, {}, {}, {}, {B}},
        {"a local addition wins over a remote removal", {A, C}, {A}, false, {}, {C}, {}, {}, {C}, {}},
        {"changes both sides made are not sent again", {A, C}, {A, B}, false, {C}, {B}, {}, {}, {}, {}},
        {"an address both added and removed is left alone", {A}, {A}, false, {B, A}, {B, A}, {}, {}, {}, {}},
        {"an echo of our own upload changes nothing", {A, C}, {A, C}, false, {C}, {B}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        CSubscriptionChanges remote;
        remote.arrAdd = c.remoteAdd;
        remote.arrRemove = c.remoteRemove;
        const CSubscriptionPlan plan = PlanSubscriptions(c.local, c.stored, c.bFirst, remote);
        // An empty list is a result too. For the echo all four are empty, because C is already
        // here and B is already gone.
        EXPECT_EQ(plan.arrSubscribe, c.subscribe) << c.name;
        EXPECT_EQ(plan.arrUnsubscribe, c.unsubscribe) << c.name;
        EXPECT_EQ(plan.arrUploadAdd, c.uploadAdd) << c.name;
        EXPECT_EQ(plan.arrUploadRemove, c.uploadRemove) << c.name;
    }
}

// A local state that differs from the stored one competes by time with the remote action. A play
// at +700 beats the remote one at +600 and is sent; one at +500 loses and the position becomes
// 300. A mark without a play time is dated kNow, which is +3600, and so wins.
TEST(SyncMergeTest, TheLatestListeningStateWinsLocalOrRemote)
{
    const CSyncedEpisode stored = State(false, 100, kLastSync - 50);
    const CSyncAction remoteLater = Play(kLastSync + 600, 300, 1800);
    const CSyncAction remoteOlder = Play(kLastSync - 100, 50, 1800);
    // 1790 is past 1800 - 15 = 1785, so the episode counts as finished: played is set and the
    // position returns to 0.
    const CSyncAction nearEnd = Play(kLastSync + 600, 1790, 1800);
    // With no position to move to, the episode stays at 100 and loses only its new mark.
    const CSyncAction noPosition = Play(kLastSync + 600, -1, -1);
    // Has the same time as the stored state. An action must be later than that to be taken, or
    // each sync would apply it again.
    const CSyncAction echo = Play(kLastSync - 50, 100, 1800);
    // Carries the new mark like the local state in its case, so that the episode counts as
    // unchanged here and the remote play can apply.
    const CSyncedEpisode storedNew = State(false, 100, kLastSync - 50, true);
    const struct {
        const char* name;
        CLocalEpisode local;
        // Null is an episode that no sync has stored yet; a null pRemote is one without a remote
        // action.
        const CSyncedEpisode* pStored;
        const CSyncAction* pRemote;
        bool bApplied;
        CSyncedEpisode result; // what the episode has after the sync
        int nUploads;
    } cases[] = {
        {"a newer remote play sets the position", Local(State(false, 100)), &stored, &remoteLater, true,
         State(false, 300), 0},
        {"an older remote play is ignored", Local(State(false, 100)), &stored, &remoteOlder, false, State(false, 100), 0},
        {"an action taken before is not taken again", Local(State(false, 100)), &stored, &echo, false,
         State(false, 100), 0},
        {"a play within the threshold of the end marks played", Local(State(false, 100)), &stored, &nearEnd, true,
         State(true, 0), 0},
        {"a play without a position only clears new", Local(State(false, 100, 0, true)), &storedNew, &noPosition, true,
         State(false, 100), 0},
        {"a local play after the remote one wins and is sent", Local(State(false, 900), kLastSync + 700), &stored,
         &remoteLater, false, State(false, 900), 1},
        {"a local play before the remote one loses", Local(State(false, 900), kLastSync + 500), &stored, &remoteLater,
         true, State(false, 300), 0},
        {"an undated local mark is dated now and wins", Local(State(true, 0)), &stored, &remoteLater, false,
         State(true, 0), 1},
        {"an unchanged episode sends nothing", Local(State(false, 100)), &stored, nullptr, false, State(false, 100), 0},
        {"a first local play is sent", Local(State(false, 42), kLastSync + 10), nullptr, nullptr, false,
         State(false, 42), 1},
    };
    for (const auto& c : cases) {
        const CEpisodeDecision decision = DecideEpisode(c.local, c.pStored, c.pRemote, kLastSync, kNow, kThreshold);
        // apply is filled only when the local episode has to change. Otherwise the local state
        // stands, and the next line falls back to it.
        EXPECT_EQ(decision.apply.has_value(), c.bApplied) << c.name;
        const CSyncedEpisode after = decision.apply ? *decision.apply : c.local.state;
        EXPECT_TRUE(after.SameStateAs(c.result)) << c.name << ": played " << after.bPlayed << " position "
                                                 << after.nPosition << " new " << after.bNew;
        // Whichever side wins, the stored state must equal the outcome, or the next sync would
        // take the difference for a local change.
        EXPECT_TRUE(decision.stored.SameStateAs(c.result)) << c.name;
        EXPECT_EQ(static_cast<int>(decision.arrUpload.size()), c.nUploads) << c.name;
    }
}

// Without a remote action each local change wins and gives one upload. Played goes out as a play
// at the end, 1800 of 1800, or as 100 of 100 when the duration is unknown, which still reads as
// finished because both numbers are equal. The new mark has a kind of its own and carries no
// position.
TEST(SyncMergeTest, LocalChangesBecomeTheActionsOtherClientsRead)
{
    const CSyncedEpisode stored = State(false, 100, kLastSync - 50);
    const struct {
        const char* name;
        CLocalEpisode local;
        CSyncActionKind kind;
        qint64 position, total;
        CTimeValue t;
    } cases[] = {
        {"a position", Local(State(false, 640), kLastSync + 5), CSyncActionKind::Play, 640, 1800, kLastSync + 5},
        {"played", Local(State(true, 0)), CSyncActionKind::Play, 1800, 1800, kNow},
        {"played without a known duration", Local(State(true, 0), 0, -1), CSyncActionKind::Play, 100, 100, kNow},
        {"marked new", Local(State(false, 0, 0, true)), CSyncActionKind::New, -1, -1, kNow},
    };
    for (const auto& c : cases) {
        const CEpisodeDecision decision = DecideEpisode(c.local, &stored, nullptr, kLastSync, kNow, kThreshold);
        // Fatal on failure, because the next line reads element 0.
        ASSERT_EQ(decision.arrUpload.size(), 1u) << c.name;
        const CSyncAction& action = decision.arrUpload[0];
        EXPECT_EQ(action.nKind, c.kind) << c.name;
        EXPECT_EQ(action.nPosition, c.position) << c.name;
        EXPECT_EQ(action.nTotal, c.total) << c.name;
        EXPECT_EQ(action.tTimestamp, c.t) << c.name;
        EXPECT_EQ(action.strGuid, QStringLiteral("g1")) << c.name;
        // Storing the time of the action sent keeps that action from looking newer when the server
        // returns it.
        EXPECT_EQ(decision.stored.tChanged, c.t) << c.name;
        // What another client makes of it is the state sent.
        EXPECT_TRUE(StateFromAction(action, stored, kThreshold).SameStateAs(c.local.state)) << c.name;
    }
}

// A lookup stays within one podcast, whose address variants count as one, and takes the latest
// time. Guid g1 has plays at 100 and 300, so position 30 comes back although that play names
// another media address.
TEST(SyncMergeTest, RemoteActionsFindTheirEpisodeByGuidThenByMediaAddress)
{
    std::vector<CSyncAction> actions = {
        Play(100, 10, 1800, QStringLiteral("g1")),
        {QStringLiteral("HTTPS://A.example/feed/"), QStringLiteral("https://new-host.example/1.mp3"), QStringLiteral("g1"),
         {}, CSyncActionKind::Play, 300, 0, 30, 1800},
        {A, QStringLiteral("https://m.example/2.mp3"), {}, {}, CSyncActionKind::Play, 200, 0, 20, 1800},
        {A, QStringLiteral("https://m.example/2.mp3"), {}, {}, CSyncActionKind::Download, 900, -1, -1, -1},
        {B, QStringLiteral("https://m.example/2.mp3"), {}, {}, CSyncActionKind::Play, 950, 0, 99, 1800},
    };
    CRemoteActions index(actions);
    // The media address moved; the guid still names the episode.
    const CSyncAction* moved = index.LatestFor(A, QStringLiteral("g1"), QStringLiteral("https://m.example/1.mp3"));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->nPosition, 30);
    // No guid: the media address, of this podcast only, and never a download.
    const CSyncAction* byUrl = index.LatestFor(A, {}, QStringLiteral("https://m.example/2.mp3"));
    ASSERT_NE(byUrl, nullptr);
    // The download at 900 and the other podcast's play at 950 are both later than this play at
    // 200, yet neither may be returned.
    EXPECT_EQ(byUrl->nPosition, 20);
    // A guid counts only inside its podcast: g1 exists under A, not under C.
    EXPECT_EQ(index.LatestFor(C, QStringLiteral("g1"), QStringLiteral("https://m.example/1.mp3")), nullptr);
    // What no episode asked for: the other podcast's play (downloads never wait).
    const std::vector<CSyncAction> unmatched = index.Unmatched();
    // The lookups have to come first, since they settle what is left over. The older g1 play at
    // 100 is not left over either, although only the later one was returned.
    ASSERT_EQ(unmatched.size(), 1u);
    EXPECT_EQ(unmatched[0].strPodcast, B);
}
