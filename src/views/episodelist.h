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
#include "host/gui/staticex.h"

class CEpisode;
class CPodcast;
struct CEpisodeRowState;
class CEpisodePainter;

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
    // The text a cell of column nColumn holds for the episode.
    static QString GetCellText(const CEpisode* pEpisode, int nColumn);

    void OnItemStateChanged() override {}
    QString GetToolTipText(int nRow) override;

    CPodcast* m_pShownPodcast = nullptr;
    CBitmap m_bmpWaiting;
    CBitmap m_bmpDownloading;
    CBitmap m_bmpDownloaded;
    CBitmap m_bmpFailed;
    CBitmap m_bmpNowPlaying;
    CFont m_fontPercent;
    CStaticEx m_wndEmpty;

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

    DECLARE_MESSAGE_MAP()

private:
    void LoadBitmaps();
    // Copies the header's sort state to the globals SortEpisodes reads.
    void PublishSortState();
    // The row of an episode, -1 when it has none.
    int FindEpisodeRow(const CEpisode* pEpisode) const;
    const CBitmap* StatusStrip(int nStatus) const;
    void PaintRowCells(CEpisodePainter& painter, int nRow, const CRect& rcRow, const CRect& rcClip,
                       const CEpisodeRowState& state);
};
