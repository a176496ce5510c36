// The lower list of the panel: one row per episode of the podcast chosen in the podcast
// list. Every row's item data is the CEpisode it shows (the list owns no episode); the row
// texts are a snapshot taken when the list is filled and refreshed cell by cell by
// WM_PODCAST_EPISODE_CHANGED, while icons, progress, colours and the now-playing mark are
// read from the records at every paint.
//
// Rows hold episode pointers: whoever removes a podcast or episodes refills the list (or
// shows no podcast) first. A change message for an episode that is not shown is matched by
// address only and never dereferenced.
#pragma once

#include "controls/listctrlex.h"
#include "framework/ui/bitmap.h"
#include "framework/ui/cursor.h"
#include "host/gui/staticex.h"
#include "store/podcast.h"
#include "views/episodenumbering.h"
#include "views/screendragimage.h"

#include <QStringList>
#include <functional>
#include <vector>

class CCmdUI;
class CEpisode;
class CPodcast;
struct CEpisodeRowState;

// WM_NOTIFY code (NMHDR) the episode list sends its parent when what its commands can do
// may have changed without a change of the selection: a shown episode's status, the rows,
// or the fetch state of the shown podcast. Buttons that follow the list's commands (the
// panel's Get and Cancel) refresh on it. Outside the ranges of the platform's controls.
constexpr UINT ELN_COMMANDSCHANGED = static_cast<UINT>(-2001);
class CEpisodePainter;

// What the episode list's context menu offers for a selection.
struct CEpisodeMenuFlags {
    bool bDownload = true;    // none is queued, downloading or downloaded, and no fetch runs
    bool bCancel = true;      // each is waiting, or downloading and not yet complete
    bool bToPhone = true;     // each is downloaded and the host can send it
    bool bMark = true;        // none is marked
    bool bUnmark = true;      // each is marked
    bool bPlay = false;       // one episode, downloaded
    bool bInfo = false;       // one episode, downloaded
    bool bDescription = false; // one episode
    bool bEdit = true;        // each is downloaded, all of one media kind
    bool bSendTo = true;      // each is downloaded audio
    bool bMarkPlayed = false;   // one is not played
    bool bMarkUnplayed = false; // one is played
    bool bMarkNew = false;      // one is not new

    bool operator==(const CEpisodeMenuFlags&) const = default;
};

// The context menu's flags for the selected episodes (not empty) of a podcast whose feed is
// being fetched or not. canSendToPhone is asked about each downloaded episode in order while
// the phone command stays enabled (the host decides whether it can take that file).
CEpisodeMenuFlags EpisodeMenuFlags(const CEpisodePtrList& episodes, bool bFetching,
                                   const std::function<bool(const CEpisode&)>& canSendToPhone);

class CEpisodeList : public CListCtrlEx {
public:
    CEpisodeList();
    ~CEpisodeList() override;

    // Fills the rows with the episodes of pPodcast in its sort order; nullptr empties the
    // list. Does nothing before the window exists.
    void ShowPodcast(CPodcast* pPodcast);
    // Rewrites one cell of the episode's row from the record (nothing when the episode has
    // no row). TRUE when the episode has a row.
    BOOL RefreshEpisodeCell(const CEpisode* pEpisode, int nColumn);
    // The text of cell 0: the status, and for failed downloads the reason.
    static QString GetStatusText(const CEpisode* pEpisode);
    // The string resource of that text; 0 for an empty text.
    static UINT GetStatusTextID(const CEpisode* pEpisode);
    // Why the episode's last download failed: the reason the download gave, else its
    // status text.
    static QString GetFailureText(const CEpisode* pEpisode);
    // The text a cell of column nColumn holds for the episode.
    static QString GetCellText(const CEpisode* pEpisode, int nColumn);
    // The numbering painted in front of the episode's title ("S2 E5", "Trailer"); empty
    // when its feed gives none.
    QString GetNumberingText(const CEpisode* pEpisode) const;

    void OnItemStateChanged() override {}
    // A failed episode's row: its failure text; no tooltip for other rows.
    QString GetToolTipText(int nRow) override;
    // The cells as painted: no label tip for the icon and the progress bar; the title after
    // the now-playing mark's space and the numbering's slot (bold when new), with the
    // numbering in front when either is cut; the duration shortened.
    QString GetLabelTipText(int nRow, int nColumn) override;

    // ---- Episode commands (episodecommands.cpp) ----------------------------------------
    // The episodes of the selected rows, from the first selected row down.
    CEpisodePtrList GetSelectedEpisodes() const;
    // Sends ELN_COMMANDSCHANGED to the parent.
    void NotifyCommandsChanged();
    // Marks the selected episodes waiting (their status cells show it at once) and asks the
    // shown podcast to download them; episodes that wait, download or are downloaded
    // already are left alone. Nothing when no podcast is shown.
    void DownloadSelected();
    // Stops the downloads of the selected episodes.
    void CancelSelected();
    // The Get button: a row is selected, the shown podcast (if any) is not being fetched,
    // and no selected episode is waiting, downloading or downloaded.
    bool CanDownloadSelected() const;
    // The Cancel button: a row is selected and every selected episode is waiting, or
    // downloading below 100 percent.
    bool CanCancelSelected() const;

    CPodcast* m_pShownPodcast = nullptr;
    CBitmap m_bmpWaiting;
    CBitmap m_bmpDownloading;
    CBitmap m_bmpDownloaded;
    CBitmap m_bmpFailed;
    CBitmap m_bmpNowPlaying;
    CFont m_fontPercent;
    CStaticEx m_wndEmpty;
    CEpisodeNumbering m_numbering;
    // The width of the numbering's slot in the titles of the shown podcast (the widest
    // numbering and the gap); 0 when none of its episodes has one.
    int m_nNumberingWidth = 0;
    // The user chose the order with a header click. Until then each podcast shows in its own
    // order: a serial one oldest first (its episodes are heard in order), others newest first.
    BOOL m_bSortChosen = FALSE;

    // Columns, in the order of the column string 11503.
    enum : int {
        COLUMN_STATUS = 0,
        COLUMN_PROGRESS = 1,
        COLUMN_TITLE = 2,
        COLUMN_DURATION = 3,
        COLUMN_DATE = 4,
        COLUMN_SIZE = 5,
        COLUMN_SUMMARY = 6,
        COLUMN_COUNT = 7,
    };

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDestroy() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnPaint() override;
    void OnVScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    LRESULT OnPodcastEpisodeChanged(WPARAM wParam, LPARAM lParam);
    void OnHdnItemclick(NMHDR* pNMHDR, LRESULT* pResult);

    // ---- Episode commands --------------------------------------------------------------
    // The commands on the selected episodes (context menu, Delete, the panel's Get and
    // Cancel buttons) are handled by this list; their handlers and map entries go here.
    void OnContextMenu(CWnd* pWnd, CPoint pos) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnEpisodeMark();
    void OnEpisodeUnmark();
    void OnPodcastDescription();
    void OnPodcastRemove();
    void OnEpisodePlay();
    void OnEpisodeToPhone();
    void OnEpisodeInfo();
    void OnPodcastUpdate();
    void OnEpisodeEdit();
    void OnEpisodeConvert();
    void OnEpisodeOpenFolder();
    void OnEpisodeSendTo(UINT nID);
    // Mark as played, not played, new: each through the episode's own change, so the
    // archive keeps it; both lists repaint (titles, and the podcast's count of new ones).
    void OnEpisodeMarkPlayed();
    void OnEpisodeMarkUnplayed();
    void OnEpisodeMarkNew();
    void OnUpdateEpisodeMarkPlayed(CCmdUI* pCmdUI);
    void OnUpdateEpisodeMarkUnplayed(CCmdUI* pCmdUI);
    void OnUpdateEpisodeMarkNew(CCmdUI* pCmdUI);

    // ---- Dragging episodes out (episodedrag.cpp) ----------------------------------------
    void OnLvnBegindrag(NMHDR* pNMHDR, LRESULT* pResult);
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnCancelMode() override;

    DECLARE_MESSAGE_MAP()

private:
    void LoadBitmaps();
    // Copies the header's sort state to the globals SortEpisodes reads.
    void PublishSortState();
    // Before the user chose an order: by date, oldest first for a serial podcast.
    void ApplyPodcastOrder(const CPodcast& podcast);
    // The numbering's slot width for these episodes.
    int MeasureNumbering(const std::vector<CEpisode*>& episodes) const;
    // The row of an episode, -1 when it has none.
    int FindEpisodeRow(const CEpisode* pEpisode) const;
    const CBitmap* StatusStrip(int nStatus) const;
    void PaintRowCells(CEpisodePainter& painter, int nRow, const CRect& rcRow, const CRect& rcClip,
                       const CEpisodeRowState& state);

    CEpisode* GetFirstSelectedEpisode() const;
    void SetSelectedMarks(BOOL bMarked);
    // The context menu's flags for the selection, without asking the host about the phone.
    CEpisodeMenuFlags SelectionFlags() const;
    // The local paths of the selected episodes whose files are there (LocateFile), in row
    // order; *pbAllAudio (when given) tells whether all of those are audio.
    QStringList LocatedSelectedFiles(BOOL* pbAllAudio) const;
    // The drag picture: a white box, one line per dragged title (at most ten), as wide as
    // the title column. Null when the list has no rows or no title column.
    QImage MakeDragImage(const std::vector<int>& rows) const;

public:
    // Drag state: the picture on the screen, the host's last answer to the drop query (0 no
    // target, 1 a named target, anything else a target code) and the named target.
    CScreenDragImage m_dragImage;
    BOOL m_bDragging = FALSE;
    int m_nDropTarget = 0;
    QString m_strDropTarget;
    HCURSOR m_hCursorArrow = nullptr;
    HCURSOR m_hCursorCopy = nullptr;
    HCURSOR m_hCursorNo = nullptr;
};
