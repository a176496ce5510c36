// Command update requests: before a popup menu shows, and when a window refreshes its child
// buttons (CWnd::UpdateDialogControls), each command id is offered to the update handler
// of the receiving window (ON_UPDATE_COMMAND_UI), which enables, greys or checks it.
#pragma once

#include "framework/core/export.h"
#include "framework/ui/uidefs.h"

class CCmdTarget;
class CMenu;
class CWnd;

class PODCAST_API CCmdUI {
public:
    UINT m_nID = 0;
    UINT m_nIndex = 0;          // position in m_pMenu
    CMenu* m_pMenu = nullptr;   // the menu holding the item, or nullptr
    CWnd* m_pOther = nullptr;   // the control, or nullptr

    virtual ~CCmdUI() = default;
    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1); // 0 unchecked, 1 checked
    virtual void SetText(const QString& strText);

    // Offers the request to the target. Without a handler the item stays as it is, unless
    // bDisableIfNoHandler is set and the target has no command handler for the id either.
    // Returns whether a handler ran.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHandler);

    BOOL m_bEnableChanged = FALSE; // a handler called Enable
};
