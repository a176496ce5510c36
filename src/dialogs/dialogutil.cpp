/*
 * Makes a dialog field display-only through the Qt widget behind it, leaving widgets other than
 * the two edit types unchanged.
 */
#include "dialogs/dialogutil.h"

#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>

void ShowAsReadOnly(CWnd& dlg, int nID)
{
    CWnd* pWnd = dlg.GetDlgItem(nID);
    QWidget* w = pWnd ? pWnd->GetWidget() : nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(w))
        line->setReadOnly(true);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        plain->setReadOnly(true);
    else
        return;
    // palette() returns a const reference, so a copy is changed and set back.
    QPalette palette = w->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    w->setPalette(palette);
}
