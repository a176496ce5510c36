// Pictures of both conversion dialogs as a user sees them: the options, and a run in the
// middle of its second source. With PODCAST_SCREENSHOT_DIR set they are saved there
// (convert-options.png, convert-progress.png) for the documentation.
#include "conversiontestutil.h"

#include "conversion/audioconvertdlg.h"
#include "conversion/audioconvertprogressdlg.h"
#include "store/podcastdefs.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace {

using convtest::CConversionTest;

class DialogScreenshots : public CConversionTest {
protected:
    // Grabs the dialog's window and saves it when a folder is given.
    void Shoot(CDialog& dlg, const QString& name)
    {
        const QImage image = dlg.GetWidget()->grab().toImage();
        EXPECT_FALSE(image.isNull()) << qPrintable(name);
        EXPECT_GE(image.width(), 200) << qPrintable(name);
        const QString folder = qEnvironmentVariable("PODCAST_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            EXPECT_TRUE(image.save(QDir(folder).filePath(name))) << qPrintable(name);
        }
    }
};

TEST_F(DialogScreenshots, BothDialogsRender)
{
    CAudioConvertDlg options;
    m_seam.m_dialogScripts.push_back([&](CDialog& shown) {
        static_cast<CAudioConvertDlg&>(shown).m_comboFormat.SetCurSel(1);
        Shoot(shown, QStringLiteral("convert-options.png"));
        ClickDlgButton(shown, IDCANCEL);
    });
    options.DoModal();

    const QString held = PathOf(QStringLiteral("run/second.wav"));
    const auto pSource = convtest::MakeHeldSource(held, m_dir.path(), 8);
    ASSERT_TRUE(pSource);
    convtest::CHeldSource& source = *pSource;

    CAudioConvertProgressDlg progress;
    progress.m_nFormat = CONVERT_FORMAT_M4A;
    progress.m_arrSources << MakeAudio(QStringLiteral("run/first.wav"), FixtureFormat::Wav) << held
                          << MakeAudio(QStringLiteral("run/third.wav"), FixtureFormat::Wav);
    m_seam.m_dialogScripts.push_back([&](CDialog& shown) {
        auto& d = static_cast<CAudioConvertProgressDlg&>(shown);
        EXPECT_TRUE(PumpUntil([&] { return source.FirstPartTaken(); }));  // on failure, still cancel below
        PumpEvents();
        // A pipe has no length to measure progress against, so the converter reports only
        // its start; the picture shows a report as one arrives for 8 of 20 seconds.
        d.SendMessage(WM_CONVERT_PROGRESS, CONVERT_PROGRESS_UNITS, CONVERT_PROGRESS_UNITS * 8 / 20);
        EXPECT_EQ(d.m_wndTotalProgress.GetPos(), 33 + 33 * 8 / 20);
        Shoot(shown, QStringLiteral("convert-progress.png"));
        source.ReleaseWhen([&d] { return d.m_bCancel.load() != 0; });
        ClickDlgButton(shown, IDCANCEL);
    });
    EXPECT_EQ(progress.DoModal(), IDCANCEL);
}

} // namespace
