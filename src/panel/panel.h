// The podcast panel: the window the host creates inside its main window. It owns the two
// list views and places them one above the other: the podcast list on top, a splitter band
// the user can drag, a bar with the status text and the Get and Cancel buttons, and the
// episode list below. It also owns the process-wide objects the views share
// (panel/panelglobals.h).
#pragma once

#include "framework/core/export.h"
#include "framework/ui/bitmap.h"
#include "framework/ui/wnd.h"
#include "host/gui/skinbutton.h"

#include <QString>
#include <functional>
#include <memory>

class CBrellinPlayWnd;
class CCheckTimer;
class CPanelSync;
class CPodcast;
class COverlayWnd;

// Control ids of the panel's children.
constexpr UINT IDC_PODCAST_LIST = 11500;
constexpr UINT IDC_EPISODE_LIST = 11501;

class PODCAST_API CPodcastPanel : public CWnd {
public:
    CPodcastPanel();
    ~CPodcastPanel() override;
    CPodcastPanel(const CPodcastPanel&) = delete;
    CPodcastPanel& operator=(const CPodcastPanel&) = delete;

    // The host's player window; the host gives it before any play operation.
    void SetBrellinPlayer(CBrellinPlayWnd* pPlayer);
    // A host that ends its process right after destroying the panel says so: the podcast
    // records are then saved but not freed one by one (see CPodcastList).
    void SetProcessEndsAfterDestroy(BOOL bEnds);

    // ---- Operations the host calls (panelcommands.cpp) ---------------------------------
    // Plays what the episode list's play command prepared, else the first selected episode
    // of the shown podcast: 1 when an episode started, 0 when nothing was there to play or
    // the episode already loaded was resumed.
    int OnPlay();
    // The next or previous episode of the podcast being played, in a play mode (PLAY_*);
    // 0 when nothing plays.
    int OnNext(int nMode);
    int OnPrev(int nMode);
    // Forgets what plays (the player itself is left alone): 1, or 0 when nothing played.
    int OnStop();
    // The player's report of where the medium strFile stands (milliseconds; a duration of 0:
    // not known) and whether it played to its end: the episode being played keeps its
    // position, or is marked played (PlayProgressAt with the PlayedThreshold setting). 1 when
    // it was that episode's file; 0 for any other file, or when nothing plays.
    int OnPlayPosition(const QString& strFile, qint64 nPositionMs, qint64 nDurationMs, BOOL bEnded);
    // The listener chose a speed (per cent of normal) in the player: the podcast being
    // played keeps it for its episodes. 0 when nothing plays.
    int OnPlaySpeed(int nPercent);
    // At least one episode is selected and every selected episode is downloaded.
    BOOL CanToPhone();
    // The episode list's edit and remove commands on its selection, and selecting all rows.
    void OnEditSound();
    void OnEditRemove();
    void OnEditSelectAll();
    // Edit: a selection of downloaded episodes of one media kind. Remove: a selected row.
    // Select all: the episode list has rows.
    void OnUpdateEditSound(CCmdUI* pCmdUI);
    void OnUpdateEditRemove(CCmdUI* pCmdUI);
    void OnUpdateEditSelectAll(CCmdUI* pCmdUI);
    // The Space key asks the host to play (WM_HOST_PLAY_REQUEST) instead of reaching a
    // control. The platform offers every key press here; the host must not call it too.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Lays the children out with the podcast list nWanted pixels high (the height it is to
    // have from now on), or less where the panel is too low for it (see ListHeightFor).
    void ResizeList(int nWanted);
    // The podcast list's height for the wanted one in a client area nClientHeight high:
    // the splitter, the button bar and some of the episode list stay in view.
    int ListHeightFor(int nWanted, int nClientHeight) const;

    // The podcast list's height when the panel is created on a screen nScreenHeight high.
    static int InitialListHeight(int nScreenHeight) { return (nScreenHeight - 380) / 3; }

    // The status text: the host's count format (string 11517) with n in place of its one
    // "%d"; "%%" gives "%", and anything else stays as written.
    static QString FormatSelectedCount(const QString& format, int n);

    // Subscribes to a feed address: selects the podcast that has it, or adds a podcast for
    // it and starts its first fetch. nFirstDownload, when not -1, is what that fetch
    // downloads (DOWNLOAD_NEWEST, DOWNLOAD_NONE) in place of the profile's setting.
    void Subscribe(const QString& strUrl, int nFirstDownload = -1);

    // Synchronisation in the window (panel/panelsync.h). The host tells where the password
    // of a server and user is kept; without it no sync starts.
    void SetSyncPasswordLookup(std::function<QString(const QString& server, const QString& user)> lookup);
    // The sync that runs, if any; null before the panel is created.
    CPanelSync* GetSync() const { return m_pSync.get(); }

    // Layout and splitter state (client coordinates unless noted).
    CPodcast* m_pPlayPodcast = nullptr; // the podcast being played; null when nothing plays
    BOOL m_bSplitterHot = FALSE;        // over the splitter band, or dragging it
    CRect m_rcStatus;
    int m_nSplitterTop = 0; // equals the podcast list's height
    // The height the list is to have: the first one, the restored one or the last drag's. A
    // panel too low for it shows less, and gets it back when it grows again.
    int m_nWantedListHeight = 0;
    int m_nSplitterHeight = 7;
    int m_nBarTop = 0;
    int m_nBarHeight = 0; // the height of bitmap 11643
    int m_nGrabOffset = 0;
    int m_nGetWidth = 0;
    int m_nCancelWidth = 0;
    CPoint m_ptDrag; // screen coordinates
    CRect m_rcDrag;  // screen coordinates: where the drag bar is shown

    CBitmap m_bmpSplitter; // 11510, tiled along the drag bar
    CBitmap m_bmpBar;      // 11643, only its height is used
    CxSkinButtonEx m_btnGet;
    CxSkinButtonEx m_btnCancel;

    // The translucent bar shown while the splitter is dragged (nullptr before the first drag).
    COverlayWnd* GetDragOverlay() const { return m_pDragOverlay.get(); }

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnPaint() override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnCancelMode() override;
    // Keeps the layout the user made (RestoreLayout) for the next run.
    void OnDestroy() override;

    void OnLvnItemchanged(NMHDR* pNMHDR, LRESULT* pResult);
    void OnEpisodeCommandsChanged(NMHDR* pNMHDR, LRESULT* pResult);
    void OnPodcastDestroying(NMHDR* pNMHDR, LRESULT* pResult);
    void OnPodcastGet();
    void OnPodcastCancel();
    void OnUpdatePodcastGet(CCmdUI* pCmdUI);
    void OnUpdatePodcastCancel(CCmdUI* pCmdUI);
    void OnPodcastOpen();
    // The selected podcast's own rules and disk use (CPodcastSettingDlg); one selected row.
    void OnPodcastSetting();
    void OnUpdatePodcastSetting(CCmdUI* pCmdUI);
    LRESULT OnPodcastOpenSetting(WPARAM wParam, LPARAM lParam);
    // Podcast > Synchronise Now: set up, turned on and none running.
    void OnPodcastSyncNow();
    void OnUpdatePodcastSyncNow(CCmdUI* pCmdUI);

    DECLARE_MESSAGE_MAP()

private:
    // The podcast list's height and both lists' column widths as the last run left them,
    // kept in the profile (section "Podcast Layout"); absent or unusable entries leave the
    // first layout's.
    void RestoreLayout();
    void SaveLayout();
    BOOL CreateSkinButton(CxSkinButtonEx& button, UINT nID, UINT nSkinID, UINT nToolTipID, int& nWidth);
    void StartSplitterDrag(CPoint point);
    void BeginDrag(CPoint point);
    void OnDragging(CPoint point);
    void EndDrag();
    // Ends a drag that lost the mouse without moving the splitter.
    void AbandonDrag();

    std::unique_ptr<COverlayWnd> m_pDragOverlay;
    // The checks while the application runs, from the first appearance on.
    std::unique_ptr<CCheckTimer> m_pCheckTimer;
    std::unique_ptr<CPanelSync> m_pSync;
    std::function<QString(const QString&, const QString&)> m_syncPasswordLookup;
};
