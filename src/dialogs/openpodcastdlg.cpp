#include "dialogs/openpodcastdlg.h"

#include "dialogs/dialogutil.h"
#include "store/settings.h"

COpenPodcastDlg::COpenPodcastDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {}

void COpenPodcastDlg::PreSubclassWindow()
{
    CDialog::PreSubclassWindow();
    AddRightToLeftStyles(*this);
}

void COpenPodcastDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PODCAST_URL, m_comboUrl);
}

BOOL COpenPodcastDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The restored text already stands in the field or selects its entry.
    m_comboUrl.LoadEntries(SECTION_PODCAST_URL, ENTRY_HISTORY_ITEM, TRUE);
    UpdateData(FALSE);
    m_comboUrl.SetFocus();
    return FALSE;
}

void COpenPodcastDlg::OnOK()
{
    m_comboUrl.StoreEntries(TRUE);
    m_strUrl = m_comboUrl.GetWindowText();
    CDialog::OnOK();
}
