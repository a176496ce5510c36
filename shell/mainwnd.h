// The host's main window: a Qt main window with a menu bar, the podcast panel in its
// central area and a status bar, and the player in a dock below. The central window is
// the host main window of the panel (AfxSetMainWnd): the panel's messages to the host
// arrive in its message map.
#pragma once

#include "framework/ui/wnd.h"
#include "panel/panel.h"

#include <QString>
#include <memory>

class QMainWindow;
class CPlayerWnd;

class CMainWnd : public CWnd {
public:
    CMainWnd();
    ~CMainWnd() override;
    CMainWnd(const CMainWnd&) = delete;
    CMainWnd& operator=(const CMainWnd&) = delete;

    // Builds the Qt main window around this window, creates the panel in it and registers
    // as the host main window. FALSE when a window could not be created.
    BOOL CreateShell();

    QMainWindow* GetMainWindow() const { return m_pMainWindow.get(); }
    CPodcastPanel& GetPanel() { return m_panel; }
    // The status bar's current note.
    QString GetStatusText() const;

    // Asks the panel for the subscribe dialog (the host's "Add Podcast" command).
    void OnFileSubscribe();

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnSize(UINT nType, int cx, int cy) override;

    LRESULT OnHostNewFiles(WPARAM wParam, LPARAM lParam);
    LRESULT OnHostListCreated(WPARAM wParam, LPARAM lParam);
    void OnHostStopPlayback();

    DECLARE_MESSAGE_MAP()

private:
    void CreateMenus();
    void ShowStatus(const QString& strText);

    std::unique_ptr<QMainWindow> m_pMainWindow;
    CWnd m_wndFrame;              // the Qt main window's own handle, the parent of this one
    CPlayerWnd* m_pPlayer = nullptr; // owned by its dock in the main window
    CPodcastPanel m_panel;        // destroyed first: its lists save the archive as they go
};
