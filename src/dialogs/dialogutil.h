// Small helpers the panel's dialogs share.
#pragma once

#include "framework/ui/wnd.h"
#include "host/globalfunc.h"

// Right-to-left layout: every dialog of the panel adds it to itself when its window is
// attached, before its start-up runs, so templates need no mirrored variant.
inline void AddRightToLeftStyles(CWnd& wnd)
{
    if (CGlobalFunc::IsRTLReading())
        wnd.ModifyStyleEx(0, WS_EX_LAYOUTRTL | WS_EX_RTLREADING);
}

// The text of a template control; nothing when the template has no such control.
inline void SetControlText(CWnd& dlg, int nID, const QString& strText)
{
    if (CWnd* pWnd = dlg.GetDlgItem(nID))
        pWnd->SetWindowText(strText);
}

// A field that only shows a value: read-only, on the dialog's background instead of the
// white of a field that takes typing. Nothing when the template has no such field.
void ShowAsReadOnly(CWnd& dlg, int nID);
