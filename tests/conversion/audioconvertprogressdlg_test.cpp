// The progress dialog: its worker over real sources, both bars, error reports, the check of
// the outputs when the window goes away, and right-to-left layout of both dialogs.
#include "conversiontestutil.h"

#include "conversion/audioconvertdlg.h"
#include "conversion/audioconvertprogressdlg.h"

#include <QWidget>

namespace {

using convtest::CConversionTest;

struct CBarState {
    int nFileLower = 0;
    int nFileUpper = 0;
    int nFilePos = 0;
    int nTotalPos = 0;
    bool operator==(const CBarState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const CBarState& s)
{
    return os << "file " << s.nFileLower << ".." << s.nFileUpper << " at " << s.nFilePos << ", total at " << s.nTotalPos;
}

// The progress dialog with what a test needs to see: the bars after every report it
// handled, its extended style at start-up, and a step of the test's own run at start-up
// (the worker has just started then, and no posted message has been handled yet).
class CObservedProgressDlg : public CAudioConvertProgressDlg {
public:
    std::function<void(CObservedProgressDlg&)> m_onInit;
    std::vector<CBarState> m_reports;
    DWORD m_dwExStyleAtInit = 0;
    Qt::LayoutDirection m_directionAtInit = Qt::LeftToRight;

    CBarState Bars() const
    {
        CBarState s;
        m_wndFileProgress.GetRange(s.nFileLower, s.nFileUpper);
        s.nFilePos = m_wndFileProgress.GetPos();
        s.nTotalPos = m_wndTotalProgress.GetPos();
        return s;
    }
    // A report as the converter gives one, handled at once, while source nCurrent runs.
    CBarState Report(int nCurrent, UINT nTotal, UINT nDone)
    {
        {
            CSingleLock lock(m_lock);
            m_nCurrent = nCurrent;
        }
        SendMessage(WM_CONVERT_PROGRESS, nTotal, nDone);
        return Bars();
    }

protected:
    BOOL OnInitDialog() override
    {
        const BOOL result = CAudioConvertProgressDlg::OnInitDialog();
        m_dwExStyleAtInit = GetExStyle();
        m_directionAtInit = GetWidget()->layoutDirection();
        if (m_onInit)
            m_onInit(*this);
        return result;
    }
    LRESULT OnRecordedProgress(WPARAM wParam, LPARAM lParam)
    {
        const LRESULT result = OnConvertProgress(wParam, lParam);
        m_reports.push_back(Bars());
        return result;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CObservedProgressDlg, CAudioConvertProgressDlg)
    ON_MESSAGE(WM_CONVERT_PROGRESS, OnRecordedProgress)
END_MESSAGE_MAP()

class AudioConvertProgressDlg : public CConversionTest {};

TEST_F(AudioConvertProgressDlg, WithoutSourcesItEndsWithCancelAtOnce)
{
    CObservedProgressDlg dlg;
    bool bInit = false;
    dlg.m_onInit = [&](CObservedProgressDlg&) { bInit = true; };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(bInit);
    EXPECT_TRUE(m_seam.m_dialogsShown.empty());  // never on the screen
    EXPECT_TRUE(dlg.m_listOutputs.isEmpty());
    EXPECT_FALSE(dlg.m_bFailed);
}

// Reports handed to the dialog one at a time, for runs of 1, 3 and 150 sources (the sources
// are clips the worker skips, so only these reports move the bars).
TEST_F(AudioConvertProgressDlg, BarsFollowTheReports)
{
    struct Step {
        int nCurrent;
        UINT nTotal;
        UINT nDone;
        CBarState bars;
    };
    const struct {
        int nSources;
        std::vector<Step> steps;
    } cases[] = {
        {1,
         {{0, 1000, 1, {0, 1000, 1, 0}},
          {0, 1000, 500, {0, 1000, 500, 50}},
          {0, 1000, 1000, {0, 1000, 1000, 100}},
          {0, 0, 5, {0, 1000, 1000, 100}},  // no total: ignored
          // A new source with a range beyond 16 bits.
          {0, 100000, 1, {0, 100000, 1, 0}},
          {0, 100000, 50000, {0, 100000, 50000, 50}}}},
        {3,
         {{0, 1000, 1, {0, 1000, 1, 0}},
          {0, 1000, 1000, {0, 1000, 1000, 33}},
          {1, 1000, 1, {0, 1000, 1, 33}},
          {1, 1000, 500, {0, 1000, 500, 49}},
          {1, 1000, 1000, {0, 1000, 1000, 66}},
          {2, 500, 1, {0, 500, 1, 66}},
          {2, 500, 500, {0, 500, 500, 99}}}},
        {150, {{0, 1000, 1, {0, 1000, 1, 0}}, {149, 1000, 1000, {0, 1000, 1000, 0}}}},
    };
    for (const auto& c : cases) {
        CObservedProgressDlg dlg;
        for (int i = 0; i < c.nSources; ++i)
            dlg.m_arrSources << PathOf(QStringLiteral("clip%1.mp4").arg(i));
        dlg.m_onInit = [&](CObservedProgressDlg& d) {
            EXPECT_EQ(d.Bars(), (CBarState{0, 100, 0, 0})) << "before any report";
            int nTotalLower = -1;
            int nTotalUpper = -1;
            d.m_wndTotalProgress.GetRange(nTotalLower, nTotalUpper);
            EXPECT_EQ(nTotalUpper, 100);
            for (const Step& step : c.steps)
                EXPECT_EQ(d.Report(step.nCurrent, step.nTotal, step.nDone), step.bars)
                    << c.nSources << " sources, source " << step.nCurrent << " at " << step.nDone << "/" << step.nTotal;
            // After the stop request no report moves a bar.
            const CBarState before = d.Bars();
            {
                CSingleLock lock(d.m_lock);
                d.m_bCancel = TRUE;
            }
            EXPECT_EQ(d.Report(0, 1000, 1), before);
            d.EndDialog(IDCANCEL);  // before the worker's OK can arrive
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_TRUE(dlg.m_listOutputs.isEmpty());
        EXPECT_FALSE(dlg.m_bFailed);
    }
}

// Real conversions: the total bar stands at 0 at the first report of one source and at 100
// at its end; with three sources the run ends at 99.
TEST_F(AudioConvertProgressDlg, RealRunFillsTheBars)
{
    const struct {
        int nSources;
        int nLastTotal;
    } cases[] = {{1, 100}, {3, 99}};
    for (const auto& c : cases) {
        CObservedProgressDlg dlg;
        dlg.m_nFormat = CONVERT_FORMAT_M4A;
        dlg.m_nBitrate = 96;
        QStringList expected;
        for (int i = 0; i < c.nSources; ++i) {
            const QString name = QStringLiteral("run%1/s%2").arg(c.nSources).arg(i);
            dlg.m_arrSources << MakeAudio(name + QStringLiteral(".wav"), FixtureFormat::Wav);
            expected << m_dir.filePath(name + QStringLiteral(".m4a"));
        }
        m_seam.m_dialogScripts.assign(1, [](CDialog&) {});  // let it run
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.m_listOutputs, expected);
        EXPECT_FALSE(dlg.m_bFailed);
        for (const QString& output : expected)
            EXPECT_TRUE(convtest::IsMp4File(convtest::ReadBytes(output))) << qPrintable(output);
        ASSERT_FALSE(dlg.m_reports.empty());
        if (c.nSources == 1) {
            EXPECT_EQ(dlg.m_reports.front(), (CBarState{0, int(CONVERT_PROGRESS_UNITS), 1, 0}));
        }
        const CBarState last = dlg.m_reports.back();
        EXPECT_EQ(last.nFilePos, int(CONVERT_PROGRESS_UNITS));
        EXPECT_EQ(last.nTotalPos, c.nLastTotal);
        EXPECT_TRUE(m_seam.m_prompts.empty());
    }
}

// Whether a source failed is decided by its output when the window goes away: a missing
// output fails the run, and so does an earlier file of that name that the failed
// conversion left as it was. An error report alone does not.
TEST_F(AudioConvertProgressDlg, OutputsDecideWhetherTheRunFailed)
{
    const struct {
        const char* name;
        bool bBroken;        // the source is not audio: the converter reports an error
        bool bEarlierOutput; // an output of that name is there before the run
        bool bPostedError;   // an error report comes although the output gets written
        bool bFailed;
    } cases[] = {
        {"good", false, false, false, false},
        {"goodagain", false, true, false, false},  // replaced by this run
        {"broken", true, false, false, true},
        {"brokenstale", true, true, false, true},
        {"warned", false, false, true, false},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        QString source;
        if (c.bBroken) {
            source = PathOf(name + QStringLiteral("/episode.mp3"));
            ASSERT_TRUE(convtest::WriteBytes(source, QByteArray(4096, 'x')));
        } else {
            source = MakeAudio(name + QStringLiteral("/episode.mp3"), FixtureFormat::Mp3);
        }
        const QString output = m_dir.filePath(name + QStringLiteral("/episode.m4a"));
        if (c.bEarlierOutput) {
            ASSERT_TRUE(convtest::WriteBytes(output, "earlier"));
        }

        m_seam.m_prompts.clear();
        CObservedProgressDlg dlg;
        dlg.m_arrSources << source;
        dlg.m_nFormat = CONVERT_FORMAT_M4A;
        if (c.bPostedError) {
            dlg.m_onInit = [](CObservedProgressDlg& d) {
                ::PostMessage(d.GetSafeHwnd(), WM_CONVERT_ERROR, reinterpret_cast<WPARAM>(new QString("A frame was damaged")), 0);
            };
        }
        m_seam.m_dialogScripts.assign(1, [](CDialog&) {});
        EXPECT_EQ(dlg.DoModal(), IDOK) << c.name;
        EXPECT_EQ(dlg.m_listOutputs, QStringList{output}) << c.name;
        EXPECT_EQ(bool(dlg.m_bFailed), c.bFailed) << c.name;

        const auto prompts = Prompts();
        if (c.bBroken || c.bPostedError) {
            ASSERT_EQ(prompts.size(), 1u) << c.name;
            EXPECT_EQ(prompts[0].second, MB_OK | MB_ICONSTOP);
            if (c.bPostedError) {
                EXPECT_EQ(prompts[0].first, QStringLiteral("A frame was damaged"));
            } else {
                EXPECT_TRUE(prompts[0].first.contains(source)) << qPrintable(prompts[0].first);
            }
        } else {
            EXPECT_TRUE(prompts.empty()) << c.name;
        }
        if (c.bBroken && c.bEarlierOutput) {
            EXPECT_EQ(convtest::ReadBytes(output), QByteArray("earlier"));  // kept, not lost
        }
        if (!c.bBroken) {
            EXPECT_TRUE(convtest::IsMp4File(convtest::ReadBytes(output))) << c.name;
        }
        // Nothing half-written is left behind.
        EXPECT_EQ(convtest::FilesIn(m_dir.filePath(name)).size(), c.bBroken && !c.bEarlierOutput ? 1 : 2) << c.name;
    }
}

// Enter (an OK before the worker is through) does not end the run as if it were done.
TEST_F(AudioConvertProgressDlg, AnOkBeforeTheWorkerIsThroughIsIgnored)
{
    const QString held = PathOf(QStringLiteral("held/b.wav"));
    const auto pSource = convtest::MakeHeldSource(held, m_dir.path(), 2);
    ASSERT_TRUE(pSource);
    convtest::CHeldSource& source = *pSource;

    CObservedProgressDlg dlg;
    dlg.m_arrSources << held;
    dlg.m_nFormat = CONVERT_FORMAT_M4A;
    bool bStillRunning = false;
    m_seam.m_dialogScripts.push_back([&](CDialog& shown) {
        auto& d = static_cast<CObservedProgressDlg&>(shown);
        EXPECT_TRUE(PumpUntil([&] { return source.FirstPartTaken(); }));  // on failure, still cancel below
        d.SendMessage(WM_COMMAND, IDOK, 0);
        PumpEvents();
        bStillRunning = d.IsModalLoopRunning() && d.GetWidget()->isVisible();
        source.ReleaseWhen([&d] { return d.m_bCancel.load() != 0; });
        ClickDlgButton(shown, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(bStillRunning);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("held/b.m4a"))));
    EXPECT_EQ(convtest::FilesIn(m_dir.filePath(QStringLiteral("held"))), QStringList{"b.wav"});
}

TEST_F(AudioConvertProgressDlg, BothDialogsLayOutRightToLeftWhenTheHostDoes)
{
    constexpr DWORD kRtl = WS_EX_LAYOUTRTL | WS_EX_RTLREADING;
    for (const bool bRtl : {false, true}) {
        CGlobalFunc::SetRTLReading(bRtl);
        CAudioConvertDlg options;
        DWORD dwOptionsStyle = 0;
        Qt::LayoutDirection optionsDirection = Qt::LeftToRight;
        m_seam.m_dialogScripts.push_back([&](CDialog& shown) {
            dwOptionsStyle = shown.GetExStyle();
            optionsDirection = shown.GetWidget()->layoutDirection();
            ClickDlgButton(shown, IDCANCEL);
        });
        options.DoModal();
        EXPECT_EQ(dwOptionsStyle & kRtl, bRtl ? kRtl : 0u);
        EXPECT_EQ(optionsDirection, bRtl ? Qt::RightToLeft : Qt::LeftToRight);

        CObservedProgressDlg progress;
        progress.DoModal();
        EXPECT_EQ(progress.m_dwExStyleAtInit & kRtl, bRtl ? kRtl : 0u);
        EXPECT_EQ(progress.m_directionAtInit, bRtl ? Qt::RightToLeft : Qt::LeftToRight);
    }
}

} // namespace
