// A scripted UI seam for tests: installed for the life of the object, it records every
// message box, file dialog, popup menu (with its items and their enabled state) and
// modal dialog, and answers from queues the test fills. With an empty queue: message boxes
// answer their default (IDOK for MB_OK, else IDCANCEL), file dialogs are cancelled, menus
// choose nothing, and modal dialogs are cancelled at once (so a test never hangs on one).
//
//   CScriptedUiSeam seam;
//   seam.m_answers.push_back(IDYES);
//   seam.m_menuChoices.push_back(ID_EPISODE_PLAY);
//   seam.m_dialogScripts.push_back([](CDialog& dlg) { ClickDlgButton(dlg, IDOK); });
//   ... run the code ...
//   EXPECT_EQ(seam.m_menus.back().Find(ID_EPISODE_PLAY)->bEnabled, true);
#pragma once

#include "framework/ui/dialog.h"
#include "framework/ui/menu.h"
#include "framework/ui/uiseam.h"
#include "framework/ui/wnd.h"

#include <QAbstractButton>
#include <QUrl>
#include <deque>
#include <functional>
#include <vector>

struct CMenuItemRecord {
    QString strText;
    UINT nID = 0;          // 0 for separators and submenus
    bool bSeparator = false;
    bool bEnabled = true;
    bool bChecked = false;
    std::vector<CMenuItemRecord> items; // a submenu's items
    bool bPopup = false;
};

struct CTrackedMenu {
    std::vector<CMenuItemRecord> items;
    UINT nFlags = 0;
    CPoint pt;
    HWND hWnd = 0;

    // The first item with the command id, submenus included.
    const CMenuItemRecord* Find(UINT nID) const { return FindIn(items, nID); }
    // The texts of the top level, "-" for separators, as a quick picture of the menu.
    std::vector<QString> Texts() const
    {
        std::vector<QString> out;
        for (const auto& item : items)
            out.push_back(item.bSeparator ? QStringLiteral("-") : item.strText);
        return out;
    }

private:
    static const CMenuItemRecord* FindIn(const std::vector<CMenuItemRecord>& items, UINT nID)
    {
        for (const auto& item : items) {
            if (!item.bPopup && !item.bSeparator && item.nID == nID)
                return &item;
            if (const CMenuItemRecord* found = FindIn(item.items, nID))
                return found;
        }
        return nullptr;
    }
};

struct CPromptRecord {
    QString strText;
    UINT nType = 0;
};

// Clicks a template button of a dialog (by control id), as the user would.
inline bool ClickDlgButton(CDialog& dlg, int nID)
{
    CWnd* item = dlg.GetDlgItem(nID);
    auto* button = item ? qobject_cast<QAbstractButton*>(item->GetWidget()) : nullptr;
    if (!button)
        return false;
    button->click();
    return true;
}

class CScriptedUiSeam : public IUiSeam {
public:
    CScriptedUiSeam() : m_pPrevious(AfxGetInstalledUiSeam()) { AfxSetUiSeam(this); }
    ~CScriptedUiSeam() override { AfxSetUiSeam(m_pPrevious); }
    CScriptedUiSeam(const CScriptedUiSeam&) = delete;
    CScriptedUiSeam& operator=(const CScriptedUiSeam&) = delete;

    // --- message boxes and the file dialog
    std::deque<int> m_answers;
    std::vector<CPromptRecord> m_prompts;
    std::deque<QString> m_fileAnswers;
    std::vector<QString> m_fileFilters;

    int MessageBox(const QString& text, UINT type) override
    {
        m_prompts.push_back(CPromptRecord{text, type});
        if (!m_answers.empty()) {
            const int answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        }
        return (type & 0xF) == MB_OK ? IDOK : IDCANCEL;
    }

    std::deque<QString> m_saveAnswers;
    std::vector<QString> m_saveNames; // the names the save dialogs started with
    QString GetSaveFileName(const QString& filter, const QString& strFileName) override
    {
        m_fileFilters.push_back(filter);
        m_saveNames.push_back(strFileName);
        if (m_saveAnswers.empty())
            return {};
        QString path = m_saveAnswers.front();
        m_saveAnswers.pop_front();
        return path;
    }

    QString GetOpenFileName(const QString& filter) override
    {
        m_fileFilters.push_back(filter);
        if (m_fileAnswers.empty())
            return {};
        QString path = m_fileAnswers.front();
        m_fileAnswers.pop_front();
        return path;
    }

    // --- menus
    std::vector<CTrackedMenu> m_menus;
    std::deque<UINT> m_menuChoices; // 0 chooses nothing

    UINT TrackPopupMenu(const CMenu& menu, UINT nFlags, CPoint ptScreen, CWnd* pWnd) override
    {
        CTrackedMenu tracked;
        tracked.items = Record(menu);
        tracked.nFlags = nFlags;
        tracked.pt = ptScreen;
        tracked.hWnd = pWnd ? pWnd->GetSafeHwnd() : 0;
        m_menus.push_back(std::move(tracked));
        if (m_menuChoices.empty())
            return 0;
        const UINT choice = m_menuChoices.front();
        m_menuChoices.pop_front();
        return choice;
    }

    // --- clipboard
    QString m_strClipboard;
    int m_nClipboardWrites = 0;
    void SetClipboardText(const QString& strText) override
    {
        m_strClipboard = strText;
        ++m_nClipboardWrites;
    }
    QString GetClipboardText() override { return m_strClipboard; }

    // --- addresses handed to the desktop, in order
    std::vector<QUrl> m_openedUrls;
    BOOL OpenUrl(const QUrl& url) override
    {
        m_openedUrls.push_back(url);
        return TRUE;
    }

    // --- modal dialogs: each shown dialog takes the next script
    std::deque<std::function<void(CDialog&)>> m_dialogScripts;
    std::vector<UINT> m_dialogsShown; // template ids

    void OnModalDialogShown(CDialog* pDialog) override
    {
        m_dialogsShown.push_back(pDialog->GetTemplateID());
        if (m_dialogScripts.empty()) {
            pDialog->EndDialog(IDCANCEL);
            return;
        }
        auto script = std::move(m_dialogScripts.front());
        m_dialogScripts.pop_front();
        script(*pDialog);
    }

    static std::vector<CMenuItemRecord> Record(const CMenu& menu)
    {
        std::vector<CMenuItemRecord> items;
        for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
            const UINT state = menu.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION);
            CMenuItemRecord item;
            item.bSeparator = state & MF_SEPARATOR;
            item.bEnabled = !(state & (MF_GRAYED | MF_DISABLED));
            item.bChecked = state & MF_CHECKED;
            item.strText = menu.GetMenuString(static_cast<UINT>(i), MF_BYPOSITION);
            if (CMenu* sub = menu.GetSubMenu(i)) {
                item.bPopup = true;
                item.items = Record(*sub);
            } else if (!item.bSeparator) {
                item.nID = menu.GetMenuItemID(i);
            }
            items.push_back(std::move(item));
        }
        return items;
    }

private:
    IUiSeam* m_pPrevious;
};
