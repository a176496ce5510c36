// Right-to-left layout for the dialogs: every dialog of the panel adds it to itself when
// its window is attached, before its start-up runs, so templates need no mirrored variant.
#pragma once

#include "framework/ui/wnd.h"
#include "host/globalfunc.h"

inline void AddRightToLeftStyles(CWnd& wnd)
{
    if (CGlobalFunc::IsRTLReading())
        wnd.ModifyStyleEx(0, WS_EX_LAYOUTRTL | WS_EX_RTLREADING);
}
