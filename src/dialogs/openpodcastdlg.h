// Asks for the podcast to subscribe to: the address of its feed, or its name, which the
// podcast directories are searched for. The address field is a history combo box, so
// addresses entered before are offered, the most recent first, and survive between runs in
// the profile (section "Podcast URL", keys HistoryItem0..9 and HistoryItem).
//
// A search runs on a thread of its own, so the dialog answers while it runs; the status line
// says what it does and which directory failed, and the results list title, author,
// episode count and artwork (fetched after the list, small). Choosing a result subscribes
// to its feed as if its address had been typed.
#pragma once

#include "controls/historycombo.h"
#include "directory/directorysearch.h"
#include "framework/core/thread.h"
#include "framework/ui/dialog.h"

#include <atomic>
#include <vector>

class QTreeWidget;

class COpenPodcastDlg : public CDialog {
public:
    enum { IDD = 11504 };
    static constexpr int IDC_PODCAST_URL = 11506;
    static constexpr int IDC_SEARCH = 11840;
    static constexpr int IDC_SEARCH_RESULTS = 11841;
    static constexpr int IDC_SEARCH_STATUS = 11842;

    // Shown when OK is pressed on an address that cannot be subscribed to.
    static constexpr UINT IDS_ADDRESS_REFUSED = 11505;
    // The status line: searching (%1 the name), found (%1 how many), nothing found (%1 the
    // name), a failed directory (%1 its name, %2 why), no directory answered.
    static constexpr UINT IDS_SEARCHING = 11843;
    static constexpr UINT IDS_SEARCH_FOUND = 11844;
    static constexpr UINT IDS_SEARCH_NOTHING = 11845;
    static constexpr UINT IDS_SEARCH_FAILED_ONE = 11846;
    static constexpr UINT IDS_SEARCH_FAILED_ALL = 11847;
    // The result list's column titles, split at ";": title, author, episodes.
    static constexpr UINT IDS_SEARCH_COLUMNS = 11848;

    // Posted by the search thread: wParam the search's number, lParam a CSearchDone* or an
    // artwork picture for a result, which the dialog takes over.
    static constexpr UINT WM_DIRECTORY_SEARCHED = WM_USER + 11850;
    static constexpr UINT WM_DIRECTORY_ARTWORK = WM_USER + 11851;
    // The side of the artwork in the list, in pixels.
    static constexpr int kArtworkSide = 48;

    explicit COpenPodcastDlg(CWnd* pParentWnd = nullptr);
    ~COpenPodcastDlg() override;

    // After OK: the address as the history saved it, without blanks at its ends: an http,
    // https or ftp URL, or an existing local feed file, or the feed of the chosen result.
    // Any other text (an empty one too) is refused with a message while the dialog stays
    // open, and nothing is remembered.
    QString m_strUrl;

    // The results of the last search, in the order of the list.
    const std::vector<CDirectoryResult>& GetSearchResults() const { return m_arrResults; }
    bool IsSearching() const { return m_bSearching; }

protected:
    void PreSubclassWindow() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // With a result chosen: subscribes to its feed. With a name in the field: searches for
    // it. Otherwise refuses an address that cannot be subscribed to, or saves the history
    // (the typed text on top) and reads the address back from the field.
    void OnOK() override;
    void OnDestroy() override;
    void OnSearch();
    void OnUrlEditChange();
    LRESULT OnSearched(WPARAM wParam, LPARAM lParam);
    LRESULT OnArtwork(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    CHistoryCombo m_comboUrl;

private:
    void StartSearch(const QString& strTerm);
    // Stops a running search and waits for its thread.
    void StopSearch();
    QTreeWidget* ResultList() const;
    void SetStatus(const QString& strText);

    CThread m_searchThread;
    std::atomic<bool> m_bStopSearch{false};
    WPARAM m_nSearch = 0; // the number of the latest search; older ones' messages are dropped
    bool m_bSearching = false;
    QString m_strTerm;
    std::vector<CDirectoryResult> m_arrResults;
};
