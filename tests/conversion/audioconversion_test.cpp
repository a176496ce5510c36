// The convert command from start to end, on real generated media: the options, the run,
// the failure message, the hand-over question and what the host receives.
#include "conversiontestutil.h"

#include "conversion/audioconversion.h"
#include "conversion/audioconvertdlg.h"
#include "conversion/audioconvertprogressdlg.h"
#include "framework/core/resources.h"
#include "store/podcastdefs.h"

#include <QImage>
#include <QWidget>

namespace {

using convtest::CConversionTest;

const QString kFailText = QStringLiteral("Fail to convert audio");

class AudioConversion : public CConversionTest {
protected:
    // The user picks these entries in the options dialog and presses OK.
    void ChooseOptions(int nFormatIndex, int nBitrateIndex)
    {
        // A progress dialog of an earlier run that ended before it was announced leaves its
        // script behind.
        m_seam.m_dialogScripts.clear();
        m_seam.m_dialogScripts.push_back([=](CDialog& shown) {
            auto& d = static_cast<CAudioConvertDlg&>(shown);
            d.m_comboFormat.SetCurSel(nFormatIndex);
            d.m_comboBitrate.SetCurSel(nBitrateIndex);
            ClickDlgButton(shown, IDOK);
        });
    }
    // The progress dialog runs to its end.
    void LetTheRunFinish()
    {
        m_seam.m_dialogScripts.push_back([](CDialog&) {});
    }
    static std::pair<QString, UINT> HandOverQuestion()
    {
        return {LoadResourceString(11689), MB_YESNO | MB_ICONQUESTION};
    }
};

TEST_F(AudioConversion, ConvertsBesideTheSourcesAndHandsTheOutputsOver)
{
    for (const int answer : {IDYES, IDNO}) {
        const QString tag = answer == IDYES ? QStringLiteral("yes") : QStringLiteral("no");
        const QString a = MakeAudio(tag + QStringLiteral("/one/a.MP3"), FixtureFormat::Mp3);
        const QString b = MakeAudio(tag + QStringLiteral("/two/b.wav"), FixtureFormat::Wav);
        QString error;
        const QString clip = PathOf(tag + QStringLiteral("/two/clip.mp4"));
        ASSERT_TRUE(WriteVideoFixture(clip, 1.0, 64, 48, true, &error)) << qPrintable(error);
        m_episodes.clear();
        AddEpisode(a);
        AddEpisode(clip);
        AddEpisode(b);
        m_seam.m_prompts.clear();
        m_host.Clear();

        ChooseOptions(1, 2);  // M4A, 192 kbit/s
        LetTheRunFinish();
        m_seam.m_answers.push_back(answer);
        RunAudioConversion(Episodes(), nullptr);

        const QString aOut = m_dir.filePath(tag + QStringLiteral("/one/a.m4a"));
        const QString bOut = m_dir.filePath(tag + QStringLiteral("/two/b.m4a"));
        for (const QString& output : {aOut, bOut}) {
            EXPECT_TRUE(convtest::IsMp4File(convtest::ReadBytes(output))) << qPrintable(output);
            BrellinMovieInfo info;
            EXPECT_GE(CGlobalFunc::GetMediaAVInfo(output, &info), 0) << qPrintable(output);
            EXPECT_TRUE(info.m_bHasAudio);
            EXPECT_FALSE(info.m_bHasVideo);
            EXPECT_EQ(info.m_strAudioCodec, QByteArray("aac"));
        }
        // The clip is skipped; no temporaries are left.
        EXPECT_EQ(convtest::FilesIn(m_dir.filePath(tag + QStringLiteral("/one"))), (QStringList{"a.MP3", "a.m4a"}));
        EXPECT_EQ(convtest::FilesIn(m_dir.filePath(tag + QStringLiteral("/two"))),
                  (QStringList{"b.m4a", "b.wav", "clip.mp4"}));

        EXPECT_EQ(Prompts(), (std::vector{HandOverQuestion()}));
        const auto sent = m_host.Received(WM_HOST_SEND_FILES);
        if (answer == IDYES) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].wParam, WPARAM(0));  // the host's default target
            EXPECT_EQ(sent[0].strings, (QStringList{aOut, bOut}));
        } else {
            EXPECT_TRUE(sent.empty());
        }
        EXPECT_EQ(m_host.Messages().size(), sent.size());  // nothing else reaches the host
    }
}

// The chosen format decides the container, the chosen bit rate reaches the encoder.
TEST_F(AudioConversion, TheChosenFormatAndBitRateReachTheConverter)
{
    const struct {
        int nFormatIndex;
        int nBitrateIndex;
        const char* output;
        bool bMp4;
    } cases[] = {
        {0, 0, "aac96/b.aac", false},
        {0, 2, "aac192/b.aac", false},
        {1, 0, "m4a96/b.m4a", true},
    };
    std::vector<qint64> sizes;
    for (const auto& c : cases) {
        const QString output = m_dir.filePath(QString::fromUtf8(c.output));
        m_episodes.clear();
        AddEpisode(MakeAudio(QFileInfo(output).dir().dirName() + QStringLiteral("/b.wav"), FixtureFormat::Wav, 3.0));
        ChooseOptions(c.nFormatIndex, c.nBitrateIndex);
        LetTheRunFinish();
        m_seam.m_answers.push_back(IDNO);
        RunAudioConversion(Episodes(), nullptr);
        const QByteArray bytes = convtest::ReadBytes(output);
        EXPECT_EQ(convtest::IsMp4File(bytes), c.bMp4) << c.output;
        EXPECT_EQ(convtest::IsAdtsStream(bytes), !c.bMp4) << c.output;
        sizes.push_back(bytes.size());
    }
    // Twice the bit rate, clearly more bytes for the same three seconds.
    EXPECT_GT(double(sizes[1]), 1.5 * double(sizes[0]));
}

// Every source skipped (a video clip, a name without "."): the run ends with OK and no
// failure, and the host is asked about an empty list.
TEST_F(AudioConversion, AllSourcesSkippedAsksAboutAnEmptyList)
{
    QString error;
    const QString clip = PathOf(QStringLiteral("skip/clip.mp4"));
    ASSERT_TRUE(WriteVideoFixture(clip, 1.0, 64, 48, true, &error)) << qPrintable(error);
    const QString bare = PathOf(QStringLiteral("skip/README"));
    ASSERT_TRUE(convtest::WriteBytes(bare, "notes"));
    AddEpisode(clip);
    AddEpisode(bare);

    ChooseOptions(0, 0);
    LetTheRunFinish();
    m_seam.m_answers.push_back(IDYES);
    RunAudioConversion(Episodes(), nullptr);

    EXPECT_EQ(Prompts(), (std::vector{HandOverQuestion()}));
    const auto sent = m_host.Received(WM_HOST_SEND_FILES);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].wParam, WPARAM(0));
    EXPECT_TRUE(sent[0].strings.isEmpty());
    EXPECT_EQ(convtest::FilesIn(m_dir.filePath(QStringLiteral("skip"))), (QStringList{"README", "clip.mp4"}));
}

// Nothing is converted and nothing is shown when the options are cancelled or no selected
// episode has its file.
TEST_F(AudioConversion, NothingHappensWithoutOptionsOrFiles)
{
    const struct {
        const char* name;
        bool bCancelOptions;
        bool bFileMissing;
        std::vector<UINT> dialogs;
        int nPrompts;  // the missing-file question only
    } cases[] = {
        {"cancelled", true, false, {11574}, 0},
        {"missing", false, true, {11574}, 1},
    };
    for (const auto& c : cases) {
        m_episodes.clear();
        m_seam.m_prompts.clear();
        m_seam.m_dialogsShown.clear();
        m_seam.m_dialogScripts.clear();
        m_seam.m_answers.clear();
        const QString source = c.bFileMissing ? m_dir.filePath(QStringLiteral("gone/a.mp3"))
                                              : MakeAudio(QStringLiteral("here/a.mp3"), FixtureFormat::Mp3);
        AddEpisode(source);
        if (c.bCancelOptions)
            m_seam.m_dialogScripts.push_back([](CDialog& shown) { ClickDlgButton(shown, IDCANCEL); });
        else
            ChooseOptions(1, 0);
        LetTheRunFinish();  // would be used by a progress dialog, if one ran
        m_seam.m_answers.push_back(IDCANCEL);  // the missing file: do nothing
        RunAudioConversion(Episodes(), nullptr);

        EXPECT_EQ(m_seam.m_dialogsShown, c.dialogs) << c.name;
        ASSERT_EQ(int(m_seam.m_prompts.size()), c.nPrompts) << c.name;
        if (c.nPrompts) {
            EXPECT_EQ(m_seam.m_prompts[0].strText, LoadResourceString(11688));
        }
        EXPECT_EQ(m_seam.m_dialogScripts.size(), 1u) << c.name;  // no progress dialog ran
        EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("here/a.m4a"))));
        EXPECT_TRUE(m_host.Messages().empty()) << c.name;
    }
}

// A source that cannot be converted: its error is shown, the run goes on with the next
// source, and then the command says the conversion failed and offers nothing.
TEST_F(AudioConversion, AFailedSourceIsReportedAndNothingIsOffered)
{
    const QString broken = PathOf(QStringLiteral("fail/broken.mp3"));
    ASSERT_TRUE(convtest::WriteBytes(broken, QByteArray(8192, '\x5a')));
    const QString good = MakeAudio(QStringLiteral("fail/good.wav"), FixtureFormat::Wav);
    AddEpisode(broken);
    AddEpisode(good);

    ChooseOptions(1, 1);
    LetTheRunFinish();
    RunAudioConversion(Episodes(), nullptr);

    const auto prompts = Prompts();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_TRUE(prompts[0].first.contains(broken)) << qPrintable(prompts[0].first);
    EXPECT_EQ(prompts[0].second, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(prompts[1], std::make_pair(kFailText, MB_OK | MB_ICONSTOP));
    EXPECT_TRUE(m_host.Messages().empty());
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(QStringLiteral("fail/good.m4a"))));  // the run went on
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("fail/broken.m4a"))));
}

// Cancel while the second of three sources converts: that conversion stops, the third
// never starts, and the command shows and sends nothing.
TEST_F(AudioConversion, CancelDuringTheSecondOfThreeStopsTheRun)
{
    const QString a = MakeAudio(QStringLiteral("cancel/a.wav"), FixtureFormat::Wav);
    const QString b = PathOf(QStringLiteral("cancel/b.wav"));
    const QString c = MakeAudio(QStringLiteral("cancel/c.wav"), FixtureFormat::Wav);
    const auto pHeld = convtest::MakeHeldSource(b, m_dir.path(), 2);
    ASSERT_TRUE(pHeld);
    convtest::CHeldSource& held = *pHeld;
    AddEpisode(a);
    AddEpisode(b);
    AddEpisode(c);

    int nCurrentAtCancel = -1;
    int nTotalAtCancel = -1;
    int nFileAtCancel = -1;
    ChooseOptions(1, 0);
    m_seam.m_dialogScripts.push_back([&](CDialog& shown) {
        auto& d = static_cast<CAudioConvertProgressDlg&>(shown);
        // The converter is inside b.wav once the pipe's first part is taken; every report
        // it made until then is queued, and handled here.
        EXPECT_TRUE(PumpUntil([&] { return held.FirstPartTaken(); }));  // on failure, still cancel below
        PumpEvents();
        {
            CSingleLock lock(d.m_lock);
            nCurrentAtCancel = d.m_nCurrent;
        }
        nTotalAtCancel = d.m_wndTotalProgress.GetPos();
        nFileAtCancel = d.m_wndFileProgress.GetPos();
        // The pipe goes on only once the stop request is there, so the converter is in
        // the middle of b.wav when it is cancelled.
        held.ReleaseWhen([&d] { return d.m_bCancel.load() != 0; });
        ClickDlgButton(shown, IDCANCEL);
    });
    RunAudioConversion(Episodes(), nullptr);

    EXPECT_EQ(nCurrentAtCancel, 1);
    EXPECT_GE(nTotalAtCancel, 33);
    EXPECT_LT(nTotalAtCancel, 66);
    EXPECT_GE(nFileAtCancel, 1);
    EXPECT_LT(nFileAtCancel, int(CONVERT_PROGRESS_UNITS));
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(QStringLiteral("cancel/a.m4a"))));
    EXPECT_EQ(convtest::FilesIn(m_dir.filePath(QStringLiteral("cancel"))), (QStringList{"a.m4a", "a.wav", "b.wav", "c.wav"}));
    EXPECT_TRUE(m_seam.m_prompts.empty());
    EXPECT_TRUE(m_host.Messages().empty());
}

} // namespace
