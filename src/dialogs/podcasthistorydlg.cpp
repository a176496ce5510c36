/*
 * Fills a list from the history table and turns the user's commands into row deletions, which in
 * turn edit the table. Each row carries a numeric key; m_mapRowUrl leads from that key to a feed
 * address, and the address leads to the entry. The delete commands only remove rows: the list's
 * LVN_DELETEITEM notification then erases the entry, so its handler is where the table shrinks.
 * Destroying the window sends the same notification, which is why m_bClosing must be set first.
 */
#include "dialogs/podcasthistorydlg.h"

#include "controls/listctrlex.h"
#include "dialogs/dialogutil.h"
#include "framework/core/timeutil.h"
#include "framework/ui/menu.h"
#include "framework/ui/uiseam.h"
#include "store/podcastdefs.h"

BEGIN_MESSAGE_MAP(CPodcastHistoryDlg, CDialog)
    ON_NOTIFY(LVN_ITEMCHANGED, CPodcastHistoryDlg::IDC_HISTORY_LIST, OnLvnItemchangedHistory)
    ON_NOTIFY(LVN_ITEMACTIVATE, CPodcastHistoryDlg::IDC_HISTORY_LIST, OnLvnItemActivateHistory)
    ON_NOTIFY(NM_RCLICK, CPodcastHistoryDlg::IDC_HISTORY_LIST, OnNMRClickHistory)
    ON_NOTIFY(LVN_DELETEITEM, CPodcastHistoryDlg::IDC_HISTORY_LIST, OnLvnDeleteitemHistory)
    ON_COMMAND(ID_HISTORY_COPY_URL, OnHistoryCopyUrl)
    ON_COMMAND(ID_HISTORY_DELETE, OnHistoryDelete)
    ON_COMMAND(ID_HISTORY_DELETE_CHECKED, OnHistoryDeleteChecked)
    ON_COMMAND(ID_HISTORY_DELETE_ALL, OnHistoryDeleteAll)
END_MESSAGE_MAP()

CPodcastHistoryDlg::CPodcastHistoryDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {}

void CPodcastHistoryDlg::PreSubclassWindow()
{
    CDialog::PreSubclassWindow();
    AddRightToLeftStyles(*this);
}

void CPodcastHistoryDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_HISTORY_LIST, m_listHistory);
    DDX_Text(pDX, IDC_HISTORY_TEXT, m_strText);
}

BOOL CPodcastHistoryDlg::OnInitDialog()
{
    // Runs the data exchange that attaches m_listHistory, so the list can be used only after this
    // call.
    CDialog::OnInitDialog();
    m_listHistory.SetExtendedStyle(m_listHistory.GetExtendedStyle() | LVS_EX_CHECKBOXES | LVS_EX_HEADERDRAGDROP |
                                   LVS_EX_FULLROWSELECT);
    CListCtrlEx::SetupColumns(&m_listHistory, IDS_HISTORY_COLUMNS);
    if (!m_pHistory || m_pHistory->empty())
        return TRUE;
    // The table's own order, unsorted.
    int n = 0;
    for (const auto& [strUrl, pItem] : *m_pHistory) {
        if (!pItem)
            continue;
        const int nRow = m_listHistory.InsertItem(n, pItem->m_strTitle);
        if (nRow < 0)
            continue;
        m_listHistory.SetItemText(nRow, 1, FormatLocalTime(pItem->m_timeAdded, "%Y-%m-%d"));
        // A key instead of the row index, because deleting a row shifts the indexes below it. Keys
        // start at 1, so a row whose data is still 0 finds no address.
        const DWORD_PTR nKey = m_nNextRowKey++;
        m_mapRowUrl[nKey] = strUrl;
        m_listHistory.SetItemData(nRow, nKey);
        ++n;
    }
    return TRUE;
}

void CPodcastHistoryDlg::OnDestroy()
{
    // The rows the list drops with its window leave the table alone.
    m_bClosing = TRUE;
    CDialog::OnDestroy();
}

// Looks the entry up afresh on each call, from row data to address to table. The pointer holds
// only until that entry is erased or replaced, so callers use it at once and do not keep it.
CHistoryItem* CPodcastHistoryDlg::GetRowItem(int nRow) const
{
    if (!m_pHistory || nRow < 0 || nRow >= m_listHistory.GetItemCount())
        return nullptr;
    const auto row = m_mapRowUrl.find(m_listHistory.GetItemData(nRow));
    if (row == m_mapRowUrl.end())
        return nullptr;
    const auto entry = m_pHistory->find(row->second);
    return entry == m_pHistory->end() ? nullptr : entry->second.get();
}

void CPodcastHistoryDlg::ShowText(const QString& strText)
{
    m_strText = strText;
    UpdateData(FALSE);
}

void CPodcastHistoryDlg::OnLvnItemchangedHistory(NMHDR* pNMHDR, LRESULT* pResult)
{
    const auto* pNMLV = reinterpret_cast<const NMLISTVIEW*>(pNMHDR);
    *pResult = 0;
    // Any change of a row's state shows its description: a selection, a deselection, a tick.
    // Rows leaving with the window (the focus moving on as they go) show nothing.
    if (m_bClosing || pNMLV->uOldState == pNMLV->uNewState || pNMLV->iItem < 0 ||
        pNMLV->iItem >= m_listHistory.GetItemCount())
        return;
    if (const CHistoryItem* pItem = GetRowItem(pNMLV->iItem))
        ShowText(pItem->m_strDescription);
}

void CPodcastHistoryDlg::OnLvnItemActivateHistory(NMHDR* pNMHDR, LRESULT* pResult)
{
    const auto* pNMIA = reinterpret_cast<const NMITEMACTIVATE*>(pNMHDR);
    *pResult = 0;
    if (pNMIA->iItem < 0 || pNMIA->iItem >= m_listHistory.GetItemCount())
        return;
    // State image 1 is the empty box and 2 the ticked one, so activating an unticked row passes
    // TRUE and ticks it, while a ticked row passes FALSE.
    const UINT nImage = m_listHistory.GetItemState(pNMIA->iItem, LVIS_STATEIMAGEMASK);
    m_listHistory.SetCheck(pNMIA->iItem, nImage == INDEXTOSTATEIMAGEMASK(1));
}

void CPodcastHistoryDlg::OnNMRClickHistory(NMHDR*, LRESULT* pResult)
{
    *pResult = 0;
    CPoint point;
    GetCursorPos(&point);
    const UINT nSelected = m_listHistory.GetSelectedCount();
    CMenu menu;
    if (!menu.LoadMenu(IDR_HISTORY_MENU))
        return;
    if (CMenu* pPopup = menu.GetSubMenu(0)) {
        // With nothing selected, the two commands that work on a selected row are greyed; the
        // other entries stay as the menu resource has them.
        const UINT nState = nSelected ? MF_ENABLED : MF_GRAYED;
        pPopup->EnableMenuItem(ID_HISTORY_COPY_URL, MF_BYCOMMAND | nState);
        pPopup->EnableMenuItem(ID_HISTORY_DELETE, MF_BYCOMMAND | nState);
        pPopup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, this);
    }
    menu.DestroyMenu();
}

void CPodcastHistoryDlg::OnHistoryCopyUrl()
{
    POSITION pos = m_listHistory.GetFirstSelectedItemPosition();
    if (!pos)
        return;
    // Takes the first selected row; if its entry has left the table, the clipboard stays
    // unchanged.
    if (const CHistoryItem* pItem = GetRowItem(m_listHistory.GetNextSelectedItem(pos)))
        AfxSetClipboardText(QString(pItem->m_strUrl));
}

void CPodcastHistoryDlg::OnHistoryDelete()
{
    POSITION pos = m_listHistory.GetFirstSelectedItemPosition();
    if (pos)
        m_listHistory.DeleteItem(m_listHistory.GetNextSelectedItem(pos));
}

void CPodcastHistoryDlg::OnHistoryDeleteChecked()
{
    int nCount = m_listHistory.GetItemCount();
    for (int j = 0; j < nCount; ++j) {
        if (!m_listHistory.GetCheck(j))
            continue;
        // The next row moved into this index.
        m_listHistory.DeleteItem(j);
        // With rows 1 and 2 of four ticked, deleting row 1 lowers nCount to 3 and takes j back to
        // 0; the next pass looks at index 1 again, which now holds the former row 2.
        --nCount;
        --j;
    }
}

void CPodcastHistoryDlg::OnHistoryDeleteAll()
{
    // LVN_DELETEALLITEMS is not answered, so every row comes through LVN_DELETEITEM.
    m_listHistory.DeleteAllItems();
}

void CPodcastHistoryDlg::OnLvnDeleteitemHistory(NMHDR* pNMHDR, LRESULT* pResult)
{
    const auto* pNMLV = reinterpret_cast<const NMLISTVIEW*>(pNMHDR);
    *pResult = 0;
    if (m_bClosing)
        return;
    // The row can still be read while its notification runs.
    const auto row = m_mapRowUrl.find(m_listHistory.GetItemData(pNMLV->iItem));
    if (row != m_mapRowUrl.end()) {
        // Erasing the entry destroys the item that is in the table now.
        if (m_pHistory)
            m_pHistory->erase(row->second);
        // Must come after the table's erase, which still reads the address through this iterator.
        m_mapRowUrl.erase(row);
    }
    ShowText(QString());
}
