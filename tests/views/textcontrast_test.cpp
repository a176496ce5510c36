// Contrast of text on its background (WCAG 2 relative luminance) and the readable colour
// the rows fall back to.
#include "views/textcontrast.h"

#include "views/episodepainter.h"

#include <gtest/gtest.h>

TEST(TextContrast, RatiosOfKnownPairs)
{
    const struct {
        COLORREF a, b;
        double ratio;
    } cases[] = {
        {RGB(0, 0, 0), RGB(255, 255, 255), 21.0},
        {RGB(255, 255, 255), RGB(0, 0, 0), 21.0}, // the order does not matter
        {RGB(119, 119, 119), RGB(255, 255, 255), 4.48},
        {RGB(118, 118, 118), RGB(255, 255, 255), 4.54},
        {RGB(127, 127, 127), RGB(255, 255, 255), 4.00},
        {RGB(255, 255, 255), RGB(126, 69, 166), 6.38},
        {RGB(255, 255, 255), RGB(192, 192, 192), 1.82},
        {RGB(0, 0, 0), RGB(192, 192, 192), 11.54},
        {RGB(255, 0, 0), RGB(255, 0, 0), 1.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01) << std::hex << c.a << " on " << c.b;
    EXPECT_DOUBLE_EQ(RelativeLuminance(RGB(0, 0, 0)), 0.0);
    EXPECT_DOUBLE_EQ(RelativeLuminance(RGB(255, 255, 255)), 1.0);
}

TEST(TextContrast, FallsBackToBlackOrWhiteWhenTheTextDoesNotRead)
{
    const struct {
        COLORREF text, back, shown;
    } cases[] = {
        {RGB(255, 255, 255), RGB(126, 69, 166), RGB(255, 255, 255)}, // reads: kept
        {RGB(255, 255, 255), RGB(192, 192, 192), RGB(0, 0, 0)},
        {RGB(127, 127, 127), RGB(126, 69, 166), RGB(255, 255, 255)},
        {RGB(127, 127, 127), RGB(192, 192, 192), RGB(0, 0, 0)},
        {RGB(20, 20, 20), RGB(30, 30, 30), RGB(255, 255, 255)},      // a dark palette's pair
        {RGB(0, 0, 200), RGB(255, 255, 255), RGB(0, 0, 200)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadableTextColor(c.text, c.back), c.shown) << std::hex << c.text << " on " << c.back;
}

// Every text colour a row can have, in every state, reads on what is behind it: the row
// fills for rows not selected, and the selection's fills (focused list or not) otherwise.
TEST(TextContrast, RowTextsReadInEveryRowState)
{
    using namespace EpisodeColors;
    // The played title's colour reads on both row fills and is not the grey of episodes
    // without a file.
    for (COLORREF fill : {crEvenRow, crOddRow})
        EXPECT_GE(ContrastRatio(crPlayedText, fill), nMinTextContrast);
    EXPECT_NE(crPlayedText, crInactiveText);

    const COLORREF texts[] = {crInactiveText, crPlayedText, GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT),
                              RGB(255, 255, 255), RGB(0, 0, 0), RGB(40, 40, 40)};
    for (BOOL listFocus : {FALSE, TRUE}) {
        const CEpisodeRowState selected{3, TRUE, FALSE, listFocus};
        const COLORREF fill = CEpisodePainter::SelectionFill(selected);
        for (COLORREF text : texts)
            EXPECT_GE(ContrastRatio(CEpisodePainter::ReadableText(text, selected), fill), nMinTextContrast)
                << std::hex << text << (listFocus ? " focused" : " unfocused");
    }
    // Rows not selected keep their colours.
    const CEpisodeRowState plain{2, FALSE, TRUE, TRUE};
    EXPECT_EQ(CEpisodePainter::ReadableText(crInactiveText, plain), crInactiveText);
}
