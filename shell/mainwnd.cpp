/*
 * Builds the application's Qt main window around a child window that holds the panel, and carries
 * commands and notices between the menus, the player, the phone view and the panel. CreateShell
 * makes the player, the phone view and the menus first; creating the child window then runs
 * OnCreate, which creates the panel. Menu commands go through AddCommand, which asks an update
 * handler both when the menu opens and before the command runs. The player calls back through the
 * OnPlayer methods, which pass the call on to the panel, while WM_HOST_ messages arrive through
 * the message map and end in the status bar, the notifier or the player. Player and phone view are
 * raw pointers to widgets that Qt owns, so the destructor has to take things apart in a fixed
 * order.
 */
#include "mainwnd.h"

#include "desktopnotifier.h"
#include "helpdialogs.h"
#include "hosttransfer.h"
#include "phoneview.h"
#include "panel/opmlfile.h"
#include "playerwnd.h"
#include "preferencesdlg.h"
#include "sendtargets.h"
#include "syncsecret.h"

#include "framework/core/profile.h"
#include "framework/core/resources.h"
#include "framework/core/userprompt.h"
#include "framework/ui/cmdui.h"
#include "framework/ui/uiseam.h"
#include "panel/episodedocuments.h"
#include "panel/hostqueries.h"
#include "panel/panelglobals.h"
#include "panel/panelsync.h"
#include "host/globalfunc.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "store/settings.h"
#include "views/podcastlist.h"

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>

namespace {

// The host's texts of the player's menu items.
constexpr UINT IDS_MENU_FASTER = 11713;
constexpr UINT IDS_MENU_SLOWER = 11714;
constexpr UINT IDS_MENU_SKIP_BACK = 11723;
constexpr UINT IDS_MENU_SKIP_FORWARD = 11724;
constexpr UINT IDS_MENU_SPEED = 11725;
constexpr UINT IDS_MENU_NORMAL_SPEED = 11726;
// Texts of the menu items for the listener's state.
constexpr UINT IDS_MARK_PLAYED = 11754;
constexpr UINT IDS_MARK_UNPLAYED = 11755;
constexpr UINT IDS_MARK_NEW = 11756;
constexpr UINT IDS_MARK_ALL_PLAYED = 11757;
constexpr UINT IDS_LOAD_OLDER = 11961;

// How long a status note stays, in milliseconds.
constexpr int nStatusNoteMs = 15000;

// The main window's size, place and docks as the last run left them.
const QString strWindowSection = QStringLiteral("Window");
const QString strGeometryEntry = QStringLiteral("Geometry");
const QString strStateEntry = QStringLiteral("State");

constexpr UINT IDS_IMPORT_DOWNLOAD_QUESTION = 11785;

// Pairs of a label and its patterns, separated by bars and closed by a bar at the end; the open
// and the save dialog share it.
const QString strOpmlFilter = QStringLiteral("Subscription Lists (*.opml, *.xml)|*.opml;*.xml|All Files (*)|*|");

// The size of the first run, before a stored layout replaces it. Width and height are limited
// separately: on a screen with 1366 x 700 available the window starts at 1000 x 700. Without a
// primary screen it stays at 1000 x 720.
QSize InitialSize()
{
    QSize size(1000, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    return size;
}

// A command update request for a menu action: the panel's update handlers enable or grey
// the action, and check it.
class CActionCmdUI : public CCmdUI {
public:
    explicit CActionCmdUI(QAction* pAction) : m_pAction(pAction) {}
    // The base class is told first so that its own record of the request stays right; then the
    // answer reaches the action, where AddCommand reads it back with isEnabled.
    void Enable(BOOL bOn) override
    {
        CCmdUI::Enable(bOn);
        m_pAction->setEnabled(bOn != FALSE);
    }
    // A menu action has only two states, so a nonzero value other than 1 shows as checked too.
    void SetCheck(int nCheck) override { m_pAction->setChecked(nCheck != 0); }

private:
    QAction* m_pAction;
};

// The object name is the key by which FindAction looks an action up, so it has to be unique among
// the menus and must not change with the visible text.
QAction* AddAction(QMenu* menu, const QString& text, const char* name)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

// Routes the host messages to this window. What the parameters carry differs by message:
// OnHostNewFiles takes over the list in lParam, while the text and note handlers only read through
// the pointer in wParam and leave it to the sender.
BEGIN_MESSAGE_MAP(CMainWnd, CWnd)
    ON_MESSAGE(WM_HOST_NEW_FILES, OnHostNewFiles)
    ON_MESSAGE(WM_HOST_LIST_CREATED, OnHostListCreated)
    ON_MESSAGE(WM_HOST_PLAY_REQUEST, OnHostPlayRequest)
    ON_MESSAGE(WM_HOST_SHOW_FAILURE, OnHostShowFailure)
    // A note (what a clean-up freed) goes where failures go: the status bar.
    ON_MESSAGE(WM_HOST_SHOW_STATUS, OnHostShowFailure)
    ON_MESSAGE(WM_HOST_NEW_EPISODES, OnHostNewEpisodes)
    ON_MESSAGE(WM_HOST_ARTWORK_CHANGED, OnHostArtworkChanged)
    ON_MESSAGE(WM_HOST_SHOW_SYNC_STATUS, OnHostShowSyncStatus)
    ON_COMMAND(ID_HOST_STOP_PLAYBACK, OnHostStopPlayback)
END_MESSAGE_MAP()

CMainWnd::CMainWnd() = default;

// Safe to run after a CreateShell that stopped halfway: the layout is saved only if the main
// window exists, and the player is touched only if it was made.
CMainWnd::~CMainWnd()
{
    // The player stops calling back first. The panel goes next, while the player it plays
    // through and this window still exist; then this window, while this object is whole;
    // then the Qt main window with the player and the phone view.
    SaveWindowLayout();
    if (m_pPlayer) {
        // Where the listener stopped is kept before the panel saves the archive.
        m_pPlayer->ReportPosition();
        // Without a host the player can no longer call the OnPlayer methods, which would reach a
        // panel that is being destroyed.
        m_pPlayer->SetPlayerHost(nullptr);
    }
    m_panel.DestroyWindow();
    // The panel object outlives its window and is a member of this one, so it must not keep a
    // pointer to a player that is deleted a few steps later.
    m_panel.SetBrellinPlayer(nullptr);
    // The registration is withdrawn only if it still names this window, so that another window
    // registered in the meantime keeps its place.
    if (AfxGetMainWnd() == GetSafeHwnd())
        AfxSetMainWnd(0);
    DestroyWindow();
    // The pointer is only cleared here, not deleted: the dock owns the widget, and resetting the
    // main window at the end deletes both. The transfer goes before that because it holds a
    // pointer to the phone view. The send targets are not reset here, so they last until the
    // members are destroyed, after the phone view that uses them.
    m_pPlayer = nullptr;
    m_pNotifier.reset();
    m_pTransfer.reset();
    m_pPhoneView = nullptr;
    m_pMainWindow.reset();
}

// Returns FALSE if the frame cannot be attached, or if the child window or the panel is not
// created. To be called once, before the other methods are of use: FindAction, ShowStatus and the
// status getters only cope with a main window that is not there yet.
BOOL CMainWnd::CreateShell()
{
    // Message boxes and dialogs without a caption of their own show the display name.
    QGuiApplication::setApplicationDisplayName(QString::fromLatin1(kApplicationName));
    m_pMainWindow = std::make_unique<QMainWindow>();
    m_pMainWindow->setWindowTitle(QString::fromLatin1(kApplicationName));
    m_pMainWindow->resize(InitialSize());
    // The frame object wraps the Qt window so that it can serve as the parent in CreateEx below.
    if (!m_wndFrame.SubclassWidget(m_pMainWindow.get()))
        return FALSE;

    // Made before the child window because OnCreate hands this pointer to the panel. The dock
    // takes ownership through setWidget.
    m_pPlayer = new CPlayerWnd;
    auto* dock = new QDockWidget(QStringLiteral("Player"), m_pMainWindow.get());
    // Qt stores and restores a dock's place under its object name; with another name the saved
    // state would no longer find this dock.
    dock->setObjectName(QStringLiteral("playerDock"));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setWidget(m_pPlayer);
    m_pMainWindow->addDockWidget(Qt::BottomDockWidgetArea, dock);
    m_pPlayer->SetPlayerHost(this);
    // The player asks for the picture when it needs it, so the answer follows what is playing at
    // that moment. An empty string stands for nothing playing.
    m_pPlayer->SetArtworkSource([] {
        CNowPlaying info;
        return GetNowPlaying(info) ? info.strArtwork : QString();
    });
    m_pPlayer->SetDocumentSource(&GetPlayingDocuments);
    CreatePhoneView();

    CreateMenus();
    m_pMainWindow->statusBar()->showMessage(QString());
    // The last synchronisation stays on the right, beside the passing notes.
    m_pSyncStatus = new QLabel(m_pMainWindow.get());
    m_pSyncStatus->setObjectName(QStringLiteral("syncStatus"));
    // Stays hidden until OnHostShowSyncStatus brings a text that is not empty.
    m_pSyncStatus->hide();
    m_pMainWindow->statusBar()->addPermanentWidget(m_pSyncStatus);

    // The host main window is known before the panel exists: its lists announce themselves
    // to it while they are created.
    const QSize size = m_pMainWindow->size();
    if (!CreateEx(0, QString(), WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect{0, 0, size.width(), size.height()},
                  &m_wndFrame, 0))
        return FALSE;
    // The main window takes over the widget and sizes it from now on; those changes reach the
    // panel through OnSize.
    m_pMainWindow->setCentralWidget(GetWidget());
    // Comes after the docks and the central widget are in place, since Qt can restore the state
    // only of docks that already exist under their names.
    RestoreWindowLayout();
    // Asks for the panel itself, as that is what the rest of the window works through.
    return m_panel.GetSafeHwnd() != 0;
}

// Both entries are Base64 text, because the profile holds strings and Qt hands out raw bytes. An
// entry that is empty decodes to an empty array and is skipped, so a first run keeps the size from
// InitialSize and the docks as CreateShell placed them.
void CMainWnd::RestoreWindowLayout()
{
    IAppProfile* profile = AfxGetProfile();
    const QByteArray geometry =
        QByteArray::fromBase64(profile->GetProfileString(strWindowSection, strGeometryEntry).toLatin1());
    const QByteArray state = QByteArray::fromBase64(profile->GetProfileString(strWindowSection, strStateEntry).toLatin1());
    // Qt checks both: damaged entries leave the first layout.
    if (!geometry.isEmpty())
        m_pMainWindow->restoreGeometry(geometry);
    if (!state.isEmpty())
        m_pMainWindow->restoreState(state);
}

// The counterpart of RestoreWindowLayout, with the same section, entries and encoding. It has to
// run while the docks still exist, which is why the destructor calls it first.
void CMainWnd::SaveWindowLayout()
{
    if (!m_pMainWindow)
        return;
    IAppProfile* profile = AfxGetProfile();
    profile->WriteProfileString(strWindowSection, strGeometryEntry,
                                QString::fromLatin1(m_pMainWindow->saveGeometry().toBase64()));
    profile->WriteProfileString(strWindowSection, strStateEntry, QString::fromLatin1(m_pMainWindow->saveState().toBase64()));
}

// Returning -1 makes the creation of the window fail, which CreateShell then reports as FALSE. The
// order matters: main window, player and password lookup are set before m_panel.Create, so the
// panel finds them from its first moment.
int CMainWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    AfxSetMainWnd(GetSafeHwnd());
    m_panel.SetBrellinPlayer(m_pPlayer);
    m_panel.SetSyncPasswordLookup(
        [](const QString& server, const QString& user) { return LookupSyncPassword(server, user); });
    CRect rcClient;
    GetClientRect(&rcClient);
    if (!m_panel.Create(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rcClient, this, 0))
        return -1;
    return 0;
}

// The panel fills the whole client area. A size message can come before OnCreate has made the
// panel, hence the check of its handle.
void CMainWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    if (m_panel.GetSafeHwnd())
        m_panel.MoveWindow(0, 0, cx, cy, TRUE);
}

// Needs the main window, and has to come before messages for the transfer can be handled, as
// OnWndMsg passes them on only once m_pTransfer exists.
void CMainWnd::CreatePhoneView()
{
    m_pTargets = std::make_unique<CSendTargets>(CGlobalFunc::GetAppPath());
    m_pPhoneView = new CPhoneView(m_pTargets->GetPhone(), m_pTargets->GetMusic());
    auto* dock = new QDockWidget(QStringLiteral("Phone"), m_pMainWindow.get());
    dock->setObjectName(QStringLiteral("phoneDock"));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setWidget(m_pPhoneView);
    m_pMainWindow->addDockWidget(Qt::RightDockWidgetArea, dock);
    // Asks for a starting width of 240 pixels; a state restored later in CreateShell can replace
    // it.
    m_pMainWindow->resizeDocks({dock}, {240}, Qt::Horizontal);
    // The transfer works on the targets by reference and on the view by pointer, so both must
    // outlive it.
    m_pTransfer = std::make_unique<CHostTransfer>(*m_pTargets, m_pPhoneView);
    // One handler serves the transfer and the view: what either reports appears as a passing note
    // in the status bar.
    const auto report = [this](const QString& text) { ShowStatus(text); };
    m_pTransfer->SetReportHandler(report);
    m_pTransfer->SetNameRule([](const QString& path) { return GetSentFileName(path); });
    m_pPhoneView->SetReportHandler(report);
}

// The menus call the panel's exported operations and the lists' commands. Each command's
// action is enabled by the update handler of whoever carries the command, when its menu
// opens and again when its key is pressed (a key is taken only when the command applies).
void CMainWnd::CreateMenus()
{
    CreatePodcastMenu();
    CreateEditMenu();
    CreatePlaybackMenu();
    CreateHelpMenu();
}

// Adds a menu action with a rule for when it applies (update) and the work it does (run). Neither
// is called here, so menus can be built before the panel exists.
QAction* CMainWnd::AddCommand(QMenu* pMenu, const QString& strText, const char* pszName, const QKeySequence& keys,
                              std::function<void(CCmdUI*)> update, std::function<void()> run)
{
    QAction* action = AddAction(pMenu, strText, pszName);
    action->setShortcut(keys);
    // Runs the rule through a temporary request object and returns the state it left on the
    // action. A rule that makes no call to Enable leaves the action as it was.
    const auto enabled = [action, update] {
        CActionCmdUI ui(action);
        update(&ui);
        return action->isEnabled();
    };
    // The rule is asked again at this point because the state may have changed since the menu
    // opened, or the menu was never opened and a key was pressed. So run may rely on what its rule
    // has just checked.
    QObject::connect(action, &QAction::triggered, [enabled, run] {
        if (enabled())
            run();
    });
    m_commands[pMenu].push_back(enabled);
    // The menu's signals are connected with its first command only. With five commands in one menu
    // there is still one connection, and opening it refreshes each command once, not five times.
    // The list is read when the menu opens, so commands added later are included.
    if (m_commands[pMenu].size() == 1) {
        QObject::connect(pMenu, &QMenu::aboutToShow, [this, pMenu] {
            for (const auto& refresh : m_commands[pMenu])
                refresh();
        });
        // Keys work while the menu is closed: the actions stay enabled, and a key asks the
        // update handler before the command runs.
        QObject::connect(pMenu, &QMenu::aboutToHide, [pMenu] {
            // Separators and submenu entries are left alone, as no rule here governs them.
            for (QAction* a : pMenu->actions())
                if (!a->isSeparator() && !a->menu())
                    a->setEnabled(true);
        });
    }
    return action;
}

// A command carried by one of the panel's lists, named by the list's control ID. The menu item
// adds no rule of its own: the list's update handler decides, and the list's command handler does
// the work.
QAction* CMainWnd::AddListCommand(QMenu* pMenu, const QString& strText, const char* pszName, const QKeySequence& keys,
                                  UINT nListID, UINT nCommand)
{
    // The list is looked up at each use instead of once, because the menus are built before the
    // panel and its lists. It gives null while the panel has no window.
    const auto list = [this, nListID]() -> CWnd* { return m_panel.GetSafeHwnd() ? m_panel.GetDlgItem(nListID) : nullptr; };
    return AddCommand(
        pMenu, strText, pszName, keys,
        [list, nCommand](CCmdUI* pCmdUI) {
            CWnd* pList = list();
            // The command ID must be set before DoUpdate, which uses it to find the matching
            // update handler.
            pCmdUI->m_nID = nCommand;
            if (!pList)
                pCmdUI->Enable(FALSE);
            else
                pCmdUI->DoUpdate(pList, FALSE);
        },
        [list, nCommand] {
            // Sent, not posted, so the command has been handled by the time the menu action
            // returns.
            if (CWnd* pList = list())
                pList->SendMessage(WM_COMMAND, nCommand, 0);
        });
}

void CMainWnd::CreatePodcastMenu()
{
    QMenu* podcast = m_pMainWindow->menuBar()->addMenu(QStringLiteral("&Podcast"));
    // For commands without a condition. They still go through AddCommand, so that they are
    // refreshed with the rest of the menu.
    const auto always = [](CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); };
    AddCommand(podcast, QStringLiteral("&Add Podcast..."), "actionSubscribe", QKeySequence(Qt::CTRL | Qt::Key_N), always,
               [this] { OnFileSubscribe(); });
    // The rule tests the global list for null and for being empty. The run part may use the
    // pointer without a test, since AddCommand asks the rule just before it.
    AddCommand(
        podcast, QStringLiteral("Check All for &New Episodes"), "actionUpdateAll", QKeySequence(Qt::Key_F5),
        [](CCmdUI* pCmdUI) { pCmdUI->Enable(g_pPodcastList && !g_pPodcastList->GetPodcasts().empty()); },
        [] { g_pPodcastList->UpdateAll(); });
    AddListCommand(podcast, QStringLiteral("&Check Selected for New Episodes"), "actionUpdateSelected",
                   QKeySequence(Qt::SHIFT | Qt::Key_F5), IDC_PODCAST_LIST, ID_PODCAST_UPDATE);
    // Offered while a selected podcast's paged feed has pages that were not read.
    AddListCommand(podcast, LoadResourceString(IDS_LOAD_OLDER), "actionLoadOlderEpisodes", QKeySequence(),
                   IDC_PODCAST_LIST, ID_PODCAST_LOAD_OLDER);
    // Offered by the panel while synchronisation is set up, turned on and not running.
    AddCommand(
        podcast, QStringLiteral("Sy&nchronise Now"), "actionSyncNow", QKeySequence(),
        [this](CCmdUI* pCmdUI) {
            pCmdUI->m_nID = ID_PODCAST_SYNC_NOW;
            if (!m_panel.GetSafeHwnd())
                pCmdUI->Enable(FALSE);
            else
                pCmdUI->DoUpdate(&m_panel, FALSE);
        },
        [this] {
            if (m_panel.GetSafeHwnd())
                m_panel.SendMessage(WM_COMMAND, ID_PODCAST_SYNC_NOW, 0);
        });
    AddListCommand(podcast, QStringLiteral("&Remove Podcast..."), "actionRemovePodcast", QKeySequence(),
                   IDC_PODCAST_LIST, ID_PODCAST_REMOVE);
    AddListCommand(podcast, QStringLiteral("&Description..."), "actionPodcastDescription",
                   QKeySequence(Qt::ALT | Qt::Key_Return), IDC_PODCAST_LIST, ID_PODCAST_DESCRIPTION);
    AddListCommand(podcast, LoadResourceString(IDS_MARK_ALL_PLAYED), "actionMarkAllPlayed",
                   QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M), IDC_PODCAST_LIST, ID_PODCAST_MARK_ALL_PLAYED);
    AddListCommand(podcast, QStringLiteral("Podcast &Settings..."), "actionPodcastSettings", QKeySequence(),
                   IDC_PODCAST_LIST, ID_PODCAST_SETTING);
    AddCommand(podcast, QStringLiteral("Podcast &History..."), "actionPodcastHistory", QKeySequence(Qt::CTRL | Qt::Key_H),
               always, [this] {
                   if (CWnd* list = m_panel.GetDlgItem(IDC_PODCAST_LIST))
                       list->SendMessage(WM_COMMAND, ID_PODCAST_HISTORY, 0);
               });
    podcast->addSeparator();
    AddCommand(podcast, QStringLiteral("&Import OPML..."), "actionImportOpml", QKeySequence(), always,
               [this] { OnImportOpml(); });
    // Nothing to export without a podcast; OnExportOpml relies on this rule for the global list
    // being there.
    AddCommand(
        podcast, QStringLiteral("&Export OPML..."), "actionExportOpml", QKeySequence(),
        [](CCmdUI* pCmdUI) { pCmdUI->Enable(g_pPodcastList && !g_pPodcastList->GetPodcasts().empty()); },
        [this] { OnExportOpml(); });
    podcast->addSeparator();
    // Preferences and Quit are plain actions without an update handler, so they are not in
    // m_commands.
    QAction* preferences = AddAction(podcast, QStringLiteral("&Preferences..."), "actionPreferences");
    preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    QObject::connect(preferences, &QAction::triggered, [this] { OnPreferences(); });
    podcast->addSeparator();
    QAction* quit = AddAction(podcast, QStringLiteral("&Quit"), "actionQuit");
    quit->setShortcut(QKeySequence::Quit);
    // Closes the main window as its own close button would, so both ways of leaving take the same
    // path.
    QObject::connect(quit, &QAction::triggered, m_pMainWindow.get(), &QMainWindow::close);
}

void CMainWnd::CreateEditMenu()
{
    // Delete and Ctrl+A belong to the focused list, so the menu shows them without taking
    // them.
    QMenu* edit = m_pMainWindow->menuBar()->addMenu(QStringLiteral("&Edit"));
    // Makes the matching pair of rule and work for a command that the panel itself carries, not
    // one of its lists. Both halves get the same ID, so they cannot drift apart.
    const auto panelCommand = [this](UINT nCommand) {
        return std::pair{[this, nCommand](CCmdUI* pCmdUI) {
                             pCmdUI->m_nID = nCommand;
                             pCmdUI->DoUpdate(&m_panel, FALSE);
                         },
                         [this, nCommand] { m_panel.SendMessage(WM_COMMAND, nCommand, 0); }};
    };
    const auto [getUpdate, getRun] = panelCommand(ID_PODCAST_GET);
    AddCommand(edit, QStringLiteral("&Download Episodes"), "actionDownload", QKeySequence(Qt::CTRL | Qt::Key_D), getUpdate,
               getRun);
    const auto [cancelUpdate, cancelRun] = panelCommand(ID_PODCAST_CANCEL);
    AddCommand(edit, QStringLiteral("&Cancel Downloads"), "actionCancelDownload", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
               cancelUpdate, cancelRun);
    edit->addSeparator();
    AddListCommand(edit, LoadResourceString(IDS_MARK_PLAYED), "actionMarkPlayed", QKeySequence(Qt::CTRL | Qt::Key_M),
                   IDC_EPISODE_LIST, ID_EPISODE_MARK_PLAYED);
    AddListCommand(edit, LoadResourceString(IDS_MARK_UNPLAYED), "actionMarkUnplayed",
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), IDC_EPISODE_LIST, ID_EPISODE_MARK_UNPLAYED);
    AddListCommand(edit, LoadResourceString(IDS_MARK_NEW), "actionMarkNew", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
                   IDC_EPISODE_LIST, ID_EPISODE_MARK_NEW);
    edit->addSeparator();
    // These three items call the panel's handlers directly, without a command ID.
    AddCommand(
        edit, QStringLiteral("&Edit in Editor"), "actionEditSound", QKeySequence(),
        [this](CCmdUI* pCmdUI) { m_panel.OnUpdateEditSound(pCmdUI); }, [this] { m_panel.OnEditSound(); });
    // Qt shows the text after the tab in the shortcut column but registers no key for it; the key
    // sequence passed is empty. That is how the key remains with the list.
    AddCommand(
        edit, QStringLiteral("&Remove Episodes\tDel"), "actionEditRemove", QKeySequence(),
        [this](CCmdUI* pCmdUI) { m_panel.OnUpdateEditRemove(pCmdUI); }, [this] { m_panel.OnEditRemove(); });
    edit->addSeparator();
    AddCommand(
        edit, QStringLiteral("Select &All Episodes\tCtrl+A"), "actionEditSelectAll", QKeySequence(),
        [this](CCmdUI* pCmdUI) { m_panel.OnUpdateEditSelectAll(pCmdUI); }, [this] { m_panel.OnEditSelectAll(); });
}

void CMainWnd::CreatePlaybackMenu()
{
    QMenu* playback = m_pMainWindow->menuBar()->addMenu(QStringLiteral("P&layback"));
    // Space is the panel's own key (it plays wherever the focus is in the panel).
    QAction* play = AddAction(playback, QStringLiteral("&Play\tSpace"), "actionPlay");
    QAction* pause = AddAction(playback, QStringLiteral("P&ause"), "actionPause");
    QAction* stop = AddAction(playback, QStringLiteral("&Stop"), "actionStop");
    QAction* prev = AddAction(playback, QStringLiteral("P&revious"), "actionPrev");
    QAction* next = AddAction(playback, QStringLiteral("&Next"), "actionNext");
    // Only the media key is registered. The tab in the item's text makes the menu show Space in
    // its place.
    play->setShortcuts({QKeySequence(Qt::Key_MediaPlay)});
    pause->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_P), QKeySequence(Qt::Key_MediaPause)});
    stop->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Period), QKeySequence(Qt::Key_MediaStop)});
    prev->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Left), QKeySequence(Qt::Key_MediaPrevious)});
    next->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Right), QKeySequence(Qt::Key_MediaNext)});
    QObject::connect(play, &QAction::triggered, [this] { OnPlayerPlay(); });
    QObject::connect(pause, &QAction::triggered, [this] { m_pPlayer->MediaPause(); });
    // The player is stopped first, then the panel is told through the same method the player uses
    // to call back.
    QObject::connect(stop, &QAction::triggered, [this] {
        m_pPlayer->MediaStop();
        OnPlayerStop();
    });
    // Previous and next depend on the play mode, so the mode is read from the player at the moment
    // of the click.
    QObject::connect(prev, &QAction::triggered, [this] { OnPlayerPrev(m_pPlayer->GetPlayMode()); });
    QObject::connect(next, &QAction::triggered, [this] { OnPlayerNext(m_pPlayer->GetPlayMode()); });

    CreatePlayerControlItems(playback);

    QMenu* modes = playback->addMenu(QStringLiteral("Play &Mode"));
    auto* modeGroup = new QActionGroup(modes);
    const std::pair<int, QString> modeNames[] = {{PLAY_REPEAT_ALL, QStringLiteral("Repeat &All")},
                                                 {PLAY_NORMAL, QStringLiteral("&Normal")},
                                                 {PLAY_REPEAT_ONE, QStringLiteral("Repeat &One")},
                                                 {PLAY_SHUFFLE, QStringLiteral("&Shuffle")}};
    // The mode number is kept as the action's data, which the check marks below compare with the
    // player's mode. It is also part of the object name: a mode of value 2 gives actionMode2.
    for (const auto& [mode, text] : modeNames) {
        QAction* action = modes->addAction(text);
        action->setObjectName(QStringLiteral("actionMode%1").arg(mode));
        action->setCheckable(true);
        action->setData(mode);
        modeGroup->addAction(action);
        // The mode is copied into a capture of its own, because the loop's binding is gone when
        // the action is triggered.
        QObject::connect(action, &QAction::triggered, [this, nMode = mode] { m_pPlayer->SetPlayMode(nMode); });
    }
    // The player's own mode choice may have changed since.
    QObject::connect(modes, &QMenu::aboutToShow, [this, modeGroup] {
        for (QAction* action : modeGroup->actions())
            action->setChecked(action->data().toInt() == m_pPlayer->GetPlayMode());
    });

    playback->addSeparator();
    // The rule is the one OnEpisodeToPhone tests again itself.
    AddCommand(
        playback, QStringLiteral("&Transfer to Phone"), "actionToPhone", QKeySequence(Qt::CTRL | Qt::Key_T),
        [this](CCmdUI* pCmdUI) { pCmdUI->Enable(m_panel.CanToPhone()); }, [this] { OnEpisodeToPhone(); });
}

// The player's skips and speed. The skips take Alt with the arrow keys, which the lists
// leave alone (they move and extend the selection with the plain and Shift arrows); Ctrl
// with the arrows is previous and next. The sleep timer is the player's own control.
void CMainWnd::CreatePlayerControlItems(QMenu* playback)
{
    playback->addSeparator();
    QAction* back = AddAction(playback, LoadResourceString(IDS_MENU_SKIP_BACK), "actionSkipBack");
    QAction* forward = AddAction(playback, LoadResourceString(IDS_MENU_SKIP_FORWARD), "actionSkipForward");
    back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    forward->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    QObject::connect(back, &QAction::triggered, [this] { m_pPlayer->SkipBy(CPlayerWnd::kSkipBackMs); });
    QObject::connect(forward, &QAction::triggered, [this] { m_pPlayer->SkipBy(CPlayerWnd::kSkipForwardMs); });

    QMenu* speed = playback->addMenu(LoadResourceString(IDS_MENU_SPEED));
    speed->setObjectName(QStringLiteral("menuSpeed"));
    QAction* faster = AddAction(speed, LoadResourceString(IDS_MENU_FASTER), "actionFaster");
    QAction* slower = AddAction(speed, LoadResourceString(IDS_MENU_SLOWER), "actionSlower");
    QAction* normal = AddAction(speed, LoadResourceString(IDS_MENU_NORMAL_SPEED), "actionNormalSpeed");
    faster->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    slower->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    normal->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    // The argument gives the direction: true for a step faster, false for a step slower. The size
    // of a step and the limits are left to the player.
    QObject::connect(faster, &QAction::triggered, [this] { m_pPlayer->StepPlaybackRate(true); });
    QObject::connect(slower, &QAction::triggered, [this] { m_pPlayer->StepPlaybackRate(false); });
    QObject::connect(normal, &QAction::triggered, [this] { m_pPlayer->SetPlaybackRate(1.0); });
}

void CMainWnd::CreateHelpMenu()
{
    // Resource strings of the Help menu.
    constexpr unsigned IDS_HELP_MENU = 11734, IDS_HELP_KEYS = 11735, IDS_HELP_ABOUT = 11736;
    QMenu* help = m_pMainWindow->menuBar()->addMenu(LoadResourceString(IDS_HELP_MENU));
    QAction* keys = AddAction(help, LoadResourceString(IDS_HELP_KEYS), "actionHelpKeys");
    // The platform's own help key, F1 on most systems.
    keys->setShortcut(QKeySequence::HelpContents);
    QObject::connect(keys, &QAction::triggered, [this] { OnHelpKeys(); });
    QAction* about = AddAction(help, LoadResourceString(IDS_HELP_ABOUT), "actionHelpAbout");
    // Lets macOS move the item to the application menu, where users expect it; elsewhere it stays
    // in the Help menu.
    about->setMenuRole(QAction::AboutRole);
    QObject::connect(about, &QAction::triggered, [this] { OnHelpAbout(); });
}

void CMainWnd::OnHelpKeys()
{
    // The dialog is given the menu bar itself, so it can work from the actions and shortcuts that
    // are really there.
    CKeysDialog dlg(*m_pMainWindow->menuBar(), m_pMainWindow.get());
    dlg.exec();
}

void CMainWnd::OnHelpAbout()
{
    CAboutDialog dlg(m_pMainWindow.get());
    dlg.exec();
}

// The notifier is made with the first notice and then kept, so a run without new episodes never
// creates one.
void CMainWnd::NotifyNewEpisodes(const QString& strPodcast, int nCount)
{
    if (!m_pNotifier)
        m_pNotifier = std::make_unique<CDesktopNotifier>();
    m_pNotifier->NotifyNewEpisodes(strPodcast, nCount);
}

// Reads the file, sorts out the feeds that are new, asks once about downloads and subscribes to
// each new feed through the panel. A cancelled dialog or an unreadable file ends it before
// anything is subscribed.
void CMainWnd::OnImportOpml()
{
    const QString path = AfxGetOpenFileName(strOpmlFilter);
    if (path.isEmpty())
        return;
    std::vector<COpmlFeed> feeds;
    QString error;
    if (!ReadOpmlFile(path, feeds, &error)) {
        AfxMessageBox(error, MB_OK | MB_ICONWARNING);
        return;
    }
    // The addresses already subscribed are handed over so that ChooseNewFeeds can tell new feeds
    // from known ones.
    QStringList subscribed;
    for (const CPodcast* podcast : g_pPodcastList->GetPodcasts())
        subscribed << podcast->m_strUrl;
    const COpmlChoice choice = ChooseNewFeeds(feeds, subscribed);
    // A list brings many podcasts at once: one question for all of them, instead of the
    // newest episode of every feed downloading at once. Later checks follow each podcast's
    // rule.
    int firstDownload = DOWNLOAD_NONE;
    // The question is asked only when there is something new, and any answer but Yes leaves
    // DOWNLOAD_NONE. With three new feeds the user sees one question, and Subscribe is called
    // three times with the same answer.
    if (!choice.newFeeds.empty() &&
        AfxMessageBox(LoadResourceString(IDS_IMPORT_DOWNLOAD_QUESTION), MB_YESNO | MB_ICONQUESTION) == IDYES)
        firstDownload = DOWNLOAD_NEWEST;
    for (const COpmlFeed& feed : choice.newFeeds)
        m_panel.Subscribe(feed.strXmlUrl, firstDownload);
    // Reported even when no feed was new, so the user sees that the file was read.
    ShowStatus(DescribeImport(path, choice));
}

// Suggests podcasts.opml in the home directory. An empty path means that the dialog was cancelled;
// a failed write shows its error and leaves the status bar alone.
void CMainWnd::OnExportOpml()
{
    const QString path = AfxGetSaveFileName(strOpmlFilter, QDir::homePath() + QStringLiteral("/podcasts.opml"));
    if (path.isEmpty())
        return;
    QString error;
    if (!WriteOpmlFile(path, FeedsOf(g_pPodcastList->GetPodcasts()), &error)) {
        AfxMessageBox(error, MB_OK | MB_ICONWARNING);
        return;
    }
    // The separators are changed for display only; the file is written with the path as the dialog
    // gave it.
    ShowStatus(QStringLiteral("Subscriptions written to %1").arg(QDir::toNativeSeparators(path)));
}

void CMainWnd::OnPreferences()
{
    CPreferencesDlg dlg(m_pMainWindow.get());
    // Synchronisation may have been turned on or off, or moved to another account.
    if (dlg.exec() == QDialog::Accepted)
        if (CPanelSync* sync = m_panel.GetSync())
            sync->ShowLastOutcome();
}

// Searches the menu bar's children at any depth, so actions in submenus are found as well. Returns
// null for an unknown name and before CreateShell has made the window.
QAction* CMainWnd::FindAction(const QString& name) const
{
    return m_pMainWindow ? m_pMainWindow->menuBar()->findChild<QAction*>(name) : nullptr;
}

// The episode list's own to-phone command, which asks this window for the phone.
void CMainWnd::OnEpisodeToPhone()
{
    // Tested here again because this method does not depend on its caller having asked the menu's
    // rule.
    if (!m_panel.CanToPhone())
        return;
    if (CWnd* list = m_panel.GetDlgItem(IDC_EPISODE_LIST))
        list->SendMessage(WM_COMMAND, ID_EPISODE_TO_PHONE, 0);
}

// From here to OnPlayerSpeed are the calls the player makes to its host. They hold no state and
// return the panel's answer unchanged; some menu actions use them as well.
int CMainWnd::OnPlayerPlay() { return m_panel.OnPlay(); }

int CMainWnd::OnPlayerNext(int mode) { return m_panel.OnNext(mode); }

int CMainWnd::OnPlayerPrev(int mode) { return m_panel.OnPrev(mode); }

int CMainWnd::OnPlayerStop() { return m_panel.OnStop(); }

int CMainWnd::OnPlayerPosition(const QString& file, qint64 positionMs, qint64 durationMs, bool ended)
{
    return m_panel.OnPlayPosition(file, positionMs, durationMs, ended ? TRUE : FALSE);
}

int CMainWnd::OnPlayerSpeed(int percent) { return m_panel.OnPlaySpeed(percent); }

// The transfer sees a message before the message map does, and one that it handles goes no
// further. The test for null covers messages that arrive before CreatePhoneView or after the
// destructor has released the transfer.
BOOL CMainWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (m_pTransfer && m_pTransfer->HandleMessage(message, wParam, lParam, pResult))
        return TRUE;
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// Subscribing starts in the panel: it is asked by message, with both parameters 0, to open its
// settings.
void CMainWnd::OnFileSubscribe()
{
    if (m_panel.GetSafeHwnd())
        m_panel.SendMessage(WM_PODCAST_OPEN_SETTING, 0, 0);
}

LRESULT CMainWnd::OnHostNewFiles(WPARAM, LPARAM lParam)
{
    // The list and its strings are ours now.
    std::unique_ptr<CStringList> files(reinterpret_cast<CStringList*>(lParam));
    // Counts each notice, including those with no list or an empty one, since it comes before the
    // test.
    ++m_nNewFileLists;
    if (!files || files->isEmpty())
        return 0;
    const QString first = QFileInfo(files->first()).fileName();
    // One file is named in full. Three files beginning with a.mp3 give "3 new episodes downloaded
    // (a.mp3, ...)". The file name is filled in last, so a percent sign with a digit in it is not
    // taken for a place holder.
    ShowStatus(files->size() == 1 ? QStringLiteral("New episode downloaded: %1").arg(first)
                                  : QStringLiteral("%1 new episodes downloaded (%2, ...)").arg(files->size()).arg(first));
    return 0;
}

// The lists announce themselves while the panel creates them; this window finds them by control ID
// when needed, so it keeps nothing.
LRESULT CMainWnd::OnHostListCreated(WPARAM, LPARAM) { return 0; }

// Space in the panel and the episode list's play command: the panel plays what they chose.
LRESULT CMainWnd::OnHostPlayRequest(WPARAM, LPARAM)
{
    m_panel.OnPlay();
    return 0;
}

// A fetch or a download failed: the lists show only that, the status bar why.
LRESULT CMainWnd::OnHostShowFailure(WPARAM wParam, LPARAM)
{
    // The text still belongs to the sender and is used only during the call. A null pointer shows
    // nothing.
    if (const auto* text = reinterpret_cast<const QString*>(wParam))
        ShowStatus(*text);
    return 0;
}

// May come while there is no player, before it is made or after the destructor has cleared the
// pointer.
LRESULT CMainWnd::OnHostArtworkChanged(WPARAM, LPARAM)
{
    if (m_pPlayer)
        m_pPlayer->RefreshArtwork();
    return 0;
}

LRESULT CMainWnd::OnHostShowSyncStatus(WPARAM wParam, LPARAM)
{
    const auto* text = reinterpret_cast<const QString*>(wParam);
    // An empty text hides the label, while a null pointer leaves the last outcome on show.
    if (m_pSyncStatus && text) {
        m_pSyncStatus->setText(*text);
        m_pSyncStatus->setVisible(!text->isEmpty());
    }
    return 0;
}

LRESULT CMainWnd::OnHostNewEpisodes(WPARAM wParam, LPARAM)
{
    // A note with a count of zero or less is dropped, so no notice announces nothing.
    if (const auto* note = reinterpret_cast<const CNewEpisodesNote*>(wParam); note && note->nCount > 0)
        NotifyNewEpisodes(note->strTitle, note->nCount);
    return 0;
}

// Stops the player only; unlike the Stop menu item it does not call OnPlayerStop itself.
void CMainWnd::OnHostStopPlayback()
{
    if (m_pPlayer)
        m_pPlayer->MediaStop();
}

// A new note replaces the one on show and starts its time again. Text shown before the main window
// exists is dropped. The synchronisation label is a permanent widget and is not covered by these
// notes.
void CMainWnd::ShowStatus(const QString& strText)
{
    if (m_pMainWindow)
        m_pMainWindow->statusBar()->showMessage(strText, nStatusNoteMs);
}

QString CMainWnd::GetSyncStatusText() const
{
    // Tests isHidden, not isVisible: a label counts as visible only when its window is shown too,
    // whereas this asks whether the label itself was hidden.
    return m_pSyncStatus && !m_pSyncStatus->isHidden() ? m_pSyncStatus->text() : QString();
}

// Gives the passing note only, so it is empty again once the note's time has run out.
QString CMainWnd::GetStatusText() const
{
    return m_pMainWindow ? m_pMainWindow->statusBar()->currentMessage() : QString();
}
