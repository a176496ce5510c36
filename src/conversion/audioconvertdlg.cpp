#include "conversion/audioconvertdlg.h"

#include "dialogs/dialogutil.h"
#include "framework/core/resources.h"

namespace {

constexpr UINT IDC_CONVERT_FORMAT = 11576;
constexpr UINT IDC_CONVERT_BITRATE = 11577;
constexpr UINT IDS_CONVERT_FORMATS = 11649;
constexpr UINT IDS_CONVERT_BITRATES = 11650;

// Entry index -> value; an index outside the table leaves the member unchanged.
constexpr int kFormats[] = {CONVERT_FORMAT_AAC, CONVERT_FORMAT_M4A};
constexpr int kBitrates[] = {96, 128, 192};

// The pieces of a ";"-separated resource string, in order; an empty piece between two
// separators is an empty entry of its own.
void FillCombo(CComboBox& combo, UINT nStringId)
{
    const QStringList pieces = LoadResourceString(nStringId).split(u';', Qt::KeepEmptyParts);
    for (const QString& piece : pieces)
        combo.AddString(piece);
}

template <std::size_t N>
void PickByIndex(int nIndex, const int (&values)[N], int& nMember)
{
    if (nIndex >= 0 && std::size_t(nIndex) < N)
        nMember = values[nIndex];
}

} // namespace

CAudioConvertDlg::CAudioConvertDlg(CWnd* pParent) : CDialog(IDD, pParent) {}

void CAudioConvertDlg::PreSubclassWindow()
{
    CDialog::PreSubclassWindow();
    AddRightToLeftStyles(*this);
}

void CAudioConvertDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CONVERT_FORMAT, m_comboFormat);
    DDX_Control(pDX, IDC_CONVERT_BITRATE, m_comboBitrate);
}

BOOL CAudioConvertDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_comboFormat.ResetContent();
    m_comboBitrate.ResetContent();
    FillCombo(m_comboFormat, IDS_CONVERT_FORMATS);
    FillCombo(m_comboBitrate, IDS_CONVERT_BITRATES);
    m_comboFormat.SetCurSel(0);
    m_comboBitrate.SetCurSel(0);
    return TRUE;
}

void CAudioConvertDlg::OnOK()
{
    PickByIndex(m_comboFormat.GetCurSel(), kFormats, m_nFormat);
    PickByIndex(m_comboBitrate.GetCurSel(), kBitrates, m_nBitrate);
    CDialog::OnOK();
}
