// A combo box over QComboBox: drop-down (CBS_DROPDOWN, editable) or drop-down list
// (CBS_DROPDOWNLIST). Created by Create or bound to a template's QComboBox (DDX_Control).
// Its text (GetWindowText / SetWindowText) is the edit field's, or the selected entry's.
// The user's choices reach the parent as WM_COMMAND CBN_SELCHANGE, typing as CBN_EDITCHANGE.
#pragma once

#include "framework/ui/wnd.h"

class QComboBox;

class CComboBox : public CWnd {
public:
    // CBS_SORT keeps the entries sorted (AddString inserts in order).
    BOOL Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID);
    BOOL SubclassWidget(QWidget* pWidget) override; // a QComboBox only

    int GetCount() const;
    // The new entry's index, CB_ERR without a window.
    int AddString(const QString& strString);
    // Before nIndex; -1 appends.
    int InsertString(int nIndex, const QString& strString);
    // The number of entries left, CB_ERR for a bad index.
    int DeleteString(UINT nIndex);
    void ResetContent();
    int GetCurSel() const; // CB_ERR when none
    // -1 clears the selection (and answers CB_ERR); a bad index answers CB_ERR and keeps it.
    int SetCurSel(int nSelect);
    // The entry equal to the text ignoring letter case, searching after nIndexStart (-1: from
    // the first) and on from the first entry; CB_ERR when none.
    int FindStringExact(int nIndexStart, const QString& strFind) const;
    int GetLBText(int nIndex, QString& rString) const; // its length, CB_ERR for a bad index
    QString GetLBText(int nIndex) const;
    int GetLBTextLen(int nIndex) const;
    // Selects characters nStartChar to nEndChar of the edit field (nEndChar -1: to the end;
    // nStartChar -1: no selection). FALSE without an edit field.
    BOOL SetEditSel(int nStartChar, int nEndChar);

    QComboBox* GetComboBox() const;
};
