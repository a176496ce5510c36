/*
 * Runs CWaveConverter on generated audio and judges it by its return code, the messages it posts,
 * ffprobe's view of the output and the files left in the folder. SetToAACInfo names source, type,
 * output, format and window, SetBitrate sets the rate in kbps, and Convert then works on the
 * calling thread until it is finished. Its messages are only posted, so events must be pumped
 * before the log is examined. Convert returns 0 when done, -1 on an error and E_ABORT after a
 * cancel, and in the last two cases an existing file at the output path must survive.
 */
#include "host/waveconverter.h"

#include "eventloop.h"
#include "ffprobe.h"
#include "hosttestutil.h"
#include "framework/core/thread.h"
#include "framework/core/wnd.h"
#include "mediafixtures.h"
#include "store/podcastdefs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Collects what the converter posts to its window; owns the error texts it is handed.
struct CConvertLog {
    // Each pair is the total in units, then the position reached.
    std::vector<std::pair<WPARAM, LPARAM>> m_progress;
    std::vector<QString> m_errors;
    // Declared last so that it is destroyed first, and no message can reach the lists after they
    // are gone.
    CMessageWnd m_wnd{[this](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_CONVERT_PROGRESS)
            m_progress.emplace_back(w, l);
        if (msg == WM_CONVERT_ERROR) {
            // The text's pointer travels in WPARAM. The copy goes into the log and the original is
            // freed at the end of this block.
            std::unique_ptr<QString> text(reinterpret_cast<QString*>(w));
            m_errors.push_back(*text);
        }
        return 0;
    }};
    HWND Hwnd() const { return m_wnd.GetSafeHwnd(); }
};

class WaveConverterTest : public MediaFolderTest {
protected:
    QString Source(FixtureFormat format, double seconds = 2.0, int rate = 44100, int channels = 2)
    {
        // The counter keeps names apart within a test, as in src0 and src1, so the outputs derived
        // from them do not collide either.
        return Audio(format, QStringLiteral("src%1.%2").arg(m_nFiles++).arg(FixtureExtension(format)), seconds, rate,
                     channels);
    }
    static QString OutputFor(const QString& source, int format)
    {
        // The + 1 keeps the dot, so src0.wav becomes src0.m4a. A source that already has the
        // format's extension gives its own path back.
        return source.left(source.lastIndexOf(u'.') + 1) + (format == CONVERT_FORMAT_AAC ? "aac" : "m4a");
    }
    // Files in the folder other than the named ones (a leftover temporary, for instance).
    QStringList Others(const QStringList& expected) const
    {
        // Hidden files are included because a name with a leading dot would otherwise be left out
        // on Unix.
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& e : expected)
            names.removeAll(QFileInfo(e).fileName());
        return names;
    }

    int m_nFiles = 0;
};

void ExpectWellFormedProgress(const CConvertLog& log)
{
    // Keeps front() and back() off an empty list. It leaves only this helper, and the calling test
    // goes on.
    ASSERT_GE(log.m_progress.size(), 2u);
    EXPECT_EQ(log.m_progress.front().second, 1);
    EXPECT_EQ(log.m_progress.back().second, LPARAM(CONVERT_PROGRESS_UNITS));
    for (size_t i = 0; i < log.m_progress.size(); ++i) {
        EXPECT_EQ(log.m_progress[i].first, WPARAM(CONVERT_PROGRESS_UNITS));
        if (i > 0) {
            // Strictly greater, so a position may be skipped but not reported twice.
            EXPECT_GT(log.m_progress[i].second, log.m_progress[i - 1].second);
        }
    }
}

} // namespace

TEST_F(WaveConverterTest, EverySourceTypeConvertsToBothFormatsAsOtherReadersSeeThem)
{
    struct Row {
        FixtureFormat source;
        int type;
        int rate;
        int channels;
        int kbps;
        bool cover = false;  // podcast MP3s mostly carry a cover picture
    };
    const Row rows[] = {
        {FixtureFormat::Wav, CONVERT_SOURCE_WAV, 44100, 2, 128},
        {FixtureFormat::Wav, CONVERT_SOURCE_WAV, 22050, 1, 96},
        {FixtureFormat::Mp3, CONVERT_SOURCE_MP3, 44100, 2, 192},
        {FixtureFormat::Mp3, CONVERT_SOURCE_MP3, 44100, 2, 128, true},
        {FixtureFormat::Aac, CONVERT_SOURCE_AAC, 44100, 2, 96},
        {FixtureFormat::M4a, CONVERT_SOURCE_M4A, 48000, 2, 128},
        {FixtureFormat::Ogg, CONVERT_SOURCE_OGG, 44100, 2, 128},
        {FixtureFormat::Wma, CONVERT_SOURCE_WMA, 44100, 2, 128},
    };
    CWaveConverter converter;  // one object for every conversion in turn
    for (const Row& row : rows) {
        const QString source = Source(row.source, 2.0, row.rate, row.channels);
        if (row.cover)
            WithCover(source);
        const CProbeResult in = RunFfprobe(source);
        ASSERT_TRUE(in.m_bOk);
        for (int format : {CONVERT_FORMAT_AAC, CONVERT_FORMAT_M4A}) {
            const QString output = OutputFor(source, format);
            if (output == source)
                continue;  // an .aac to .aac or .m4a to .m4a replaces the source: its own test
            SCOPED_TRACE(QStringLiteral("%1 -> %2 at %3k").arg(source).arg(format).arg(row.kbps).toStdString());
            CConvertLog log;
            converter.SetToAACInfo(source, row.type, output, format, log.Hwnd());
            converter.SetBitrate(row.kbps);
            EXPECT_EQ(converter.Convert(0), 0);
            // Delivers the posted messages while log still exists, as it is gone at the end of
            // this pass.
            PumpEvents();
            // gtest evaluates the streamed text only on failure, when the list has a front
            // element.
            EXPECT_TRUE(log.m_errors.empty()) << log.m_errors.front().toStdString();
            ExpectWellFormedProgress(log);

            const CProbeResult out = RunFfprobe(output);
            ASSERT_TRUE(out.m_bOk);
            EXPECT_EQ(out.m_strCodec, "aac");
            if (format == CONVERT_FORMAT_AAC)
                EXPECT_EQ(out.m_strFormat, "aac");
            else
                EXPECT_TRUE(out.m_strFormat.contains("mp4")) << out.m_strFormat.toStdString();
            EXPECT_EQ(out.m_nChannels, row.channels);
            EXPECT_EQ(out.m_nSampleRate, row.rate);
            // The average rate may be 15 percent off: at 128 kbps anything from 108800 to 147200
            // passes.
            EXPECT_NEAR(double(out.m_nBitRate), row.kbps * 1000.0, row.kbps * 1000.0 * 0.15);
            EXPECT_NEAR(out.m_dDuration, in.m_dDuration, 0.1);
            EXPECT_EQ(RunFfprobe(source).m_dDuration, in.m_dDuration);  // the source is untouched
        }
    }
    // No temporary is left behind.
    for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
}

TEST_F(WaveConverterTest, CancelFromAnotherThreadStopsEarlyAndLeavesNoOutput)
{
    // A minute of audio, so the conversion is still running when the cancel arrives.
    const QString source = Source(FixtureFormat::Wav, 60.0);
    const QString output = OutputFor(source, CONVERT_FORMAT_M4A);
    CConvertLog log;
    CWaveConverter converter;
    converter.SetToAACInfo(source, CONVERT_SOURCE_WAV, output, CONVERT_FORMAT_M4A, log.Hwnd());
    converter.SetBitrate(128);
    // Starts at a value that is not the expected result, and is atomic because the worker thread
    // writes it.
    std::atomic<int> result{1};
    CThread worker;
    // The worker converts while this thread pumps its messages. The wait below asks for position 2
    // because 1 is the opening report, so real progress has been made before the cancel.
    worker.Start([&] { result = converter.Convert(0); });
    // Cancel once the conversion is under way, from this (the UI) thread.
    ASSERT_TRUE(PumpUntil([&] { return !log.m_progress.empty() && log.m_progress.back().second >= 2; }));
    converter.Cancel();
    // Joining before pumping ensures that everything the worker posted is already queued.
    worker.Join();
    PumpEvents();
    EXPECT_EQ(result.load(), E_ABORT);
    EXPECT_LT(log.m_progress.back().second, LPARAM(CONVERT_PROGRESS_UNITS));
    // A cancel is reported by the return code alone, not by an error message.
    EXPECT_TRUE(log.m_errors.empty());
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_TRUE(Others({source}).isEmpty()) << Others({source}).join(' ').toStdString();

    // The cancel holds for a conversion started afterwards (a closing dialog's worker).
    converter.SetToAACInfo(source, CONVERT_SOURCE_WAV, output, CONVERT_FORMAT_M4A, log.Hwnd());
    // Setting up the same object again does not clear the cancel, so a fresh conversion needs a
    // new converter.
    EXPECT_EQ(converter.Convert(0), E_ABORT);
    EXPECT_FALSE(QFile::exists(output));
}

TEST_F(WaveConverterTest, BrokenSourceReportsAnErrorAndKeepsAnEarlierOutput)
{
    const QString wav = Source(FixtureFormat::Wav, 1.0);
    struct Row {
        const char* name;
        QByteArray content;
        bool create;
    };
    const Row rows[] = {
        {"noise.mp3", QByteArray(4096, '\x5a'), true},
        {"text.ogg", QByteArray("this is not audio\n").repeated(50), true},
        {"header.wav", ReadAll(wav).left(60), true},  // the header promises data that is not there
        {"empty.wma", QByteArray(), true},
        {"missing.mp3", QByteArray(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QString::fromLatin1(row.name);
        const QString source = row.create ? Bytes(name, row.content) : m_dir.filePath(name);
        const QString output = OutputFor(source, CONVERT_FORMAT_M4A);
        // Stands for the result of an earlier run, which a failed conversion must neither replace
        // nor delete.
        ASSERT_TRUE(WriteAll(output, "earlier conversion"));
        CConvertLog log;
        CWaveConverter converter;
        // The type is given as MP3 for every row, whatever the file's extension.
        converter.SetToAACInfo(source, CONVERT_SOURCE_MP3, output, CONVERT_FORMAT_M4A, log.Hwnd());
        converter.SetBitrate(128);
        EXPECT_EQ(converter.Convert(0), -1);
        PumpEvents();
        // One failure gives exactly one message, so a user would not see the same problem twice.
        ASSERT_EQ(log.m_errors.size(), 1u);
        EXPECT_FALSE(log.m_errors.front().isEmpty());
        EXPECT_EQ(ReadAll(output), "earlier conversion");
        // Clears the earlier output so that only sources remain for the count after the loop.
        QFile::remove(output);
    }
    EXPECT_TRUE(Others({wav}).size() == 4) << Others({wav}).join(' ').toStdString();  // the four broken sources
}

TEST_F(WaveConverterTest, UnknownCodesAreReportedAsErrors)
{
    const QString source = Source(FixtureFormat::Wav, 0.5);
    struct Row {
        int type;
        int format;
    };
    // The first and third rows have an unknown source type, and the second has a valid type with
    // an unknown format.
    for (const Row row : {Row{3, CONVERT_FORMAT_M4A}, Row{CONVERT_SOURCE_WAV, 3}, Row{-1, 2}}) {
        const QString output = m_dir.filePath(QStringLiteral("out.m4a"));
        CConvertLog log;
        CWaveConverter converter;
        EXPECT_EQ(converter.SetToAACInfo(source, row.type, output, row.format, log.Hwnd()), -1);
        // Convert must refuse after a rejected setup, and the two failing calls together post one
        // error.
        EXPECT_EQ(converter.Convert(0), -1);
        PumpEvents();
        EXPECT_EQ(log.m_errors.size(), 1u);
        EXPECT_FALSE(QFile::exists(output));
    }
}

TEST_F(WaveConverterTest, AnAacConvertedToAacReplacesTheSourceOnlyWhenDone)
{
    const QString source = Source(FixtureFormat::Aac, 2.0);
    const QByteArray original = ReadAll(source);
    const CProbeResult before = RunFfprobe(source);

    // A cancelled run leaves the source as it was.
    {
        CConvertLog log;
        CWaveConverter converter;
        // Source and output are the same path, so the original must stay whole until the new file
        // is complete.
        converter.SetToAACInfo(source, CONVERT_SOURCE_AAC, source, CONVERT_FORMAT_AAC, log.Hwnd());
        converter.Cancel();
        EXPECT_EQ(converter.Convert(0), E_ABORT);
        EXPECT_EQ(ReadAll(source), original);
    }
    CConvertLog log;
    // A new object, because the cancel above would still hold for the first one.
    CWaveConverter converter;
    converter.SetToAACInfo(source, CONVERT_SOURCE_AAC, source, CONVERT_FORMAT_AAC, log.Hwnd());
    converter.SetBitrate(96);
    EXPECT_EQ(converter.Convert(0), 0);
    PumpEvents();
    EXPECT_TRUE(log.m_errors.empty());
    const CProbeResult after = RunFfprobe(source);
    ASSERT_TRUE(after.m_bOk);
    EXPECT_EQ(after.m_strCodec, "aac");
    EXPECT_NEAR(double(after.m_nBitRate), 96000.0, 96000.0 * 0.15);
    // Each AAC generation adds one frame of encoder delay (23 ms at 44.1 kHz).
    EXPECT_NEAR(after.m_dDuration, before.m_dDuration, 0.1);
    // The bytes must differ, since a conversion that did nothing could otherwise pass the checks
    // above.
    EXPECT_NE(ReadAll(source), original);
    EXPECT_TRUE(Others({source}).isEmpty());
}
