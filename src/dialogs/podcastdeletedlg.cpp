/*
 * Wraps the confirmation around one stored flag: start-up reads it and may end the dialog at once,
 * and OK writes it once the check boxes have been copied into the members. The flag is only ever
 * set to 1 here, not cleared.
 */
#include "dialogs/podcastdeletedlg.h"

#include "dialogs/dialogutil.h"
#include "framework/core/profile.h"
#include "framework/ui/dc.h"
#include "panel/panelglobals.h"
#include "store/settings.h"

CPodcastDeleteDlg::CPodcastDeleteDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {}

void CPodcastDeleteDlg::PreSubclassWindow()
{
    CDialog::PreSubclassWindow();
    AddRightToLeftStyles(*this);
}

void CPodcastDeleteDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_NO_QUERY, m_bNoQuery);
    DDX_Check(pDX, IDC_DELETE_FILES, m_bDeleteFiles);
}

BOOL CPodcastDeleteDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Ended here, the dialog never shows; the rest of the start-up still runs.
    if (AfxGetProfile()->GetProfileInt(SECTION_SETTINGS, ENTRY_NO_QUERY_PODCAST_REMOVE,
                                       DEFAULT_NO_QUERY_PODCAST_REMOVE) != 0)
        EndDialog(IDOK);
    if (m_bmpImage.LoadBitmap(IDB_REMOVE_PODCAST) && m_wndImage.SubclassDlgItem(IDC_REMOVE_PICTURE, this))
        m_wndImage.SetBitmap(m_bmpImage);
    return TRUE;
}

void CPodcastDeleteDlg::OnOK()
{
    // m_bNoQuery holds the box's state only after this transfer, so the test below has to follow
    // it. If the transfer fails, the dialog stays open and nothing is stored.
    if (!UpdateData(TRUE))
        return;
    if (m_bNoQuery)
        AfxGetProfile()->WriteProfileInt(SECTION_SETTINGS, ENTRY_NO_QUERY_PODCAST_REMOVE, 1);
    CDialog::OnOK();
}

HBRUSH CPodcastDeleteDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    HBRUSH hbr = CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
    if (pWnd && pWnd->GetDlgCtrlID() == IDC_NO_QUERY) {
        // Lets the brush returned below show behind the label's letters.
        pDC->SetBkMode(TRANSPARENT);
        return g_pPanelBrush ? static_cast<HBRUSH>(*g_pPanelBrush) : nullptr;
    }
    return hbr;
}
