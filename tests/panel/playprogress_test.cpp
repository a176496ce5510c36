// What a reported position means for the episode: where to resume, or heard.
#include "panel/playprogress.h"

#include <gtest/gtest.h>

TEST(PlayProgress, PositionsNearTheEndCountAsHeardOthersAreKeptInWholeSeconds)
{
    struct Case {
        qint64 positionMs;
        qint64 durationMs;
        BOOL ended;
        int threshold;
        CPlayProgress expected;
    };
    const Case cases[] = {
        {65400, 600000, FALSE, 15, {FALSE, 65}},
        {0, 600000, FALSE, 15, {FALSE, 0}},
        {584999, 600000, FALSE, 15, {FALSE, 584}},
        {585000, 600000, FALSE, 15, {TRUE, 0}}, // exactly the threshold before the end
        {599000, 600000, FALSE, 15, {TRUE, 0}},
        {700000, 600000, FALSE, 15, {TRUE, 0}}, // past a duration known too short
        {120000, 600000, TRUE, 15, {TRUE, 0}},  // the medium ended
        {0, 0, TRUE, 15, {TRUE, 0}},
        {125500, 0, FALSE, 15, {FALSE, 125}}, // duration not known: never heard by position
        {-3000, 600000, FALSE, 15, {FALSE, 0}},
        // The threshold is a setting: 0 asks for the very end.
        {599000, 600000, FALSE, 0, {FALSE, 599}},
        {600000, 600000, FALSE, 0, {TRUE, 0}},
        {599000, 600000, FALSE, -5, {FALSE, 599}},
        {540000, 600000, FALSE, 60, {TRUE, 0}},
        // A clip shorter than twice the threshold is heard only past its middle.
        {2000, 10000, FALSE, 15, {FALSE, 2}},
        {4999, 10000, FALSE, 15, {FALSE, 4}},
        {5000, 10000, FALSE, 15, {TRUE, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.positionMs << " of " << c.durationMs << " ended " << c.ended
                                        << " threshold " << c.threshold);
        const CPlayProgress progress = PlayProgressAt(c.positionMs, c.durationMs, c.ended, c.threshold);
        EXPECT_EQ(progress.bPlayed, c.expected.bPlayed);
        EXPECT_EQ(progress.nResumeSeconds, c.expected.nResumeSeconds);
    }
}
