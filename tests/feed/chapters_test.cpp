#include "feed/chapters.h"

#include "testfiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const QString kChapters = QStringLiteral(PODCAST_FIXTURES "/chapters/");

QStringList Titles(const CChapterList& chapters)
{
    QStringList titles;
    for (const CChapter& c : chapters)
        titles.append(c.strTitle);
    return titles;
}

} // namespace

TEST(Chapters, DocumentIsReadSortedWithDuplicatesAndStartlessChaptersDropped)
{
    const CChapterList chapters = ParseChaptersJson(ReadFile(kChapters + "episode.chapters.json"));
    const CChapterList expected{
        {0, "Intro", "", "https://cdn.example/ch/intro.jpg"},
        {62500, "The news", "https://news.example/story", ""},
        {120000, "Listed out of order", "", ""},
        // A quoted start counts; "toc": false is kept, marked hidden.
        {125000, "Sponsor", "", "", false},
        {185250, "Interview", "", ""},
    };
    EXPECT_EQ(chapters, expected);
}

TEST(Chapters, HostileDocumentsGiveOnlyWhatIsUsable)
{
    // Bad times of every kind are dropped; fields of the wrong type are empty; control
    // characters do not reach a title (the archive keeps chapters one a line).
    const CChapterList hostile = ParseChaptersJson(ReadFile(kChapters + "hostile.chapters.json"));
    ASSERT_EQ(hostile.size(), 2);
    EXPECT_EQ(hostile[0], (CChapter{10000, "", "", "", true}));
    EXPECT_EQ(hostile[1].nStartMs, 20000);
    EXPECT_EQ(hostile[1].strTitle, "Tab and line break");

    for (const char* broken : {"", "[]", "{\"chapters\": 5}", "{\"chapters\": {}}", "not json", "{\"chapters\": [1, 2]}"})
        EXPECT_TRUE(ParseChaptersJson(QByteArray(broken)).isEmpty()) << broken;
    EXPECT_TRUE(ParseChaptersJson(ReadFile(kChapters + "truncated.chapters.json")).isEmpty());

    // A huge list keeps the first kMaxChapters by start, whatever order they come in.
    QByteArray many = "{\"chapters\": [";
    for (int i = 5000; i > 0; --i)
        many += "{\"startTime\": " + QByteArray::number(i) + ", \"title\": \"c\"},";
    many += "{\"startTime\": 0}]}";
    const CChapterList kept = ParseChaptersJson(many);
    ASSERT_EQ(kept.size(), kMaxChapters);
    EXPECT_EQ(kept.front().nStartMs, 0);
}

TEST(Chapters, JsonSecondsRefuseWhatIsNoTime)
{
    EXPECT_EQ(JsonSecondsToMs(1.2345), 1235);
    EXPECT_EQ(JsonSecondsToMs(0), 0);
    for (double bad : {-0.5, std::nan(""), std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_EQ(JsonSecondsToMs(bad), -1) << bad;
}

TEST(Chapters, NormalPlayTimes)
{
    struct Case {
        const char* text;
        qint64 ms;
    } cases[] = {
        {"00:01:02.500", 62500}, {"1:02:03", 3723000}, {"02:03", 123000}, {"123.5", 123500},
        {"0", 0},                {" 00:00:05.25 ", 5250}, {"npt:10", 10000}, {"00:00:01.123456", 1123},
        {"100:00:00", 360000000},
        // Not times: a unit past 59 after a larger one, four parts, empty parts, signs,
        // letters, a dot without digits, too many digits.
        {"00:60:00", -1}, {"1:2:3:4", -1}, {":30", -1}, {"1::2", -1}, {"-5", -1}, {"+5", -1},
        {"5s", -1},       {"5.", -1},       {"", -1},    {"1234567890:00:00", -1}, {"00:00:1.", -1},
        {"99999999999", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseNormalPlayTime(QString::fromUtf8(c.text)), c.ms) << c.text;
}

TEST(Chapters, ListIsNormalisedAndKeptAsText)
{
    CChapterList list{{5000, "B", "", ""}, {-1, "Negative", "", ""}, {0, " A ", "u", "i"}, {5000, "B", "", ""},
                      {5000, "B2", "", "", false}};
    const CChapterList normal = NormalizeChapters(list);
    EXPECT_EQ(Titles(normal), QStringList({"A", "B", "B2"}));
    EXPECT_EQ(ChaptersFromText(ChaptersToText(normal)), normal);
    // Lines that do not read are skipped.
    EXPECT_EQ(ChaptersFromText(QStringLiteral("x\tA\t\t\n7\tB\t\t\n8\tshort")), (CChapterList{{7, "B", "", ""}}));

    EXPECT_EQ(ChapterAt(normal, 0), 0);
    EXPECT_EQ(ChapterAt(normal, 4999), 0);
    EXPECT_EQ(ChapterAt(normal, 5000), 2); // the last of those starting there
    EXPECT_EQ(ChapterAt(NormalizeChapters({{1000, "late", "", ""}}), 10), -1);
    EXPECT_EQ(ChapterAt({}, 10), -1);
}
