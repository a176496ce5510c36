// The host's movie editor as the panel opens it: a window on the films handed over, with
// their thumbnails. Created without a parent, given the items, run modally, deleted.
#pragma once

#include "host/gui/editorlistdlg.h"

class CMEditorDialog : public CEditorListDlg {
public:
    explicit CMEditorDialog(QWidget* parent = nullptr);

    // Hands the films over; the dialog copies their paths and thumbnails.
    void SetItemList(const CEditorItemList& items);
};
