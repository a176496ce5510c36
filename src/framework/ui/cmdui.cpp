/*
 * Lets an update handler change a menu item or a control through one interface. DoUpdate sends
 * this object through the target's OnCmdMsg, and the handler calls back Enable, SetCheck or
 * SetText. When both a menu and a control are set, the menu wins; with neither, these calls change
 * nothing on screen.
 */
#include "framework/ui/cmdui.h"

#include "framework/ui/cmdtarget.h"
#include "framework/ui/menu.h"
#include "framework/ui/wnd.h"

#include <QAbstractButton>

void CCmdUI::Enable(BOOL bOn)
{
    m_bEnableChanged = TRUE;
    if (m_pMenu)
        m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : MF_GRAYED));
    else if (m_pOther)
        m_pOther->EnableWindow(bOn);
}

void CCmdUI::SetCheck(int nCheck)
{
    if (m_pMenu) {
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_pOther) {
        if (auto* button = qobject_cast<QAbstractButton*>(m_pOther->GetWidget()); button && button->isCheckable())
            button->setChecked(nCheck != 0);
    }
}

void CCmdUI::SetText(const QString& strText)
{
    // ModifyMenu replaces the item's flags along with its text, so the current greyed, disabled
    // and checked bits are read and passed back in.
    if (m_pMenu)
        m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | (m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED)),
                            m_nID, strText);
    else if (m_pOther)
        m_pOther->SetWindowText(strText);
}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHandler)
{
    if (!pTarget)
        return FALSE;
    // Reset per request, so the flag tells about this update and not an earlier one made with the
    // same object.
    m_bEnableChanged = FALSE;
    const BOOL handled = pTarget->OnCmdMsg(m_nID, CN_UPDATE, this, nullptr);
    // An id with a command handler but no update handler stays as it is.
    if (!handled && bDisableIfNoHandler && !pTarget->HasCommandHandler(m_nID))
        Enable(FALSE);
    return handled;
}
