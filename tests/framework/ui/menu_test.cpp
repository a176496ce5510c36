/*
 * Checks menus and the UI seam, the replaceable layer that shows menus, message boxes and file
 * dialogs and holds the clipboard. Menus are loaded from JSON in a temporary resource module, then
 * edited by command or by position. Tracking a popup first lets the owner's update handlers set
 * the item states, then hands the menu to the installed seam, and finally sends the choice to the
 * owner or returns it. A scripted seam supplies prepared answers and records what it was shown, so
 * no real dialog opens; the last tests turn to the Qt seam itself.
 */
#include "framework/ui/cmdui.h"
#include "framework/ui/menu.h"
#include "framework/ui/uiseam.h"

#include "ui/scriptedseam.h"
#include "ui/uitest.h"

#include <gtest/gtest.h>

namespace {

constexpr UINT ID_PLAY = 11529;
constexpr UINT ID_GET = 11521;
constexpr UINT ID_CANCEL_DL = 11522;
constexpr UINT ID_CONVERT = 11569;
constexpr UINT ID_PHONE = 11530;
constexpr UINT ID_REMOVE = 11526;
constexpr UINT ID_DEEP = 11600;

// The entries take positions 0 to 7, with the separator counting as 3 and the nested menu as 4. In
// a raw string the \t stays two characters, which the JSON parser turns into a tab.
const char* const kMenuJson = R"({"popups": [
  {"text": "Episode", "items": [
    {"text": "&Play", "id": 11529},
    {"text": "&Download", "id": 11521},
    {"text": "&Cancel Download", "id": 11522, "grayed": true},
    {"separator": true},
    {"text": "More", "items": [{"text": "Deep", "id": 11600, "checked": true}]},
    {"text": "Con&vert to AAC...", "id": 11569},
    {"text": "&Transfer to Phone", "id": 11530},
    {"text": "&Remove\tDel", "id": 11526}
  ]}
]})";

// A window with update handlers for two of the commands.
class CMenuOwner : public CWnd {
public:
    // Read again at each tracking, so changing it between two calls changes whether Play is
    // enabled.
    BOOL m_bCanPlay = FALSE;
    // Commands in the order they arrived.
    std::vector<UINT> m_commands;
    void OnUpdatePlay(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bCanPlay); }
    // Enables an item that the JSON loads greyed, so a test can see that the handler has the last
    // word.
    void OnUpdateCancel(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }
    void OnCommandRange(UINT nID) { m_commands.push_back(nID); }
    DECLARE_MESSAGE_MAP()
};

// The command range covers all the ids used above. Remove and Phone have no update handler, so
// tracking leaves their state as it was.
BEGIN_MESSAGE_MAP(CMenuOwner, CWnd)
    ON_UPDATE_COMMAND_UI(ID_PLAY, OnUpdatePlay)
    ON_UPDATE_COMMAND_UI(ID_CANCEL_DL, OnUpdateCancel)
    ON_COMMAND_RANGE(11500, 11689, OnCommandRange)
END_MESSAGE_MAP()

class MenuTest : public ::testing::Test {
protected:
    // The number in the path is the id that LoadMenu is given.
    void SetUp() override { module.Add(QStringLiteral("menus/11572.json"), kMenuJson); }
    uitest::CTempResourceModule module;
};

} // namespace

TEST_F(MenuTest, LoadsABarOfPopupsFromTheResourceChain)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(11572));
    // The bar holds one entry, the Episode popup; the commands are inside it.
    EXPECT_EQ(menu.GetMenuItemCount(), 1);
    CMenu* popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetMenuItemCount(), 8);
    // The ampersand and the tab stay in the text as loaded. A separator has id 0, and an entry
    // that opens a submenu has no command, so its id reads as 0xFFFFFFFF.
    struct Item {
        int pos;
        UINT id;
        const char* text;
        UINT state;
    } items[] = {
        {0, ID_PLAY, "&Play", 0},
        {2, ID_CANCEL_DL, "&Cancel Download", MF_GRAYED},
        {3, 0, "", MF_SEPARATOR},
        {4, 0xFFFFFFFFu, "More", MF_POPUP},
        {7, ID_REMOVE, "&Remove\tDel", 0},
    };
    for (const Item& it : items) {
        EXPECT_EQ(popup->GetMenuItemID(it.pos), it.id) << it.pos;
        EXPECT_EQ(popup->GetMenuString(static_cast<UINT>(it.pos), MF_BYPOSITION), QString::fromUtf8(it.text)) << it.pos;
        EXPECT_EQ(popup->GetMenuState(static_cast<UINT>(it.pos), MF_BYPOSITION), it.state) << it.pos;
    }
    EXPECT_EQ(popup->GetMenuState(ID_DEEP, MF_BYCOMMAND), MF_CHECKED); // found in the submenu
    // Valid positions end at 7.
    EXPECT_EQ(popup->GetMenuItemID(8), 0xFFFFFFFFu);

    CMenu missing;
    EXPECT_FALSE(missing.LoadMenu(11573));
    module.Add(QStringLiteral("menus/11574.json"), R"({"popups": [{"text": "x", "items": [{"text": "no id"}]}]})");
    // An item without an id, submenu or separator mark makes the whole load fail. The count of -1
    // below shows that no half-built menu is left attached.
    EXPECT_FALSE(missing.LoadMenu(11574));
    EXPECT_EQ(missing.GetMenuItemCount(), -1);
}

TEST_F(MenuTest, ItemsAreGreyedDeletedAndInsertedByCommandOrPosition)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(11572));
    CMenu* popup = menu.GetSubMenu(0);

    // The return value is the state before the call, so the change itself is checked on the next
    // line.
    EXPECT_EQ(popup->EnableMenuItem(ID_GET, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(popup->GetMenuState(ID_GET, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(popup->EnableMenuItem(ID_CANCEL_DL, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(popup->EnableMenuItem(ID_DEEP, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED); // in the submenu
    // An unknown command is reported with 0xFFFFFFFF and nothing is greyed.
    EXPECT_EQ(popup->EnableMenuItem(12345, MF_BYCOMMAND | MF_GRAYED), 0xFFFFFFFFu);

    // Build a submenu, insert it at position 7 and grey that entry by position; the
    // submenu lives on with the menu after its own CMenu object is gone.
    {
        CMenu sendTo;
        ASSERT_TRUE(sendTo.CreatePopupMenu());
        sendTo.AppendMenu(MF_STRING, 11588, QStringLiteral("Phone && Car"));
        sendTo.AppendMenu(MF_STRING, 11589, QStringLiteral("Player"));
        ASSERT_TRUE(popup->InsertMenu(7, MF_BYPOSITION | MF_POPUP, sendTo, QStringLiteral("Send To")));
    }
    EXPECT_EQ(popup->GetMenuItemCount(), 9);
    popup->EnableMenuItem(7, MF_BYPOSITION | MF_GRAYED);
    // Greying adds to the popup flag and does not replace it.
    EXPECT_EQ(popup->GetMenuState(7, MF_BYPOSITION), MF_POPUP | MF_GRAYED);
    ASSERT_NE(popup->GetSubMenu(7), nullptr);
    EXPECT_EQ(popup->GetSubMenu(7)->GetMenuItemID(1), 11589u);
    EXPECT_EQ(popup->GetSubMenu(7)->GetMenuString(0, MF_BYPOSITION), QStringLiteral("Phone && Car"));
    EXPECT_EQ(popup->GetMenuItemID(6), ID_PHONE);
    // Remove was at 7 and is pushed to 8, while Phone at 6 stays in front of the new entry.
    EXPECT_EQ(popup->GetMenuItemID(8), ID_REMOVE);

    // Delete by position: the convert item at 5.
    ASSERT_TRUE(popup->DeleteMenu(5, MF_BYPOSITION));
    // Everything behind the deleted item moves up by one: Phone from 6 to 5, Send To from 7 to 6.
    EXPECT_EQ(popup->GetMenuItemID(5), ID_PHONE);
    EXPECT_NE(popup->GetSubMenu(6), nullptr);
    EXPECT_EQ(popup->GetMenuState(ID_CONVERT, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_FALSE(popup->DeleteMenu(99, MF_BYPOSITION));
    // Nine entries less the one deleted; the failed call at position 99 removed nothing.
    EXPECT_EQ(popup->GetMenuItemCount(), 8);
}

TEST_F(MenuTest, TrackingRunsUpdateHandlersAndDeliversTheChosenCommand)
{
    uitest::CHostWnd host;
    CMenuOwner owner;
    ASSERT_TRUE(owner.Create(WS_CHILD | WS_VISIBLE, CRect{0, 0, 100, 100}, &host, 1));
    CScriptedUiSeam seam;
    // One entry is used up per tracking: Remove first, then 0 for a menu closed without a choice,
    // then Phone.
    seam.m_menuChoices = {ID_REMOVE, 0, ID_PHONE};

    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(11572));
    CMenu* popup = menu.GetSubMenu(0);
    popup->EnableMenuItem(ID_PHONE, MF_BYCOMMAND | MF_GRAYED);

    EXPECT_TRUE(popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 30, 40, &owner));
    ASSERT_EQ(seam.m_menus.size(), 1u);
    // This refers into m_menus, so it is read before the next tracking adds another entry.
    const CTrackedMenu& shown = seam.m_menus[0];
    EXPECT_EQ(shown.pt, (CPoint{30, 40}));
    EXPECT_EQ(shown.hWnd, owner.GetSafeHwnd());
    EXPECT_EQ(shown.nFlags, TPM_LEFTALIGN | TPM_RIGHTBUTTON);
    EXPECT_FALSE(shown.Find(ID_PLAY)->bEnabled);       // its handler greyed it
    EXPECT_TRUE(shown.Find(ID_CANCEL_DL)->bEnabled);   // its handler enabled it
    EXPECT_FALSE(shown.Find(ID_PHONE)->bEnabled);      // no handler: as the code left it
    EXPECT_TRUE(shown.Find(ID_DEEP)->bChecked);
    EXPECT_EQ(shown.Texts()[3], QStringLiteral("-"));
    EXPECT_EQ(owner.m_commands, (std::vector<UINT>{ID_REMOVE}));

    EXPECT_FALSE(popup->TrackPopupMenu(TPM_LEFTALIGN, 0, 0, &owner)); // nothing chosen
    EXPECT_EQ(owner.m_commands.size(), 1u);

    // The handlers run afresh each time, so the last recorded menu shows Play enabled.
    owner.m_bCanPlay = TRUE;
    EXPECT_EQ(popup->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &owner), static_cast<BOOL>(ID_PHONE));
    EXPECT_EQ(owner.m_commands.size(), 1u); // returned, not sent
    EXPECT_TRUE(seam.m_menus.back().Find(ID_PLAY)->bEnabled);
}

TEST(UiSeam, ClipboardAndPromptsGoThroughTheInstalledSeam)
{
    {
        // Installs itself for the length of this block, and its end puts the earlier state back.
        CScriptedUiSeam seam;
        seam.m_answers.push_back(IDNO);
        EXPECT_EQ(AfxMessageBox(QStringLiteral("Delete?"), MB_YESNOCANCEL), IDNO);
        // No answers are left from here on, so the seam falls back to a default: IDOK for a plain
        // MB_OK box and IDCANCEL for the Yes/No box below.
        EXPECT_EQ(AfxMessageBox(QStringLiteral("Done"), MB_OK), IDOK);
        EXPECT_EQ(AfxMessageBox(QStringLiteral("Sure?"), MB_YESNO | MB_ICONQUESTION), IDCANCEL);
        ASSERT_EQ(seam.m_prompts.size(), 3u);
        EXPECT_EQ(seam.m_prompts[2].nType, MB_YESNO | MB_ICONQUESTION);
        seam.m_fileAnswers.push_back(QStringLiteral("/tmp/a.mp3"));
        EXPECT_EQ(AfxGetOpenFileName(QStringLiteral("Sound|*.mp3|")), QStringLiteral("/tmp/a.mp3"));
        // With its one answer used up, the file prompt returns an empty name, as if cancelled.
        EXPECT_EQ(AfxGetOpenFileName(QStringLiteral("Sound|*.mp3|")), QString());

        EXPECT_TRUE(AfxSetClipboardText(QStringLiteral("http://example.org/feed.xml")));
        EXPECT_EQ(seam.m_strClipboard, QStringLiteral("http://example.org/feed.xml"));
        EXPECT_EQ(AfxGetClipboardText(), QStringLiteral("http://example.org/feed.xml"));
    }
    EXPECT_EQ(AfxGetInstalledUiSeam(), nullptr); // put back as it was

    // The real seam's clipboard is the application's.
    CQtUiSeam qt;
    // Called directly, without being installed.
    qt.SetClipboardText(QStringLiteral("feed address"));
    EXPECT_EQ(qt.GetClipboardText(), QStringLiteral("feed address"));
}

TEST(UiSeam, FileFiltersBecomeQtFilters)
{
    // The input holds pairs of description and patterns split by bars; Qt wants the patterns in
    // brackets, separated by spaces, with ;; between filters. In the first case the description
    // already lists patterns in brackets. These are replaced, not doubled, so its "*wav" comes out
    // as "*.wav" from the second part.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Sound Files (*.mp3, *.wma, *.m4a, *.aac, *.amr, *wav)|*.mp3;*.wma;*.m4a;*.aac;*.amr;*.wav|",
         "Sound Files (*.mp3 *.wma *.m4a *.aac *.amr *.wav)"},
        {"Audio|*.mp3|All Files|*.*||", "Audio (*.mp3);;All Files (*.*)"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQtUiSeam::ToQtFilter(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(UiSeam, InitUiPlatformInstallsTheQtSeamAndFollowsTheLayoutDirection)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    // The direction belongs to the whole application, so it is kept here and restored at the end
    // for the other tests.
    const Qt::LayoutDirection before = QGuiApplication::layoutDirection();
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    // Static, so that the lambda can use it without a capture and it still exists if the direction
    // changes after this test. The value -1 means not called yet.
    static int s_nRightToLeft = -1;
    InitUiPlatform(*app, [](bool rightToLeft) { s_nRightToLeft = rightToLeft; });
    EXPECT_NE(dynamic_cast<CQtUiSeam*>(AfxGetInstalledUiSeam()), nullptr);
    // The callback ran during InitUiPlatform itself with the direction already in force; the next
    // change reaches it as well.
    EXPECT_EQ(s_nRightToLeft, 1);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(s_nRightToLeft, 0);
    QGuiApplication::setLayoutDirection(before);
    AfxSetUiSeam(nullptr); // later tests must not meet real message boxes
}
