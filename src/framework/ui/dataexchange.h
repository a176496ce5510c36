// Data exchange between a dialog's members and its template controls (DoDataExchange,
// UpdateData). Each DDX_ helper moves one value: from the member to the control when
// loading (UpdateData(FALSE)), from the control to the member when saving.
//
//   void COpenPodcastDlg::DoDataExchange(CDataExchange* pDX)
//   {
//       CDialog::DoDataExchange(pDX);
//       DDX_Control(pDX, 11506, m_comboUrl);
//   }
#pragma once

#include "framework/ui/wnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

    BOOL m_bSaveAndValidate; // TRUE: controls to members
    CWnd* m_pDlgWnd;
    // The control with the id; nullptr, and the exchange fails, when there is none.
    CWnd* PrepareCtrl(int nIDC);
    // A helper found no control or a value it could not read.
    void Fail() { m_bFailed = true; }
    bool HasFailed() const { return m_bFailed; }

private:
    bool m_bFailed = false;
};

// The control's text (an edit's, a static's, a combo box's edit field or selection).
void DDX_Text(CDataExchange* pDX, int nIDC, QString& value);
// A decimal number; a text that is not one fails the exchange and tells the user.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
// A check box: 0 unticked, 1 ticked, 2 indeterminate.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// A combo box's selected index (-1 for none).
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
// Binds the wrapper object to the template control once (CComboBox, CEdit, CButton,
// CStatic, CProgressCtrl, CListCtrl...).
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
