// The host's sound editor as the panel opens it: a window on the sound files handed over.
// Created without a parent, given the items with SetFilelistV, run modally, deleted.
#pragma once

#include "host/gui/editorlistdlg.h"

class CSoundEditorDlg : public CEditorListDlg {
public:
    explicit CSoundEditorDlg(QWidget* parent = nullptr);

    // Hands the files over; the dialog copies their paths (a sound has no thumbnail).
    void SetFilelistV(const CEditorItemList& items);
};
