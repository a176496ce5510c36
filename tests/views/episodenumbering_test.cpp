// The numbering the episode list shows in front of titles, from what a feed (or an archive)
// gives: season, number and type in every combination, missing parts and values no feed
// reader would keep.
#include "views/episodenumbering.h"

#include "framework/core/resources.h"
#include "store/episode.h"

#include <gtest/gtest.h>

namespace {

class EpisodeNumberingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AfxAddResourceModule(QStringLiteral(":/host")); }
    static void TearDownTestSuite() { AfxRemoveResourceModule(QStringLiteral(":/host")); }
};

TEST_F(EpisodeNumberingTest, SeasonNumberAndTypeMakeTheText)
{
    const QString longText = QString(QStringLiteral("12")).repeated(5000);
    const struct {
        QString type;
        qint64 season;
        QString number;
        const char* shown;
    } cases[] = {
        {"full", 2, "5", "S2 E5"},
        {"", 0, "12", "E12"},
        {"", 3, "", "S3"},
        {"full", 0, "", ""},
        {"", 0, "", ""},
        {"trailer", 0, "", "Trailer"},
        {"trailer", 2, "", "S2 Trailer"},
        {"bonus", 1, "4", "S1 E4 Bonus"},
        {"bonus", 0, "", "Bonus"},
        {"BONUS", 0, "", "Bonus"},          // as a hand-written archive may hold it
        {" trailer ", 0, "7", "E7 Trailer"},
        {"special", 1, "2", "S1 E2"},       // an unknown type gets no mark
        {"", 0, "12.5", "E12.5"},
        {"", 999999999, "999999999.999999", "S999999999 E999999999.999999"},
        // Values no feed reader keeps are left out, the rest still shows.
        {"", 1000000000, "3", "E3"},
        {"", INT64_MAX, "", ""},
        {"", -4, "3", "E3"},
        {"", 2, "1234567890", "S2"},
        {"", 2, "1.1234567", "S2"},
        {"", 2, "12abc", "S2"},
        {"", 2, "-1", "S2"},
        {"", 2, "1e9", "S2"},
        {"", 2, "\u0661\u0662", "S2"},      // digits of another script
        {"", 2, "%1", "S2"},                // a place marker stays a text, not a format
        {"", 2, longText, "S2"},
        {"trailer\nbonus", 2, "5", "S2 E5"},
        {longText, 0, "", ""},
    };
    const CEpisodeNumbering numbering;
    for (const auto& c : cases) {
        CEpisodeFeedInfo info;
        info.strEpisodeType = c.type;
        info.nSeason = c.season;
        info.strEpisodeNumber = c.number;
        EXPECT_EQ(numbering.Text(info), QString::fromLatin1(c.shown))
            << c.type.left(20).toStdString() << " " << c.season << " " << c.number.left(20).toStdString();
    }
}

} // namespace
