// Menus: loaded from the menu resources of the resource chain, changed by command or by
// position, and tracked as popups at a screen point for a receiving window.
//
// Resource format, menus/<id>.json: a bar of popups.
//   {"popups": [{"text": "Episode", "items": [
//       {"text": "&Play", "id": 11529},
//       {"separator": true},
//       {"text": "Sub", "items": [ ... ]},
//       {"text": "Off", "id": 11530, "grayed": true, "checked": true}]}]}
// "&" marks the mnemonic ("&&" is a literal "&"); "\t" separates the accelerator text.
//
// A submenu inserted into a menu belongs to that menu from then on: it lives as long as the
// menu does, whatever happens to the CMenu object it was built with. The CMenu pointers
// GetSubMenu returns stay valid while the menu holding them exists.
#pragma once

#include "framework/ui/uidefs.h"

#include <QByteArray>
#include <memory>

class CWnd;
class CMenuData;
using HMENU = CMenuData*;

class CMenu {
public:
    CMenu();
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // FALSE when no module has the resource or it is not a valid menu.
    BOOL LoadMenu(UINT nIDResource);
    // The same format from memory.
    BOOL LoadMenuFromJson(const QByteArray& json);
    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL DestroyMenu();
    HMENU GetSafeHmenu() const;

    // --- reading ------------------------------------------------------------------------
    int GetMenuItemCount() const; // -1 without a menu
    // 0 for a separator, 0xFFFFFFFF for a submenu or a position out of range.
    UINT GetMenuItemID(int nPos) const;
    // nullptr when the item at nPos has no submenu.
    CMenu* GetSubMenu(int nPos) const;
    // MF_GRAYED / MF_DISABLED / MF_CHECKED / MF_POPUP / MF_SEPARATOR bits; 0xFFFFFFFF when
    // there is no such item. nFlags: MF_BYCOMMAND (also searched in submenus) or MF_BYPOSITION.
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    int GetMenuString(UINT nIDItem, QString& rString, UINT nFlags) const; // length, 0 when none
    QString GetMenuString(UINT nIDItem, UINT nFlags) const;

    // --- changing -----------------------------------------------------------------------
    // nEnable: MF_BYCOMMAND or MF_BYPOSITION with MF_ENABLED, MF_GRAYED or MF_DISABLED.
    // Returns the previous state (MF_ENABLED, MF_GRAYED or MF_DISABLED), 0xFFFFFFFF when the
    // item does not exist. By command, every item with the id is changed, submenus included.
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck); // MF_CHECKED / MF_UNCHECKED
    // Removes the item (and destroys its submenu unless another menu holds it).
    BOOL DeleteMenu(UINT nPosition, UINT nFlags);
    // Inserts before the item at nPosition (by position; past the end appends) or before the
    // item with that command. nFlags: MF_STRING, MF_SEPARATOR or MF_POPUP (nIDNewItem is then
    // the submenu's HMENU), plus MF_GRAYED / MF_CHECKED.
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, const QString& strNewItem = QString());
    BOOL InsertMenu(UINT nPosition, UINT nFlags, const CMenu& popup, const QString& strNewItem);
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, const QString& strNewItem = QString());
    BOOL AppendMenu(UINT nFlags, const CMenu& popup, const QString& strNewItem);
    // Replaces the item's text and id (MF_STRING) keeping its submenu.
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, const QString& strNewItem);

    // --- tracking -----------------------------------------------------------------------
    // Runs the update handlers (ON_UPDATE_COMMAND_UI) of pWnd for the items first, then lets
    // the user choose through the seam (uiseam.h). The chosen command goes to pWnd as
    // WM_COMMAND before this returns; with TPM_RETURNCMD it is returned instead. Returns
    // non-zero when a command was chosen.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, const CRect* lpRect = nullptr);

private:
    friend class CMenuData;
    explicit CMenu(std::shared_ptr<CMenuData> data);
    std::shared_ptr<CMenuData> m_pData;
};
