// Which sources a conversion run takes, where their outputs go, and the total bar's
// arithmetic.
#include "conversion/conversionrules.h"
#include "host/waveconverter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdio>

namespace {

TEST(ConversionRules, SourceTypeByLowerCasedExtension)
{
    const struct {
        const char* path;
        int type;
    } cases[] = {
        {"/pod/a.wav", CONVERT_SOURCE_WAV},
        {"/pod/a.MP3", CONVERT_SOURCE_MP3},
        {"/pod/a.Aac", CONVERT_SOURCE_AAC},
        {"/pod/a.m4a", CONVERT_SOURCE_M4A},
        {"/pod/a.ogg", CONVERT_SOURCE_OGG},
        {"/pod/a.WMA", CONVERT_SOURCE_WMA},
        {"/pod/show.2024.mp3", CONVERT_SOURCE_MP3},  // only the last "." counts
        {"/pod/clip.mp4", -1},
        {"/pod/clip.3gp", -1},
        {"/pod/a.mp3.part", -1},
        {"/pod/a.", -1},
        {"/pod/noextension", -1},  // the whole path is looked up
        {"/pod.mp3/noextension", -1},  // a dotted folder gives "mp3/noextension"
        {"wav", CONVERT_SOURCE_WAV},  // a bare name without "." is its own extension
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetConvertSourceType(QString::fromUtf8(c.path)), c.type) << c.path;
}

TEST(ConversionRules, OutputBesideTheSourceWithTheFormatsExtension)
{
    const struct {
        const char* source;
        int format;
        const char* output;
    } cases[] = {
        {"/pod/a.MP3", CONVERT_FORMAT_M4A, "/pod/a.m4a"},
        {"/pod/b.wav", CONVERT_FORMAT_AAC, "/pod/b.aac"},
        {"/pod/show.2024.mp3", CONVERT_FORMAT_M4A, "/pod/show.2024.m4a"},
        {"/pod/a.m4a", CONVERT_FORMAT_M4A, "/pod/a.m4a"},  // the converter replaces the source
        {"/pod/a.mp3", 3, ""},
        {"/pod/a.mp3", 0, ""},
        {"/pod/noextension", CONVERT_FORMAT_AAC, "/pod/noextension.aac"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetConvertOutputPath(QString::fromUtf8(c.source), c.format), QString::fromUtf8(c.output))
            << c.source << " format " << c.format;
}

TEST(ConversionRules, ShareOfTheTotalBar)
{
    const struct {
        qsizetype sources;
        UINT share;
    } cases[] = {{0, 0}, {1, 100}, {2, 50}, {3, 33}, {7, 14}, {100, 1}, {101, 0}, {5000, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetConvertShare(c.sources), c.share) << c.sources << " sources";
}

// Walks every source from its first report (done = 1) to its last (done = total) and
// checks where the total bar starts and ends.
TEST(ConversionRules, TotalBarOverAWholeRun)
{
    const struct {
        qsizetype sources;
        UINT first;  // position at the first report of the first source
        UINT last;   // position at the last report of the last source
    } cases[] = {{1, 0, 100}, {2, 0, 100}, {3, 0, 99}, {7, 0, 98}, {101, 0, 0}, {250, 0, 0}};
    constexpr UINT kTotal = CONVERT_PROGRESS_UNITS;
    for (const auto& c : cases) {
        const UINT share = GetConvertShare(c.sources);
        EXPECT_EQ(GetTotalProgressPos(share, 0, 1, kTotal), c.first) << c.sources;
        UINT previous = 0;
        for (UINT i = 0; i < UINT(c.sources); ++i) {
            for (UINT done : {1u, kTotal / 3, kTotal / 2, kTotal - 1, kTotal}) {
                const UINT pos = GetTotalProgressPos(share, i, done, kTotal);
                EXPECT_GE(pos, previous) << c.sources << " sources, source " << i << " done " << done;
                EXPECT_LE(pos, 100u);
                previous = pos;
            }
        }
        EXPECT_EQ(previous, c.last) << c.sources << " sources";
    }
}

TEST(ConversionRules, TotalBarTruncatesAndTakesLargeUnits)
{
    EXPECT_EQ(GetTotalProgressPos(33, 1, 1, 2), 49u);  // 33 * 1 / 2 = 16, + 33
    EXPECT_EQ(GetTotalProgressPos(33, 2, 999, 1000), 98u);
    // 100 * 4e9 does not fit in 32 bits.
    EXPECT_EQ(GetTotalProgressPos(100, 0, 4000000000u, 4000000000u), 100u);
    EXPECT_EQ(GetTotalProgressPos(50, 1, 2000000000u, 4000000000u), 75u);
}

bool WriteFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// An output counts only when this run wrote it: a file left from before, which a failed
// conversion keeps as it was, does not.
TEST(ConversionRules, OutputWrittenOnlyWhenTheFileIsNew)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("a.m4a"));

    const COutputStamp none = GetOutputStamp(output);
    EXPECT_FALSE(none.m_bExists);
    EXPECT_FALSE(IsOutputWritten(output, none));  // nothing written
    ASSERT_TRUE(WriteFile(output, "first"));
    EXPECT_TRUE(IsOutputWritten(output, none));   // written where there was nothing

    const COutputStamp earlier = GetOutputStamp(output);
    EXPECT_TRUE(earlier.m_bExists);
    EXPECT_FALSE(IsOutputWritten(output, earlier));  // left as it was

    // Replaced the way the converter does it: a temporary renamed over the output.
    const QString temp = dir.filePath(QStringLiteral(".a.m4a.part"));
    ASSERT_TRUE(WriteFile(temp, "first"));
    ASSERT_EQ(std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(output).constData()), 0);
    EXPECT_TRUE(IsOutputWritten(output, earlier));

    // Rewritten in place with other content.
    const COutputStamp renamed = GetOutputStamp(output);
    ASSERT_TRUE(WriteFile(output, "second, longer"));
    EXPECT_TRUE(IsOutputWritten(output, renamed));

    // Gone again; a folder of that name is no output either.
    ASSERT_TRUE(QFile::remove(output));
    EXPECT_FALSE(IsOutputWritten(output, renamed));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("a.m4a")));
    EXPECT_FALSE(IsOutputWritten(output, none));
}

} // namespace
