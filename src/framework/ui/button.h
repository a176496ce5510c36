// Push buttons and check boxes over QAbstractButton (a template's QPushButton / QCheckBox /
// QRadioButton, or made by Create). A click sends WM_COMMAND BN_CLICKED with the control id
// to the parent window.
#pragma once

#include "framework/ui/wnd.h"

class QAbstractButton;

class CButton : public CWnd {
public:
    // BS_PUSHBUTTON / BS_DEFPUSHBUTTON make a push button, BS_AUTOCHECKBOX a check box.
    BOOL Create(const QString& strCaption, DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID);
    BOOL SubclassWidget(QWidget* pWidget) override; // a QAbstractButton only

    int GetCheck() const;      // BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE
    void SetCheck(int nCheck); // the same values

    QAbstractButton* GetButton() const;
};
