// The host's main window: a Qt main window with a menu bar, the podcast panel in its
// central area, the player in a dock below, the phone view in a dock on the right, and a
// status bar. The central window is the host main window of the panel (AfxSetMainWnd):
// the panel's messages to the host arrive in its message map, and the transfer messages
// (targets, phone, drops, hand-overs) go on to CHostTransfer. The player's buttons come
// back here as IPlayerHost calls and go to the panel's play operations.
#pragma once

#include "playerhost.h"

#include "framework/ui/wnd.h"
#include "panel/panel.h"

#include <QKeySequence>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CCmdUI;
class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class CDesktopNotifier;
class CHostTransfer;
class CPhoneView;
class CPlayerWnd;
class CSendTargets;

class CMainWnd : public CWnd, public IPlayerHost {
public:
    // The application's name wherever the user reads it: the window title, the captions of
    // message boxes and dialogs.
    static constexpr const char* kApplicationName = "Media Host";

    CMainWnd();
    ~CMainWnd() override;
    CMainWnd(const CMainWnd&) = delete;
    CMainWnd& operator=(const CMainWnd&) = delete;

    // Builds the Qt main window around this window, creates the panel in it and registers
    // as the host main window. FALSE when a window could not be created.
    BOOL CreateShell();

    QMainWindow* GetMainWindow() const { return m_pMainWindow.get(); }
    CPodcastPanel& GetPanel() { return m_panel; }
    CPlayerWnd* GetPlayer() const { return m_pPlayer; }
    CPhoneView* GetPhoneView() const { return m_pPhoneView; }
    CSendTargets* GetSendTargets() const { return m_pTargets.get(); }
    // The status bar's current note.
    QString GetStatusText() const;
    // The status bar's lasting line of the last synchronisation; empty when it shows none.
    QString GetSyncStatusText() const;
    // How many lists of new downloads the panel has handed over.
    int GetNewFileListCount() const { return m_nNewFileLists; }
    // The menu bar's action of that object name (see CreateMenus), nullptr when none.
    QAction* FindAction(const QString& name) const;

    // Asks the panel for the subscribe dialog (the host's "Add Podcast" command).
    void OnFileSubscribe();
    // The host's preferences (CPreferencesDlg), modal.
    void OnPreferences();
    // Subscribes to the new feeds of a chosen subscription list (their fetches start), and
    // writes the subscriptions as one.
    void OnImportOpml();
    void OnExportOpml();
    // The Help menu: the keys of all menus, and the About box (modal).
    void OnHelpKeys();
    void OnHelpAbout();
    // A check found count new episodes of the podcast: a desktop notification, unless
    // Preferences turned them off.
    void NotifyNewEpisodes(const QString& strPodcast, int nCount);

    // IPlayerHost: the player's buttons and the end of a medium.
    int OnPlayerPlay() override;
    int OnPlayerNext(int mode) override;
    int OnPlayerPrev(int mode) override;
    int OnPlayerStop() override;
    int OnPlayerPosition(const QString& file, qint64 positionMs, qint64 durationMs, bool ended) override;
    int OnPlayerSpeed(int percent) override;

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnSize(UINT nType, int cx, int cy) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    LRESULT OnHostNewFiles(WPARAM wParam, LPARAM lParam);
    LRESULT OnHostListCreated(WPARAM wParam, LPARAM lParam);
    LRESULT OnHostPlayRequest(WPARAM wParam, LPARAM lParam);
    LRESULT OnHostShowFailure(WPARAM wParam, LPARAM lParam);
    // The last synchronisation's outcome, shown until the next one.
    LRESULT OnHostShowSyncStatus(WPARAM wParam, LPARAM lParam);
    // A check found new episodes of a podcast: the desktop is told (when the user wants it).
    LRESULT OnHostNewEpisodes(WPARAM wParam, LPARAM lParam);
    // The artwork cache has a new picture: the player shows the playing episode's.
    LRESULT OnHostArtworkChanged(WPARAM wParam, LPARAM lParam);
    void OnHostStopPlayback();

    DECLARE_MESSAGE_MAP()

private:
    // The window's geometry and docks from the profile (section "Window"), and back.
    void RestoreWindowLayout();
    void SaveWindowLayout();
    void CreateMenus();
    void CreatePodcastMenu();
    void CreateEditMenu();
    void CreatePlaybackMenu();
    void CreatePlayerControlItems(QMenu* playback);
    void CreateHelpMenu();
    // A menu item for a command: update() enables it (as a command update handler does)
    // when its menu opens and before run() is called for it.
    QAction* AddCommand(QMenu* pMenu, const QString& strText, const char* pszName, const QKeySequence& keys,
                        std::function<void(CCmdUI*)> update, std::function<void()> run);
    // A command of one of the panel's lists, with the list's own update handler.
    QAction* AddListCommand(QMenu* pMenu, const QString& strText, const char* pszName, const QKeySequence& keys,
                            UINT nListID, UINT nCommand);
    void CreatePhoneView();
    void OnEpisodeToPhone();
    void ShowStatus(const QString& strText);

    std::unique_ptr<QMainWindow> m_pMainWindow;
    QLabel* m_pSyncStatus = nullptr; // owned by the status bar
    CWnd m_wndFrame;                 // the Qt main window's own handle, the parent of this one
    CPlayerWnd* m_pPlayer = nullptr; // owned by its dock in the main window
    CPhoneView* m_pPhoneView = nullptr; // owned by its dock in the main window
    std::unique_ptr<CSendTargets> m_pTargets;
    std::unique_ptr<CHostTransfer> m_pTransfer;
    std::unique_ptr<CDesktopNotifier> m_pNotifier;
    int m_nNewFileLists = 0;
    // Per menu, the update of each of its command actions (TRUE when it is enabled).
    std::map<QMenu*, std::vector<std::function<bool()>>> m_commands;
    CPodcastPanel m_panel;           // destroyed first: its lists save the archive as they go
};
