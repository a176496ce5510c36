// The remove question with its never-ask-again box, run modally on its template.
#include "dialogs/podcastdeletedlg.h"

#include "dialogtest.h"

#include "framework/ui/gdiobject.h"
#include "panel/panelglobals.h"
#include "store/settings.h"

#include <QCheckBox>
#include <QLabel>

namespace {

// The base fixture installs a fresh INI profile for each test, so the setting starts out absent,
// but loop passes within one test share that profile.
class PodcastDeleteDlgTest : public DialogTest {
protected:
    // Reads the setting as text, so a key never written ("<absent>") can be told apart from a
    // stored "0".
    QString Stored() { return Entry(SECTION_SETTINGS, ENTRY_NO_QUERY_PODCAST_REMOVE); }
};

} // namespace

TEST_F(PodcastDeleteDlgTest, OnlyOkWithTheBoxTickedStopsTheQuestion)
{
    struct Row {
        const char* what;
        bool bTick;
        int nButton;
        INT_PTR nResult;
        const char* stored;
    };
    // The order matters: the last row stores "1", and with that in the profile a later DoModal
    // would return IDOK without showing the dialog or running its script.
    const Row rows[] = {
        {"OK, box unticked", false, IDOK, IDOK, "<absent>"},
        {"Cancel, box ticked", true, IDCANCEL, IDCANCEL, "<absent>"},
        {"OK, box ticked", true, IDOK, IDOK, "1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Starts false, so the check after DoModal also fails if the script never ran.
        bool bShownUnticked = false;
        m_seam.m_dialogScripts.push_back([&](CDialog& d) {
            auto* box = qobject_cast<QCheckBox*>(d.GetDlgItem(CPodcastDeleteDlg::IDC_NO_QUERY)->GetWidget());
            ASSERT_NE(box, nullptr);
            bShownUnticked = !box->isChecked();
            box->setChecked(row.bTick);
            ClickDlgButton(d, row.nButton);
        });
        CPodcastDeleteDlg dlg;
        EXPECT_EQ(dlg.DoModal(), row.nResult);
        EXPECT_TRUE(bShownUnticked);
        EXPECT_EQ(Stored(), row.stored);
    }
    // One dialog per row: neither unticked OK nor ticked Cancel silenced the next question.
    EXPECT_EQ(m_seam.m_dialogsShown.size(), 3u);
}

TEST_F(PodcastDeleteDlgTest, TheDeleteFilesBoxIsOffUnlessTicked)
{
    // The never-ask-again box stays untouched here, so OK in the first pass does not suppress the
    // dialog in the second.
    for (bool bTick : {false, true}) {
        SCOPED_TRACE(bTick);
        bool bShownUnticked = false;
        m_seam.m_dialogScripts.push_back([&](CDialog& d) {
            auto* box = qobject_cast<QCheckBox*>(d.GetDlgItem(CPodcastDeleteDlg::IDC_DELETE_FILES)->GetWidget());
            ASSERT_NE(box, nullptr);
            bShownUnticked = !box->isChecked();
            box->setChecked(bTick);
            ClickDlgButton(d, IDOK);
        });
        CPodcastDeleteDlg dlg;
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_TRUE(bShownUnticked);
        EXPECT_EQ(dlg.m_bDeleteFiles != 0, bTick);
    }
    // Not asked: nothing is deleted.
    Profile().WriteProfileInt(SECTION_SETTINGS, ENTRY_NO_QUERY_PODCAST_REMOVE, 1);
    // No script is queued because no dialog appears; the tick from the last pass must not carry
    // over into this new object.
    CPodcastDeleteDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_bDeleteFiles, 0);
}

TEST_F(PodcastDeleteDlgTest, AStoredSettingEndsWithOkUnseen)
{
    // Not just 1 counts as set: 2 and the negative -1 suppress the question too.
    for (int value : {1, 2, -1}) {
        SCOPED_TRACE(value);
        Profile().WriteProfileInt(SECTION_SETTINGS, ENTRY_NO_QUERY_PODCAST_REMOVE, value);
        m_seam.m_dialogsShown.clear();
        CPodcastDeleteDlg dlg;
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_TRUE(m_seam.m_dialogsShown.empty());
        EXPECT_EQ(Stored(), QString::number(value));  // nothing writes it back
    }
}

TEST_F(PodcastDeleteDlgTest, ShowsItsPictureAndPaintsTheBoxOnThePanelBrush)
{
    CBrush brush(RGB(244, 244, 244));
    // The cast gives both list elements the type CBrush*, without which the list's type could not
    // be deduced.
    for (CBrush* pBrush : {&brush, static_cast<CBrush*>(nullptr)}) {
        SCOPED_TRACE(pBrush ? "panel brush" : "no panel brush");
        g_pPanelBrush = pBrush;
        QSize picture;
        QColor boxBackground;
        bool bFilled = false;
        m_seam.m_dialogScripts.push_back([&](CDialog& d) {
            auto* label = qobject_cast<QLabel*>(d.GetDlgItem(CPodcastDeleteDlg::IDC_REMOVE_PICTURE)->GetWidget());
            // A missing label yields an invalid size, which fails the 34 x 35 comparison instead
            // of crashing the script.
            picture = label ? label->pixmap().size() : QSize();
            QWidget* box = d.GetDlgItem(CPodcastDeleteDlg::IDC_NO_QUERY)->GetWidget();
            boxBackground = box->palette().color(QPalette::Window);
            // The palette colour alone proves little, since Qt paints it as the widget's
            // background only when this flag is on.
            bFilled = box->autoFillBackground();
            ClickDlgButton(d, IDCANCEL);
        });
        CPodcastDeleteDlg dlg;
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(picture, QSize(34, 35));
        if (pBrush) {
            EXPECT_TRUE(bFilled);
            EXPECT_EQ(boxBackground, QColor(244, 244, 244));
        } else {
            EXPECT_FALSE(bFilled);
        }
    }
    // The global must not keep pointing at the local brush, which is destroyed when this test
    // returns.
    g_pPanelBrush = nullptr;
}
