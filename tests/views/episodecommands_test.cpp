// The episode list's commands on a real list window with the scripted test host: the
// context menu's enabled and grey states and its send-to submenu, and each command's effect
// and the messages the host receives.
#include "episodecommandsfixture.h"

#include "dialogs/descriptiondlg.h"
#include "framework/ui/cmdui.h"
#include "host/gui/editorlistdlg.h"
#include "host/gui/meditordialog.h"
#include "loopbackserver.h"
#include "mediafixtures.h"
#include "store/archivesaver.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <map>

namespace {

// Index into the recorded menu's items, counted with the convert entry present at 7. When that
// entry is taken out, the later ones move up by one and position 8 holds an ordinary item, which
// is why the menu test also checks that it is no popup.
constexpr UINT nSendToEntryPos = 8;

// One row of the context menu table. The rows are filled in by position, so a new member goes at
// the end or every row has to be changed with it.
struct CMenuCase {
    const char* name;
    std::vector<CEpisodeState> episodes;
    // Row numbers, which also index episodes: the expected message count looks up each selected
    // row's status there.
    std::vector<int> selected;
    // The first string never appears in the submenu, so a list holding just that one leaves
    // send-to visible but grey.
    QStringList targets;      // the host's answer to WM_HOST_GET_TARGETS
    int nCanSendFlag = 1;     // what the host leaves in the WM_HOST_CAN_SEND flag (answer 0)
    bool bFetching = false;
    // Only the commands listed here are checked, so a case names just those it is about.
    std::map<UINT, bool> enabled; // command id -> enabled
    bool bConvertShown = true;
    bool bSendToShown = false;
    bool bSendToEnabled = false;
    // The texts as the menu holds them, with an ampersand doubled because a single one would mark
    // a shortcut letter: "Rock & Roll" is expected as "Rock && Roll".
    QStringList sendToTexts;
};

constexpr CEpisodeState kAudio{EPISODE_DOWNLOADED, MEDIA_AUDIO, true};
constexpr CEpisodeState kVideo{EPISODE_DOWNLOADED, MEDIA_VIDEO, true};
constexpr CEpisodeState kNew{EPISODE_NONE, MEDIA_AUDIO, false};
// Still in the downloading state but with nothing left to fetch. Neither get nor cancel is offered
// for it, unlike kHalf, which can be cancelled.
constexpr CEpisodeState kFull{EPISODE_DOWNLOADING, MEDIA_AUDIO, false, 100};
constexpr CEpisodeState kHalf{EPISODE_DOWNLOADING, MEDIA_AUDIO, false, 50};

// The table is built on the first call and lives until the program ends, so the host answers may
// keep references to its rows.
const std::vector<CMenuCase>& MenuCases()
{
    static const std::vector<CMenuCase> cases = {
        {"one downloaded audio episode",
         {kAudio}, {0}, {"Default", "Phone", "Rock & Roll"}, 1, false,
         {{ID_EPISODE_PLAY, true}, {ID_PODCAST_GET, false}, {ID_PODCAST_CANCEL, false}, {ID_EPISODE_MARK, true},
          {ID_EPISODE_UNMARK, false}, {ID_EPISODE_TO_PHONE, true}, {ID_EPISODE_EDIT, true},
          {ID_EPISODE_INFO, true}, {ID_PODCAST_DESCRIPTION, true}, {ID_EPISODE_OPEN_FOLDER, true},
          {ID_PODCAST_UPDATE, true}, {ID_PODCAST_REMOVE, true}},
         true, true, true, {"Phone", "Rock && Roll"}},
        {"the host clears the phone flag",
         {kAudio}, {0}, {"Default", "Phone"}, 0, false,
         {{ID_EPISODE_TO_PHONE, false}, {ID_EPISODE_PLAY, true}},
         true, true, true, {"Phone"}},
        {"one target string greys send-to",
         {kAudio}, {0}, {"Default"}, 1, false, {{ID_EPISODE_EDIT, true}}, true, true, false, {}},
        {"downloaded audio and video",
         {kAudio, kVideo}, {0, 1}, {"Default", "Phone"}, 1, false,
         {{ID_EPISODE_EDIT, false}, {ID_EPISODE_PLAY, false}, {ID_EPISODE_INFO, false},
          {ID_PODCAST_DESCRIPTION, false}, {ID_EPISODE_TO_PHONE, true}, {ID_PODCAST_REMOVE, true}},
         false, false, false, {}},
        {"still downloading at 100 percent",
         {kFull}, {0}, {}, 1, false,
         {{ID_PODCAST_CANCEL, false}, {ID_PODCAST_GET, false}, {ID_EPISODE_TO_PHONE, false},
          {ID_EPISODE_EDIT, false}, {ID_EPISODE_PLAY, false}},
         false, false, false, {}},
        {"downloading below 100 percent",
         {kHalf, kHalf}, {0, 1}, {}, 1, false, {{ID_PODCAST_CANCEL, true}, {ID_PODCAST_GET, false}},
         false, false, false, {}},
        {"new episodes of a podcast being fetched",
         {kNew, kNew}, {0, 1}, {}, 1, true,
         {{ID_PODCAST_GET, false}, {ID_PODCAST_CANCEL, false}, {ID_PODCAST_REMOVE, true}},
         false, false, false, {}},
        {"new episodes",
         {kNew, kNew}, {0, 1}, {}, 1, false, {{ID_PODCAST_GET, true}, {ID_PODCAST_CANCEL, false}},
         false, false, false, {}},
    };
    return cases;
}

// A command that is absent counts as not enabled, the same as a grey one. Where the difference
// matters, as with convert, the caller asks Find directly.
bool Enabled(const CTrackedMenu& menu, UINT nID)
{
    const CMenuItemRecord* item = menu.Find(nID);
    return item && item->bEnabled;
}

} // namespace

// Runs every table row through a fresh selection and one opening of the menu, then compares the
// recorded entries and the number of questions the host was asked. Convert and send-to are removed
// rather than greyed when they do not apply, so positions are checked as well as ids.
TEST_F(EpisodeCommandsTest, ContextMenuOffersWhatTheSelectionAllows)
{
    for (const CMenuCase& c : MenuCases()) {
        SCOPED_TRACE(c.name);
        // The message counts below are exact and per case, so nothing may be left over from the
        // case before.
        Reset();
        m_pPodcast->m_bFetching = c.bFetching;
        // The host answers through the pointer in wParam, filling the list's own string list; the
        // return value carries nothing here.
        m_host.SetAnswer(WM_HOST_GET_TARGETS, [&c](WPARAM wParam, LPARAM) -> LRESULT {
            *reinterpret_cast<CStringList*>(wParam) = c.targets;
            return 0;
        });
        // Returning 0 leaves the decision to the flag behind wParam. A return of 1 overrides it,
        // which has its own test below.
        m_host.SetAnswer(WM_HOST_CAN_SEND, [&c](WPARAM wParam, LPARAM) -> LRESULT {
            *reinterpret_cast<int*>(wParam) = c.nCanSendFlag;
            return 0;
        });
        Show(c.episodes, c.selected);

        // Called without a command, this opens the menu and picks nothing, so the selection stays
        // as Show left it. The pointer is null when no menu came up.
        const CTrackedMenu* menu = ContextMenu();
        ASSERT_NE(menu, nullptr);
        for (const auto& [nID, bEnabled] : c.enabled)
            EXPECT_EQ(Enabled(*menu, nID), bEnabled) << "command " << nID;
        EXPECT_EQ(menu->Find(ID_EPISODE_CONVERT) != nullptr, c.bConvertShown);
        // With convert present it sits at 7 and send-to follows at 8. Without it, the to-phone
        // command moves up into position 7.
        EXPECT_EQ(menu->items[7].nID, c.bConvertShown ? ID_EPISODE_CONVERT : ID_EPISODE_TO_PHONE);

        const CMenuItemRecord& entry = menu->items[nSendToEntryPos];
        EXPECT_EQ(entry.bPopup, c.bSendToShown);
        // The host is asked for its targets only when the submenu is going to be shown, and then
        // once, even if the answer turns out too short and the entry ends up grey.
        EXPECT_EQ(m_host.Count(WM_HOST_GET_TARGETS), c.bSendToShown ? 1 : 0);
        if (c.bSendToShown) {
            EXPECT_EQ(entry.strText, LoadResourceString(11519));
            EXPECT_EQ(entry.bEnabled, c.bSendToEnabled);
            // An lParam of 1 accompanies a selection of audio alone; the send-to test below shows
            // 0 when a video is among the files.
            EXPECT_EQ(m_host.Received(WM_HOST_GET_TARGETS)[0].lParam, 1);
            QStringList texts;
            for (size_t i = 0; i < entry.items.size(); ++i) {
                texts.push_back(entry.items[i].strText);
                // Ids follow the position in the host's list, whose string 0 is skipped. For
                // Default, Phone and Rock & Roll, entry 0 is Phone with FIRST + 1 and entry 1 is
                // Rock & Roll with FIRST + 2.
                EXPECT_EQ(entry.items[i].nID, ID_EPISODE_SEND_FIRST + 1 + i);
            }
            EXPECT_EQ(texts, c.sendToTexts);
        }
        // The phone is asked once per downloaded episode while the flag stands.
        const int nDownloaded = static_cast<int>(std::count_if(c.selected.begin(), c.selected.end(), [&](int row) {
            return c.episodes[static_cast<size_t>(row)].nStatus == EPISODE_DOWNLOADED;
        }));
        const bool bAllDownloaded = nDownloaded == static_cast<int>(c.selected.size());
        // Two downloaded episodes with the flag left at 1 give two questions. A flag of 0 ends the
        // asking after the first, giving one. As soon as one selected episode is not downloaded,
        // the host is not asked at all.
        EXPECT_EQ(m_host.Count(WM_HOST_CAN_SEND), bAllDownloaded ? (c.nCanSendFlag ? nDownloaded : 1) : 0);
    }
}

// Covers the two conditions separately: first a podcast with nothing selected, then a selected row
// whose podcast is taken away.
TEST_F(EpisodeCommandsTest, NoMenuWithoutSelectionOrPodcast)
{
    Show({kAudio}, {});
    EXPECT_EQ(ContextMenu(), nullptr);
    Select({0});
    m_list.ShowPodcast(nullptr);
    EXPECT_EQ(ContextMenu(), nullptr);
}

// The rows are selected in the order 2, 1, yet the menu belongs at row 1: the first selected row
// is the topmost one, not the one picked first.
TEST_F(EpisodeCommandsTest, MenuFromTheKeyboardOpensBelowTheFirstSelectedRow)
{
    Show({kNew, kNew, kNew}, {2, 1});
    // A position of -1, -1 is how Windows marks a WM_CONTEXTMENU that came from the keyboard, so
    // the list has to work out a place itself.
    m_list.SendMessage(WM_CONTEXTMENU, m_list.GetSafeHwnd(), MAKELPARAM(-1, -1));
    ASSERT_EQ(m_seam.m_menus.size(), 1u);
    CRect rcRow;
    ASSERT_TRUE(m_list.GetItemRect(1, &rcRow, LVIR_BOUNDS));
    CPoint expected{rcRow.left, rcRow.bottom};
    // GetItemRect answers in the list's client coordinates, while the menu is opened at a screen
    // position.
    m_list.ClientToScreen(&expected);
    EXPECT_EQ(m_seam.m_menus[0].pt, expected);
    EXPECT_EQ(m_seam.m_menus[0].hWnd, m_list.GetSafeHwnd());
    EXPECT_EQ(m_seam.m_menus[0].nFlags, TPM_LEFTALIGN | TPM_RIGHTBUTTON);
}

TEST_F(EpisodeCommandsTest, AnswerOneKeepsThePhoneFlagWhateverTheHostWroteAndTargetsAreCapped)
{
    // The flag and the return value disagree on purpose: the host writes 0, which alone would grey
    // the command, but returns 1.
    m_host.SetAnswer(WM_HOST_CAN_SEND, [](WPARAM wParam, LPARAM) -> LRESULT {
        *reinterpret_cast<int*>(wParam) = 0;
        return 1;
    });
    // More targets than send commands exist: the ids stop at the last one.
    m_host.SetAnswer(WM_HOST_GET_TARGETS, [](WPARAM wParam, LPARAM) -> LRESULT {
        auto* targets = reinterpret_cast<CStringList*>(wParam);
        // The number must stay above ID_EPISODE_SEND_LAST - ID_EPISODE_SEND_FIRST, or the cap is
        // never reached and the checks on the last id fail.
        for (int i = 0; i < 60; ++i)
            targets->push_back(QStringLiteral("Target %1").arg(i));
        return 0;
    });
    Show({kAudio, kAudio}, {0, 1});
    const CTrackedMenu* menu = ContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(Enabled(*menu, ID_EPISODE_TO_PHONE));
    const CMenuItemRecord& entry = menu->items[nSendToEntryPos];
    ASSERT_FALSE(entry.items.empty());
    EXPECT_EQ(entry.items.back().nID, ID_EPISODE_SEND_LAST);
    // Entry 0 has the id FIRST + 1, so the entry with id LAST is number LAST - FIRST. FIRST itself
    // stands for the skipped first target.
    EXPECT_EQ(entry.items.size(), size_t{ID_EPISODE_SEND_LAST - ID_EPISODE_SEND_FIRST});
}

TEST_F(EpisodeCommandsTest, MarkFromTheMenuLeavesOnlyUnmark)
{
    auto episodes = Show({kNew, kNew}, {0, 1});
    ContextMenu(ID_EPISODE_MARK);
    EXPECT_TRUE(episodes[0]->m_bMarked && episodes[1]->m_bMarked);
    // The record shows the menu as it stood on opening, before the chosen command ran. That is why
    // unmark is expected enabled in it although both episodes are already unmarked by the time the
    // checks run.
    const CTrackedMenu* menu = ContextMenu(ID_EPISODE_UNMARK);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(Enabled(*menu, ID_EPISODE_MARK));
    EXPECT_TRUE(Enabled(*menu, ID_EPISODE_UNMARK));
    EXPECT_FALSE(episodes[0]->m_bMarked || episodes[1]->m_bMarked);

    // A mixed selection offers neither.
    episodes[0]->m_bMarked = TRUE;
    // Row 0 is now marked and row 1 is not. Each of the two commands needs the whole selection in
    // the opposite state, so both are grey.
    menu = ContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(Enabled(*menu, ID_EPISODE_MARK));
    EXPECT_FALSE(Enabled(*menu, ID_EPISODE_UNMARK));
}

// The listener's state from the context menu: each command changes the selection through
// the episode's own functions (so the archive hears of it) and repaints the list.
TEST_F(EpisodeCommandsTest, PlayedUnplayedAndNewFromTheMenu)
{
    // Static so that the handler can count without capturing anything: it is given a null context
    // and has no other way to reach the test's variables.
    static int s_nNotes = 0;
    SetArchiveChangeHandler([](void*) { ++s_nNotes; }, nullptr);
    auto episodes = Show({kAudio, kNew, kAudio}, {0, 1});
    episodes[0]->m_bNew = TRUE;
    episodes[1]->m_nPosition = 130;
    episodes[2]->m_bNew = TRUE;

    // On opening, rows 0 and 1 are both unplayed, so unplayed is grey. New is enabled because row
    // 1 is not new, although row 0 already is. Picking played then clears the new flag and the
    // saved position of 130 along with it.
    const CTrackedMenu* menu = ContextMenu(ID_EPISODE_MARK_PLAYED);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(Enabled(*menu, ID_EPISODE_MARK_PLAYED));
    EXPECT_FALSE(Enabled(*menu, ID_EPISODE_MARK_UNPLAYED));
    EXPECT_TRUE(Enabled(*menu, ID_EPISODE_MARK_NEW));
    // Position 7 keeps the command that only downloaded audio keeps.
    EXPECT_EQ(menu->items[7].nID, ID_EPISODE_TO_PHONE);
    for (int i : {0, 1}) {
        EXPECT_TRUE(episodes[i]->m_bPlayed) << i;
        EXPECT_FALSE(episodes[i]->m_bNew) << i;
        EXPECT_EQ(episodes[i]->m_nPosition, 0) << i;
    }
    EXPECT_FALSE(episodes[2]->m_bPlayed); // not selected
    EXPECT_TRUE(episodes[2]->m_bNew);
    EXPECT_GE(s_nNotes, 1);

    // A mixed selection: unplayed changes only the played ones.
    Select({1, 2});
    s_nNotes = 0;
    menu = ContextMenu(ID_EPISODE_MARK_UNPLAYED);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(Enabled(*menu, ID_EPISODE_MARK_PLAYED));
    EXPECT_TRUE(Enabled(*menu, ID_EPISODE_MARK_UNPLAYED));
    EXPECT_FALSE(episodes[1]->m_bPlayed);
    // Had the command been applied to row 2 as well, its new flag could have been lost, so an
    // episode that is already unplayed must be passed over.
    EXPECT_TRUE(episodes[2]->m_bNew); // left as it was
    EXPECT_GE(s_nNotes, 1);

    ContextMenu(ID_EPISODE_MARK_NEW);
    EXPECT_TRUE(episodes[1]->m_bNew && episodes[2]->m_bNew);
    // Both selected episodes are new now, which leaves the command nothing to change. One that is
    // not new would be enough to enable it.
    menu = ContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(Enabled(*menu, ID_EPISODE_MARK_NEW));

    // The host's menus ask the list itself.
    struct CProbeCmdUI : CCmdUI {
        // Passes the call on and keeps the value, so the list's answer can be read without a menu
        // item behind it.
        void Enable(BOOL bOn) override
        {
            CCmdUI::Enable(bOn);
            m_bOn = bOn;
        }
        // Neither TRUE nor FALSE, so an update that never calls Enable matches no expected value.
        BOOL m_bOn = -1;
    };
    // Rows 1 and 2 are still selected, both new and unplayed: new has to come back off and played
    // on, the same as in the context menu.
    for (const auto& [nID, bOn] : {std::pair{ID_EPISODE_MARK_NEW, FALSE}, {ID_EPISODE_MARK_PLAYED, TRUE}}) {
        CProbeCmdUI ui;
        ui.m_nID = nID;
        EXPECT_TRUE(ui.DoUpdate(&m_list, FALSE));
        EXPECT_EQ(ui.m_bOn, bOn) << nID;
    }
    // The handler is not tied to this test's objects and would go on counting changes made by
    // later tests.
    SetArchiveChangeHandler(nullptr, nullptr);
}

// Sends the command directly, without opening a menu. The command therefore asks the host for its
// targets itself and uses the distance from ID_EPISODE_SEND_FIRST as the index into the fresh
// answer.
TEST_F(EpisodeCommandsTest, SendToHandsTheLocatedFilesToTheChosenTarget)
{
    struct Case {
        const char* name;
        std::vector<CEpisodeState> episodes;
        UINT nCommand;
        bool bSent;
        bool bMixed;
        int nPaths;
    };
    // Downloaded by its status but with no file on disk, which makes the command ask a question
    // that the other send-to cases do not raise.
    const CEpisodeState missingAudio{EPISODE_DOWNLOADED, MEDIA_AUDIO, false};
    const std::vector<Case> cases = {
        {"audio to the second target", {kAudio, kAudio}, ID_EPISODE_SEND_FIRST + 2, true, false, 2},
        {"video among them", {kAudio, kVideo}, ID_EPISODE_SEND_FIRST + 1, true, true, 2},
        {"a missing file is left out", {kAudio, missingAudio}, ID_EPISODE_SEND_FIRST + 1, true, false, 1},
        {"a position the host no longer has", {kAudio}, ID_EPISODE_SEND_FIRST + 3, false, false, 0},
    };
    // Valid indexes are 0 to 2. FIRST + 2 reaches "Card & Stick", while FIRST + 3 is past the end
    // and must send nothing.
    const QStringList targets{"Default", "Phone", "Card & Stick"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        m_host.SetAnswer(WM_HOST_GET_TARGETS, [&](WPARAM wParam, LPARAM) -> LRESULT {
            *reinterpret_cast<CStringList*>(wParam) = targets;
            return 0;
        });
        // The name is read during the call: the list and the string are the sender's.
        QString strTarget;
        m_host.SetAnswer(WM_HOST_SEND_FILES, [&](WPARAM wParam, LPARAM) -> LRESULT {
            strTarget = *reinterpret_cast<const QString*>(wParam);
            return 0;
        });
        m_seam.m_answers = {IDCANCEL}; // the missing file's question
        auto episodes = Show(c.episodes, {0, 1});
        Command(c.nCommand);

        ASSERT_EQ(m_host.Count(WM_HOST_GET_TARGETS), 1);
        EXPECT_EQ(m_host.Received(WM_HOST_GET_TARGETS)[0].lParam, c.bMixed ? 0 : 1);
        // A video among audio files brings one extra message to the host, but the files are sent
        // all the same.
        EXPECT_EQ(m_host.Count(WM_HOST_MIXED_MEDIA), c.bMixed ? 1 : 0);
        ASSERT_EQ(m_host.Count(WM_HOST_SEND_FILES), c.bSent ? 1 : 0);
        if (!c.bSent)
            continue;
        const auto& messages = m_host.Messages();
        // Any notice about mixed media has to come before the files, so the send must be the last
        // message.
        EXPECT_EQ(messages.back().message, WM_HOST_SEND_FILES);
        // The host gets the name exactly as it supplied it, with a single ampersand. The doubling
        // is for the menu text alone.
        EXPECT_EQ(strTarget, targets.at(static_cast<int>(c.nCommand - ID_EPISODE_SEND_FIRST)));
        const QStringList sent = m_host.Received(WM_HOST_SEND_FILES)[0].strings;
        // Stops here on a wrong count, because the lines below index into the list.
        ASSERT_EQ(sent.size(), c.nPaths);
        EXPECT_EQ(sent[0], Path(episodes[0]));
        if (c.nPaths == 2) {
            EXPECT_EQ(sent[1], Path(episodes[1]));
        }
    }
}

// The host's answer to the phone query picks the message that carries the files: none for 0,
// WM_HOST_SEND_TO_PHONE for 1 and WM_HOST_SEND_FILES_TO for 7.
TEST_F(EpisodeCommandsTest, ToPhoneFollowsTheHostsPhoneAnswer)
{
    struct Case {
        LRESULT nAnswer;
        UINT nExpected; // 0: nothing more
    };
    for (const Case& c : {Case{0, 0}, Case{1, WM_HOST_SEND_TO_PHONE}, Case{7, WM_HOST_SEND_FILES_TO}}) {
        SCOPED_TRACE(c.nAnswer);
        Reset();
        m_host.SetAnswer(WM_HOST_QUERY_PHONE, c.nAnswer);
        // No file check here: a missing file is handed over as it is.
        auto episodes = Show({kAudio, {EPISODE_DOWNLOADED, MEDIA_AUDIO, false}}, {0, 1});
        Command(ID_EPISODE_TO_PHONE);
        EXPECT_TRUE(m_seam.m_prompts.empty());
        ASSERT_EQ(m_host.Count(WM_HOST_QUERY_PHONE), 1);
        // One message is the query and the second, if any, is the hand-over, so the total also
        // shows that nothing else was sent on the way.
        ASSERT_EQ(m_host.Messages().size(), c.nExpected ? 2u : 1u);
        if (!c.nExpected)
            continue;
        const CTestHost::Message& sent = m_host.Messages().back();
        EXPECT_EQ(sent.message, c.nExpected);
        EXPECT_EQ(sent.strings, (QStringList{Path(episodes[0]), Path(episodes[1])}));
        if (c.nExpected == WM_HOST_SEND_FILES_TO) {
            EXPECT_EQ(sent.wParam, 0u);
        }
    }
}

TEST_F(EpisodeCommandsTest, PlayPreparesTheTargetAndAsksTheHost)
{
    auto episodes = Show({kAudio, kAudio}, {1, 0});
    Command(ID_EPISODE_PLAY);
    EXPECT_EQ(g_pPlayTarget, episodes[0]) << "the first selected row, not the last selected";
    EXPECT_EQ(m_host.Count(WM_HOST_PLAY_REQUEST), 1);

    Select({});
    // Cleared first so that a null afterwards shows the command left the target alone. The request
    // count is not reset, so it has to stay at the 1 from the first play.
    g_pPlayTarget = nullptr;
    Command(ID_EPISODE_PLAY);
    EXPECT_EQ(g_pPlayTarget, nullptr);
    EXPECT_EQ(m_host.Count(WM_HOST_PLAY_REQUEST), 1);
}

// Three episodes are shown and the first two are removed. The question depends on files of the
// selected rows being there, and its answer settles both whether the rows go and whether the files
// do.
TEST_F(EpisodeCommandsTest, RemoveAsksOnceOnlyWhenFilesAreThere)
{
    struct Case {
        const char* name;
        std::vector<CEpisodeState> episodes;
        int nAnswer;      // 0: no question expected
        int nRowsLeft;
        // Looked at only for rows that had a file, so the value has no effect in the case with
        // nothing downloaded.
        bool bFilesLeft;
    };
    const std::vector<Case> cases = {
        {"nothing downloaded", {kNew, kNew, kNew}, 0, 1, true},
        {"yes deletes the files", {kAudio, kAudio, kNew}, IDYES, 1, false},
        {"no keeps the files", {kAudio, kNew, kAudio}, IDNO, 1, true},
        {"cancel removes nothing", {kAudio, kAudio, kNew}, IDCANCEL, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        if (c.nAnswer)
            m_seam.m_answers = {c.nAnswer};
        auto episodes = Show(c.episodes, {0, 1});
        // The paths are taken before the command, since the episodes must not be touched once they
        // may have been removed.
        const QStringList files{Path(episodes[0]), Path(episodes[1])};
        const QString kept = Path(episodes[2]);
        Command(ID_PODCAST_REMOVE);

        ASSERT_EQ(m_seam.m_prompts.size(), c.nAnswer ? 1u : 0u);
        if (c.nAnswer) {
            EXPECT_EQ(m_seam.m_prompts[0].strText, LoadResourceString(11563));
            EXPECT_EQ(m_seam.m_prompts[0].nType, MB_YESNOCANCEL);
        }
        ASSERT_EQ(m_list.GetItemCount(), c.nRowsLeft);
        // The rows on screen and the podcast's own list must shrink together. Cancel leaves 3 in
        // both, the other answers leave 1.
        EXPECT_EQ(static_cast<int>(m_pPodcast->m_pEpisodes->size()), c.nRowsLeft);
        if (c.nRowsLeft == 1) {
            // Titles count from 1, so the third episode, the only one not selected, is the one
            // that must remain.
            EXPECT_EQ(m_list.GetItemText(0, CEpisodeList::COLUMN_TITLE).trimmed(), QStringLiteral("Episode 3"));
        }
        for (int i = 0; i < 2; ++i) {
            if (c.episodes[static_cast<size_t>(i)].bFile) {
                EXPECT_EQ(QFileInfo::exists(files[i]), c.bFilesLeft) << files[i].toStdString();
            }
        }
        if (c.episodes[2].bFile) {
            EXPECT_TRUE(QFileInfo::exists(kept));
        }
    }
}

TEST_F(EpisodeCommandsTest, DeleteKeyRemovesTheSelectionAndTheLastRowShowsTheEmptyLabel)
{
    Show({kNew}, {0});
    // The key goes through the widget like a user's, so the list needs the focus first. Nothing is
    // downloaded, so no question stands between the key and the removal.
    m_list.SetFocus();
    uitest::Key(m_list.GetWidget(), Qt::Key_Delete);
    EXPECT_EQ(m_list.GetItemCount(), 0);
    EXPECT_TRUE(m_pPodcast->m_pEpisodes->empty());
    EXPECT_TRUE(m_list.m_wndEmpty.IsWindowVisible());
}

TEST_F(EpisodeCommandsTest, DescriptionShowsTheFirstSelectedEpisode)
{
    CDescriptionDlg* pShown = nullptr;
    QStringList texts;
    // The texts are copied while the dialog is open, because it may not exist once the command
    // returns. After that pShown is only compared with null and never followed.
    m_seam.m_dialogScripts.push_back([&](CDialog& dlg) {
        pShown = dynamic_cast<CDescriptionDlg*>(&dlg);
        if (pShown)
            texts = {pShown->m_strDescription, pShown->m_strLabel1, pShown->m_strValue1, pShown->m_strLabel2,
                     pShown->m_strValue2};
        dlg.EndDialog(IDCANCEL);
    });
    Show({kNew, kNew}, {1});
    // Rows follow the order of the podcast's list, so the second element is the episode behind the
    // selected row 1.
    CEpisode* second = *std::next(m_pPodcast->m_pEpisodes->begin());
    second->m_bNew = TRUE; // new to the listener until its description is opened
    Command(ID_PODCAST_DESCRIPTION);
    ASSERT_NE(pShown, nullptr);
    EXPECT_EQ(texts, (QStringList{"About episode 2", LoadResourceString(11685), "Morning Show",
                                  LoadResourceString(11686), "Episode 2"}));
    EXPECT_FALSE(second->m_bNew);
}

// Playback is stopped once in every case, even when no editor opens because the file is missing.
// The kind of the selected episodes then decides between the sound and the movie editor.
TEST_F(EpisodeCommandsTest, EditStopsPlaybackAndOpensTheEditorOfTheKind)
{
    const QString film = m_dir.filePath(QStringLiteral("film.mp4"));
    ASSERT_TRUE(WriteVideoFixture(film, 1.0, 160, 120, false));
    struct Case {
        const char* name;
        std::vector<CEpisodeState> episodes;
        bool bRealFilm;
        const char* title; // the editor window expected; nullptr: none
        bool bThumbnail;
    };
    const std::vector<Case> cases = {
        {"sounds", {kAudio, kAudio}, false, "sound", false},
        {"a film gets a thumbnail", {kVideo}, true, "movie", true},
        {"a film that cannot be probed still goes, without one", {kVideo}, false, "movie", false},
        {"no file there", {{EPISODE_DOWNLOADED, MEDIA_AUDIO, false}}, false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        m_seam.m_answers = {IDCANCEL};
        auto episodes = Show(c.episodes, c.episodes.size() == 2 ? std::vector<int>{0, 1} : std::vector<int>{0});
        // Only this case points at a film that can really be read. The other video keeps the path
        // Show gave it, so probing fails and the editor lists it without a thumbnail.
        if (c.bRealFilm)
            episodes[0]->m_strLocalPath = film;

        // The editors are the host's own modal windows: look at them once they show.
        QString shownClass;
        QStringList paths;
        bool bThumbnail = false;
        // Command does not return while a modal editor is open, so the looking has to happen
        // inside the editor's own event loop. The timer fires there, reads the window and closes
        // it.
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // Null until an editor is the active modal window; the timer then simply tries again
            // 10 ms later.
            auto* dlg = dynamic_cast<CEditorListDlg*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            shownClass = dynamic_cast<CMEditorDialog*>(dlg) ? QStringLiteral("movie") : QStringLiteral("sound");
            for (int i = 0; i < dlg->GetItemCount(); ++i) {
                paths.push_back(dlg->GetItemPath(i));
                bThumbnail = bThumbnail || !dlg->GetItemThumbnail(i).isNull();
            }
            dlg->accept();
        });
        timer.start(10);
        Command(ID_EPISODE_EDIT);
        timer.stop();

        EXPECT_EQ(m_host.CommandCount(ID_HOST_STOP_PLAYBACK), 1);
        EXPECT_EQ(shownClass, QString::fromLatin1(c.title ? c.title : ""));
        if (!c.title)
            continue;
        QStringList expected;
        for (const CEpisode* e : episodes)
            expected.push_back(e->m_strLocalPath);
        // The editor must list the files in row order, which is the order Show returned the
        // episodes in.
        EXPECT_EQ(paths, expected);
        EXPECT_EQ(bThumbnail, c.bThumbnail);
    }
}

// The episode's status decides: downloaded plays, new or failed starts a download, waiting or
// downloading is left alone. A real file served on the local machine lets the download run to its
// end.
TEST_F(EpisodeCommandsTest, DoubleClickPlaysDownloadsOrDoesNothing)
{
    const QString tone = m_dir.filePath(QStringLiteral("tone.mp3"));
    ASSERT_TRUE(WriteAudioFixture(tone, FixtureFormat::Mp3));
    QFile toneFile(tone);
    ASSERT_TRUE(toneFile.open(QIODevice::ReadOnly));
    CLoopbackServer server;
    auto endpoint = server.Serve("/tone.mp3", toneFile.readAll());

    struct Case {
        const char* name;
        CEpisodeState episode;
        bool bPlay;
        bool bDownload;
    };
    const std::vector<Case> cases = {
        {"downloaded plays", kAudio, true, false},
        {"new downloads", kNew, false, true},
        {"failed downloads again", {EPISODE_FAILED, MEDIA_AUDIO, false}, false, true},
        {"waiting does nothing", {EPISODE_WAITING, MEDIA_AUDIO, false}, false, false},
        {"downloading does nothing", kHalf, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        m_pPodcast->m_strUrl = server.url("/feed");
        // The server key is derived from the feed address, so it has to be worked out again
        // whenever that address is replaced.
        m_pPodcast->m_strServer = CPodcast::ServerKey(m_pPodcast->m_strUrl);
        m_host.Clear();
        auto episodes = Show({kNew, c.episode}, {});
        CEpisode* e = episodes[1];
        e->m_strUrl = server.url("/tone.mp3");
        if (c.bDownload)
            e->m_strLocalPath = m_dir.filePath(QStringLiteral("got.mp3"));
        const int nStatusBefore = e->m_nStatus;
        // Row 1 is selected; the second click lands on row 0, whose episode does not count.
        Select({1});
        CRect rcRow;
        ASSERT_TRUE(m_list.GetItemRect(0, &rcRow, LVIR_BOUNDS));
        // The point lies inside row 0 while row 1 stays the selected one, so acting on the row
        // under the mouse would show up in the checks below.
        m_list.SendMessage(WM_LBUTTONDBLCLK, 0, PointToLParam(CPoint{rcRow.left + 50, rcRow.top + 5}));

        EXPECT_EQ(m_host.Count(WM_HOST_PLAY_REQUEST), c.bPlay ? 1 : 0);
        // The first case sets this pointer, so the cases that expect null depend on it being
        // cleared in between.
        EXPECT_EQ(g_pPlayTarget, c.bPlay ? e : nullptr);
        if (c.bDownload) {
            // The status must have changed by the time the click returns, before any events are
            // pumped. The finished download is then waited for separately.
            EXPECT_NE(e->m_nStatus.load(), nStatusBefore);
            EXPECT_TRUE(PumpUntil([&] { return e->m_nStatus == EPISODE_DOWNLOADED; }));
            EXPECT_TRUE(QFileInfo::exists(e->m_strLocalPath));
        } else {
            // Gives a download started by mistake the chance to show itself before the status is
            // compared.
            PumpEvents();
            EXPECT_EQ(e->m_nStatus.load(), nStatusBefore);
        }
        EXPECT_EQ(episodes[0]->m_nStatus.load(), EPISODE_NONE);
    }
}

TEST_F(EpisodeCommandsTest, GetAndCancelStatesFollowTheSelection)
{
    auto episodes = Show({kNew, kHalf, kFull, {EPISODE_WAITING, MEDIA_AUDIO, false}, kAudio}, {});
    struct Case {
        std::vector<int> rows;
        bool bGet;
        bool bCancel;
    };
    // Every selected row has to qualify. Rows 1 and 3, half loaded and waiting, can be cancelled;
    // rows 1 and 2 cannot, because row 2 is at 100 percent; rows 0 and 4 cannot be fetched,
    // because row 4 is already downloaded. An empty selection allows neither.
    for (const Case& c : {Case{{}, false, false}, Case{{0}, true, false}, Case{{1, 3}, false, true},
                          Case{{1, 2}, false, false}, Case{{0, 4}, false, false}}) {
        Select(c.rows);
        EXPECT_EQ(m_list.CanDownloadSelected(), c.bGet) << c.rows.size();
        EXPECT_EQ(m_list.CanCancelSelected(), c.bCancel) << c.rows.size();
    }
    m_pPodcast->m_bFetching = TRUE;
    Select({0});
    // Row 0 alone could be fetched in the table above, so the running fetch of the feed is the
    // only thing that forbids it here.
    EXPECT_FALSE(m_list.CanDownloadSelected());
    m_pPodcast->m_bFetching = FALSE;
}

TEST_F(EpisodeCommandsTest, OpenFolderGivesTheFolderAsOneArgumentToTheFileManager)
{
    // A stand-in file manager first on the search path writes down what it was given.
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("args"));
    const QString script = bin.filePath(QStringLiteral("xdg-open"));
    {
        // The inner scope closes the script before the command starts it, so its text is written
        // out and no handle is open for writing.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes the argument count and then each argument on its own line. The output goes to a
        // temporary name and is renamed, so the record appears only when complete and waiting for
        // it to exist is enough.
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1.tmp'\nmv '%1.tmp' '%1'\n")
                    .arg(record)
                    .toUtf8());
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);
    Show({kNew}, {0});
    Command(ID_EPISODE_OPEN_FOLDER);
    const bool bRan = PumpUntil([&] { return QFileInfo::exists(record); });
    // Put back before the assertion, which would leave the function and keep the altered path for
    // later tests.
    qputenv("PATH", oldPath);
    ASSERT_TRUE(bRan);
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The leading 1 is the argument count: the folder must arrive whole, not split into several
    // arguments.
    EXPECT_EQ(lines, (QStringList{"1", m_pPodcast->m_strFolder}));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("x"))));
}

// The first selected row alone picks the dialog; the second row is audio in every case and must
// not bring up another. The dialogs are told apart by the resource ids the test host records.
TEST_F(EpisodeCommandsTest, InformationShowsTheDialogOfTheFilesKind)
{
    const QString tone = m_dir.filePath(QStringLiteral("tone.mp3"));
    const QString film = m_dir.filePath(QStringLiteral("film.mp4"));
    ASSERT_TRUE(WriteAudioFixture(tone, FixtureFormat::Mp3));
    ASSERT_TRUE(WriteVideoFixture(film, 1.0, 160, 120, true));
    struct Case {
        const char* name;
        int nKind;
        QString strPath;
        std::vector<UINT> dialogs;
    };
    const std::vector<Case> cases = {
        {"a sound", MEDIA_AUDIO, tone, {11543}},
        {"a film", MEDIA_VIDEO, film, {11532}},
        {"a missing file, given up", MEDIA_AUDIO, m_dir.filePath(QStringLiteral("gone.mp3")), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        m_seam.m_dialogsShown.clear();
        // Answers the question about the missing file, after which no dialog may follow. The cases
        // with a real file do not need it.
        m_seam.m_answers = {IDCANCEL};
        auto episodes = Show({{EPISODE_DOWNLOADED, c.nKind, false}, kAudio}, {0, 1});
        // The status says downloaded but Show was told to make no file, so the path can be aimed
        // at a real sound, a real film or nothing.
        episodes[0]->m_strLocalPath = c.strPath;
        Command(ID_EPISODE_INFO);
        EXPECT_EQ(m_seam.m_dialogsShown, c.dialogs);
    }
}

// Follows one conversion through: the first dialog is confirmed, the second shows the run, and a
// yes to the final question hands the new files to the host. The scripts are used in the order
// they were added, so they must match the order of the dialogs.
TEST_F(EpisodeCommandsTest, ConvertRunsOnTheSelectedFilesAndOffersTheOutputs)
{
    const CEpisodeState sound{EPISODE_DOWNLOADED, MEDIA_AUDIO, false};
    auto episodes = Show({sound, sound}, {0, 1});
    for (int i = 0; i < 2; ++i) {
        episodes[static_cast<size_t>(i)]->m_strLocalPath = m_dir.filePath(QStringLiteral("take%1.wav").arg(i));
        ASSERT_TRUE(WriteAudioFixture(episodes[static_cast<size_t>(i)]->m_strLocalPath, FixtureFormat::Wav));
    }
    m_seam.m_dialogScripts.push_back([](CDialog& shown) { ClickDlgButton(shown, IDOK); }); // AAC, 96 kbit/s
    m_seam.m_dialogScripts.push_back([](CDialog&) {});                                       // runs to its end
    m_seam.m_answers = {IDYES};
    const CTrackedMenu* menu = ContextMenu(ID_EPISODE_CONVERT);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(Enabled(*menu, ID_EPISODE_CONVERT));

    EXPECT_EQ(m_seam.m_dialogsShown, (std::vector<UINT>{11574, 11575}));
    ASSERT_EQ(m_host.Count(WM_HOST_SEND_FILES), 1);
    const CTestHost::Message sent = m_host.Received(WM_HOST_SEND_FILES)[0];
    EXPECT_EQ(sent.wParam, 0u) << "the host's default target";
    // Each output lands beside its source with only the extension changed: take0.wav becomes
    // take0.aac.
    const QStringList outputs{m_dir.filePath(QStringLiteral("take0.aac")), m_dir.filePath(QStringLiteral("take1.aac"))};
    EXPECT_EQ(sent.strings, outputs);
    for (const QString& output : outputs)
        EXPECT_GT(QFileInfo(output).size(), 0) << output.toStdString();
}

TEST_F(EpisodeCommandsTest, UpdateReadsTheShownPodcastsFeedAgain)
{
    CLoopbackServer server;
    auto feed = server.Serve("/feed.xml", QByteArray("<rss version=\"2.0\"><channel><title>T</title></channel></rss>"));
    m_pPodcast->m_strUrl = server.url("/feed.xml");
    Show({kNew}, {0});
    ContextMenu(ID_PODCAST_UPDATE);
    // Checked before events are pumped, so it shows that the command marks the podcast as being
    // fetched at once. The request reaches the server only later.
    EXPECT_TRUE(m_pPodcast->m_bFetching);
    EXPECT_TRUE(PumpUntil([&] { return server.RequestCount("/feed.xml") == 1; }));
}

// Uses the whole panel instead of a bare list window, because the panel keeps its own note of
// which podcast is playing.
class EpisodeCommandsInPanelTest : public CPanelTest {};

TEST_F(EpisodeCommandsInPanelTest, PlayPreparesThePanelsPlaybackOfTheShownPodcast)
{
    // Written before the panel is created, so the podcasts are there for it to show. The first one
    // needs at least two episodes, since row 1 is used below.
    WritePreparedArchive({{QStringLiteral("http://127.0.0.1:9/a"), QStringLiteral("A"), {}, 1715000000, FETCH_OK, 2},
                          {QStringLiteral("http://127.0.0.1:9/b"), QStringLiteral("B"), {}, 1715000000, FETCH_OK, 1}});
    CPodcastPanel& panel = CreatePanel();
    CPodcast* podcast = Podcasts().GetPodcast(0);
    Episodes().ShowPodcast(podcast);
    // Each row's item data holds the pointer to its episode.
    auto* episode = reinterpret_cast<CEpisode*>(Episodes().GetItemData(1));
    episode->m_nStatus = EPISODE_DOWNLOADED;
    Episodes().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    Episodes().SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_EPISODE_PLAY), 0), 0);
    // Beyond the global play target, the panel must remember the podcast the episode came from,
    // which the list alone cannot do.
    EXPECT_EQ(panel.m_pPlayPodcast, podcast);
    EXPECT_EQ(g_pPlayTarget, episode);
    EXPECT_EQ(m_env.m_host.Count(WM_HOST_PLAY_REQUEST), 1);
    // The target is global and would otherwise still point at this panel's episode when the next
    // test starts.
    g_pPlayTarget = nullptr;
}
