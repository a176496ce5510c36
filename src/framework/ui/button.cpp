/*
 * Wraps Qt push buttons, check boxes and other abstract buttons as a control window. Create builds
 * the widget its style asks for, while SubclassWidget binds an existing one. The check state
 * methods try QCheckBox first, since only that class has a third state, and then fall back to the
 * plain checked flag.
 */
#include "framework/ui/button.h"

#include <QCheckBox>
#include <QPushButton>

BOOL CButton::Create(const QString& strCaption, DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID)
{
    if (!pParentWnd || !pParentWnd->GetWidget())
        return FALSE;
    QAbstractButton* button = nullptr;
    // The button kind is a value in the low four bits, not a set of flags, so it is compared whole
    // after masking.
    if ((dwStyle & 0xF) == BS_AUTOCHECKBOX) {
        button = new QCheckBox(strCaption, pParentWnd->GetWidget());
    } else {
        auto* push = new QPushButton(strCaption, pParentWnd->GetWidget());
        push->setDefault((dwStyle & 0xF) == BS_DEFPUSHBUTTON);
        // Inside a dialog Qt makes push buttons auto-default, and a focused one would then take
        // over the Enter key from the default button.
        push->setAutoDefault(false);
        button = push;
    }
    return AttachCreatedWidget(button, dwStyle, rect, nID);
}

BOOL CButton::SubclassWidget(QWidget* pWidget)
{
    // The cast also yields null for a null widget, so that is refused as well.
    return qobject_cast<QAbstractButton*>(pWidget) ? CWnd::SubclassWidget(pWidget) : FALSE;
}

QAbstractButton* CButton::GetButton() const { return qobject_cast<QAbstractButton*>(GetWidget()); }

int CButton::GetCheck() const
{
    if (auto* box = qobject_cast<QCheckBox*>(GetWidget())) {
        switch (box->checkState()) {
        case Qt::Checked: return BST_CHECKED;
        case Qt::PartiallyChecked: return BST_INDETERMINATE;
        default: return BST_UNCHECKED;
        }
    }
    QAbstractButton* button = GetButton();
    return button && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int nCheck)
{
    if (auto* box = qobject_cast<QCheckBox*>(GetWidget())) {
        // Stays on afterwards, so the user's clicks can reach the partial state too.
        if (nCheck == BST_INDETERMINATE)
            box->setTristate(true);
        box->setCheckState(nCheck == BST_CHECKED ? Qt::Checked : nCheck == BST_INDETERMINATE ? Qt::PartiallyChecked : Qt::Unchecked);
        return;
    }
    if (QAbstractButton* button = GetButton()) {
        // Without a third state, BST_INDETERMINATE unchecks the button; one that is not checkable
        // ignores the call.
        if (button->isCheckable())
            button->setChecked(nCheck == BST_CHECKED);
    }
}
