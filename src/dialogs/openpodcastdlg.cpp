#include "dialogs/openpodcastdlg.h"

#include "dialogs/dialogutil.h"
#include "feed/feedaddress.h"
#include "framework/core/resources.h"
#include "framework/core/userprompt.h"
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
    // Typing replaces the restored address instead of adding to it.
    m_comboUrl.SetEditSel(0, -1);
    return FALSE;
}

void COpenPodcastDlg::OnOK()
{
    // The history saves the text without blanks at its ends; that is what is subscribed to.
    // A podcast link of a web page ("itpc://...") names the feed it is subscribed to.
    if (ClassifyFeedAddress(FeedAddressFromLink(CHistoryCombo::TrimBlanks(m_comboUrl.GetWindowText()))) ==
        CFeedAddressKind::Invalid) {
        AfxMessageBox(LoadResourceString(IDS_ADDRESS_REFUSED), MB_OK | MB_ICONWARNING);
        m_comboUrl.SetFocus();
        m_comboUrl.SetEditSel(0, -1);
        return;
    }
    m_comboUrl.StoreEntries(TRUE);
    m_strUrl = m_comboUrl.GetWindowText();
    CDialog::OnOK();
}
