/*
 * Moves values between members and controls, with m_bSaveAndValidate choosing the direction.
 * Helpers look up their control through PrepareCtrl and report trouble through Fail. That flag is
 * never cleared here and nothing stops the helpers that follow, so the caller has to read
 * HasFailed after the whole exchange.
 */
#include "framework/ui/dataexchange.h"

#include "framework/core/userprompt.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>

CWnd* CDataExchange::PrepareCtrl(int nIDC)
{
    CWnd* control = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(nIDC) : nullptr;
    if (!control)
        Fail();
    return control;
}

void DDX_Text(CDataExchange* pDX, int nIDC, QString& value)
{
    CWnd* control = pDX->PrepareCtrl(nIDC);
    if (!control)
        return;
    if (pDX->m_bSaveAndValidate)
        value = control->GetWindowText();
    else
        control->SetWindowText(value);
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    CWnd* control = pDX->PrepareCtrl(nIDC);
    if (!control)
        return;
    if (!pDX->m_bSaveAndValidate) {
        control->SetWindowText(QString::number(value));
        return;
    }
    bool ok = false;
    // Surrounding blanks are accepted, so " 42 " reads as 42, while "4.5" or an empty text fails.
    // The member is assigned only after a successful parse and otherwise keeps its old value.
    const int number = control->GetWindowText().trimmed().toInt(&ok);
    if (!ok) {
        AfxMessageBox(QStringLiteral("Please enter a whole number."), MB_ICONWARNING);
        control->SetFocus();
        pDX->Fail();
        return;
    }
    value = number;
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    CWnd* control = pDX->PrepareCtrl(nIDC);
    auto* button = control ? qobject_cast<QAbstractButton*>(control->GetWidget()) : nullptr;
    if (!button) {
        pDX->Fail();
        return;
    }
    auto* box = qobject_cast<QCheckBox*>(button);
    if (pDX->m_bSaveAndValidate) {
        // Only a QCheckBox can report 2; another kind of button gives just 0 or 1.
        value = box ? (box->checkState() == Qt::Checked ? 1 : box->checkState() == Qt::PartiallyChecked ? 2 : 0)
                    : (button->isChecked() ? 1 : 0);
    } else if (box) {
        if (value == 2)
            box->setTristate(true);
        box->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
    } else {
        button->setChecked(value == 1);
    }
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    CWnd* control = pDX->PrepareCtrl(nIDC);
    auto* combo = control ? qobject_cast<QComboBox*>(control->GetWidget()) : nullptr;
    if (!combo) {
        pDX->Fail();
        return;
    }
    // When loading, an index outside the list clears the selection: with 3 items, index 3 becomes
    // -1.
    if (pDX->m_bSaveAndValidate)
        index = combo->currentIndex();
    else
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // A bound wrapper returns early in both directions, so repeated exchanges do not subclass the
    // widget again.
    if (rControl.GetSafeHwnd())
        return; // bound already
    CWnd* control = pDX->PrepareCtrl(nIDC);
    if (control && !rControl.SubclassWidget(control->GetWidget()))
        pDX->Fail();
}
