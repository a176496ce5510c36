// The shell's main window as a user keeps it: failures named in the status bar, the menus
// with their keys, the Help menu, Space in modal dialogs, the remembered layout and the
// preferences.
#include "helpdialogs.h"
#include "mainwnd.h"
#include "playerwnd.h"
#include "preferencesdlg.h"
#include "ui/panelfixture.h"

#include "download/artworkcache.h"
#include "download/downloadfolder.h"
#include "feed/opml.h"
#include "panel/hostqueries.h"
#include "sendtargets.h"
#include "store/globals.h"
#include "store/episode.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "eventloop.h"
#include "loopbackserver.h"
#include "panel/panelsync.h"
#include "sync/syncsettings.h"
#include "sync/syncstate.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDockWidget>
#include <QFile>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>

namespace {

// The fixture owns a test environment and, from Open() on, one main window built over it. A test
// writes its archive and profile entries first, because the window takes them up when it is
// created, then calls Open() and drives the window by action names, by messages to the global
// lists and by pumping events until asynchronous work has ended. The lists are reached through
// globals such as g_pPodcastList, so they may be used only while a window is open.
class ShellWindowTest : public ::testing::Test {
protected:
    // Opens the main window on what the home holds by then.
    void Open()
    {
        // The new window is constructed before the assignment destroys an old one. A test that
        // opens a second time therefore resets m_pMainWnd first, or two windows would exist at
        // once.
        m_pMainWnd = std::make_unique<CMainWnd>();
        // A failed ASSERT returns from Open() only; the calling test still runs its next line.
        ASSERT_TRUE(m_pMainWnd->CreateShell());
        m_pMainWnd->GetMainWindow()->show();
        PumpEvents();
    }
    // Needs Open() to have run. Tests that use the action directly and are not sure of it check
    // the result for null first.
    QAction* Action(const char* name) const { return m_pMainWnd->FindAction(QLatin1String(name)); }
    // Opens the action's menu (its update handlers run) and tells whether it is enabled.
    bool Enabled(const char* name) const
    {
        // The menu is taken from the action's parent object, so this works only for actions that
        // are children of the menu they appear in. For others the EXPECT records a failure and the
        // result is false, so even a test that expects a disabled action does not pass by a
        // mistyped name.
        QAction* action = Action(name);
        auto* menu = action ? qobject_cast<QMenu*>(action->parent()) : nullptr;
        EXPECT_NE(menu, nullptr) << name;
        if (!menu)
            return false;
        // The signal is emitted by hand, so the update handlers run without a popup on the screen.
        // The state is read before aboutToHide, while the menu counts as open; without the first
        // signal isEnabled() would give whatever an earlier update had left.
        emit menu->aboutToShow();
        const bool enabled = action->isEnabled();
        emit menu->aboutToHide();
        return enabled;
    }
    // Makes the given row the only selected and focused one. A negative row, such as -1, leaves
    // nothing selected.
    void SelectPodcast(int row)
    {
        // Index -1 addresses all items, as in a Win32 list view. Without this step a second call
        // would add to the selection instead of replacing it.
        g_pPodcastList->SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        if (row >= 0)
            g_pPodcastList->SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }

    // Declared before m_pMainWnd so that it is built first and destroyed last: the window goes
    // while its profile and home still exist.
    CPanelEnvironment m_env;
    std::unique_ptr<CMainWnd> m_pMainWnd;
};

} // namespace

// The local server answers with status 404, so the failure comes from a real request. The expected
// text is put together from the address, a colon and the reason that the list itself gives for
// this podcast.
TEST_F(ShellWindowTest, AFailedFetchIsNamedWithItsReasonInTheStatusBar)
{
    Open();
    CMainWnd& m_mainWnd = *m_pMainWnd;
    CLoopbackServer server;
    auto missing = server.ServeStatus("/missing.xml", 404);
    const QString url = server.url("/missing.xml");
    m_mainWnd.GetPanel().Subscribe(url);
    // No archive was prepared, so row 0 is the podcast just subscribed.
    CPodcast* podcast = g_pPodcastList->GetPodcast(0);
    // The first text to appear ends the wait, so the comparison also fails if another note gets
    // into the status bar before the failure does.
    ASSERT_TRUE(PumpUntil([&] { return !m_mainWnd.GetStatusText().isEmpty(); }));
    EXPECT_EQ(m_mainWnd.GetStatusText(), url + QStringLiteral(": ") + CPodcastList::GetFailureText(*podcast));
}

// The last synchronisation's outcome stays in the status bar beside the passing notes, from
// the sync state at the start, and goes while synchronisation is turned off.
TEST_F(ShellWindowTest, TheLastSynchronisationStaysInTheStatusBarWhileItIsOn)
{
    // The settings and the saved state must be in place before Open(), since the status bar is
    // filled from them at the start.
    IAppProfile& profile = m_env.Profile();
    profile.WriteProfileString(SECTION_SYNC, ENTRY_SYNC_SERVER, QStringLiteral("https://sync.example"));
    profile.WriteProfileString(SECTION_SYNC, ENTRY_SYNC_USER, QStringLiteral("alice"));
    profile.WriteProfileString(SECTION_SYNC, ENTRY_SYNC_DEVICE, QStringLiteral("desk"));
    profile.WriteProfileInt(SECTION_SYNC, ENTRY_SYNC_ENABLED, 1);
    CSyncState state;
    // The state carries the key of the account it belongs to. The key is computed from the
    // settings just written, so those writes have to come first.
    state.strAccount = ReadSyncSettings().AccountKey();
    state.tLastAttempt = QDateTime::currentSecsSinceEpoch();
    state.strLastFailure = QStringLiteral("HTTP 503 Service Unavailable");
    QString error;
    ASSERT_TRUE(SaveSyncState(m_env.Home() + u'/' + QLatin1String(SYNC_STATE_FILE), state, &error)) << error.toStdString();

    Open();
    // The time is formatted from the saved attempt, not from the clock. An attempt at 14:05:59 is
    // expected as 14:05 even when the check runs at 14:06.
    const QString expected = QStringLiteral("Synchronisation failed at %1: HTTP 503 Service Unavailable")
                                 .arg(QDateTime::fromSecsSinceEpoch(state.tLastAttempt).toString(QStringLiteral("HH:mm")));
    EXPECT_EQ(m_pMainWnd->GetSyncStatusText(), expected);
    QString note = QStringLiteral("a passing note");
    // SendMessage returns only after the message has been handled, so the address of a local
    // string can travel in the WPARAM and the result can be checked at once.
    m_pMainWnd->SendMessage(WM_HOST_SHOW_STATUS, reinterpret_cast<WPARAM>(&note), 0);
    EXPECT_EQ(m_pMainWnd->GetStatusText(), note);
    EXPECT_EQ(m_pMainWnd->GetSyncStatusText(), expected);

    // The test changes the profile behind the window's back, so it asks for the outcome to be
    // shown again. With synchronisation off that clears the text, although the failed state is
    // still saved. QString() equals any empty string in this comparison.
    profile.WriteProfileInt(SECTION_SYNC, ENTRY_SYNC_ENABLED, 0);
    m_pMainWnd->GetPanel().GetSync()->ShowLastOutcome();
    EXPECT_EQ(m_pMainWnd->GetSyncStatusText(), QString());
}

// One name for the application everywhere, and the phone view named once.
TEST_F(ShellWindowTest, OneApplicationNameAndThePhoneNamedOnce)
{
    Open();
    QMainWindow* window = m_pMainWnd->GetMainWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Media Host"));
    // Captions of message boxes and dialogs that have none of their own.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), window->windowTitle());
    // Counts two things together: visible docks with the word in their title, and visible labels
    // whose whole text is that word once the tags are removed. A dock "Phone" with a label
    // "<b>Phone</b>" inside it would give 1 + 1 = 2.
    int phones = 0;
    for (const QDockWidget* dock : window->findChildren<QDockWidget*>())
        phones += dock->isVisible() && dock->windowTitle().contains(QStringLiteral("Phone"));
    // A heading of its own besides the dock's title (the folder path below names it too,
    // as a path).
    for (const QLabel* label : window->findChildren<QLabel*>())
        phones += label->isVisible() && label->text().remove(QRegularExpression(QStringLiteral("<[^>]*>"))) == QStringLiteral("Phone");
    // Exactly one is wanted: 0 would mean that the view is not named at all or not shown.
    EXPECT_EQ(phones, 1);
}

// The Podcast menu offers every podcast command with its key; each is enabled by the
// podcast list's own rules and reaches the list.
TEST_F(ShellWindowTest, PodcastMenuCommandsFollowTheSelection)
{
    // The addresses are on the local machine and the fetches started below need not succeed. The
    // test waits only for them to end.
    WritePreparedArchive({{QStringLiteral("http://127.0.0.1:9/a.xml"), QStringLiteral("A"), {}, 1715000000, FETCH_OK, 1},
                          {QStringLiteral("http://127.0.0.1:9/b.xml"), QStringLiteral("B"), {}, 1715000000, FETCH_OK, 1}});
    Open();
    auto* podcastMenu = qobject_cast<QMenu*>(Action("actionSubscribe")->parent());
    ASSERT_NE(podcastMenu, nullptr);
    // Separators are written as "-", so the comparison covers the grouping and the order as well
    // as the texts.
    QStringList texts;
    for (QAction* action : podcastMenu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // The ampersands are part of the comparison. Moving a mnemonic, or adding or reordering a
    // command, needs the same change here.
    EXPECT_EQ(texts, (QStringList{"&Add Podcast...", "Check All for &New Episodes", "&Check Selected for New Episodes",
                                  "Load &Older Episodes", "Sy&nchronise Now", "&Remove Podcast...", "&Description...", "Mark All Pla&yed", "Podcast &Settings...",
                                  "Podcast &History...", "-",
                                  "&Import OPML...", "&Export OPML...", "-", "&Preferences...", "-", "&Quit"}));
    EXPECT_EQ(Action("actionSubscribe")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(Action("actionUpdateAll")->shortcut(), QKeySequence(Qt::Key_F5));
    // Compared with the platform's standard key for quitting rather than with a fixed combination,
    // as it can differ between platforms.
    EXPECT_EQ(Action("actionQuit")->shortcut(), QKeySequence(QKeySequence::Quit));

    // Without a selection only the command for all podcasts is left; those that need a podcast to
    // act on are disabled.
    SelectPodcast(-1);
    EXPECT_TRUE(Enabled("actionUpdateAll"));
    EXPECT_FALSE(Enabled("actionSyncNow")); // no [Sync] set up
    EXPECT_FALSE(Enabled("actionUpdateSelected"));
    EXPECT_FALSE(Enabled("actionRemovePodcast"));
    EXPECT_FALSE(Enabled("actionPodcastDescription"));
    EXPECT_FALSE(Enabled("actionPodcastSettings"));
    // Its key asks the list first: without a selection nothing happens.
    Action("actionPodcastDescription")->trigger();
    EXPECT_TRUE(m_env.m_seam.m_dialogsShown.empty());

    SelectPodcast(1);
    EXPECT_TRUE(Enabled("actionUpdateSelected"));
    EXPECT_FALSE(Enabled("actionLoadOlderEpisodes")); // its feed has no pages left to read
    EXPECT_TRUE(Enabled("actionRemovePodcast"));
    EXPECT_TRUE(Enabled("actionPodcastDescription"));
    EXPECT_TRUE(Enabled("actionPodcastSettings"));
    // Adds row 0 while row 1 stays selected. Description and settings concern a single podcast, so
    // two selected ones disable them.
    g_pPodcastList->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_FALSE(Enabled("actionPodcastDescription"));
    EXPECT_FALSE(Enabled("actionPodcastSettings"));
    SelectPodcast(1);

    // No menu is opened between the new selection and these triggers, although Description and
    // Settings were last found disabled. The dialogs must appear all the same, as they would for a
    // shortcut key.
    Action("actionPodcastDescription")->trigger();
    Action("actionPodcastHistory")->trigger();
    Action("actionPodcastSettings")->trigger();
    Action("actionRemovePodcast")->trigger(); // the question is cancelled
    // The seam records the dialogs in the order they were shown, which is the order of the four
    // triggers: 11651 for the description, 11654 for the history, 11770 for the settings and 11669
    // for the removal.
    EXPECT_EQ(m_env.m_seam.m_dialogsShown, (std::vector<UINT>{11651, 11654, 11770, 11669}));
    // Fatal on failure, because row 1 is dereferenced next and must have survived the cancelled
    // removal.
    ASSERT_EQ(g_pPodcastList->GetItemCount(), 2);

    CPodcast* b = g_pPodcastList->GetPodcast(1);
    Action("actionUpdateSelected")->trigger();
    // Checked before any event is pumped: the command has to set the flag itself, not leave it to
    // the fetch that follows. The other podcast shows that only the selected one is fetched.
    EXPECT_TRUE(b->m_bFetching);
    EXPECT_FALSE(g_pPodcastList->GetPodcast(0)->m_bFetching);
    EXPECT_FALSE(Enabled("actionUpdateSelected")); // busy now
    ASSERT_TRUE(PumpUntil([&] { return !b->m_bFetching; }));
    // Set by hand in place of a feed that names a further page, which is what the command lacked
    // above. It is set after the fetch has ended, because a podcast being fetched keeps the
    // command disabled as well.
    b->m_strOlderPage = QStringLiteral("http://127.0.0.1:9/b.xml?page=2");
    EXPECT_TRUE(Enabled("actionLoadOlderEpisodes"));
    Action("actionLoadOlderEpisodes")->trigger();
    EXPECT_TRUE(b->m_bFetching);
    EXPECT_FALSE(Enabled("actionLoadOlderEpisodes")); // busy now
    ASSERT_TRUE(PumpUntil([&] { return !b->m_bFetching; }));
    // Both podcasts are idle by now, so both flags can only come from this command. The last wait
    // lets the two fetches end before the window is destroyed.
    Action("actionUpdateAll")->trigger();
    EXPECT_TRUE(g_pPodcastList->GetPodcast(0)->m_bFetching);
    EXPECT_TRUE(b->m_bFetching);
    ASSERT_TRUE(PumpUntil([&] { return !b->m_bFetching && !g_pPodcastList->GetPodcast(0)->m_bFetching; }));
}

// The listener's state from the menu bar: its keys, the lists' update handlers, and the
// commands reaching the episode list's selection and the podcast list's.
TEST_F(ShellWindowTest, ListeningStateCommandsHaveKeysAndActOnTheSelection)
{
    WritePreparedArchive({{QStringLiteral("http://127.0.0.1:9/a.xml"), QStringLiteral("A"), {}, 1715000000, FETCH_OK, 3}});
    Open();
    const struct {
        const char* name;
        QKeySequence keys;
    } keys[] = {{"actionMarkPlayed", QKeySequence(Qt::CTRL | Qt::Key_M)},
                {"actionMarkUnplayed", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M)},
                {"actionMarkNew", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
                {"actionMarkAllPlayed", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M)}};
    // Gathers the shortcuts of all items that stand directly in a top-level menu, duplicates
    // included, so that a key can be counted.
    QList<QKeySequence> all;
    for (QAction* top : m_pMainWnd->GetMainWindow()->menuBar()->actions())
        for (QAction* item : top->menu()->actions())
            all += item->shortcuts();
    for (const auto& k : keys) {
        ASSERT_NE(Action(k.name), nullptr) << k.name;
        EXPECT_EQ(Action(k.name)->shortcut(), k.keys) << k.name;
        // One occurrence is the action's own. Two would mean that another item has the same key,
        // and none that the action is missing from the top-level menus.
        EXPECT_EQ(all.count(k.keys), 1) << k.name << " shares its key";
    }

    SelectPodcast(0);
    CPodcast* podcast = g_pPodcastList->GetPodcast(0);
    // Fatal on failure, because the first of the three prepared episodes is used below by its row.
    ASSERT_EQ(podcast->m_pEpisodes->size(), 3u);
    auto* episodes = static_cast<CListCtrl*>(m_pMainWnd->GetPanel().GetDlgItem(IDC_EPISODE_LIST));
    ASSERT_NE(episodes, nullptr);
    // Clears whatever selection the change of podcast may have left, so that the next check really
    // sees an empty one.
    episodes->SetItemState(-1, 0, LVIS_SELECTED);
    EXPECT_FALSE(Enabled("actionMarkPlayed"));
    episodes->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    // The row's item data is the episode itself. The checks below therefore read the stored state,
    // not the text that the list displays.
    auto* first = reinterpret_cast<CEpisode*>(episodes->GetItemData(0));
    EXPECT_TRUE(Enabled("actionMarkPlayed"));
    // The two commands exclude each other for a single episode: it starts unplayed, so only
    // marking it played is offered, and after the trigger marking it unplayed is.
    EXPECT_FALSE(Enabled("actionMarkUnplayed"));
    Action("actionMarkPlayed")->trigger();
    EXPECT_TRUE(first->m_bPlayed);
    EXPECT_TRUE(Enabled("actionMarkUnplayed"));
    // Gives the command for all episodes a new episode to deal with, so the loop below also proves
    // that the new mark is taken away.
    Action("actionMarkNew")->trigger();
    EXPECT_TRUE(first->m_bNew);

    EXPECT_TRUE(Enabled("actionMarkAllPlayed"));
    Action("actionMarkAllPlayed")->trigger();
    for (const CEpisode* e : *podcast->m_pEpisodes)
        EXPECT_TRUE(e->m_bPlayed && !e->m_bNew);
    // The command follows the podcast list's selection, unlike the others here, which follow the
    // episode list's.
    SelectPodcast(-1);
    EXPECT_FALSE(Enabled("actionMarkAllPlayed"));
}

// Everything is reachable from the keyboard: every menu and item has its mnemonic, the
// playback items show their keys.
TEST_F(ShellWindowTest, MenusHaveMnemonicsAndPlaybackShowsItsKeys)
{
    Open();
    for (QAction* top : m_pMainWnd->GetMainWindow()->menuBar()->actions()) {
        EXPECT_TRUE(top->text().contains(u'&')) << top->text().toStdString();
        for (QAction* item : top->menu()->actions()) {
            if (!item->isSeparator()) {
                EXPECT_TRUE(item->text().contains(u'&')) << item->text().toStdString();
            }
        }
    }
    // Qt draws what follows the tab in the shortcut column without registering a key. Space is
    // shown that way and is not a shortcut of the action, which the reserved keys below would
    // forbid.
    EXPECT_TRUE(Action("actionPlay")->text().endsWith(QStringLiteral("\tSpace")));
    for (const char* name : {"actionPause", "actionStop", "actionPrev", "actionNext"})
        EXPECT_FALSE(Action(name)->shortcut().isEmpty()) << name;
    // The Ctrl arrows change the episode and the Alt arrows skip within it. The plain and Shift
    // arrows are left to the lists and the panel.
    EXPECT_EQ(Action("actionNext")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Right));
    EXPECT_EQ(Action("actionPrev")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Left));
    EXPECT_EQ(Action("actionSkipBack")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Left));
    EXPECT_EQ(Action("actionSkipForward")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Right));
    EXPECT_EQ(Action("actionFaster")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    EXPECT_EQ(Action("actionSlower")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));

    // No key does two things, nor one that the lists and the panel keep for themselves.
    std::map<QKeySequence, QString> owners;
    // Qt offers a key to shortcuts before the focused widget gets it as a key press. If a menu
    // item took one of these, the widget that handles it would no longer receive it.
    const QList<QKeySequence> reserved = {QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_Delete),
                                          QKeySequence(Qt::CTRL | Qt::Key_A), QKeySequence(Qt::Key_Left),
                                          QKeySequence(Qt::Key_Right), QKeySequence(Qt::SHIFT | Qt::Key_Left),
                                          QKeySequence(Qt::SHIFT | Qt::Key_Right)};
    // The search is recursive, so it also covers actions in submenus, and it reads all the
    // shortcuts of an action, not just the first.
    for (QAction* action : m_pMainWnd->GetMainWindow()->menuBar()->findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) {
            EXPECT_FALSE(reserved.contains(key)) << key.toString().toStdString();
            // emplace leaves an existing entry as it is and returns it. When a key turns up twice,
            // the iterator thus still names its first owner, and the message can give both
            // actions.
            const auto [it, added] = owners.emplace(key, action->objectName());
            EXPECT_TRUE(added) << key.toString().toStdString() << ": " << it->second.toStdString() << " and "
                               << action->objectName().toStdString();
        }
    }
}

// The window's size comes back at the next run.
TEST_F(ShellWindowTest, WindowSizeIsKeptForTheNextRun)
{
    Open();
    m_pMainWnd->GetMainWindow()->resize(820, 610);
    // Lets the resize be processed before the window is taken down.
    PumpEvents();
    // Stands for the end of a run. The environment stays, so the next Open() builds a new window
    // from what this one has stored.
    m_pMainWnd.reset();
    PumpEvents();
    Open();
    EXPECT_EQ(m_pMainWnd->GetMainWindow()->size(), QSize(820, 610));
}

// The preferences show what the profile holds (the engine's defaults where it holds
// nothing) and write it back; the connection limit applies at once.
TEST_F(ShellWindowTest, PreferencesShowAndWriteTheSettingsTheSystemReads)
{
    // The limit is a global of the whole process. It is saved here and put back at the end, or the
    // tests that run later would work with the 4 set below.
    const unsigned savedLimit = g_nMaxConnections.load();
    IAppProfile& profile = m_env.Profile();
    // The test environment turned automatic downloads off.
    profile.DeleteProfileEntry(SECTION_POD_STATUS, ENTRY_EPISODES_DOWNLOAD);
    // Finds a field by its object name. The helpers below also convert it to its widget type,
    // giving null for an unknown name or another type, so both must match the dialog.
    const auto field = [](CPreferencesDlg& dlg, const char* name) { return dlg.findChild<QWidget*>(QLatin1String(name)); };
    const auto combo = [&](CPreferencesDlg& dlg, const char* name) { return qobject_cast<QComboBox*>(field(dlg, name)); };
    const auto spin = [&](CPreferencesDlg& dlg, const char* name) { return qobject_cast<QSpinBox*>(field(dlg, name)); };
    const auto edit = [&](CPreferencesDlg& dlg, const char* name) { return qobject_cast<QLineEdit*>(field(dlg, name)); };
    {
        // The dialog takes its values when it is constructed, so every look at the settings needs
        // a new one.
        CPreferencesDlg dlg;
        // The entries carry the setting's value as item data. Comparing that keeps the test
        // independent of the wording and order of the choices.
        EXPECT_EQ(combo(dlg, CPreferencesDlg::kDownloadName)->currentData().toInt(), DOWNLOAD_NEWEST);
        EXPECT_EQ(combo(dlg, CPreferencesDlg::kScheduleName)->currentData().toInt(), CHECK_DAILY);
        EXPECT_EQ(combo(dlg, CPreferencesDlg::kIntervalName)->currentData().toInt(), 60);
        EXPECT_EQ(spin(dlg, CPreferencesDlg::kCleanupKeepName)->value(), 0);
        EXPECT_EQ(spin(dlg, CPreferencesDlg::kCleanupDaysName)->value(), 0);
        EXPECT_EQ(spin(dlg, CPreferencesDlg::kFeedTimeoutName)->value(), DEFAULT_FEED_TIMEOUT);
        EXPECT_EQ(spin(dlg, CPreferencesDlg::kLowSpeedLimitName)->value(), DEFAULT_LOW_SPEED_LIMIT);
        EXPECT_EQ(spin(dlg, CPreferencesDlg::kLowSpeedTimeName)->value(), DEFAULT_LOW_SPEED_TIME);
        EXPECT_TRUE(edit(dlg, CPreferencesDlg::kFolderName)->text().isEmpty());
    }
    // The test never creates this folder, and its name contains a space. The dialog still has to
    // take it without a message, which the check for empty prompts confirms.
    const QString folder = m_env.Home() + QStringLiteral("/Episodes elsewhere");
    {
        CPreferencesDlg dlg;
        QComboBox* download = combo(dlg, CPreferencesDlg::kDownloadName);
        // findData gives -1 for a value that is not offered. That would leave the box without a
        // choice, and the check of the profile below would fail.
        download->setCurrentIndex(download->findData(DOWNLOAD_ALL));
        QComboBox* schedule = combo(dlg, CPreferencesDlg::kScheduleName);
        schedule->setCurrentIndex(schedule->findData(CHECK_WEEKLY));
        QComboBox* interval = combo(dlg, CPreferencesDlg::kIntervalName);
        EXPECT_EQ(interval->count(), 8); // off, 15 and 30 minutes, 1, 2, 6, 12 and 24 hours
        interval->setCurrentIndex(interval->findData(15));
        spin(dlg, CPreferencesDlg::kCleanupKeepName)->setValue(5);
        spin(dlg, CPreferencesDlg::kCleanupDaysName)->setValue(14);
        spin(dlg, CPreferencesDlg::kConnectionsName)->setValue(4);
        edit(dlg, CPreferencesDlg::kFolderName)->setText(folder);
        edit(dlg, CPreferencesDlg::kUserAgentName)->setText(QStringLiteral("Test/1.0"));
        edit(dlg, CPreferencesDlg::kProxyName)->setText(QStringLiteral("socks5://127.0.0.1:1080"));
        spin(dlg, CPreferencesDlg::kFeedTimeoutName)->setValue(30);
        spin(dlg, CPreferencesDlg::kLowSpeedLimitName)->setValue(10);
        spin(dlg, CPreferencesDlg::kLowSpeedTimeName)->setValue(20);
        // accept() is called as the OK button would do it: it checks the entries, writes them and
        // closes. The result is Accepted only if no entry was refused.
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(m_env.m_seam.m_prompts.empty());
    // The default of -1 differs from all the values written, so an entry that is absent cannot
    // pass for one that was stored.
    EXPECT_EQ(profile.GetProfileInt(SECTION_POD_STATUS, ENTRY_EPISODES_DOWNLOAD, -1), DOWNLOAD_ALL);
    EXPECT_EQ(profile.GetProfileInt(SECTION_POD_STATUS, ENTRY_EPISODES_CHECK, -1), CHECK_WEEKLY);
    EXPECT_EQ(profile.GetProfileInt(SECTION_SETTINGS, ENTRY_CHECK_INTERVAL, -1), 15);
    EXPECT_EQ(profile.GetProfileInt(SECTION_SETTINGS, ENTRY_CLEANUP_KEEP, -1), 5);
    EXPECT_EQ(profile.GetProfileInt(SECTION_SETTINGS, ENTRY_CLEANUP_PLAYED_DAYS, -1), 14);
    EXPECT_EQ(profile.GetProfileString(SECTION_SETTINGS, ENTRY_DOWNLOAD_FOLDER), folder);
    EXPECT_EQ(profile.GetProfileString(SECTION_NETWORK, ENTRY_USER_AGENT), QStringLiteral("Test/1.0"));
    EXPECT_EQ(profile.GetProfileString(SECTION_NETWORK, ENTRY_PROXY), QStringLiteral("socks5://127.0.0.1:1080"));
    EXPECT_EQ(profile.GetProfileInt(SECTION_NETWORK, ENTRY_FEED_TIMEOUT, -1), 30);
    EXPECT_EQ(profile.GetProfileInt(SECTION_NETWORK, ENTRY_LOW_SPEED_LIMIT, -1), 10);
    EXPECT_EQ(profile.GetProfileInt(SECTION_NETWORK, ENTRY_LOW_SPEED_TIME, -1), 20);
    // Where the system sets the connection limit, the 4 from the dialog is not expected in the
    // profile or in the running limit, so both checks are left out.
    if (!CPreferencesDlg::ConnectionLimitFromSystem()) {
        EXPECT_EQ(profile.GetProfileInt(SECTION_SETTINGS, ENTRY_MAX_CONNECTIONS, -1), 4);
        EXPECT_EQ(g_nMaxConnections.load(), 4u);
    }
    // Podcasts checked from now on get their folders there.
    EXPECT_EQ(GetEpisodeRoot(), folder + QStringLiteral("/"));
    {
        CPreferencesDlg dlg; // shows what was written
        EXPECT_EQ(combo(dlg, CPreferencesDlg::kDownloadName)->currentData().toInt(), DOWNLOAD_ALL);
        EXPECT_EQ(edit(dlg, CPreferencesDlg::kProxyName)->text(), QStringLiteral("socks5://127.0.0.1:1080"));
    }
    // An interval written by hand is shown as it is and kept by a save.
    profile.WriteProfileInt(SECTION_SETTINGS, ENTRY_CHECK_INTERVAL, 1);
    {
        // One minute is not among the eight choices counted above. The dialog has to offer it in
        // addition, or the box would show another interval and accept() would replace the stored
        // one.
        CPreferencesDlg dlg;
        EXPECT_EQ(combo(dlg, CPreferencesDlg::kIntervalName)->currentData().toInt(), 1);
        dlg.accept();
    }
    EXPECT_EQ(profile.GetProfileInt(SECTION_SETTINGS, ENTRY_CHECK_INTERVAL, -1), 1);
    g_nMaxConnections = savedLimit;
}

// An imported list asks once whether the newest episode of each new podcast is downloaded:
// Yes downloads the newest of each, No nothing, whatever the setting for new subscriptions.
TEST_F(ShellWindowTest, ImportAsksWhetherToDownloadTheNewestOfEach)
{
    const QByteArray mp3 = ToneMp3();
    ASSERT_FALSE(mp3.isEmpty());
    CLoopbackServer server;
    auto newest = server.Serve("/newest.mp3", mp3);
    auto older = server.Serve("/older.mp3", mp3);
    // The two episodes are two days apart, 10 May and 8 May, and the later one also stands first,
    // so date and position agree on which is the newest.
    const QByteArray feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Imported</title>"
                            "<item><title>Newest</title><pubDate>Fri, 10 May 2024 08:00:00 +0000</pubDate>"
                            "<enclosure url=\"" + server.url("/newest.mp3").toUtf8() + "\" type=\"audio/mpeg\"/></item>"
                            "<item><title>Older</title><pubDate>Wed, 08 May 2024 08:00:00 +0000</pubDate>"
                            "<enclosure url=\"" + server.url("/older.mp3").toUtf8() + "\" type=\"audio/mpeg\"/></item>"
                            "</channel></rss>";
    auto served = server.Serve("/feed.xml", feed, FeedOptions());
    // The setting for new subscriptions would download every episode.
    m_env.Profile().WriteProfileInt(SECTION_POD_STATUS, ENTRY_EPISODES_DOWNLOAD, DOWNLOAD_ALL);
    Open();
    const QString list = m_env.Home() + QStringLiteral("/list.opml");
    {
        // The scope closes the file, so its text is written out before the import reads it.
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<opml version='2.0'><body><outline type='rss' text='Feed' xmlUrl='%1'/></body></opml>")
                       .arg(server.url("/feed.xml"))
                       .toUtf8());
    }
    // Both answers are tried in the same window on the same list, so the request counts at the end
    // cover the two passes together.
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        // The answers are queued before the trigger, because the import asks for the file and puts
        // its question while trigger() is still running.
        m_env.m_seam.m_fileAnswers.push_back(list);
        m_env.m_seam.m_answers.push_back(answer);
        Action("actionImportOpml")->trigger();
        ASSERT_EQ(g_pPodcastList->GetItemCount(), 1);
        CPodcast* added = g_pPodcastList->GetPodcast(0);
        // The fetch runs on after the import returns. The episodes exist only when it has ended,
        // so both conditions are awaited before their states are read.
        ASSERT_TRUE(PumpUntil([&] { return !added->m_bFetching && added->m_pEpisodes->size() == 2; }));
        int requested = 0;
        for (const CEpisode* episode : *added->m_pEpisodes)
            if (episode->m_nStatus.load() != EPISODE_NONE) {
                // Any state but EPISODE_NONE counts, be it waiting, running or finished, so the
                // result does not depend on how far the download has got.
                ++requested;
                EXPECT_EQ(episode->m_strTitle, QStringLiteral("Newest"));
            }
        EXPECT_EQ(requested, answer == IDYES ? 1 : 0);
        // The podcast is removed next, so its downloads must be over. Both values are read under
        // one hold of its lock and so belong to the same moment.
        ASSERT_TRUE(PumpUntil([&] {
            CSingleLock lock(added->m_lock);
            return added->m_nActive == 0 && added->m_pWaitQueue->empty();
        }));
        // Removed again for the next answer, without a question.
        m_env.Profile().WriteProfileInt(SECTION_SETTINGS, ENTRY_NO_QUERY_PODCAST_REMOVE, 1);
        // After this removal the pointer from this pass must not be used again. The next pass
        // needs an empty list, or the import would find the feed subscribed already.
        g_pPodcastList->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        g_pPodcastList->SendMessage(WM_COMMAND, ID_PODCAST_REMOVE);
        ASSERT_EQ(g_pPodcastList->GetItemCount(), 0);
    }
    // Totals over both passes: the older episode is not fetched although the profile says to
    // download all, and the newest is fetched 0 times after No and once after Yes.
    EXPECT_EQ(server.RequestCount("/older.mp3"), 0);
    EXPECT_EQ(server.RequestCount("/newest.mp3"), 1);
}

// Texts that would change what a request says, or folders that cannot take downloads, are
// refused with a message; nothing is written.
TEST_F(ShellWindowTest, PreferencesRefuseUnusableEntries)
{
    IAppProfile& profile = m_env.Profile();
    // An ordinary file serves two of the cases: as the download folder itself, and as the parent
    // of a folder that cannot be created below it.
    const QString aFile = m_env.Home() + QStringLiteral("/a file");
    {
        QFile file(aFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Each case spoils one field. The user agent and the first proxy contain a line break; the
    // other proxies have extra text, a scheme that is not accepted, or no host; the folders are
    // relative, a file, or below a file.
    const struct {
        const char* field;
        QString text;
    } cases[] = {
        {CPreferencesDlg::kUserAgentName, QStringLiteral("Test\r\nX-Injected: 1")},
        {CPreferencesDlg::kProxyName, QStringLiteral("http://proxy.test:3128\r\nX: 1")},
        {CPreferencesDlg::kProxyName, QStringLiteral("proxy.test:3128 extra")},
        {CPreferencesDlg::kProxyName, QStringLiteral("ftp://proxy.test:21")},
        {CPreferencesDlg::kProxyName, QStringLiteral("http://")},
        {CPreferencesDlg::kFolderName, QStringLiteral("relative/folder")},
        {CPreferencesDlg::kFolderName, aFile},
        {CPreferencesDlg::kFolderName, aFile + QStringLiteral("/below")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Cleared for each case, so that the single prompt counted below belongs to this one.
        m_env.m_seam.m_prompts.clear();
        // Since nothing is ever written, each new dialog starts from the same stored values, and
        // the field set next is the only one that can be refused.
        CPreferencesDlg dlg;
        dlg.findChild<QLineEdit*>(QLatin1String(c.field))->setText(c.text);
        dlg.accept();
        // A refused accept() leaves the dialog open, so its result has not become Accepted.
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        ASSERT_EQ(m_env.m_seam.m_prompts.size(), 1u);
        // All three entries are checked whichever field was spoiled, so a partial save would be
        // noticed. The default "<absent>" tells a missing entry from one stored as an empty text.
        EXPECT_EQ(profile.GetProfileString(SECTION_NETWORK, ENTRY_USER_AGENT, "<absent>"), "<absent>");
        EXPECT_EQ(profile.GetProfileString(SECTION_NETWORK, ENTRY_PROXY, "<absent>"), "<absent>");
        EXPECT_EQ(profile.GetProfileString(SECTION_SETTINGS, ENTRY_DOWNLOAD_FOLDER, "<absent>"), "<absent>");
    }
}

// Import subscribes to the list's new network feeds and starts their fetches; export writes
// every podcast; a file that is no list is named in a message and changes nothing.
TEST_F(ShellWindowTest, ImportAndExportSubscriptionListsFromTheMenu)
{
    CLoopbackServer server;
    const QByteArray feed = R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Imported</title>)"
                            R"(<description>d</description></channel></rss>)";
    auto one = server.Serve("/one.xml", feed, FeedOptions());
    auto two = server.Serve("/two.xml", feed, FeedOptions());
    // One of the list's feeds is subscribed beforehand, so that the import meets a podcast it must
    // not add again.
    WritePreparedArchive({{server.url("/one.xml"), QStringLiteral("One"), {}, 1715000000, FETCH_OK, 1}});
    Open();
    const QString list = m_env.Home() + QStringLiteral("/list.opml");
    {
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The list holds one case of each kind: a known feed and a new one, both inside a group,
        // and an address that is a local file. These give the three counts in the status text
        // below: 1 new, 1 subscribed already and 1 left out.
        file.write(QStringLiteral("<opml version='2.0'><body><outline text='Group'>"
                                  "<outline type='rss' text='One' xmlUrl='%1'/>"
                                  "<outline type='rss' text='Two' xmlUrl='%2'/></outline>"
                                  "<outline type='rss' text='Local' xmlUrl='file:///etc/passwd'/></body></opml>")
                       .arg(server.url("/one.xml"), server.url("/two.xml"))
                       .toUtf8());
    }
    m_env.m_seam.m_fileAnswers.push_back(list);
    m_env.m_seam.m_answers.push_back(IDNO);
    Action("actionImportOpml")->trigger();
    // One podcast was there and one is new, which makes two. The new one is appended, so it is row
    // 1.
    ASSERT_EQ(g_pPodcastList->GetItemCount(), 2);
    CPodcast* added = g_pPodcastList->GetPodcast(1);
    EXPECT_EQ(added->m_strUrl, server.url("/two.xml"));
    // Read before any event is pumped: the import itself starts the fetch.
    EXPECT_TRUE(added->m_bFetching);
    // Asked once whether to download anything.
    ASSERT_EQ(m_env.m_seam.m_prompts.size(), 1u);
    EXPECT_EQ(m_env.m_seam.m_prompts[0].strText, LoadResourceString(11785));
    // The answer No is kept with the podcast and applies to its first fetch, which is still
    // running here.
    EXPECT_EQ(added->m_nFirstDownload, DOWNLOAD_NONE);
    // Emptied so that the prompt counted after the broken import is that import's own.
    m_env.m_seam.m_prompts.clear();
    EXPECT_EQ(m_pMainWnd->GetStatusText(),
              QStringLiteral("list.opml: 1 new podcast, 1 subscribed already, 1 not a feed address on the network, left out"));
    ASSERT_TRUE(PumpUntil([&] { return !added->m_bFetching; }));
    // The feed's own title replaces the "Two" that the list had given, so the fetch must have
    // ended before the export below is compared.
    EXPECT_EQ(added->m_strTitle, QStringLiteral("Imported"));

    const QString exported = m_env.Home() + QStringLiteral("/out.opml");
    m_env.m_seam.m_saveAnswers.push_back(exported);
    Action("actionExportOpml")->trigger();
    QFile out(exported);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    std::vector<COpmlFeed> feeds;
    // The exported file is read back through the parser, which checks its content without
    // depending on its layout.
    ASSERT_TRUE(ParseOpml(out.readAll(), feeds));
    // "One" keeps its title although its feed also calls itself "Imported": a podcast that was
    // subscribed already is not fetched by the import.
    const std::vector<COpmlFeed> expected = {{QStringLiteral("One"), server.url("/one.xml")},
                                             {QStringLiteral("Imported"), server.url("/two.xml")}};
    EXPECT_EQ(feeds, expected);

    const QString broken = m_env.Home() + QStringLiteral("/broken.opml");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The elements are never closed, so this is not well-formed XML, although its one outline
        // has a usable address. That address must not be subscribed to.
        file.write("<opml><body><outline xmlUrl='http://x.example/'>");
    }
    m_env.m_seam.m_fileAnswers.push_back(broken);
    Action("actionImportOpml")->trigger();
    // The message is the only prompt: the question about downloads is not asked for a file that is
    // refused, so no answer was queued for it.
    ASSERT_EQ(m_env.m_seam.m_prompts.size(), 1u);
    EXPECT_TRUE(m_env.m_seam.m_prompts[0].strText.startsWith(broken + QStringLiteral(" is not an OPML subscription list")));
    EXPECT_EQ(g_pPodcastList->GetItemCount(), 2);
}

// Tab walks through the window: the podcast list, the episode list and the player's
// controls each take the focus in turn, and come round again.
TEST_F(ShellWindowTest, TabReachesTheListsAndThePlayer)
{
    WritePreparedArchive({{QStringLiteral("http://127.0.0.1:9/a.xml"), QStringLiteral("A"), {}, 1715000000, FETCH_OK, 2}});
    Open();
    QMainWindow* window = m_pMainWnd->GetMainWindow();
    window->activateWindow();
    // Qt reports a focus widget only while one of its windows is active. This makes the window
    // active without waiting for the desktop to do it.
    QApplication::setActiveWindow(window);
    g_pPodcastList->SetFocus();
    PumpEvents();
    std::vector<QWidget*> seen;
    // Step 0 records the podcast list. It comes round a second time within 30 steps only if the
    // chain has at most 29 stops, so a window with more controls needs a higher bound.
    for (int i = 0; i < 30; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << i;
        seen.push_back(focus);
        uitest::Key(focus, Qt::Key_Tab);
        PumpEvents();
    }
    const auto reached = [&](QWidget* w) { return std::find(seen.begin(), seen.end(), w) != seen.end(); };
    EXPECT_TRUE(reached(g_pPodcastList->GetWidget()));
    EXPECT_TRUE(reached(g_pEpisodeList->GetWidget()));
    // The player's controls are its child widgets. Any one of them with the focus is enough here.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](QWidget* w) { return m_pMainWnd->GetPlayer()->isAncestorOf(w); }));
    // Round again: the podcast list comes back.
    EXPECT_GT(std::count(seen.begin(), seen.end(), g_pPodcastList->GetWidget()), 1);
}

// Space plays wherever the focus is in the panel, but in a modal dialog it belongs to the
// dialog's controls: the host's own dialogs and the panel's.
TEST_F(ShellWindowTest, SpaceInAModalDialogReachesItsControlsNotThePlayer)
{
    WritePreparedArchive({{QStringLiteral("http://127.0.0.1:9/a.xml"), QStringLiteral("A"), {}, 1715000000, FETCH_OK, 2}});
    Open();
    SelectPodcast(0);
    PumpEvents();
    ASSERT_GT(g_pEpisodeList->GetItemCount(), 0);
    g_pEpisodeList->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // In the panel, Space plays the selected episode: its file was never downloaded, which
    // the panel asks about.
    uitest::Key(g_pEpisodeList->GetWidget(), Qt::Key_Space);
    PumpEvents();
    ASSERT_EQ(m_env.m_seam.m_prompts.size(), 1u);
    // Emptied so that a prompt found at the end can only come from a Space pressed in one of the
    // dialogs.
    m_env.m_seam.m_prompts.clear();

    // The host's Preferences: Space toggles the focused check box.
    bool toggled = false;
    // Queued before the dialog exists: OnPreferences() does not return until the dialog closes, so
    // the key press has to run from the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dlg = dynamic_cast<CPreferencesDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        auto* box = dlg->findChild<QCheckBox*>(QLatin1String(CPreferencesDlg::kNotifyName));
        ASSERT_NE(box, nullptr);
        box->setFocus();
        const bool before = box->isChecked();
        uitest::Key(box, Qt::Key_Space);
        toggled = box->isChecked() != before;
        // Rejecting closes the dialog without saving the toggled box, and lets OnPreferences()
        // return.
        dlg->reject();
    });
    m_pMainWnd->OnPreferences();
    EXPECT_TRUE(toggled);

    // The panel's own dialog (removing a podcast): Space toggles its focused check box.
    bool checked = false;
    // The script is handed the dialog when it is shown, so it must be queued before the command is
    // sent. It ends the dialog with Cancel, which is why the podcast is still there afterwards.
    m_env.m_seam.m_dialogScripts.push_back([&](CDialog& dlg) {
        auto* box = dlg.GetWidget()->findChild<QCheckBox*>();
        ASSERT_NE(box, nullptr);
        box->setFocus();
        const bool before = box->isChecked();
        uitest::Key(box, Qt::Key_Space);
        checked = box->isChecked() != before;
        dlg.EndDialog(IDCANCEL);
    });
    g_pPodcastList->SendMessage(WM_COMMAND, ID_PODCAST_REMOVE, 0);
    PumpEvents();
    // Only the panel's dialog is recorded here; the Preferences dialog opened before it does not
    // count.
    EXPECT_EQ(m_env.m_seam.m_dialogsShown.size(), 1u);
    EXPECT_TRUE(checked);
    EXPECT_EQ(g_pPodcastList->GetItemCount(), 1);
    EXPECT_TRUE(m_env.m_seam.m_prompts.empty()) << "Space in a dialog reached the player";
    // A Space that had got through to the panel would have asked about the missing file again or
    // loaded something, so the prompts and the player's state are both checked.
    EXPECT_EQ(m_pMainWnd->GetPlayer()->GetState(), CPlayerWnd::EState::NoMedia);
}

// The Help menu: the keys window lists every command's keys as the menus have them, and
// the About box names the version and the loaded libraries.
TEST_F(ShellWindowTest, HelpListsTheMenusKeysAndTheLibraries)
{
    Open();
    const std::vector<CMenuKey> keys = CollectMenuKeys(*m_pMainWnd->GetMainWindow()->menuBar());
    // Looks a command up by its plain text, without the ampersand. An unknown command gives an
    // empty string, which fails the comparisons below.
    const auto keysOf = [&](const QString& command) {
        for (const CMenuKey& key : keys)
            if (key.strCommand == command)
                return key.strKeys;
        return QString();
    };
    // Compared in the platform's own notation, as the window shows keys the way the menus do.
    EXPECT_EQ(keysOf(QStringLiteral("Add Podcast...")), QKeySequence(Qt::CTRL | Qt::Key_N).toString(QKeySequence::NativeText));
    EXPECT_TRUE(keysOf(QStringLiteral("Play")).startsWith(QStringLiteral("Space")));
    EXPECT_EQ(keysOf(QStringLiteral("Remove Episodes")), QStringLiteral("Del"));
    // Tested with contains, as a command may list more than one key.
    EXPECT_TRUE(keysOf(QStringLiteral("Pause")).contains(QKeySequence(Qt::CTRL | Qt::Key_P).toString(QKeySequence::NativeText)));
    // Every command with a shortcut in any menu is listed, and nothing without one.
    int withKeys = 0;
    // Counts independently of CollectMenuKeys: separators and entries that open a submenu are left
    // out, and an item counts once whether it has a shortcut, a key written after a tab, or both.
    for (QAction* action : m_pMainWnd->GetMainWindow()->menuBar()->findChildren<QAction*>())
        withKeys += !action->isSeparator() && !action->menu() &&
                    (!action->shortcuts().isEmpty() || action->text().contains(u'\t'));
    EXPECT_EQ(int(keys.size()), withKeys);
    ASSERT_NE(Action("actionHelpKeys"), nullptr);
    ASSERT_NE(Action("actionHelpAbout"), nullptr);
    {
        CKeysDialog dlg(*m_pMainWnd->GetMainWindow()->menuBar());
        auto* table = dlg.findChild<QTableWidget*>(QLatin1String(CKeysDialog::kTableName));
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->rowCount(), int(keys.size()));
        EXPECT_EQ(table->columnCount(), 3);
    }
    CAboutDialog about;
    // The shortened word matches both spellings, "Licence" and "License".
    EXPECT_TRUE(about.findChild<QLabel*>(QLatin1String(CAboutDialog::kTextName))->text().contains(QStringLiteral("Licen")));
    auto* libraries = about.findChild<QTableWidget*>(QLatin1String(CAboutDialog::kLibrariesName));
    ASSERT_NE(libraries, nullptr);
    QStringList rows;
    for (int row = 0; row < libraries->rowCount(); ++row)
        rows << libraries->item(row, 0)->text() + u' ' + libraries->item(row, 1)->text();
    // qVersion() gives the version of the Qt library in use at run time, not the one the program
    // was built with, so the table has to ask the loaded library too.
    EXPECT_TRUE(rows.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion()))) << rows.join(u'|').toStdString();
    // The pattern wants the name at the start of the row, followed by digits, a dot and digits. A
    // row such as "TagLib unknown" would not match, and a library listed twice would give 2.
    for (const char* name : {"libcurl ", "libxml2 ", "FFmpeg libavformat ", "TagLib "})
        EXPECT_EQ(rows.filter(QRegularExpression(QStringLiteral("^%1\\d+\\.\\d+").arg(QLatin1String(name)))).size(), 1) << name;
    bool versioned = false;
    // The version macro is joined to the name by the preprocessor's literal concatenation, so the
    // build must define it as a quoted string.
    for (const QLabel* label : about.findChildren<QLabel*>())
        versioned = versioned || label->text() == QStringLiteral("mediahost " MEDIAHOST_TEST_VERSION);
    EXPECT_TRUE(versioned);
}

// What the host reads of the panel's episodes: a downloaded episode sent to the phone is
// named after its podcast and title, and the episode that plays is described for the
// desktop's media controls.
TEST_F(ShellWindowTest, SentEpisodesAreNamedAfterTheirTitlesAndThePlayingOneIsDescribed)
{
    WritePreparedArchive({{QStringLiteral("http://127.0.0.1:9/a.xml"), QStringLiteral("Show/Talk"), {}, 1715000000, FETCH_OK, 1}});
    Open();
    CPodcast* podcast = g_pPodcastList->GetPodcast(0);
    CEpisode* episode = podcast->m_pEpisodes->front();
    const QString folder = m_env.Home() + QStringLiteral("/Podcast/Show_Talk/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("episode1.mp3");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Three bytes are enough: sending copies the file and does not play it.
        out.write("ID3");
    }
    // Sets by hand what a finished download would have left: the local path and the folder. The
    // title contains a path separator on purpose.
    episode->m_strTitle = QStringLiteral("../Chapter 1");
    episode->m_strLocalPath = file;
    podcast->m_strFolder = folder;
    // Each slash becomes an underscore: "Show/Talk" gives "Show_Talk" and "../Chapter 1" gives
    // ".._Chapter 1". The two are joined by " - " and the local file's extension follows, so the
    // name cannot lead to another folder.
    EXPECT_EQ(GetSentFileName(file), QStringLiteral("Show_Talk - .._Chapter 1.mp3"));
    // A file that belongs to no episode keeps its own name.
    EXPECT_EQ(GetSentFileName(m_env.Home() + QStringLiteral("/elsewhere.mp3")), QStringLiteral("elsewhere.mp3"));
    CStringList paths{file};
    // The message is handled before SendMessage returns, so the list of paths may be a local
    // variable and the copy can be looked for at once.
    m_pMainWnd->SendMessage(WM_HOST_SEND_TO_PHONE, reinterpret_cast<WPARAM>(&paths), 0);
    EXPECT_TRUE(QFileInfo::exists(m_pMainWnd->GetSendTargets()->GetPhone().GetFolder() +
                                  QStringLiteral("Show_Talk - .._Chapter 1.mp3")));

    CNowPlaying info;
    EXPECT_FALSE(GetNowPlaying(info));
    // Set directly instead of playing the file, since the description depends on this pointer and
    // not on the sound.
    g_pNowPlaying = episode;
    {
        // Opening for writing creates an empty file, which is enough: here the cover is found by
        // its name and is not decoded.
        QFile cover(folder + QStringLiteral("cover.png"));
        ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(GetNowPlaying(info));
    // Cleared as soon as the answer is there, so that no later test finds an episode of this
    // window still playing.
    g_pNowPlaying = nullptr;
    // The description keeps the title and the podcast's name as they are, slashes included. Only
    // file names have them replaced.
    EXPECT_EQ(info.strTitle, QStringLiteral("../Chapter 1"));
    EXPECT_EQ(info.strPodcast, QStringLiteral("Show/Talk"));
    EXPECT_EQ(info.strFile, file);
    EXPECT_EQ(info.strArtwork, folder + QStringLiteral("cover.png"));
    EXPECT_FALSE(info.strKey.isEmpty());
}

// The playing episode's artwork: its own picture once the cache has it, else its podcast's,
// else the cover in the download folder; the player shows it as soon as it arrives, and the
// desktop's media controls get the same file.
TEST_F(ShellWindowTest, ThePlayerShowsThePlayingEpisodesArtworkOnceTheCacheHasIt)
{
    WritePreparedArchive({{QStringLiteral("http://127.0.0.1:9/a.xml"), QStringLiteral("Show"), {}, 1715000000, FETCH_OK, 1}});
    Open();
    CPodcast* podcast = g_pPodcastList->GetPodcast(0);
    CEpisode* episode = podcast->m_pEpisodes->front();
    const QString folder = m_env.Home() + QStringLiteral("/Podcast/Show/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fixtures = QStringLiteral(PODCAST_FIXTURES "/artwork/");
    ASSERT_TRUE(QFile::copy(fixtures + QStringLiteral("cover.png"), folder + QStringLiteral("cover.png")));
    const QString file = folder + QStringLiteral("episode1.mp3");
    ASSERT_TRUE(QFile::copy(fixtures + QStringLiteral("cover.png"), file)); // any file; it need not play
    episode->m_strLocalPath = file;
    podcast->m_strFolder = folder;

    CLoopbackServer server;
    // Gives an empty array when the fixture cannot be opened. The server would then offer no
    // picture and the waits below would fail.
    auto read = [&](const char* name) {
        QFile f(fixtures + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto podcastPicture = server.Serve("/podcast.png", read("cover.png"));
    const auto episodePicture = server.Serve("/episode.jpg", read("cover.jpg"));
    const auto hostile = server.Serve("/huge.png", read("huge-header.png"));
    // The picture addresses are set by hand, as the prepared podcast was not fetched from a feed
    // that names them.
    podcast->m_strImage = server.url("/podcast.png");
    episode->EditFeedInfo().strImage = server.url("/episode.jpg");

    CPlayerWnd* player = m_pMainWnd->GetPlayer();
    // The playing episode is set before the file is loaded, so that the player knows whose picture
    // to look for.
    g_pNowPlaying = episode;
    player->SetMediaFile(file, PLAYER_MEDIA_AUDIO);
    // At first only the folder's cover is there; the pictures are on their way.
    ASSERT_TRUE(PumpUntil([&] { return !player->GetArtworkFile().isEmpty(); }));
    // The cache derives the file name from the address, so the expected path is known before the
    // picture has arrived. The test does not call for a refresh here: the player has to change by
    // itself.
    const QString cached = GetArtworkCache().Folder() + CArtworkCache::FileName(server.url("/episode.jpg"));
    ASSERT_TRUE(PumpUntil([&] { return player->GetArtworkFile() == cached; }));
    auto* label = player->findChild<QLabel*>(QLatin1String(CPlayerWnd::kArtworkName));
    ASSERT_NE(label, nullptr);
    // Asks whether the label would be visible within the player, whatever the state of the windows
    // around it.
    EXPECT_TRUE(label->isVisibleTo(player));
    EXPECT_FALSE(label->pixmap().isNull());
    CNowPlaying info;
    ASSERT_TRUE(GetNowPlaying(info));
    EXPECT_EQ(info.strArtwork, cached);

    // A picture that is refused is passed over for the podcast's.
    episode->EditFeedInfo().strImage = server.url("/huge.png");
    const QString podcastFile = GetArtworkCache().Folder() + CArtworkCache::FileName(server.url("/podcast.png"));
    // The address was changed behind the player's back, so each pass asks for a refresh. The
    // podcast's picture may also still be on its way.
    ASSERT_TRUE(PumpUntil([&] {
        player->RefreshArtwork();
        return player->GetArtworkFile() == podcastFile;
    }));
    // Kept by the cache (it starts as a PNG does), refused by the decode.
    ASSERT_TRUE(PumpUntil([&] { return !GetArtworkCache().CachedFile(server.url("/huge.png")).isEmpty(); }));
    // The earlier refreshes may have passed the episode's picture over merely because it had not
    // arrived. It is in the cache now, so this one shows that it is refused for its content.
    player->RefreshArtwork();
    EXPECT_EQ(player->GetArtworkFile(), podcastFile);
    ASSERT_TRUE(GetNowPlaying(info));
    EXPECT_EQ(info.strArtwork, podcastFile);
    // The refreshes above were many, but the kept file spares a second request even though it
    // cannot be shown.
    EXPECT_EQ(server.RequestCount("/huge.png"), 1);

    // Nothing loaded: no picture.
    player->CleanMedia();
    g_pNowPlaying = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return player->GetArtworkFile().isEmpty(); }));
    EXPECT_FALSE(label->isVisibleTo(player));
}
