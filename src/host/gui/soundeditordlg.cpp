/*
 * Gives the shared list dialog its sound wording and leaves the pictures off.
 */
#include "host/gui/soundeditordlg.h"

CSoundEditorDlg::CSoundEditorDlg(QWidget* parent)
    : CEditorListDlg(parent, QStringLiteral("Sound Editor"), QStringLiteral("Files opened in the sound editor:"), false)
{
}

void CSoundEditorDlg::SetFilelistV(const CEditorItemList& items)
{
    SetItems(items);
}
