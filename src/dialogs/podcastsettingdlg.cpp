/*
 * Moves three rules between plain integers and the dialog's controls. OnInitDialog turns each
 * member into a combo position, and for a clean-up rule also a spin box value; OnOK does the
 * reverse. A control that is absent leaves its member as the caller set it, and a cancelled dialog
 * changes no member.
 */
#include "dialogs/podcastsettingdlg.h"

#include "dialogs/dialogutil.h"
#include "store/settings.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <array>

namespace {

// The download rule's choices, in the combo's order.
constexpr std::array<int, 4> kDownloadChoices{-1, DOWNLOAD_NONE, DOWNLOAD_NEWEST, DOWNLOAD_ALL};
// A clean-up rule's choices: as the global setting, no limit, the number in the spin box.
enum { CHOICE_GLOBAL, CHOICE_NO_LIMIT, CHOICE_NUMBER };

// Gives nullptr both for an absent control and for one of another widget type, so callers test a
// single result.
template <typename Widget>
Widget* Control(CDialog& dlg, int id)
{
    CWnd* item = dlg.GetDlgItem(id);
    return item ? qobject_cast<Widget*>(item->GetWidget()) : nullptr;
}

// Shows a clean-up value in its combo and spin box; the box takes part only for a number.
void ShowLimit(QComboBox* choice, QSpinBox* number, int value)
{
    if (!choice || !number)
        return;
    // For example, -1 selects the global setting, 0 selects no limit, and 5 selects the number
    // with 5 in the spin box.
    choice->setCurrentIndex(value < 0 ? CHOICE_GLOBAL : value == 0 ? CHOICE_NO_LIMIT : CHOICE_NUMBER);
    if (value > 0)
        number->setValue(value);
    // Set by hand once, because the connection below is made after the index was chosen and so
    // reports later changes only.
    number->setEnabled(choice->currentIndex() == CHOICE_NUMBER);
    QObject::connect(choice, &QComboBox::currentIndexChanged, number,
                     [number](int index) { number->setEnabled(index == CHOICE_NUMBER); });
}

// The inverse of ShowLimit. A number left in the disabled spin box is ignored: with "no limit"
// chosen the result is 0 whatever the box shows.
int TakeLimit(const QComboBox* choice, const QSpinBox* number, int fallback)
{
    if (!choice || !number)
        return fallback;
    switch (choice->currentIndex()) {
    case CHOICE_GLOBAL: return -1;
    case CHOICE_NO_LIMIT: return 0;
    default: return number->value();
    }
}

} // namespace

CPodcastSettingDlg::CPodcastSettingDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {}

void CPodcastSettingDlg::PreSubclassWindow()
{
    CDialog::PreSubclassWindow();
    AddRightToLeftStyles(*this);
}

BOOL CPodcastSettingDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (auto* title = Control<QLabel>(*this, IDC_TITLE))
        title->setText(m_strTitle);
    if (auto* disk = Control<QLabel>(*this, IDC_DISK_USE))
        disk->setText(m_strDiskUse);
    if (auto* rule = Control<QComboBox>(*this, IDC_DOWNLOAD_RULE)) {
        const auto* found = std::find(kDownloadChoices.begin(), kDownloadChoices.end(), m_nCheckDownload);
        // A value outside the table shows as the first choice, so pressing OK then stores -1.
        rule->setCurrentIndex(found == kDownloadChoices.end() ? 0 : int(found - kDownloadChoices.begin()));
    }
    ShowLimit(Control<QComboBox>(*this, IDC_KEEP_CHOICE), Control<QSpinBox>(*this, IDC_KEEP_COUNT), m_nCleanupKeep);
    ShowLimit(Control<QComboBox>(*this, IDC_PLAYED_CHOICE), Control<QSpinBox>(*this, IDC_PLAYED_DAYS),
              m_nCleanupPlayedDays);
    return TRUE;
}

void CPodcastSettingDlg::OnOK()
{
    if (const auto* rule = Control<QComboBox>(*this, IDC_DOWNLOAD_RULE)) {
        const int index = rule->currentIndex();
        // An empty selection has index -1; the member then keeps its value.
        if (index >= 0 && index < int(kDownloadChoices.size()))
            m_nCheckDownload = kDownloadChoices[size_t(index)];
    }
    m_nCleanupKeep =
        TakeLimit(Control<QComboBox>(*this, IDC_KEEP_CHOICE), Control<QSpinBox>(*this, IDC_KEEP_COUNT), m_nCleanupKeep);
    m_nCleanupPlayedDays = TakeLimit(Control<QComboBox>(*this, IDC_PLAYED_CHOICE),
                                     Control<QSpinBox>(*this, IDC_PLAYED_DAYS), m_nCleanupPlayedDays);
    CDialog::OnOK();
}
