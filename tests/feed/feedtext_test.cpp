#include "store/podcast.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

class FeedText : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
};

// Midnight in Berlin, computed without the C library's conversion.
CTimeValue BerlinMidnight(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), QTimeZone("Europe/Berlin")).toSecsSinceEpoch();
}

} // namespace

TEST_F(FeedText, ParseFeedDate)
{
    struct Case {
        const char* input;
        CTimeValue expected;
    } cases[] = {
        {"Tue, 10 Jun 2003 04:00:00 GMT", BerlinMidnight(2003, 6, 10)},
        {"10 June 2003", BerlinMidnight(2003, 6, 10)},
        {"10 JULY 2003", BerlinMidnight(2003, 7, 10)},
        {"10 September 2003", BerlinMidnight(2003, 9, 10)},
        {"10 Sept 2003", BerlinMidnight(2003, 9, 10)},
        {"12 August 2012", BerlinMidnight(2012, 8, 12)},
        {"Thursday, 12 August 2012 10:00", BerlinMidnight(2012, 8, 12)},
        {"Sept. 5, 2019", BerlinMidnight(2019, 9, 5)},
        {"10 Ju 2003", 0},      // two letters name no month
        {"10 Augusta 2003", 0}, // more than the name
        {"Mon,06 Jan 2025 10:00:00 GMT", BerlinMidnight(2025, 1, 6)}, // no blank after the comma
        {"06,Jan,2025", BerlinMidnight(2025, 1, 6)},
        {"Jun 2003 04:00:00", BerlinMidnight(2003, 6, 4)}, // the clock field gives the day
        {"10 Jun 07", 0},                                  // 07 is a day; no year
        {"1 Jan 1970", 0},
        {"1 Jan 1971", BerlinMidnight(1971, 1, 1)},
        {"2007-09-10", BerlinMidnight(2007, 9, 10)},           // ISO 8601
        {"2019-09-05T10:00:00+02:00", BerlinMidnight(2019, 9, 5)},
        {"2019-09-05 10:00:00", BerlinMidnight(2019, 9, 5)},
        {"2019-9-5", 0},
        {"31 Apr 2007", BerlinMidnight(2007, 5, 1)},
        {"Wed, 02 Oct 2002 08:00:00 EST", BerlinMidnight(2002, 10, 2)},
        {"Sun, 31 Dec 2023 23:59:59 +0000", BerlinMidnight(2023, 12, 31)}, // zone and clock ignored
        {"Sun, 26 Mar 2023 12:00:00 +0200", BerlinMidnight(2023, 3, 26)},  // day of the DST change
        {"5 dec 99", BerlinMidnight(2099, 12, 5)},   // lower case month, two-digit year
        {"5 Dec 045", BerlinMidnight(2045, 12, 5)},  // three characters: still + 2000
        {"Mon,  3  Feb  2020", BerlinMidnight(2020, 2, 3)}, // double spaces give empty fields
        {"Feb, 3, 2020,", BerlinMidnight(2020, 2, 3)}, // commas separate fields
        {"3 Feb 2020 Mar 9", BerlinMidnight(2020, 2, 3)}, // reading stops once all three are set
        {"Mar 3 Feb 2020", BerlinMidnight(2020, 2, 3)},   // a later month overwrites an earlier one
        {"1 Jan 3000", BerlinMidnight(3000, 1, 1)},
        {"1 Jan 3001", 0},
        {"1 Jan 99999999999", 0},
        {"0 Jan 2020", 0},
        {"32 Jan", 0},
        {"", 0},
        {"garbage", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPodcast::ParseFeedDate(QString::fromUtf8(c.input)), c.expected) << c.input;
}

TEST_F(FeedText, CleanFeedText)
{
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {"<p>One<ul><li>A</li><li>B</li></ul>Two<br/>Three",
         "\r\n\r\nOne  \r\n  - A\r\n  - BTwo\r\nThree"},
        {"Fish &amp; chips &#8230;", "Fish & chips \u2026"},
        {"5 > 3 is true", "5 > 3 is true"},
        {"<br>>and more", "\r\n"},
        {">starts with it", ""},
        {"Hello <no end", "Hello "},
        {"&amp;lt;b&amp;gt;", "<b>"},        // decoded twice through the row order
        {"&amp;nbsp;", "&nbsp;"},            // row 1 ran before row 2 made it
        {"&nbsp;&quot;&lt;&gt;&lsquo;&rsquo;&#8217;", " \"<>'''"},
        {"&eacute;&#233;&#x2026;", "&eacute;&#233;&#x2026;"}, // nothing else is decoded
        {"<BR /><abbr>x</abbr><P>y<P class=a>z</p>", "\r\n\r\nx\r\n\r\n\r\nyz"}, // /abbr holds "br" too
        {"<UL><LI>item", "  \r\n  - item"},
        {"a<>b", "ab"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The same from UTF-8, decoded as it is cleaned.
        EXPECT_EQ(CPodcast::CleanFeedText(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
        EXPECT_EQ(CPodcast::CleanFeedText(QUtf8StringView(c.input)), QString::fromUtf8(c.expected)) << c.input;
    }
    // Characters of every UTF-8 length around tags and entities.
    const char* mixed = "caf\xc3\xa9<p>\xe2\x80\x9cq\xe2\x80\x9d&amp;\xf0\x9f\x8e\x99<LI>\xc4\xb0&#8230;";
    EXPECT_EQ(CPodcast::CleanFeedText(QUtf8StringView(mixed)), CPodcast::CleanFeedText(QString::fromUtf8(mixed)));
    EXPECT_EQ(CPodcast::CleanFeedText(QUtf8StringView(mixed)),
              QString::fromUtf8("caf\xc3\xa9\r\n\r\n\xe2\x80\x9cq\xe2\x80\x9d&\xf0\x9f\x8e\x99\r\n  - \xc4\xb0\xe2\x80\xa6"));
}

TEST_F(FeedText, FormatDuration)
{
    struct Case {
        const char* input;
        const char* expected;
        qint64 seconds;
    } cases[] = {
        {"1:02:03", "01:02:03", 3723},
        {"45:10", "00:45:10", 2710},
        {"2865", "00:47:45", 2865},       // plain seconds, as 12 of 40 real feeds give them
        {"3600", "01:00:00", 3600},
        {"75:30", "01:15:30", 4530},      // minutes past the hour
        {"1:5", "00:01:05", 65},
        {"90", "00:01:30", 90},
        {"7:1:02:03", "01:02:03", 3723},  // fields left of the third colon from the right are ignored
        {"100:00:00", "100:00:00", 360000},
        {"", "", -1},
        {"-5", "", -1},                   // a negative total has no text
        {"1:-30", "00:00:30", 30},        // fields are read with their sign, then added up
        {"abc", "00:00:00", 0},
        {":", "00:00:00", 0},
        {" 1: 2: 3", "01:02:03", 3723},
        {"1:02:03.500", "01:02:03", 3723},
        {"2147483647:59:59", "2147483647:59:59", 7730941132799}, // no overflow
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CPodcast::FormatDuration(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
        EXPECT_EQ(CEpisode::DurationSeconds(QString::fromUtf8(c.input)), c.seconds) << c.input;
        // A normalised text stands for the same time: stored durations can be shown again.
        EXPECT_EQ(CPodcast::FormatDuration(QString::fromUtf8(c.expected)), QString::fromUtf8(c.expected)) << c.input;
    }
}

TEST_F(FeedText, ParseAtomDate)
{
    struct Case {
        const char* input;
        CTimeValue expected;
    } cases[] = {
        {"2024-05-10T18:30:02Z", BerlinMidnight(2024, 5, 10)},
        {"2024-05-10T23:30:02-05:00", BerlinMidnight(2024, 5, 10)}, // the date as written
        {"  2024-05-10  ", BerlinMidnight(2024, 5, 10)},
        {"2023-03-26T12:00:00+02:00", BerlinMidnight(2023, 3, 26)}, // day of the DST change
        {"2007-04-31", BerlinMidnight(2007, 5, 1)},                 // rolls over as RSS dates do
        {"1970-01-01T00:00:00Z", 0},
        {"3001-01-01", 0},
        {"2024-13-01", 0},
        {"2024-5-10", 0},
        {"24-05-10", 0},
        {"2024/05/10", 0},
        {"Fri, 10 May 2024", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPodcast::ParseAtomDate(QString::fromUtf8(c.input)), c.expected) << c.input;
}

TEST(EpisodeSummary, CutAtTwoHundredCharactersThenLineBreaksRemoved)
{
    const QString exact(200, u'a');
    EXPECT_EQ(CEpisode::MakeSummary(exact), exact);
    EXPECT_EQ(CEpisode::MakeSummary(exact + u'b'), exact + "...");
    EXPECT_EQ(CEpisode::MakeSummary("\r\nline\r\n two"), "line two");
    const QString withBreaks = QString(198, u'x') + "\r\n" + "tail";
    EXPECT_EQ(CEpisode::MakeSummary(withBreaks), QString(198, u'x') + "...");

    // A character outside the basic plane is two UTF-16 units: the cut never parts them.
    const QString emoji = QString::fromUtf8("\xf0\x9f\x8e\x99"); // U+1F399, a microphone
    struct Case {
        QString description;
        QString summary;
    } cases[] = {
        {QString(199, u'a') + emoji + "b", QString(199, u'a') + "..."}, // would split: one unit earlier
        {QString(198, u'a') + emoji + "b", QString(198, u'a') + emoji + "..."},
        {QString(199, u'a') + emoji, QString(199, u'a') + "..."},
        {QString(198, u'a') + emoji, QString(198, u'a') + emoji}, // exactly 200 units: no cut
    };
    for (const Case& c : cases)
        EXPECT_EQ(CEpisode::MakeSummary(c.description), c.summary) << c.description.size();
}
