// A podcast's own rules on their template: each value shown as its choice (and number), and
// what the user chose taken back.
#include "dialogs/podcastsettingdlg.h"

#include "dialogtest.h"

#include "store/settings.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

namespace {

// Runs the podcast settings dialog once per table row, in both directions. The row's rules go into
// the dialog's members before DoModal; a script queued on the fixture's seam then reads what the
// controls show, makes the row's choices and presses OK. What the members hold afterwards is
// compared with the rules the row expects. The locals the script fills are checked only after
// DoModal has returned.
template <typename Widget>
Widget* Control(CDialog& dlg, int id)
{
    return qobject_cast<Widget*>(dlg.GetDlgItem(id)->GetWidget());
}

// Holds either a podcast's rule values, where -1 leaves the matter to the global settings, or the
// three combo indexes read from the dialog; the defaulted comparison lets one EXPECT_EQ check all
// three.
struct Rules {
    int nCheck;
    int nKeep;
    int nDays;
    bool operator==(const Rules&) const = default;
};

} // namespace

TEST_F(DialogTest, PodcastSettingsShowAndTakeTheRules)
{
    struct Case {
        const char* name;
        Rules before;
        // Index 0 is the global setting (-1) in all three combos. For keep and days, index 1
        // stands for 0 and index 2 for a number of its own: {DOWNLOAD_ALL, 5, 0} shows as 3, 2, 1.
        int shownRule, shownKeep, shownDays; // combo indexes
        bool keepSpin, daysSpin;            // the spin boxes take part
        // A count of 0 leaves that spin box untouched, so only rows that choose index 2 give a
        // number.
        int setRule, setKeep, keepCount, setDays, dayCount;
        Rules after;
    };
    const Case cases[] = {
        {"all as the global settings, unchanged", {-1, -1, -1}, 0, 0, 0, false, false, 0, 0, 0, 0, 0, {-1, -1, -1}},
        {"own values shown", {DOWNLOAD_ALL, 5, 0}, 3, 2, 1, true, false, 3, 2, 5, 1, 0, {DOWNLOAD_ALL, 5, 0}},
        {"changed to own values", {-1, -1, -1}, 0, 0, 0, false, false, 1, 2, 3, 2, 14, {DOWNLOAD_NONE, 3, 14}},
        {"back to the global settings", {DOWNLOAD_NEWEST, 0, 30}, 2, 1, 2, false, true, 0, 0, 0, 0, 0, {-1, -1, -1}},
        {"an unknown rule shows as the global setting", {7, -1, -1}, 0, 0, 0, false, false, 2, 1, 0, 0, 0,
         {DOWNLOAD_NEWEST, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rules shown{};
        bool keepSpin = false, daysSpin = false;
        QString disk, title;
        m_seam.m_dialogScripts.push_back([&](CDialog& d) {
            auto* rule = Control<QComboBox>(d, CPodcastSettingDlg::IDC_DOWNLOAD_RULE);
            auto* keep = Control<QComboBox>(d, CPodcastSettingDlg::IDC_KEEP_CHOICE);
            auto* days = Control<QComboBox>(d, CPodcastSettingDlg::IDC_PLAYED_CHOICE);
            auto* keepCount = Control<QSpinBox>(d, CPodcastSettingDlg::IDC_KEEP_COUNT);
            auto* dayCount = Control<QSpinBox>(d, CPodcastSettingDlg::IDC_PLAYED_DAYS);
            ASSERT_TRUE(rule && keep && days && keepCount && dayCount);
            // Read before the first change below, since setting an index would replace what the
            // rules produced.
            shown = {rule->currentIndex(), keep->currentIndex(), days->currentIndex()};
            keepSpin = keepCount->isEnabled();
            daysSpin = dayCount->isEnabled();
            disk = Control<QLabel>(d, CPodcastSettingDlg::IDC_DISK_USE)->text();
            title = Control<QLabel>(d, CPodcastSettingDlg::IDC_TITLE)->text();
            rule->setCurrentIndex(c.setRule);
            keep->setCurrentIndex(c.setKeep);
            if (c.keepCount)
                keepCount->setValue(c.keepCount);
            days->setCurrentIndex(c.setDays);
            if (c.dayCount)
                dayCount->setValue(c.dayCount);
            // The spin box follows its choice.
            EXPECT_EQ(keepCount->isEnabled(), c.setKeep == 2);
            ClickDlgButton(d, IDOK);
        });
        CPodcastSettingDlg dlg;
        dlg.m_nCheckDownload = c.before.nCheck;
        dlg.m_nCleanupKeep = c.before.nKeep;
        dlg.m_nCleanupPlayedDays = c.before.nDays;
        dlg.m_strTitle = QStringLiteral("Kitchen Talk");
        dlg.m_strDiskUse = QStringLiteral("3 MB in 2 downloaded files");
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(shown, (Rules{c.shownRule, c.shownKeep, c.shownDays}));
        EXPECT_EQ(keepSpin, c.keepSpin);
        EXPECT_EQ(daysSpin, c.daysSpin);
        EXPECT_EQ(disk, QStringLiteral("3 MB in 2 downloaded files"));
        EXPECT_EQ(title, QStringLiteral("Kitchen Talk"));
        EXPECT_EQ((Rules{dlg.m_nCheckDownload, dlg.m_nCleanupKeep, dlg.m_nCleanupPlayedDays}), c.after);
    }
}
