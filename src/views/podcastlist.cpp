#include "views/podcastlist.h"

#include "dialogs/artworkimage.h"
#include "dialogs/descriptiondlg.h"
#include "dialogs/podcastdeletedlg.h"
#include "dialogs/podcasthistorydlg.h"
#include "download/artworkcache.h"
#include "download/cleanup.h"
#include "download/downloadfolder.h"
#include "download/filesize.h"
#include "feed/feedaddress.h"
#include "framework/core/resources.h"
#include "framework/core/timeutil.h"
#include "framework/core/wnd.h"
#include "framework/ui/buffereddc.h"
#include "framework/ui/cmdui.h"
#include "framework/ui/dc.h"
#include "framework/ui/menu.h"
#include "host/globalfunc.h"
#include "panel/checkresults.h"
#include "panel/panelglobals.h"
#include "store/archivesaver.h"
#include "store/archivesnapshot.h"
#include "store/episode.h"
#include "store/globals.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "store/settings.h"
#include "views/episodelist.h"
#include "views/episodepainter.h"
#include "views/mirroredframes.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

// Resources of the podcast list.
constexpr UINT IDS_PODCAST_COLUMNS = 11502;
constexpr UINT IDS_FETCHING = 11665;
constexpr UINT IDS_FETCH_FAILED = 11677;
constexpr UINT IDS_ITEMS_LEFT_OUT = 11566;
constexpr UINT IDS_ALREADY_SUBSCRIBED = 11565;
constexpr UINT IDS_DISK_USE_TIP = 11786;
constexpr UINT IDB_FAILED = 11516;
constexpr UINT IDB_FETCHING = 11518;
constexpr UINT IDR_MENU_SELECTED = 11570;
constexpr UINT IDR_MENU_NONE = 11571;
constexpr UINT IDS_ARCHIVE_NOT_SAVED = 11700;
constexpr UINT IDS_ARCHIVE_REPLACED = 11701;
constexpr UINT IDS_ARCHIVE_DAMAGED = 11702;
constexpr UINT IDS_NO_PODCASTS = 11758;
constexpr UINT IDS_LOADING_OLDER = 11962;
// Has to agree with CEpisodePainter::nStripFrames, also 4, or mirroring would cut the strips at
// other places than the painter does.
constexpr int ICON_FRAMES = 4;

// How long after the first of a run of changes the archive is saved: long enough that a
// burst (a check of every podcast, a batch of downloads ending) gives one save, short enough
// that a process that is killed loses only seconds.
constexpr int nArchiveSaveDelayMs = 2000;
// The UI thread's work per turn of the event loop while it copies the records for a save.
constexpr int nSnapshotSliceMs = 8;

// An empty list says how to begin, in the place of its first rows, in a grey that keeps
// 4.5:1 on the list's background.
constexpr int nEmptyHintRows = 3;
constexpr COLORREF crHintText = RGB(96, 96, 96);

// Cell texts start this far right of the column's left edge.
constexpr int nCellTextIndent = 5;
// DT_NOPREFIX keeps an ampersand in a title visible; without it DrawText would underline the next
// letter instead.
constexpr UINT nCellTextFormat = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;

QString FetchStateText(const CPodcast& podcast)
{
    // Empty on success, so writing it also wipes the fetching text from the cell.
    return podcast.m_nStatus != FETCH_OK ? LoadResourceString(IDS_FETCH_FAILED) : QString();
}

// The header's order of two podcasts for a sort column; false for columns without one.
bool SortsBefore(const CPodcast* a, const CPodcast* b, int column, bool ascending)
{
    // Both directions compare strictly, so equal podcasts give false either way, as std::sort
    // requires. Negating the ascending result instead would put two equal titles each before the
    // other.
    switch (column) {
    case PODCAST_COLUMN_STATE:
        return ascending ? a->m_nStatus < b->m_nStatus : a->m_nStatus > b->m_nStatus;
    case PODCAST_COLUMN_TITLE: {
        const int order = QString::compare(a->m_strTitle, b->m_strTitle, Qt::CaseInsensitive);
        return ascending ? order < 0 : order > 0;
    }
    case PODCAST_COLUMN_DATE:
        return ascending ? a->m_timePublished < b->m_timePublished : a->m_timePublished > b->m_timePublished;
    case PODCAST_COLUMN_DESCRIPTION: {
        const int order = QString::compare(a->m_strDescription, b->m_strDescription, Qt::CaseInsensitive);
        return ascending ? order < 0 : order > 0;
    }
    default:
        return false;
    }
}

// Relies on the columns being numbered without a gap, 0 to 3.
bool IsSortableColumn(int column) { return column >= PODCAST_COLUMN_STATE && column <= PODCAST_COLUMN_DESCRIPTION; }

// Whether a download of the podcast runs or its feed is being read.
bool IsBusy(CPodcast& podcast)
{
    // The fetching flag settles the answer without the lock; the count is read under it.
    if (podcast.m_bFetching)
        return true;
    CSingleLock lock(podcast.m_lock);
    return podcast.m_nActive != 0;
}

// Asks for the window as well as the object, and guards the calls into the episode list made here.
bool EpisodeListReady() { return g_pEpisodeList && g_pEpisodeList->GetSafeHwnd(); }

// Between the thumbnail of a podcast's artwork and its title.
constexpr int nThumbnailGap = 4;

// Whether any podcast names artwork: the titles then all start after a thumbnail's place,
// so that they stay aligned whether or not a picture has arrived.
bool AnyPodcastHasArtwork(const std::vector<CPodcast*>& podcasts)
{
    return std::any_of(podcasts.begin(), podcasts.end(),
                       [](const CPodcast* podcast) { return CArtworkCache::IsArtworkAddress(podcast->m_strImage); });
}

// The picture centred in rc, clipped to it.
void PaintThumbnail(CDC& dc, const CRect& rc, const QImage& image)
{
    QPainter* painter = dc.GetPainter();
    if (!painter || image.isNull() || rc.right <= rc.left)
        return;
    const QRect box(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    painter->save();
    painter->setClipRect(box, Qt::IntersectClip);
    painter->drawImage(QPoint(box.left() + (box.width() - image.width()) / 2, box.top() + (box.height() - image.height()) / 2),
                       image);
    painter->restore();
}

// The episode list's commands depend on whether the podcast it shows is being fetched.
void NoteFetchStateChanged(const CPodcast* podcast)
{
    if (EpisodeListReady() && g_pShownPodcast.load() == podcast)
        g_pEpisodeList->NotifyCommandsChanged();
}

} // namespace

BEGIN_MESSAGE_MAP(CPodcastList, CListCtrlEx)
    ON_MESSAGE(WM_PODCAST_FETCHED, OnPodcastFetchedMessage)
    ON_MESSAGE(WM_PODCAST_ARCHIVE_CHANGED, OnArchiveChangedMessage)
    ON_MESSAGE(WM_PODCAST_ARCHIVE_SAVED, OnArchiveSavedMessage)
    ON_MESSAGE(WM_PODCAST_ARTWORK_READY, OnArtworkReadyMessage)
    ON_NOTIFY(HDN_ITEMCLICK, 0, OnHeaderClick)
    ON_COMMAND(ID_PODCAST_REMOVE, OnPodcastRemove)
    ON_COMMAND(ID_PODCAST_OPEN, OnPodcastOpen)
    ON_UPDATE_COMMAND_UI(ID_PODCAST_OPEN, OnUpdatePodcastOpen)
    ON_COMMAND(ID_PODCAST_SETTING, OnPodcastSetting)
    ON_UPDATE_COMMAND_UI(ID_PODCAST_SETTING, OnUpdatePodcastDescription)
    ON_COMMAND(ID_PODCAST_UPDATE, OnPodcastUpdate)
    ON_COMMAND(ID_PODCAST_DESCRIPTION, OnPodcastDescription)
    ON_COMMAND(ID_PODCAST_HISTORY, OnPodcastHistory)
    ON_COMMAND(ID_PODCAST_MARK_ALL_PLAYED, OnPodcastMarkAllPlayed)
    ON_UPDATE_COMMAND_UI(ID_PODCAST_MARK_ALL_PLAYED, OnUpdatePodcastMarkAllPlayed)
    ON_UPDATE_COMMAND_UI(ID_PODCAST_UPDATE, OnUpdatePodcastUpdate)
    ON_COMMAND(ID_PODCAST_LOAD_OLDER, OnPodcastLoadOlder)
    ON_UPDATE_COMMAND_UI(ID_PODCAST_LOAD_OLDER, OnUpdatePodcastLoadOlder)
    ON_UPDATE_COMMAND_UI(ID_PODCAST_DESCRIPTION, OnUpdatePodcastDescription)
    ON_UPDATE_COMMAND_UI(ID_PODCAST_REMOVE, OnUpdatePodcastRemove)
END_MESSAGE_MAP()

CPodcastList::CPodcastList() = default;

// The rows' podcasts went with the window (OnDestroy). The history items and bitmaps go
// with their members.
CPodcastList::~CPodcastList() = default;

int CPodcastList::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CListCtrlEx::OnCreate(lpCreateStruct) == -1)
        return -1;
    m_bmpFetching.LoadBitmap(IDB_FETCHING);
    m_bmpFailed.LoadBitmap(IDB_FAILED);
    if (CGlobalFunc::IsRTLReading()) {
        MirrorFramesInPlace(m_bmpFetching, ICON_FRAMES);
        MirrorFramesInPlace(m_bmpFailed, ICON_FRAMES);
    }
    SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP | LVS_EX_LABELTIP);
    SetupColumns(this, IDS_PODCAST_COLUMNS);
    SetStretchLastColumn(nMinLastColumnWidth);
    m_header.m_nSortColumn = PODCAST_COLUMN_TITLE;

    // Fetch threads post their results here from now on.
    g_hPodcastListWnd = GetSafeHwnd();
    GetArtworkCache().AddListener(GetSafeHwnd());
    LoadArchive();
    // Partial downloads left by a process that died: those no known episode can resume go.
    RemoveStalePartialDownloads(GetPodcasts());
    // Downloads that were waiting or running when the last run ended go on.
    ContinueDownloads(GetPodcasts());
    return 0;
}

void CPodcastList::LoadArchive()
{
    const QString path = PodcastArchivePath();
    const CArchiveResult loaded = LoadPodcastArchive(path, *this);
    if (loaded.nStatus == ARCHIVE_FAILED) {
        // What could not be read must not be lost with the next save: a copy is kept.
        const QString aside = KeepArchiveAside(path, QStringLiteral("damaged"), false);
        ReportArchiveProblem(LoadResourceString(IDS_ARCHIVE_DAMAGED).arg(QFileInfo(aside).fileName()), loaded.strError);
    }
    m_pSaver = std::make_unique<CArchiveSaver>(path, loaded.stamp, GetSafeHwnd(), WM_PODCAST_ARCHIVE_SAVED);
    m_pSaveTimer = std::make_unique<QTimer>();
    m_pSaveTimer->setSingleShot(true);
    QObject::connect(m_pSaveTimer.get(), &QTimer::timeout, [this] { SaveArchiveSoon(); });
    m_pSnapshotTimer = std::make_unique<QTimer>();
    m_pSnapshotTimer->setSingleShot(true);
    QObject::connect(m_pSnapshotTimer.get(), &QTimer::timeout, [this] { ContinueSnapshot(); });
    SetArchiveChangeHandler(
        [](void* context) {
            // Any thread: one message in flight is enough, the timer gathers the rest.
            auto* list = static_cast<CPodcastList*>(context);
            if (!list->m_bChangeNotePosted.exchange(true))
                ::PostMessage(list->GetSafeHwnd(), WM_PODCAST_ARCHIVE_CHANGED, 0, 0);
        },
        this);
}

LRESULT CPodcastList::OnArchiveChangedMessage(WPARAM, LPARAM)
{
    m_bChangeNotePosted = false;
    // Whatever changed an episode's state (the player at an episode's end, a command, a
    // sync) noted it for the archive: the lists show it from the records.
    RepaintListeningState();
    if (m_pSaveTimer && !m_pSaveTimer->isActive())
        m_pSaveTimer->start(nArchiveSaveDelayMs);
    return 0;
}

void CPodcastList::SaveArchiveSoon()
{
    if (!m_pSaver)
        return;
    if (m_pSnapshot) {
        m_bSnapshotAgain = true;
        return;
    }
    // The history retention is decided at the last save only: a save while running that
    // dropped the podcasts would be undone by the next one.
    m_pSnapshot = std::make_unique<CArchiveSnapshotBuilder>(*this, TRUE);
    ContinueSnapshot();
}

void CPodcastList::ContinueSnapshot()
{
    if (!m_pSnapshot)
        return;
    if (!m_pSnapshot->Continue(nSnapshotSliceMs)) {
        m_pSnapshotTimer->start(0); // the rest after the events that wait
        return;
    }
    m_pSaver->Queue(m_pSnapshot->Take());
    m_pSnapshot.reset();
    if (m_bSnapshotAgain) {
        m_bSnapshotAgain = false;
        m_pSaveTimer->start(nArchiveSaveDelayMs);
    }
}

LRESULT CPodcastList::OnArtworkReadyMessage(WPARAM, LPARAM)
{
    // A picture arrived: the rows show what the cache has now, and so may the host.
    Invalidate(FALSE);
    ::SendMessage(AfxGetMainWnd(), WM_HOST_ARTWORK_CHANGED, 0, 0);
    return 0;
}

LRESULT CPodcastList::OnArchiveSavedMessage(WPARAM, LPARAM lParam)
{
    const std::unique_ptr<CArchiveResult> result(reinterpret_cast<CArchiveResult*>(lParam));
    ReportSaveResult(*result);
    return 0;
}

void CPodcastList::SaveArchiveAtExit()
{
    SetArchiveChangeHandler(nullptr, nullptr);
    m_pSaveTimer.reset();
    m_pSnapshotTimer.reset();
    m_pSnapshot.reset();
    if (!m_pSaver)
        return;
    const CArchiveResult result = m_pSaver->SaveNow(TakeLastArchiveSnapshot(*this));
    m_pSaver.reset();
    ReportSaveResult(result);
}

void CPodcastList::ReportSaveResult(const CArchiveResult& result)
{
    if (!result.strKeptAside.isEmpty())
        ReportArchiveProblem(LoadResourceString(IDS_ARCHIVE_REPLACED).arg(QFileInfo(result.strKeptAside).fileName()),
                             result.strKeptAside);
    if (result.nStatus != ARCHIVE_OK) {
        // The status bar has room for the reason, not for the folder it happened in.
        const QString prefix = PodcastArchivePath() + QStringLiteral(": ");
        const QString reason = result.strError.startsWith(prefix) ? result.strError.mid(prefix.size()) : result.strError;
        ReportArchiveProblem(LoadResourceString(IDS_ARCHIVE_NOT_SAVED).arg(reason), result.strError);
    }
}

void CPodcastList::ReportArchiveProblem(const QString& text, const QString& detail)
{
    std::fprintf(stderr, "%s (%s)\n", text.toLocal8Bit().constData(), detail.toLocal8Bit().constData());
    QString shown = text;
    ::SendMessage(AfxGetMainWnd(), WM_HOST_SHOW_FAILURE, reinterpret_cast<WPARAM>(&shown), 0);
}

void CPodcastList::OnDestroy()
{
    // Waiting fetches are dropped and running ones stopped, so that no fetch reads the
    // profile or posts here while the records go.
    g_feedFetches.Stop();
    GetArtworkCache().RemoveListener(GetSafeHwnd());
    GetArtworkCache().Stop();
    SaveArchiveAtExit();
    if (g_hPodcastListWnd.load() == GetSafeHwnd())
        g_hPodcastListWnd = 0;

    const std::vector<CPodcast*> podcasts = GetPodcasts();
    if (EpisodeListReady())
        g_pEpisodeList->ShowPodcast(nullptr);
    DeleteAllItems();
    for (CPodcast* podcast : podcasts) {
        if (m_bLeaveRecordsToProcessEnd)
            LeaveToProcessEnd(podcast);
        else
            DestroyPodcast(podcast);
    }
    CListCtrlEx::OnDestroy();
}

void CPodcastList::AppendLoadedPodcast(std::unique_ptr<CPodcast> podcast)
{
    // Ownership passes from the unique_ptr to the row's item data. With FALSE for the first fetch,
    // loading starts no automatic downloads.
    OnPodcastFetched(podcast.release(), FALSE);
}

int CPodcastList::FindPodcastRow(const CPodcast* pPodcast) const
{
    // Compares addresses and never reads the podcast, so a pointer to a freed one may be passed.
    const int count = GetItemCount();
    for (int row = 0; row < count; ++row)
        if (GetItemData(row) == reinterpret_cast<DWORD_PTR>(pPodcast))
            return row;
    return -1;
}

// Checks no range: the row must exist.
CPodcast* CPodcastList::GetPodcast(int nRow) const { return reinterpret_cast<CPodcast*>(GetItemData(nRow)); }

// A snapshot in row order that stays usable after the rows are deleted, which OnDestroy and
// SortRows depend on.
std::vector<CPodcast*> CPodcastList::GetPodcasts() const
{
    std::vector<CPodcast*> podcasts;
    const int count = GetItemCount();
    podcasts.reserve(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row)
        podcasts.push_back(GetPodcast(row));
    return podcasts;
}

LRESULT CPodcastList::OnPodcastFetchedMessage(WPARAM wParam, LPARAM lParam)
{
    // The message may outlive its podcast: only a podcast that is still one of the rows is
    // looked at, and only when its fetch left a result to take.
    auto* podcast = reinterpret_cast<CPodcast*>(wParam);
    if (FindPodcastRow(podcast) < 0 || !podcast->TakeFetchResult())
        return 0;
    if (lParam != 0 && podcast->m_nStatus == FETCH_OK) {
        // A new subscription whose address led to a feed subscribed already (a page's feed
        // link, a permanent move): the new row goes before anything is downloaded for it.
        if (CPodcast* existing = FindPodcastByFeed(podcast->m_strUrl, podcast)) {
            const int row = FindPodcastRow(podcast);
            DeleteItem(row);
            if (g_pShownPodcast.load() == podcast && EpisodeListReady())
                g_pEpisodeList->ShowPodcast(nullptr);
            DestroyPodcast(podcast);
            ShowSubscribed(*existing);
            return 0;
        }
    }
    OnPodcastFetched(podcast, lParam != 0);
    TakeCheckArrivals(*podcast);
    const std::vector<CPodcast*> podcasts = GetPodcasts();
    NoteFetchHandled(podcasts);
    if (m_nCheckRuns != CCheckRuns::None &&
        std::none_of(podcasts.begin(), podcasts.end(), [](const CPodcast* p) { return p->m_bFetching != FALSE; })) {
        const bool bAll = m_nCheckRuns == CCheckRuns::All;
        m_nCheckRuns = CCheckRuns::None;
        if (m_checkEnded)
            m_checkEnded(bAll);
    }
    if (podcast->m_olderPagesRead) {
        // A load of older pages says what it brought, or why it failed, where a check's
        // failure is told; the feed's own state stays what its last check left.
        QString text = OlderEpisodesStatusText(*podcast);
        ::SendMessage(AfxGetMainWnd(),
                      podcast->m_olderPagesRead->nStatus == FETCH_OK ? WM_HOST_SHOW_STATUS : WM_HOST_SHOW_FAILURE,
                      reinterpret_cast<WPARAM>(&text), 0);
    } else if (podcast->m_nStatus != FETCH_OK) {
        // The row shows only that it failed; the host says why.
        QString text = (podcast->m_strTitle.isEmpty() ? podcast->m_strUrl : podcast->m_strTitle) +
                       QStringLiteral(": ") + GetFailureText(*podcast);
        ::SendMessage(AfxGetMainWnd(), WM_HOST_SHOW_FAILURE, reinterpret_cast<WPARAM>(&text), 0);
    }
    return 0;
}

void CPodcastList::OnPodcastFetched(CPodcast* pPodcast, BOOL bFirstFetch, BOOL bSorting)
{
    if (!pPodcast)
        return;
    int row = FindPodcastRow(pPodcast);
    const bool bNewRow = row < 0;
    if (bNewRow) {
        row = InsertItem(GetItemCount(), QString());
        SetItemText(row, PODCAST_COLUMN_TITLE, pPodcast->m_strUrl);
        SetItemData(row, reinterpret_cast<DWORD_PTR>(pPodcast));
    }
    SetItemText(row, PODCAST_COLUMN_STATE, FetchStateText(*pPodcast));
    // A merge, a moved feed, a history entry: worth a save (rows of the archive being loaded
    // and rows a sort puts back change nothing).
    if (!bSorting)
        NoteArchiveChanged();

    if (pPodcast->m_nStatus != FETCH_OK) {
        // A failed fetch leaves the texts as they are; a row made anew (from the archive, or
        // by the sort) shows what an earlier successful fetch gave.
        if (bNewRow && !pPodcast->m_strTitle.isEmpty())
            FillPodcastCells(row, *pPodcast);
        Invalidate(FALSE);
    } else {
        if (!pPodcast->m_strTitle.isEmpty())
            FillPodcastCells(row, *pPodcast);
        Invalidate(TRUE);
        if (EpisodeListReady()) {
            const CPodcast* shown = g_pShownPodcast.load();
            if (!shown || shown == pPodcast)
                g_pEpisodeList->ShowPodcast(pPodcast);
        }
        if (bFirstFetch)
            pPodcast->AutoDownload();
        // A moved feed is remembered under its new address too.
        if (bFirstFetch || !pPodcast->m_strMovedFrom.isEmpty()) {
            auto item = std::make_unique<CHistoryItem>();
            item->m_strUrl = pPodcast->m_strUrl;
            item->m_strTitle = pPodcast->m_strTitle;
            item->m_strDescription = pPodcast->m_strDescription;
            item->m_timeAdded = GetCurrentTime();
            m_mapHistory[pPodcast->m_strUrl] = std::move(item);
        }
    }
    if (!bSorting) {
        pPodcast->m_bFetching = FALSE;
        NoteFetchStateChanged(pPodcast);
        // The read may have changed what the list is sorted by (the title, above all).
        PlaceInSortOrder(FindPodcastRow(pPodcast));
    }
}

int CPodcastList::PlaceInSortOrder(int nRow)
{
    const int nColumn = m_header.m_nSortColumn;
    if (!m_bSorted || nRow < 0 || !IsSortableColumn(nColumn))
        return nRow;
    const CPodcast* podcast = GetPodcast(nRow);
    const bool ascending = m_header.m_bAscending != 0;
    // The other rows are in order: the row goes before the first of them it sorts before,
    // so after those with an equal key.
    int target = 0;
    for (int row = 0; row < GetItemCount(); ++row) {
        if (row == nRow)
            continue;
        if (SortsBefore(podcast, GetPodcast(row), nColumn, ascending))
            break;
        ++target;
    }
    if (target != nRow)
        MoveItem(nRow, target);
    return target;
}

void CPodcastList::FillPodcastCells(int nRow, const CPodcast& podcast)
{
    SetItemText(nRow, PODCAST_COLUMN_TITLE, podcast.m_strTitle);
    if (podcast.m_timePublished != 0)
        SetItemText(nRow, PODCAST_COLUMN_DATE, FormatLocalTime(podcast.m_timePublished, "%Y-%m-%d"));
    // A feed longer than the read keeps says so before its description.
    const QString leftOut = GetLeftOutText(podcast);
    SetItemText(nRow, PODCAST_COLUMN_DESCRIPTION,
                leftOut.isEmpty() ? podcast.m_strDescription : leftOut + u' ' + podcast.m_strDescription);
}

QString CPodcastList::GetLeftOutText(const CPodcast& podcast)
{
    if (podcast.m_nItemsLeftOut <= 0)
        return {};
    return LoadResourceString(IDS_ITEMS_LEFT_OUT).arg(podcast.m_nItemsLeftOut).arg(ReadMaxFeedItems());
}

BOOL CPodcastList::SelectPodcastByUrl(const QString& strUrl)
{
    BOOL bFound = FALSE;
    const int count = GetItemCount();
    // Goes on after a match, since later rows still have to be cleared. An address found nowhere
    // leaves the list without a selection.
    for (int row = 0; row < count; ++row) {
        if (GetPodcast(row)->m_strUrl == strUrl) {
            SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            EnsureVisible(row, FALSE);
            bFound = TRUE;
        } else {
            SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
        }
    }
    return bFound;
}

CPodcast* CPodcastList::FindPodcastByFeed(const QString& strUrl, const CPodcast* pExcept) const
{
    const QString identity = FeedIdentity(strUrl);
    for (CPodcast* podcast : GetPodcasts())
        if (podcast != pExcept && FeedIdentity(podcast->m_strUrl) == identity)
            return podcast;
    return nullptr;
}

void CPodcastList::ShowSubscribed(const CPodcast& podcast)
{
    SelectPodcastByUrl(podcast.m_strUrl);
    QString text = LoadResourceString(IDS_ALREADY_SUBSCRIBED)
                       .arg(podcast.m_strTitle.isEmpty() ? podcast.m_strUrl : podcast.m_strTitle);
    ::SendMessage(AfxGetMainWnd(), WM_HOST_SHOW_FAILURE, reinterpret_cast<WPARAM>(&text), 0);
}

void CPodcastList::AddPodcastRow(CPodcast* pPodcast)
{
    int row = InsertItem(GetItemCount(), LoadResourceString(IDS_FETCHING));
    SetItemText(row, PODCAST_COLUMN_TITLE, pPodcast->m_strUrl);
    SetItemData(row, reinterpret_cast<DWORD_PTR>(pPodcast));
    row = PlaceInSortOrder(row);
    SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EnsureVisible(row, FALSE);
    NoteArchiveChanged();
}

void CPodcastList::UpdateAll()
{
    const QString fetching = LoadResourceString(IDS_FETCHING);
    const int count = GetItemCount();
    for (int row = 0; row < count; ++row) {
        SetItemText(row, PODCAST_COLUMN_STATE, fetching);
        GetPodcast(row)->StartFetch();
    }
    m_nCheckRuns = count > 0 ? CCheckRuns::All : CCheckRuns::None;
    Invalidate(FALSE);
    NoteFetchStateChanged(g_pShownPodcast.load());
    // With nothing to fetch the check has ended already (a new machine's empty list still
    // synchronises, and gets the subscriptions made elsewhere).
    if (count == 0 && m_checkEnded)
        m_checkEnded(true);
}

void CPodcastList::OnPodcastUpdate()
{
    const QString fetching = LoadResourceString(IDS_FETCHING);
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) {
        SetItemText(row, PODCAST_COLUMN_STATE, fetching);
        CPodcast* podcast = GetPodcast(row);
        podcast->StartFetch();
        NoteFetchStateChanged(podcast);
        if (m_nCheckRuns == CCheckRuns::None)
            m_nCheckRuns = CCheckRuns::Some;
    }
    Invalidate(FALSE);
}

void CPodcastList::OnPodcastLoadOlder()
{
    const QString fetching = LoadResourceString(IDS_FETCHING);
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) {
        CPodcast* podcast = GetPodcast(row);
        if (!podcast->CanLoadOlderEpisodes())
            continue;
        SetItemText(row, PODCAST_COLUMN_STATE, fetching);
        podcast->StartFetch(true);
        NoteFetchStateChanged(podcast);
        QString text = LoadResourceString(IDS_LOADING_OLDER)
                           .arg(podcast->m_strTitle.isEmpty() ? podcast->m_strUrl : podcast->m_strTitle);
        ::SendMessage(AfxGetMainWnd(), WM_HOST_SHOW_STATUS, reinterpret_cast<WPARAM>(&text), 0);
    }
    Invalidate(FALSE);
}

BOOL CPodcastList::SelectedCanLoadOlder()
{
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED))
        if (GetPodcast(row)->CanLoadOlderEpisodes())
            return TRUE;
    return FALSE;
}

void CPodcastList::OnUpdatePodcastLoadOlder(CCmdUI* pCmdUI) { pCmdUI->Enable(SelectedCanLoadOlder()); }

void CPodcastList::OnPodcastOpen()
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, ID_PODCAST_OPEN, 0);
}

void CPodcastList::OnUpdatePodcastOpen(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }

void CPodcastList::OnPodcastSetting()
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, ID_PODCAST_SETTING, 0);
}

void CPodcastList::OnItemStateChanged() { ShowFocusedPodcast(); }

void CPodcastList::ShowFocusedPodcast()
{
    if (!EpisodeListReady())
        return;
    const int focused = GetNextItem(-1, LVNI_FOCUSED);
    CPodcast* podcast = focused >= 0 ? GetPodcast(focused) : nullptr;
    // Selection changes lead here too; the comparison avoids refilling the episode list while the
    // focused podcast is the same.
    if (podcast != g_pShownPodcast.load())
        g_pEpisodeList->ShowPodcast(podcast);
}

QString CPodcastList::GetFailureText(const CPodcast& podcast)
{
    return podcast.m_strError.isEmpty() ? LoadResourceString(IDS_FETCH_FAILED) : podcast.m_strError;
}

QString CPodcastList::GetToolTipText(int nRow)
{
    if (nRow < 0 || nRow >= GetItemCount())
        return {};
    CPodcast& podcast = *GetPodcast(nRow);
    QString text = podcast.m_nStatus == FETCH_OK ? GetLeftOutText(podcast) : GetFailureText(podcast);
    // What its downloads take on the disk, when it has any.
    const CDiskUse use = PodcastDiskUse(podcast);
    if (use.nFiles > 0)
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) +
                LoadResourceString(IDS_DISK_USE_TIP).arg(FormatFileSize(use.nBytes));
    return text;
}

QString CPodcastList::GetLabelTipText(int nRow, int nColumn)
{
    if (nRow < 0 || nRow >= GetItemCount() || nColumn == PODCAST_COLUMN_STATE)
        return {};
    // The texts run from the indent to the column's right edge.
    const QString text = GetItemText(nRow, nColumn).trimmed();
    const int nWidth = GetColumnWidth(nColumn) - nCellTextIndent;
    QFont font = GetListFont()->GetQFont();
    if (nColumn == PODCAST_COLUMN_TITLE) {
        if (const int nNew = GetPodcast(nRow)->CountNewEpisodes(); nNew > 0) {
            font.setBold(true);
            return TextCutOff(text + QStringLiteral(" (%1)").arg(nNew), nWidth, font).isEmpty() ? QString() : text;
        }
    }
    return TextCutOff(text, nWidth, font);
}

void CPodcastList::OnContextMenu(CWnd*, CPoint pos)
{
    if (pos.x == -1 && pos.y == -1) {
        // From the keyboard: below the focused row, or at the top of the rows.
        CRect rcRow;
        const int focused = GetNextItem(-1, LVNI_FOCUSED);
        if (focused < 0 || !GetItemRect(focused, &rcRow, LVIR_BOUNDS))
            rcRow = CRect{0, 0, 0, GetHeaderHeight()};
        pos = CPoint{rcRow.left, rcRow.bottom};
        ClientToScreen(&pos);
    }

    const UINT selected = GetSelectedCount();
    CMenu menu;
    if (!menu.LoadMenu(selected < 1 ? IDR_MENU_NONE : IDR_MENU_SELECTED))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    if (selected >= 1) {
        if (!SelectedAreIdle())
            popup->EnableMenuItem(ID_PODCAST_UPDATE, MF_BYCOMMAND | MF_GRAYED);
        if (!SelectedCanLoadOlder())
            popup->EnableMenuItem(ID_PODCAST_LOAD_OLDER, MF_BYCOMMAND | MF_GRAYED);
        if (selected > 1) {
            popup->EnableMenuItem(ID_PODCAST_DESCRIPTION, MF_BYCOMMAND | MF_GRAYED);
            popup->EnableMenuItem(ID_PODCAST_SETTING, MF_BYCOMMAND | MF_GRAYED);
        }
    }
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pos.x, pos.y, this);
}

BOOL CPodcastList::SelectedAreIdle()
{
    // The walk stops at the first busy podcast.
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED))
        if (IsBusy(*GetPodcast(row)))
            return FALSE;
    return TRUE;
}

void CPodcastList::OnUpdatePodcastUpdate(CCmdUI* pCmdUI)
{
    // The count is needed because SelectedAreIdle is TRUE for an empty selection.
    pCmdUI->Enable(GetSelectedCount() >= 1 && SelectedAreIdle());
}

void CPodcastList::OnUpdatePodcastDescription(CCmdUI* pCmdUI) { pCmdUI->Enable(GetSelectedCount() == 1); }

void CPodcastList::OnUpdatePodcastRemove(CCmdUI* pCmdUI) { pCmdUI->Enable(GetSelectedCount() >= 1); }

void CPodcastList::OnPodcastRemove()
{
    if (GetSelectedCount() < 1)
        return;
    CPodcastDeleteDlg dlg(this);
    if (dlg.DoModal() == IDCANCEL)
        return;
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(-1, LVNI_SELECTED))
        RemovePodcastRow(row, dlg.m_bDeleteFiles);
    NoteArchiveChanged();
}

void CPodcastList::RemovePodcastKeepingFiles(CPodcast* pPodcast)
{
    const int row = FindPodcastRow(pPodcast);
    if (row < 0)
        return;
    RemovePodcastRow(row, FALSE);
    NoteArchiveChanged();
}

void CPodcastList::RemovePodcastRow(int row, BOOL bDeleteFiles)
{
    CPodcast* podcast = GetPodcast(row);
    // Deleting the focused row moves the focus on, and the episode list follows it.
    DeleteItem(row);
    if (GetItemCount() == 0 && EpisodeListReady())
        g_pEpisodeList->ShowPodcast(nullptr);
    else if (g_pShownPodcast.load() == podcast)
        ShowFocusedPodcast();
    // Only files the application downloaded, and the folder only when that leaves it empty.
    if (bDeleteFiles)
        DeletePodcastDownloads(*podcast);
    podcast->DeleteEpisodes(*podcast->m_pEpisodes, FALSE);
    DestroyPodcast(podcast);
}

void CPodcastList::OnPodcastDescription()
{
    const int row = GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    const CPodcast* podcast = GetPodcast(row);
    CDescriptionDlg dlg(this);
    dlg.m_strDescription = podcast->m_strDescription;
    dlg.m_strLabel1 = LoadResourceString(CDescriptionDlg::IDS_LABEL_PODCAST);
    dlg.m_strValue1 = podcast->m_strTitle;
    dlg.m_strLabel2 = LoadResourceString(CDescriptionDlg::IDS_LABEL_ADDRESS);
    dlg.m_strValue2 = podcast->m_strUrl;
    dlg.m_arrArtwork = {podcast->m_strImage};
    dlg.DoModal();
}

void CPodcastList::OnPodcastHistory()
{
    CPodcastHistoryDlg dlg(this);
    dlg.m_pHistory = &m_mapHistory;
    dlg.DoModal();
    NoteArchiveChanged(); // entries may have been removed
}

void CPodcastList::OnPodcastMarkAllPlayed()
{
    for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(row, LVNI_SELECTED)) {
        CPodcast* podcast = GetPodcast(row);
        CSingleLock lock(podcast->m_lock);
        for (CEpisode* episode : *podcast->m_pEpisodes)
            if (!episode->m_bPlayed || episode->m_bNew)
                episode->SetPlayed(TRUE);
    }
    RepaintListeningState();
}

void CPodcastList::OnUpdatePodcastMarkAllPlayed(CCmdUI* pCmdUI) { pCmdUI->Enable(GetSelectedCount() >= 1); }

void RepaintListeningState()
{
    for (CWnd* list : {static_cast<CWnd*>(g_pPodcastList), static_cast<CWnd*>(g_pEpisodeList)})
        if (list && list->GetSafeHwnd())
            list->Invalidate(FALSE);
}

void CPodcastList::DestroyPodcast(CPodcast* pPodcast)
{
    DetachPodcast(pPodcast);
    delete pPodcast;
}

void CPodcastList::LeaveToProcessEnd(CPodcast* pPodcast)
{
    DetachPodcast(pPodcast);
    // Still reachable, so leak checkers see memory in use rather than lost. Its threads
    // (a fetch still running, a queue pump) end with the process; its downloads were
    // stopped by the save.
    static auto* const left = new std::vector<CPodcast*>;
    left->push_back(pPodcast);
}

void CPodcastList::DetachPodcast(CPodcast* pPodcast)
{
    if (m_pSnapshot)
        m_pSnapshot->Forget(pPodcast);
    // The episode list never keeps rows of a podcast that goes.
    if (EpisodeListReady() && g_pShownPodcast.load() == pPodcast)
        g_pEpisodeList->ShowPodcast(nullptr);
    for (const CEpisode* episode : *pPodcast->m_pEpisodes)
        ForgetPlaybackOf(episode);
    if (CWnd* parent = GetParent()) {
        NMLISTVIEW nm;
        nm.hdr.hwndFrom = GetSafeHwnd();
        nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
        nm.hdr.code = PLN_PODCASTDESTROYING;
        nm.lParam = reinterpret_cast<LPARAM>(pPodcast);
        parent->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    }
}

void CPodcastList::OnHeaderClick(NMHDR* pNMHDR, LRESULT* pResult)
{
    const auto* header = reinterpret_cast<const NMHEADER*>(pNMHDR);
    m_header.m_bAscending = !m_header.m_bAscending;
    m_header.m_nSortColumn = header->iItem;
    m_bSorted = IsSortableColumn(header->iItem);
    SortRows(header->iItem);
    m_header.Invalidate(FALSE);
    *pResult = 0;
}

void CPodcastList::SortRows(int nColumn)
{
    // Sorts by rebuilding: the records stay where they are while their rows are deleted and added
    // again. Selection and focus are kept by podcast, not by row number, since a selected row 2
    // may come back as row 0.
    std::vector<CPodcast*> podcasts = GetPodcasts();
    QHash<const CPodcast*, UINT> states;
    for (size_t row = 0; row < podcasts.size(); ++row)
        states.insert(podcasts[row], GetItemState(static_cast<int>(row), LVIS_SELECTED | LVIS_FOCUSED));
    if (IsSortableColumn(nColumn)) {
        const bool ascending = m_header.m_bAscending != 0;
        // std::sort may reorder podcasts that compare equal, such as two with the same date.
        std::sort(podcasts.begin(), podcasts.end(), [nColumn, ascending](const CPodcast* a, const CPodcast* b) {
            return SortsBefore(a, b, nColumn, ascending);
        });
    }
    // From here until the loop ends, the vector holds the pointers to records that have no row
    // yet.
    DeleteAllItems();
    for (CPodcast* podcast : podcasts) {
        OnPodcastFetched(podcast, FALSE, TRUE);
        // The podcast had no row, so OnPodcastFetched appended one, and it is the last.
        SetItemState(GetItemCount() - 1, states.value(podcast), LVIS_SELECTED | LVIS_FOCUSED);
    }
}

void CPodcastList::OnPaint()
{
    CPaintDC dc(this);
    CRect rcClient;
    GetClientRect(&rcClient);
    // The header is a window of its own: the rows never paint over it.
    dc.ExcludeClipRect(CRect{rcClient.left, rcClient.top, rcClient.right, rcClient.top + GetHeaderHeight()});
    CBufferedDC buf(&dc, &rcClient, FALSE);
    PaintRows(buf, rcClient);
}

void CPodcastList::PaintEmptyHint(CDC& dc, const CRect& rcRows)
{
    // On the background of the rows' area, so that it reads as a note and not as a row.
    const CRect rcHint{rcRows.left + nCellTextIndent, rcRows.top, rcRows.right - nCellTextIndent,
                       std::min(rcRows.bottom, rcRows.top + nEmptyHintRows * m_nRowHeight)};
    dc.FillSolidRect(CRect{rcRows.left, rcHint.top, rcRows.right, rcHint.bottom}, EpisodeColors::crListBackground);
    CFont* oldFont = dc.SelectObject(GetListFont());
    CRect rcText = rcHint;
    rcText.top += (m_nRowHeight - dc.GetTextExtent(QStringLiteral("X")).cy) / 2;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(crHintText);
    dc.DrawText(LoadResourceString(IDS_NO_PODCASTS), &rcText, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    dc.SelectObject(oldFont);
}

void CPodcastList::PaintRows(CDC& dc, const CRect& rcClient)
{
    using namespace EpisodeColors;
    CRect rcClip;
    dc.GetClipBox(&rcClip);
    dc.FillSolidRect(rcClip, crListBackground);

    CFont* font = GetListFont();
    CEpisodePainter painter(&dc, font, font);
    CHeaderCtrl* header = GetHeaderCtrl();
    const int columns = header ? header->GetItemCount() : 0;
    const int count = GetItemCount();
    const int scrollX = GetScrollPos(SB_HORZ);
    const int rowHeight = m_nRowHeight;
    const BOOL bListFocus = GetFocus() == this;
    const int top = GetTopIndex();
    const int end = top + GetCountPerPage() + 1;
    // A square in the title cell, one pixel inside the row.
    const int nThumbnail = AnyPodcastHasArtwork(GetPodcasts()) ? std::max(0, rowHeight - 2) : 0;

    int y = rcClient.top + GetHeaderHeight();
    if (count == 0)
        PaintEmptyHint(dc, CRect{rcClient.left, y, rcClient.right, rcClient.bottom});
    for (int row = top; row < end; ++row, y += rowHeight) {
        const CRect rcRow{rcClient.left, y, rcClient.right, y + rowHeight};
        CEpisodeRowState state;
        state.nRow = row;
        state.bListFocus = bListFocus;
        if (row < count) {
            state.bSelected = GetItemState(row, LVIS_SELECTED) != 0;
            state.bFocused = GetItemState(row, LVIS_FOCUSED) != 0;
        }
        if (count == 0 && row < nEmptyHintRows)
            continue; // the hint's place
        painter.PaintRowBackground(rcRow, state);
        if (row >= count)
            continue;

        CPodcast* podcast = GetPodcast(row);
        const COLORREF crText =
            CEpisodePainter::ReadableText(GetSysColor(state.bSelected ? COLOR_WINDOW : COLOR_WINDOWTEXT), state);
        for (int column = 0; column < columns; ++column) {
            CRect rcCell;
            header->GetItemRect(column, &rcCell);
            rcCell.left -= scrollX;
            rcCell.right -= scrollX;
            rcCell.top = rcRow.top;
            rcCell.bottom = rcRow.bottom;
            if (column == PODCAST_COLUMN_STATE) {
                const CBitmap* icon = podcast->m_bFetching ? &m_bmpFetching
                                      : podcast->m_nStatus != FETCH_OK ? &m_bmpFailed
                                                                       : nullptr;
                if (icon)
                    painter.PaintIcon(rcCell, *icon, CEpisodePainter::FrameIndex(state));
                continue;
            }
            rcCell.left += nCellTextIndent;
            if (column == PODCAST_COLUMN_TITLE && nThumbnail > 0) {
                const CRect rcThumb{rcCell.left, rcCell.top + 1, std::min(rcCell.right, rcCell.left + nThumbnail),
                                    rcCell.top + 1 + nThumbnail};
                PaintThumbnail(dc, rcThumb, CachedArtwork({podcast->m_strImage}, nThumbnail));
                rcCell.left += nThumbnail + nThumbnailGap;
            }
            if (column == PODCAST_COLUMN_TITLE) {
                if (const int nNew = podcast->CountNewEpisodes(); nNew > 0) {
                    painter.PaintCountedTitle(rcCell, GetItemText(row, column), nNew, crText);
                    continue;
                }
            }
            CFont* oldFont = dc.SelectObject(font);
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(crText);
            dc.DrawText(GetItemText(row, column), &rcCell, nCellTextFormat);
            dc.SelectObject(oldFont);
        }
    }
}
