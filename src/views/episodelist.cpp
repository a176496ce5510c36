/*
 * Fills, refreshes and paints a list of episodes from records that worker threads may be changing
 * at the same time. ShowPodcast settles the sort order, copies the episode pointers under the
 * podcast's lock and rebuilds the rows from that copy. Later change messages find a row by its
 * item data and rewrite one cell, and OnPaint combines the stored cell texts with values read
 * afresh from the records. The sort state lives in the header control and has to reach the globals
 * through PublishSortState before SortEpisodes runs. The window handle and the shown podcast are
 * published as globals too, and OnDestroy withdraws them before the rows go.
 */
#include "views/episodelist.h"

#include "download/filesize.h"
#include "framework/core/resources.h"
#include "framework/core/timeutil.h"
#include "framework/ui/buffereddc.h"
#include "framework/core/wnd.h"
#include "framework/ui/dc.h"
#include "host/globalfunc.h"
#include "store/globals.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "views/episodepainter.h"
#include "views/mirroredframes.h"

#include <QFontMetrics>
#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// Resources of the episode list.
constexpr UINT IDS_EPISODE_COLUMNS = 11503;
constexpr UINT IDS_STATUS_WAITING = 11664;
constexpr UINT IDS_STATUS_DOWNLOADING = 11665;
constexpr UINT IDS_STATUS_DOWNLOADED = 11666;
constexpr UINT IDS_NO_EPISODES = 11675;
constexpr UINT IDS_FAILED_DOWNLOAD = 11677;
constexpr UINT IDS_FAILED_NOT_MEDIA = 11678;
constexpr UINT IDS_FAILED_UNKNOWN = 11679;
constexpr UINT IDB_DOWNLOADED = 11514;
constexpr UINT IDB_FAILED = 11516;
constexpr UINT IDB_DOWNLOADING = 11518;
constexpr UINT IDB_WAITING = 11520;
constexpr UINT IDB_NOW_PLAYING = 11641;
constexpr UINT nEmptyLabelID = 0xFFFF;

constexpr DWORD dwEpisodeListExStyle = LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP | LVS_EX_LABELTIP; // 0x4030
// ApplyPodcastOrder returns to this column as well, so it is both the starting sort and the
// default for each podcast until a header click.
constexpr int nFirstSortColumn = CEpisodeList::COLUMN_DATE; // newest first at start
constexpr int nPercentFontHeight = 11;
constexpr int nEmptyLabelFormat = 2;
// Titles are stored with a tail of blanks; the painter trims them again.
const QString strTitleTail = QStringLiteral("      ");

// Under right-to-left reading each frame is mirrored in its own place: mirroring the
// whole strip would also reverse the frames, and rows pick frames by position.
void LoadStrip(CBitmap& bitmap, UINT nID, bool mirrored)
{
    // The load comes first in the condition, so mirroring touches a bitmap only after it has
    // loaded.
    if (bitmap.LoadBitmap(nID) && mirrored)
        MirrorFramesInPlace(bitmap, CEpisodePainter::nStripFrames);
}

} // namespace

// The header is a child of this list and notifies it directly, hence ON_NOTIFY with the header's
// control ID 0. LVN_BEGINDRAG goes to the list's parent and comes back, hence the reflected entry.
BEGIN_MESSAGE_MAP(CEpisodeList, CListCtrlEx)
    ON_MESSAGE(WM_PODCAST_EPISODE_CHANGED, OnPodcastEpisodeChanged)
    ON_NOTIFY(HDN_ITEMCLICK, 0, OnHdnItemclick)
    ON_NOTIFY_REFLECT(LVN_BEGINDRAG, OnLvnBegindrag)
    ON_COMMAND(ID_PODCAST_GET, DownloadSelected)
    ON_COMMAND(ID_PODCAST_CANCEL, CancelSelected)
    ON_COMMAND(ID_EPISODE_MARK, OnEpisodeMark)
    ON_COMMAND(ID_EPISODE_UNMARK, OnEpisodeUnmark)
    ON_COMMAND(ID_PODCAST_DESCRIPTION, OnPodcastDescription)
    ON_COMMAND(ID_PODCAST_REMOVE, OnPodcastRemove)
    ON_COMMAND(ID_EPISODE_PLAY, OnEpisodePlay)
    ON_COMMAND(ID_EPISODE_TO_PHONE, OnEpisodeToPhone)
    ON_COMMAND(ID_EPISODE_INFO, OnEpisodeInfo)
    ON_COMMAND(ID_PODCAST_UPDATE, OnPodcastUpdate)
    ON_COMMAND(ID_EPISODE_EDIT, OnEpisodeEdit)
    ON_COMMAND(ID_EPISODE_CONVERT, OnEpisodeConvert)
    ON_COMMAND(ID_EPISODE_OPEN_FOLDER, OnEpisodeOpenFolder)
    ON_COMMAND_RANGE(ID_EPISODE_SEND_FIRST, ID_EPISODE_SEND_LAST, OnEpisodeSendTo)
    ON_COMMAND(ID_EPISODE_MARK_PLAYED, OnEpisodeMarkPlayed)
    ON_COMMAND(ID_EPISODE_MARK_UNPLAYED, OnEpisodeMarkUnplayed)
    ON_COMMAND(ID_EPISODE_MARK_NEW, OnEpisodeMarkNew)
    ON_UPDATE_COMMAND_UI(ID_EPISODE_MARK_PLAYED, OnUpdateEpisodeMarkPlayed)
    ON_UPDATE_COMMAND_UI(ID_EPISODE_MARK_UNPLAYED, OnUpdateEpisodeMarkUnplayed)
    ON_UPDATE_COMMAND_UI(ID_EPISODE_MARK_NEW, OnUpdateEpisodeMarkNew)
END_MESSAGE_MAP()

CEpisodeList::CEpisodeList() = default;

CEpisodeList::~CEpisodeList()
{
    // OnDestroy of this class must run while it still exists.
    DestroyWindow();
}

// ---- Creation and layout ---------------------------------------------------------------

int CEpisodeList::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // The base class sets up its part first; -1 makes the creation of the window fail, and nothing
    // below has run by then.
    if (CListCtrlEx::OnCreate(lpCreateStruct) == -1)
        return -1;
    SetExtendedStyle(dwEpisodeListExStyle);
    // The columns have to exist before the next call can stretch the last of them.
    SetupColumns(this, IDS_EPISODE_COLUMNS);
    SetStretchLastColumn(nMinLastColumnWidth);
    LoadBitmaps();
    m_header.m_nSortColumn = nFirstSortColumn;
    PublishSortState();
    m_numbering = CEpisodeNumbering();
    m_fontPercent.CreateFont(nPercentFontHeight, QStringLiteral("Tahoma"));

    // Hidden until a podcast without episodes is shown: with no podcast the list shows
    // neither rows nor the label.
    if (m_wndEmpty.Create(LoadResourceString(IDS_NO_EPISODES), WS_CHILD | SS_CENTER, CRect{}, this, nEmptyLabelID)) {
        // A label that could not be created does not fail the list: OnCreate still returns 0, and
        // OnSize and ShowPodcast test the label's handle before they use it.
        m_wndEmpty.SetColor(EpisodeColors::crInactiveText, EpisodeColors::crListBackground);
        m_wndEmpty.SetFormat(nEmptyLabelFormat);
        m_wndEmpty.ShowWindow(SW_HIDE);
    }
    // Published at the end, so whoever posts to this handle finds columns, bitmaps and label
    // already set up.
    g_hEpisodeListWnd = GetSafeHwnd();
    return 0;
}

void CEpisodeList::LoadBitmaps()
{
    const bool mirrored = CGlobalFunc::IsRTLReading() != 0;
    LoadStrip(m_bmpDownloaded, IDB_DOWNLOADED, mirrored);
    LoadStrip(m_bmpDownloading, IDB_DOWNLOADING, mirrored);
    LoadStrip(m_bmpWaiting, IDB_WAITING, mirrored);
    LoadStrip(m_bmpFailed, IDB_FAILED, mirrored);
    LoadStrip(m_bmpNowPlaying, IDB_NOW_PLAYING, mirrored);
}

void CEpisodeList::OnDestroy()
{
    // The engine stops posting to the list before its rows go.
    if (g_hEpisodeListWnd.load() == GetSafeHwnd()) {
        // The globals are cleared only while they still belong to this window; if another list has
        // published its handle since, its entries stay.
        g_hEpisodeListWnd = 0;
        g_pShownPodcast = nullptr;
    }
    DeleteAllItems();
    m_pShownPodcast = nullptr;
    CListCtrlEx::OnDestroy();
}

void CEpisodeList::OnSize(UINT nType, int cx, int cy)
{
    CListCtrlEx::OnSize(nType, cx, cy);
    // The label may be absent, either because a size message came before OnCreate made it or
    // because its creation failed.
    if (!m_wndEmpty.GetSafeHwnd())
        return;
    CRect rcClient;
    GetClientRect(&rcClient);
    // The label takes the place of the first row, just below the header, and is one pixel lower
    // than a row: with rows of 20 it is 19 high.
    m_wndEmpty.MoveWindow(0, GetHeaderHeight(), rcClient.Width(), m_nRowHeight - 1, TRUE);
}

void CEpisodeList::OnVScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar)
{
    // Rows are painted at positions of their own, so the whole list is repainted.
    Invalidate(FALSE);
    CListCtrlEx::OnVScroll(nSBCode, nPos, pScrollBar);
}

BOOL CEpisodeList::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    const BOOL bResult = CListCtrlEx::OnMouseWheel(nFlags, zDelta, pt);
    // Same reason as for the scroll bar. FALSE skips erasing, since OnPaint fills the whole buffer
    // with the background anyway.
    Invalidate(FALSE);
    return bResult;
}

// ---- Rows ------------------------------------------------------------------------------

UINT CEpisodeList::GetStatusTextID(const CEpisode* pEpisode)
{
    if (!pEpisode)
        return 0;
    switch (pEpisode->m_nStatus.load()) {
    case EPISODE_WAITING: return IDS_STATUS_WAITING;
    case EPISODE_DOWNLOADING: return IDS_STATUS_DOWNLOADING;
    case EPISODE_DOWNLOADED: return IDS_STATUS_DOWNLOADED;
    case EPISODE_FAILED:
        switch (pEpisode->m_nResult.load()) {
        case -1: return IDS_FAILED_DOWNLOAD;
        case -2: return IDS_FAILED_NOT_MEDIA;
        case -3: return IDS_FAILED_UNKNOWN;
        // A failure with any other result has no text, so its status cell stays blank and
        // GetFailureText can offer nothing beyond m_strError.
        default: return 0;
        }
    default: return 0;
    }
}

QString CEpisodeList::GetStatusText(const CEpisode* pEpisode)
{
    const UINT nID = GetStatusTextID(pEpisode);
    return nID ? LoadResourceString(nID) : QString();
}

// Only the status column accepts a null episode; the other columns read the record straight away,
// so callers must pass a real one.
QString CEpisodeList::GetCellText(const CEpisode* pEpisode, int nColumn)
{
    switch (nColumn) {
    case COLUMN_STATUS: return GetStatusText(pEpisode);
    // This text is the number in m_nKind, not a percentage. PaintRowCells does not draw it; the
    // progress column shows a bar painted from the record.
    case COLUMN_PROGRESS: return QString::number(pEpisode->m_nKind.load());
    case COLUMN_TITLE: return pEpisode->m_strTitle + strTitleTail;
    // Shown normalised, also as stored by versions that kept "00:00:2865".
    case COLUMN_DURATION: return CPodcast::FormatDuration(pEpisode->m_strDuration.Get());
    case COLUMN_DATE:
        // A time of 0 or less counts as unknown and leaves the cell empty instead of showing a
        // date around 1970.
        return pEpisode->m_timePublished > 0 ? FormatLocalTime(pEpisode->m_timePublished, "%Y-%m-%d") : QString();
    case COLUMN_SIZE: return FormatFileSize(pEpisode->m_nSize.load());
    case COLUMN_SUMMARY: return pEpisode->m_strSummary;
    default: return {};
    }
}

QString CEpisodeList::GetNumberingText(const CEpisode* pEpisode) const
{
    return pEpisode ? m_numbering.Text(pEpisode->FeedInfo()) : QString();
}

void CEpisodeList::PublishSortState()
{
    g_nEpisodeSortColumn = m_header.m_nSortColumn;
    g_bEpisodeSortAscending = m_header.m_bAscending;
}

// Once the user has clicked a header, that order holds for every podcast shown afterwards. Before
// that, moving from an ordinary podcast to a serial one turns m_bAscending from FALSE to TRUE. The
// caller publishes the result.
void CEpisodeList::ApplyPodcastOrder(const CPodcast& podcast)
{
    if (m_bSortChosen)
        return;
    const BOOL bAscending = podcast.m_bSerial ? TRUE : FALSE;
    // Nothing changes when the header already has this order, which spares it a repaint.
    if (m_header.m_nSortColumn == nFirstSortColumn && m_header.m_bAscending == bAscending)
        return;
    m_header.m_nSortColumn = nFirstSortColumn;
    m_header.m_bAscending = bAscending;
    // The header's arrow shows the order.
    if (m_header.GetSafeHwnd())
        m_header.Invalidate(FALSE);
}

int CEpisodeList::MeasureNumbering(const std::vector<CEpisode*>& episodes) const
{
    const QFontMetrics metrics(GetListFont()->GetQFont());
    int nWidest = 0;
    for (const CEpisode* pEpisode : episodes)
        if (const QString text = GetNumberingText(pEpisode); !text.isEmpty())
            nWidest = std::max(nWidest, metrics.horizontalAdvance(text));
    // Widths of 30 and 42 give a slot of 42 plus the gap. Without any numbering the gap is dropped
    // too, and the 0 tells PaintRowCells that it need not build numbering texts.
    return nWidest > 0 ? nWidest + CEpisodePainter::nNumberingGap : 0;
}

void CEpisodeList::ShowPodcast(CPodcast* pPodcast)
{
    if (!GetSafeHwnd())
        return;
    std::vector<CEpisode*> episodes;
    if (pPodcast) {
        // These three steps depend on their order: the podcast's own order goes into the header,
        // from there to the globals, and SortEpisodes then sorts by the globals.
        ApplyPodcastOrder(*pPodcast);
        PublishSortState();
        pPodcast->SortEpisodes();
        // Workers rearrange the podcast's queues meanwhile; take the order in one step.
        CSingleLock lock(pPodcast->m_lock);
        // The lock is held for the copy alone and released at the end of this block, so the slower
        // filling of the rows does not hold up the workers.
        episodes.assign(pPodcast->m_pEpisodes->begin(), pPodcast->m_pEpisodes->end());
    }
    if (m_wndEmpty.GetSafeHwnd())
        m_wndEmpty.ShowWindow(pPodcast && episodes.empty() ? SW_SHOW : SW_HIDE);

    // A refill of the podcast shown (a check brought episodes, a new sort) keeps the
    // selection, the focus and the top row on their episodes, wherever the order puts them.
    constexpr UINT nKeptStates = LVIS_SELECTED | LVIS_FOCUSED;
    // Keyed by the episode's address, because row numbers mean nothing after a new sort.
    std::unordered_map<DWORD_PTR, UINT> states;
    DWORD_PTR topEpisode = 0;
    // Has to run before the rows are deleted and before m_pShownPodcast is overwritten below. For
    // a different podcast both stay empty, so the list starts without a selection and at its top.
    if (pPodcast && pPodcast == m_pShownPodcast) {
        for (int i = 0; i < GetItemCount(); ++i)
            if (const UINT nState = GetItemState(i, nKeptStates))
                states[GetItemData(i)] = nState;
        topEpisode = GetItemCount() > 0 ? GetItemData(GetTopIndex()) : 0;
    }

    // Drawing stays off until the list is complete, so the user does not see it empty and fill up
    // again.
    SetRedraw(FALSE);
    DeleteAllItems();
    m_pShownPodcast = pPodcast;
    g_pShownPodcast = pPodcast;
    // Measured over all episodes before any row is painted, so that every title in the list starts
    // at the same place.
    m_nNumberingWidth = MeasureNumbering(episodes);
    // A handful of status texts serve every row: look each up once.
    std::unordered_map<UINT, QString> statusTexts;
    for (int i = 0; i < static_cast<int>(episodes.size()); ++i) {
        CEpisode* pEpisode = episodes[static_cast<size_t>(i)];
        const UINT nStatusID = GetStatusTextID(pEpisode);
        auto it = statusTexts.find(nStatusID);
        if (it == statusTexts.end())
            it = statusTexts.emplace(nStatusID, nStatusID ? LoadResourceString(nStatusID) : QString()).first;
        InsertItem(i, it->second);
        // InsertItem has already set column 0, the status, so this loop starts at the column after
        // it.
        for (int c = COLUMN_PROGRESS; c < COLUMN_COUNT; ++c)
            SetItemText(i, c, GetCellText(pEpisode, c));
        // This address ties the row to its episode: FindEpisodeRow, the painting and the restoring
        // of the selection all depend on it.
        SetItemData(i, reinterpret_cast<DWORD_PTR>(pEpisode));
    }
    // An episode that has left the podcast matches no row, and its kept state is simply dropped.
    // With nothing kept the loop ends at once.
    for (int i = 0; i < GetItemCount() && !states.empty(); ++i)
        if (const auto it = states.find(GetItemData(i)); it != states.end())
            SetItemState(i, it->second, nKeptStates);
    if (topEpisode) {
        const int nTop = FindEpisodeRow(reinterpret_cast<const CEpisode*>(topEpisode));
        // Scrolls downwards only, by whole rows: with the wanted episode at row 12, the top at 0
        // and rows of 20, by 240 pixels. A result of -1, for an episode that is gone, fails this
        // test too.
        if (nTop > GetTopIndex())
            Scroll(CSize{0, (nTop - GetTopIndex()) * GetRowHeight()});
    }
    SetRedraw(TRUE);
    Invalidate(FALSE);
    NotifyCommandsChanged();
}

int CEpisodeList::FindEpisodeRow(const CEpisode* pEpisode) const
{
    if (!pEpisode)
        return -1;
    LVFINDINFO info;
    info.flags = LVFI_PARAM;
    info.lParam = reinterpret_cast<LPARAM>(pEpisode);
    // Starting at -1 searches from the first row. Only the item data is compared, so the pointer
    // may be stale.
    return FindItem(&info, -1);
}

BOOL CEpisodeList::RefreshEpisodeCell(const CEpisode* pEpisode, int nColumn)
{
    // Matched by address: an episode without a row may be gone already.
    const int nRow = FindEpisodeRow(pEpisode);
    if (nRow < 0)
        return FALSE;
    // A column outside the range rewrites no cell, yet the result is still TRUE, because it
    // answers whether the episode has a row.
    if (nColumn >= 0 && nColumn < COLUMN_COUNT)
        SetItemText(nRow, nColumn, GetCellText(pEpisode, nColumn));
    return TRUE;
}

LRESULT CEpisodeList::OnPodcastEpisodeChanged(WPARAM wParam, LPARAM lParam)
{
    const auto* pEpisode = reinterpret_cast<const CEpisode*>(wParam);
    // wParam carries the episode's address and lParam the column that changed.
    const BOOL bShown = RefreshEpisodeCell(pEpisode, static_cast<int>(lParam));
    // Icons and progress are read from the records while painting.
    Invalidate(TRUE);
    // Without a row the record may no longer exist, so pEpisode must not be read before this test
    // has passed.
    if (!bShown)
        return 0;
    NotifyCommandsChanged();
    // Restricted to changes of the status column, so refreshing another cell of a failed episode
    // does not report the failure again. SendMessage returns after the receiver is done, which is
    // why the address of a local string can be passed; a posted message would outlive it.
    if (lParam == COLUMN_STATUS && pEpisode->m_nStatus.load() == EPISODE_FAILED) {
        // The row shows only that it failed; the host says why.
        QString text = pEpisode->m_strTitle + QStringLiteral(": ") + GetFailureText(pEpisode);
        ::SendMessage(AfxGetMainWnd(), WM_HOST_SHOW_FAILURE, reinterpret_cast<WPARAM>(&text), 0);
    }
    return 0;
}

QString CEpisodeList::GetToolTipText(int nRow)
{
    // A row number outside the list, such as -1 for a point below the rows, gives no tooltip.
    if (nRow < 0 || nRow >= GetItemCount())
        return {};
    const auto* pEpisode = reinterpret_cast<const CEpisode*>(GetItemData(nRow));
    if (!pEpisode || pEpisode->m_nStatus.load() != EPISODE_FAILED)
        return {};
    return GetFailureText(pEpisode);
}

// Repeats the layout of the painted cells to find out whether a text is cut off, so a change in
// how the painter places titles or durations has to be matched here.
QString CEpisodeList::GetLabelTipText(int nRow, int nColumn)
{
    const auto* pEpisode = nRow >= 0 && nRow < GetItemCount() ? reinterpret_cast<const CEpisode*>(GetItemData(nRow)) : nullptr;
    if (!pEpisode)
        return {};
    const int nPadding = CEpisodePainter::nCellPadding;
    const int nWidth = GetColumnWidth(nColumn) - 2 * nPadding;
    switch (nColumn) {
    case COLUMN_STATUS:
    case COLUMN_PROGRESS: return {};
    case COLUMN_TITLE: {
        // The strip holds its frames side by side, so one frame is the total width divided by
        // their number. If the bitmap did not load this is 0, and the fixed width is used below.
        const int nMark = m_bmpNowPlaying.GetSize().cx / CEpisodePainter::nStripFrames;
        // With a padding of 4 and a mark of 16, a column 200 wide gives an nWidth of 192 and
        // leaves 172 for numbering and title.
        const int nSpace = nWidth - nPadding - (nMark > 0 ? nMark : CEpisodePainter::nNowPlayingWidth);
        // The stored title ends in blanks; left on, they would be measured and a title that fits
        // could count as cut.
        const QString strTitle = GetItemText(nRow, nColumn).trimmed();
        const QString strNumbering = GetNumberingText(pEpisode);
        // Every row keeps the slot, numbered or not.
        const int nSlot = CEpisodePainter::NumberingSlot(m_nNumberingWidth, nSpace);
        QFont font = GetListFont()->GetQFont();
        // The numbering counts as cut when its slot has no room beyond the gap, or when the text
        // is wider than the room that remains.
        const bool bNumberingCut =
            !strNumbering.isEmpty() &&
            (nSlot <= CEpisodePainter::nNumberingGap ||
             !TextCutOff(strNumbering, nSlot - CEpisodePainter::nNumberingGap, font).isEmpty());
        // Set only after the numbering has been measured in the normal font. New titles are
        // painted bold and so need more width; measuring them in the normal font would miss some
        // that are cut.
        font.setBold(pEpisode->m_bNew != FALSE);
        const bool bTitleCut = !TextCutOff(strTitle, nSpace - nSlot, font).isEmpty();
        if (!bTitleCut && !bNumberingCut)
            return {};
        return strNumbering.isEmpty() ? strTitle : strNumbering + u' ' + strTitle;
    }
    case COLUMN_DURATION:
        return TextCutOff(CEpisodePainter::ShortenDuration(GetItemText(nRow, nColumn)), nWidth, GetListFont()->GetQFont());
    default: return CListCtrlEx::GetLabelTipText(nRow, nColumn);
    }
}

QString CEpisodeList::GetFailureText(const CEpisode* pEpisode)
{
    // Fetched once into a local, so the text tested is also the text returned, even if the record
    // changes in between.
    const QString strReason = pEpisode->m_strError.Get();
    return strReason.isEmpty() ? GetStatusText(pEpisode) : strReason;
}

// ---- Sorting ---------------------------------------------------------------------------

void CEpisodeList::OnHdnItemclick(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    const auto* pHeader = reinterpret_cast<const NMHEADER*>(pNMHDR);
    const int nColumn = pHeader->iItem;
    // The progress column cannot be sorted by; a click on it leaves the order as it is.
    if (nColumn == COLUMN_PROGRESS)
        return;
    // The order shown flips, whether it was the user's or the podcast's own.
    m_bSortChosen = TRUE;
    // The direction flips even when the click is on a different column: from date descending, a
    // click on the title sorts by title ascending, and a click on the size after that sorts by
    // size descending.
    m_header.m_bAscending = !m_header.m_bAscending;
    m_header.m_nSortColumn = nColumn;
    // ShowPodcast publishes only when it is given a podcast, so this call keeps the globals right
    // while the list shows none.
    PublishSortState();

    // Rows move with the new order: selection and focus follow their episodes.
    ShowPodcast(m_pShownPodcast);
    if (m_header.GetSafeHwnd())
        m_header.Invalidate(FALSE);
}

// ---- Painting --------------------------------------------------------------------------

const CBitmap* CEpisodeList::StatusStrip(int nStatus) const
{
    switch (nStatus) {
    case EPISODE_WAITING: return &m_bmpWaiting;
    case EPISODE_DOWNLOADING: return &m_bmpDownloading;
    case EPISODE_DOWNLOADED: return &m_bmpDownloaded;
    case EPISODE_FAILED: return &m_bmpFailed;
    // Null means that no icon is drawn for this status.
    default: return nullptr;
    }
}

void CEpisodeList::OnPaint()
{
    CPaintDC dc(this);
    CRect rcClip;
    dc.GetClipBox(&rcClip);
    CRect rcClient;
    GetClientRect(&rcClient);
    CBufferedDC buf(&dc, &rcClient, FALSE);

    // The header is a child window: the copy of the buffer must never cover it.
    CRect rcHeader;
    if (CHeaderCtrl* pHeader = GetHeaderCtrl(); pHeader && pHeader->IsWindowVisible()) {
        // The window rectangle is in screen coordinates and must be converted to this window's
        // before it can be cut out of the clip region.
        pHeader->GetWindowRect(&rcHeader);
        ScreenToClient(&rcHeader);
        dc.ExcludeClipRect(rcHeader);
    }
    CRect rcBuffer;
    buf.GetClipBox(&rcBuffer);
    buf.FillSolidRect(rcBuffer, EpisodeColors::crListBackground);

    CEpisodePainter painter(&buf, GetListFont(), &m_fontPercent);
    const BOOL bListFocus = GetFocus() == this;
    const int nCount = GetItemCount();
    const int nTop = GetTopIndex();
    // The loop below includes this row: with the top at 5 and 10 rows per page it paints rows 5 to
    // 15, eleven in all.
    const int nLast = nTop + GetCountPerPage(); // one partly visible row more
    const int nFirstRowTop = GetHeaderHeight();
    for (int nRow = nTop; nRow <= nLast; ++nRow) {
        // With a header of 24 and rows of 20, row 7 under a top row of 5 starts at 24 + 2 * 20 =
        // 64.
        const int top = nFirstRowTop + (nRow - nTop) * m_nRowHeight;
        const CRect rcRow{rcClient.left, top, rcClient.right, top + m_nRowHeight};
        CRect rcMeet;
        if (!IntersectRect(&rcMeet, rcRow, rcClip))
            continue;
        // Rows past the last episode have no state to ask for. They still get a background below,
        // so the row pattern runs on to the bottom of the window.
        const UINT nState = nRow < nCount ? GetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED) : 0;
        const CEpisodeRowState state{nRow, (nState & LVIS_SELECTED) ? TRUE : FALSE,
                                     (nState & LVIS_FOCUSED) ? TRUE : FALSE, bListFocus};
        painter.PaintRowBackground(rcRow, state);
        if (nRow < nCount)
            PaintRowCells(painter, nRow, rcRow, rcClip, state);
    }
}

void CEpisodeList::PaintRowCells(CEpisodePainter& painter, int nRow, const CRect& rcRow, const CRect& rcClip,
                                 const CEpisodeRowState& state)
{
    auto* pEpisode = reinterpret_cast<CEpisode*>(GetItemData(nRow));
    CHeaderCtrl* pHeader = GetHeaderCtrl();
    if (!pEpisode || !pHeader)
        return;
    // Loaded once for the whole row, so icon, text colour and progress bar agree even if a worker
    // changes the status during the paint.
    const int nStatus = pEpisode->m_nStatus.load();
    const COLORREF crText = CEpisodePainter::ReadableText(CEpisodePainter::TextColor(nStatus, state.bSelected), state);
    const int nFrame = CEpisodePainter::FrameIndex(state);
    const int nScrollX = GetScrollPos(SB_HORZ);

    for (int j = 0; j < pHeader->GetItemCount(); ++j) {
        CRect rcItem;
        // Here j is the column's index, not its place on the screen. The rectangle follows a
        // column the user has dragged elsewhere, while the cases below still match.
        pHeader->GetItemRect(j, &rcItem);
        // Header rectangles take no account of horizontal scrolling: an item from 300 to 380 with
        // the list scrolled by 50 is painted from 250 to 330.
        const CRect rcCell{rcItem.left - nScrollX, rcRow.top, rcItem.right - nScrollX, rcRow.bottom};
        CRect rcMeet;
        if (!IntersectRect(&rcMeet, rcCell, rcClip))
            continue;
        switch (j) {
        case COLUMN_STATUS:
            if (const CBitmap* pStrip = StatusStrip(nStatus))
                painter.PaintIcon(rcCell, *pStrip, nFrame);
            break;
        case COLUMN_PROGRESS:
            // In any other status the cell shows nothing but the row's background.
            if (nStatus == EPISODE_DOWNLOADING)
                painter.PaintProgress(rcCell, *pEpisode, state);
            break;
        case COLUMN_TITLE: {
            // Most podcasts number none of their episodes: nothing to look at then.
            const CTitleNumbering numbering{m_nNumberingWidth > 0 ? GetNumberingText(pEpisode) : QString(),
                                            m_nNumberingWidth, CEpisodePainter::NumberingColor(state)};
            // The now-playing mark is decided by comparing addresses at each paint, so moving it
            // to another episode needs a repaint but no change to a cell.
            painter.PaintTitle(rcCell, GetItemText(nRow, j), m_bmpNowPlaying, nFrame, g_pNowPlaying == pEpisode,
                               CEpisodePainter::TitleColor(crText, pEpisode->m_bPlayed, state.bSelected),
                               pEpisode->m_bNew, &numbering);
            break;
        }
        case COLUMN_DURATION:
            // The cell keeps the full duration and is shortened only for drawing; GetLabelTipText
            // shortens it the same way before measuring.
            painter.PaintCellText(rcCell, CEpisodePainter::ShortenDuration(GetItemText(nRow, j)), DT_RIGHT, crText);
            break;
        case COLUMN_SIZE:
            painter.PaintCellText(rcCell, GetItemText(nRow, j), DT_RIGHT, crText);
            break;
        default:
            // Serves the date and the summary, both left aligned and without surrounding blanks.
            painter.PaintCellText(rcCell, GetItemText(nRow, j).trimmed(), DT_LEFT, crText);
            break;
        }
    }
}
