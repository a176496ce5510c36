/*
 * Checks FormatFileSize against a table of byte counts and exact texts, from zero and negative
 * values up to MB.
 */
#include "download/filesize.h"

#include <gtest/gtest.h>

TEST(FormatFileSize, DecimalThresholdsBinaryDivisorsAndNoTrailingZero)
{
    // 999999 is below 1000000, so it stays in KB, and 999999 / 1024 gives 976.6.
    struct Case {
        qint64 size;
        const char* text;
    } cases[] = {
        {0, ""},
        {-5, "-5 B"},
        {-5000000000LL, "-5000000000 B"},
        {1, "1 B"},
        {999, "999 B"},
        {1000, "1 KB"},         // 0.98 rounds to 1.0, then ".0" goes
        {1536, "1.5 KB"},
        {10240, "10 KB"},
        {102400, "100 KB"},
        {999999, "976.6 KB"},
        {1000000, "1 MB"},
        {5242880, "5 MB"},
        {10527703, "10 MB"},    // 10.04 shows as 10.0, then 10
        {1073741824, "1024 MB"},
        {5000000000LL, "4768.4 MB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFileSize(c.size), QString::fromLatin1(c.text)) << c.size;
}
