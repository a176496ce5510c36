// The podcast list: the panel's upper list, one row per subscribed podcast. Its rows own
// their CPodcast records. It loads the archive when its window is created and saves it
// when the window is destroyed, keeps the podcast history, takes the results of feed
// fetches, starts fetches, removes podcasts, sorts by column and tells the episode list
// which podcast to show.
#pragma once

#include "controls/listctrlex.h"
#include "framework/core/export.h"
#include "framework/ui/bitmap.h"
#include "store/historyitem.h"
#include "store/podcastarchive.h"

#include <atomic>
#include <memory>
#include <functional>
#include <vector>

class CArchiveSaver;
class CArchiveSnapshotBuilder;
class CPodcast;
class CDC;
class QTimer;

// WM_NOTIFY code the podcast list sends its parent right before it destroys one of its
// podcasts (an NMLISTVIEW with iItem -1 and lParam the podcast), so that nothing keeps a
// pointer to it. Outside the ranges of the platform's controls.
constexpr UINT PLN_PODCASTDESTROYING = static_cast<UINT>(-2000);

// Columns of the podcast list (string 11502).
constexpr int PODCAST_COLUMN_STATE = 0;
constexpr int PODCAST_COLUMN_TITLE = 1;
constexpr int PODCAST_COLUMN_DATE = 2;
constexpr int PODCAST_COLUMN_DESCRIPTION = 3;

// Repaints both lists after the listener's state of episodes changed (new, played): the
// episode titles and the podcasts' counts of new episodes are read from the records.
void RepaintListeningState();

class CPodcastList : public CListCtrlEx, public IPodcastArchiveOwner {
public:
    CPodcastList();
    ~CPodcastList() override;

    // Selects, focuses and scrolls into view every row whose podcast has exactly this feed
    // address; every other row loses selection and focus. TRUE when a row matched.
    BOOL SelectPodcastByUrl(const QString& strUrl);
    // The podcast (other than pExcept) whose feed strUrl names, by FeedIdentity: the same
    // address written differently is the same feed. Null when none.
    CPodcast* FindPodcastByFeed(const QString& strUrl, const CPodcast* pExcept = nullptr) const;
    // Selects the podcast's row and tells the host (WM_HOST_SHOW_FAILURE, string 11565)
    // that its feed is subscribed already.
    void ShowSubscribed(const CPodcast& podcast);
    // Removes the podcast's row and record without asking; its downloaded files stay on
    // disk (a removal that came from another machine through synchronisation).
    void RemovePodcastKeepingFiles(CPodcast* pPodcast);
    // Appends a row for a new subscription and takes the podcast over; the new row becomes
    // the only selected and focused one and is scrolled into view.
    void AddPodcastRow(CPodcast* pPodcast);
    // Starts a fetch of every podcast, from the top.
    PODCAST_API void UpdateAll();
    // Called on the UI thread once no podcast is being fetched any more after a check:
    // UpdateAll (bAllPodcasts true; at once when there is no podcast) or the user's check of
    // the selected podcasts (false). The panel synchronises then.
    void SetCheckEnded(std::function<void(bool bAllPodcasts)> fn) { m_checkEnded = std::move(fn); }
    // For a host that ends its process right after destroying the panel: the window's
    // destruction then saves the archive and lets go of the rows' podcasts without freeing
    // them one by one (a 100,000-episode library takes longer to free than to load; the
    // process's end returns the memory at once). Off by default, so that everything is
    // destroyed for hosts that keep running, and for tests and sanitizers.
    void LeaveRecordsToProcessEnd(BOOL bLeave) { m_bLeaveRecordsToProcessEnd = bLeave; }

    // Shows a podcast's fetch outcome in its row (appending a row for a podcast that has
    // none), refreshes the episode list when it shows this podcast or none, and after a
    // successful first fetch starts the automatic downloads and records the history entry.
    // bSorting: the call re-adds a row while sorting, and the fetch state stays as it is.
    void OnPodcastFetched(CPodcast* pPodcast, BOOL bFirstFetch, BOOL bSorting = FALSE);

    // The row whose item data is the podcast; -1 when none (the podcast may be gone).
    int FindPodcastRow(const CPodcast* pPodcast) const;
    CPodcast* GetPodcast(int nRow) const;
    PODCAST_API std::vector<CPodcast*> GetPodcasts() const;

    // The rows as OnPaint draws them, onto any DC (the painting can be checked on an image).
    void PaintRows(CDC& dc, const CRect& rcClient);
    // Without podcasts, the note that says how to subscribe, in the rows' place.
    void PaintEmptyHint(CDC& dc, const CRect& rcRows);

    // Why the podcast's last fetch failed: the reason the fetch gave, else string 11677.
    static QString GetFailureText(const CPodcast& podcast);
    // What the last read of the podcast's feed left out (the oldest items of a feed longer
    // than the profile's MaxFeedItems); empty when it kept them all.
    static QString GetLeftOutText(const CPodcast& podcast);

    // CListCtrlEx hooks. The tooltip of a row whose last fetch failed is its failure text.
    void OnItemStateChanged() override;
    QString GetToolTipText(int nRow) override;
    // The cells as painted: the icon has none, the title counts its " (3)" in bold.
    QString GetLabelTipText(int nRow, int nColumn) override;

    // The archive (podcast.dat), read at creation and written at destruction.
    void AppendLoadedPodcast(std::unique_ptr<CPodcast> podcast) override;
    std::vector<CPodcast*> GetArchivePodcasts() override { return GetPodcasts(); }
    CHistoryMap& GetArchiveHistory() override { return m_mapHistory; }
    void SetArchiveVersion(int version) override { m_nArchiveVersion = version; }

    CHistoryMap m_mapHistory;
    int m_nArchiveVersion = 0;
    CBitmap m_bmpFetching; // 11518: a fetch runs
    CBitmap m_bmpFailed;   // 11516: the last fetch failed

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDestroy() override;
    void OnPaint() override;
    void OnContextMenu(CWnd* pWnd, CPoint pos) override;

    void OnHeaderClick(NMHDR* pNMHDR, LRESULT* pResult);
    LRESULT OnPodcastFetchedMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnArchiveChangedMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnArchiveSavedMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnArtworkReadyMessage(WPARAM wParam, LPARAM lParam);
    void OnPodcastRemove();
    void OnPodcastOpen();
    void OnUpdatePodcastOpen(CCmdUI* pCmdUI);
    // The podcast settings are the panel's: the command goes on to it.
    void OnPodcastSetting();
    void OnPodcastUpdate();
    void OnPodcastDescription();
    void OnPodcastHistory();
    // Marks every episode of the selected podcasts played.
    void OnPodcastMarkAllPlayed();
    void OnUpdatePodcastMarkAllPlayed(CCmdUI* pCmdUI);
    // For menus of the host as for the list's own: update needs a selection that is idle,
    // the description one selected row, removal a selected row.
    void OnUpdatePodcastUpdate(CCmdUI* pCmdUI);
    // Reads the older pages of each selected podcast that has some to read (and is not
    // being fetched); enabled while one of them has.
    void OnPodcastLoadOlder();
    void OnUpdatePodcastLoadOlder(CCmdUI* pCmdUI);
    void OnUpdatePodcastDescription(CCmdUI* pCmdUI);
    void OnUpdatePodcastRemove(CCmdUI* pCmdUI);

    DECLARE_MESSAGE_MAP()

private:
    // No selected podcast downloads or is being fetched (TRUE without a selection).
    BOOL SelectedAreIdle();
    // A selected podcast has older pages to read and is not being fetched.
    BOOL SelectedCanLoadOlder();
    // Cells 1 to 3 from the record: title, date (an earlier date stays when it is 0) and
    // description.
    void FillPodcastCells(int nRow, const CPodcast& podcast);
    void SortRows(int nColumn);
    // Once the user sorted the list, a row whose podcast was added or read again moves to
    // where the sort puts it; before that, rows keep the archive's order. Returns its row.
    int PlaceInSortOrder(int nRow);
    // Takes the podcast out of every place that points to it (the episode list, the
    // playback state, the parent). Its row must be gone already.
    void DetachPodcast(CPodcast* pPodcast);
    // Detaches the podcast, then destroys it.
    void DestroyPodcast(CPodcast* pPodcast);
    // The row's podcast leaves the list and its record is freed; bDeleteFiles: its
    // downloads go too.
    void RemovePodcastRow(int row, BOOL bDeleteFiles);
    // Detaches the podcast, then keeps it unfreed for the process's end.
    void LeaveToProcessEnd(CPodcast* pPodcast);
    // The episode list shows the focused row's podcast (none without a focused row).
    void ShowFocusedPodcast();

    // The archive: loaded at creation, then saved soon after each change (a snapshot taken
    // here, written by the saver's thread) and once more at destruction.
    void LoadArchive();
    void SaveArchiveSoon();
    void ContinueSnapshot();
    void SaveArchiveAtExit();
    // Tells the user about the archive where failures are shown, and on stderr with the
    // detail (the paths, the format error).
    void ReportSaveResult(const CArchiveResult& result);
    void ReportArchiveProblem(const QString& text, const QString& detail);

    BOOL m_bLeaveRecordsToProcessEnd = FALSE;
    // A header click sorted the rows (the sort state is not stored: each run starts in the
    // archive's order).
    BOOL m_bSorted = FALSE;
    // A check runs and m_checkEnded is still to be called for it: of all podcasts
    // (UpdateAll), or only of some (the selected ones; one of all takes it over).
    enum class CCheckRuns { None, Some, All };
    CCheckRuns m_nCheckRuns = CCheckRuns::None;
    std::function<void(bool bAllPodcasts)> m_checkEnded;
    std::unique_ptr<CArchiveSaver> m_pSaver;
    std::unique_ptr<QTimer> m_pSaveTimer;
    // A snapshot being taken a few podcasts per turn of the event loop.
    std::unique_ptr<CArchiveSnapshotBuilder> m_pSnapshot;
    std::unique_ptr<QTimer> m_pSnapshotTimer;
    bool m_bSnapshotAgain = false; // a change came while the snapshot was being taken
    std::atomic<bool> m_bChangeNotePosted{false};
};
