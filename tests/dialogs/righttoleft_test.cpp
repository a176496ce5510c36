// Every dialog lays itself out right to left when the host's user interface reads so.
#include "dialogs/descriptiondlg.h"
#include "dialogs/movieinfodlg.h"
#include "dialogs/musicinfodlg.h"
#include "dialogs/openpodcastdlg.h"
#include "dialogs/podcastdeletedlg.h"
#include "dialogs/podcasthistorydlg.h"

#include "dialogtest.h"

#include "host/globalfunc.h"

namespace {

// The reading direction is one setting for the whole process. The destructor puts it back even
// when a test fails halfway, so tests that follow start left to right.
class RightToLeftTest : public DialogTest {
protected:
    ~RightToLeftTest() override { CGlobalFunc::SetRTLReading(false); }
};

} // namespace

TEST_F(RightToLeftTest, DialogsAddTheRightToLeftStylesWhenTheHostReadsRightToLeft)
{
    CHistoryMap history;
    // Functions rather than ready dialogs: each is called once per direction, after SetRTLReading,
    // so no dialog is built under the other setting.
    const std::function<std::unique_ptr<CDialog>()> makers[] = {
        [] { return std::make_unique<COpenPodcastDlg>(); },
        [] { return std::make_unique<CPodcastDeleteDlg>(); },
        [&] {
            auto dlg = std::make_unique<CPodcastHistoryDlg>();
            dlg->m_pHistory = &history;
            return dlg;
        },
        [] { return std::make_unique<CDescriptionDlg>(); },
        [] { return std::make_unique<CMovieInfoDlg>(); },
        [] { return std::make_unique<CMusicInfoDlg>(); },
    };
    for (bool bRightToLeft : {true, false}) {
        CGlobalFunc::SetRTLReading(bRightToLeft);
        for (const auto& make : makers) {
            std::unique_ptr<CDialog> dlg = make();
            SCOPED_TRACE(dlg->GetTemplateID());
            DWORD dwExStyle = 0;
            Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
            // Queued before DoModal, because that call returns only once EndDialog has run. Styles
            // and direction are read while the dialog is up and kept in locals for the checks
            // below.
            m_seam.m_dialogScripts.push_back([&](CDialog& d) {
                dwExStyle = d.GetExStyle();
                direction = d.GetWidget()->layoutDirection();
                d.EndDialog(IDCANCEL);
            });
            dlg->DoModal();
            const DWORD dwRtl = WS_EX_LAYOUTRTL | WS_EX_RTLREADING;
            // Only the two right-to-left bits are compared, and both must be set or both clear;
            // one alone fails.
            EXPECT_EQ(dwExStyle & dwRtl, bRightToLeft ? dwRtl : 0u);
            EXPECT_EQ(direction, bRightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        }
    }
}
