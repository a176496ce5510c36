// Shows and edits the podcast history (the podcast list's m_mapHistory): one row per feed
// address whose first fetch succeeded, with check boxes, a popup menu to copy an address or
// delete rows, and the description of the row whose state changed last. Every deleted row
// removes and destroys its entry in the table at once; closing removes nothing.
//
// Rows know their entry by feed address, never by pointer: while the dialog runs, the
// podcast list keeps handling its messages, and a first fetch that completes replaces the
// entry of its address with a new item. A row then shows the item that is in the table now.
#pragma once

#include "framework/ui/dialog.h"
#include "framework/ui/listctrl.h"
#include "store/historyitem.h"

#include <map>

class CPodcastHistoryDlg : public CDialog {
public:
    enum { IDD = 11654 };
    static constexpr int IDC_HISTORY_LIST = 11655;
    static constexpr int IDC_HISTORY_TEXT = 11656;
    static constexpr UINT IDS_HISTORY_COLUMNS = 11657;
    static constexpr UINT IDR_HISTORY_MENU = 11658;

    explicit CPodcastHistoryDlg(CWnd* pParentWnd = nullptr);

    // Set by the caller before the dialog runs; not owned. Changed in place.
    CHistoryMap* m_pHistory = nullptr;
    // The description of the row whose state changed last (control 11656).
    QString m_strText;
    BOOL m_bClosing = FALSE;

protected:
    void PreSubclassWindow() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnDestroy() override;

    void OnLvnItemchangedHistory(NMHDR* pNMHDR, LRESULT* pResult);
    void OnLvnItemActivateHistory(NMHDR* pNMHDR, LRESULT* pResult);
    void OnNMRClickHistory(NMHDR* pNMHDR, LRESULT* pResult);
    void OnLvnDeleteitemHistory(NMHDR* pNMHDR, LRESULT* pResult);
    void OnHistoryCopyUrl();
    void OnHistoryDelete();
    void OnHistoryDeleteChecked();
    void OnHistoryDeleteAll();

    DECLARE_MESSAGE_MAP()

    CListCtrl m_listHistory;

private:
    // The table's item for the row's address; nullptr when the table has none (any more).
    CHistoryItem* GetRowItem(int nRow) const;
    void ShowText(const QString& strText);

    // Row data -> the feed address of the row.
    std::map<DWORD_PTR, QString> m_mapRowUrl;
    DWORD_PTR m_nNextRowKey = 1;
};
