// The episode rows' drawing rules that do not need a list window: the shortened duration,
// the progress fill, the frame index and the text colour.
#include "views/episodepainter.h"

#include "store/podcastdefs.h"

#include <gtest/gtest.h>

// A zero hour goes together with its colon, and the first part left loses its leading zero but
// keeps one digit: "00:10:00" becomes "10:00", "00:00:45" becomes "0:45". Two-part input is read
// as minutes and seconds, a lone "0" is padded to "0:00", and an empty string stays empty.
TEST(EpisodePainter, ShortensStoredDurations)
{
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"00:00:00", "0:00"},  {"00:05:30", "5:30"},         {"00:00:45", "0:45"},
        {"01:02:03", "1:02:03"}, {"", ""},                    {"10:00:00", "10:00:00"},
        {"00:10:00", "10:00"}, {"00:00:05", "0:05"}, // seconds keep two digits
        {"00:00", "0:00"},     {"0", "0:00"},                 {"12:34", "12:34"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CEpisodePainter::ShortenDuration(QString::fromLatin1(c.stored)), QString::fromLatin1(c.shown))
            << c.stored;
}

// Percents outside 0 to 100 are held to that range, so -1 fills nothing and 250 fills the bar.
TEST(EpisodePainter, ProgressFillIsTruncatedShareOfTheBar)
{
    const struct {
        int bar, percent, fill;
    } cases[] = {
        {100, 42, 42}, {100, 0, 0}, {100, 100, 100}, {57, 33, 18}, // 18.81 truncated
        {30, 50, 15},  {100, -1, 0}, {100, 250, 100},              // never past the bar
        {0, 50, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CEpisodePainter::ProgressFillWidth(c.bar, c.percent), c.fill) << c.bar << " " << c.percent;
}

// The padding is 5 pixels left and right and 2 above and below: 24 + 5 = 29, 104 - 5 = 99, 21 + 2
// = 23, 38 - 2 = 36.
TEST(EpisodePainter, ProgressBarIsTheCellLessItsPadding)
{
    EXPECT_EQ(CEpisodePainter::ProgressBarRect(CRect{24, 21, 104, 38}), (CRect{29, 23, 99, 36}));
    // A cell of 10 pixels or less leaves no bar.
    EXPECT_TRUE(CEpisodePainter::ProgressBarRect(CRect{24, 21, 34, 38}).IsRectEmpty());
    // Eleven pixels wide is the first cell with a bar, one pixel from 29 to 30.
    EXPECT_FALSE(CEpisodePainter::ProgressBarRect(CRect{24, 21, 35, 38}).IsRectEmpty());
}

// Row parity picks frame 0 or 1 only while the row is unselected. A selected row takes 2 with the
// list focus and 3 without it, whatever its parity. The focused row alone changes no frame.
TEST(EpisodePainter, FrameIndexFollowsSelectionFocusAndRowParity)
{
    const struct {
        int row;
        BOOL selected, focusedRow, listFocus;
        int frame;
    } cases[] = {
        {0, FALSE, FALSE, TRUE, 0}, {1, FALSE, FALSE, TRUE, 1}, {4, FALSE, TRUE, FALSE, 0},
        {7, FALSE, TRUE, TRUE, 1},  {2, TRUE, FALSE, TRUE, 2},  {3, TRUE, TRUE, TRUE, 2},
        {2, TRUE, FALSE, FALSE, 3}, {5, TRUE, TRUE, FALSE, 3},
    };
    for (const auto& c : cases) {
        CEpisodeRowState state{c.row, c.selected, c.focusedRow, c.listFocus};
        EXPECT_EQ(CEpisodePainter::FrameIndex(state), c.frame) << "row " << c.row;
    }
}

TEST(EpisodePainter, TextColourGreysEpisodesWithoutAFile)
{
    // The bare 17 expects grey as well, so grey is not limited to the three named states here.
    for (int status : {EPISODE_NONE, EPISODE_WAITING, EPISODE_FAILED, 17})
        for (BOOL selected : {FALSE, TRUE})
            EXPECT_EQ(CEpisodePainter::TextColor(status, selected), RGB(127, 127, 127)) << status;
    for (int status : {EPISODE_DOWNLOADING, EPISODE_DOWNLOADED}) {
        EXPECT_EQ(CEpisodePainter::TextColor(status, FALSE), GetSysColor(COLOR_WINDOWTEXT));
        EXPECT_EQ(CEpisodePainter::TextColor(status, TRUE), GetSysColor(COLOR_WINDOW));
    }
}
