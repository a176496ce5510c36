/*
 * Gives the shared list dialog its movie wording and turns the pictures on.
 */
#include "host/gui/meditordialog.h"

CMEditorDialog::CMEditorDialog(QWidget* parent)
    : CEditorListDlg(parent, QStringLiteral("Movie Editor"), QStringLiteral("Films opened in the movie editor:"), true)
{
}

void CMEditorDialog::SetItemList(const CEditorItemList& items)
{
    SetItems(items);
}
