#include "panel/panel.h"

#include "feed/feedaddress.h"
#include "framework/core/profile.h"
#include "framework/core/resources.h"
#include "framework/ui/buffereddc.h"
#include "framework/ui/cmdui.h"
#include "framework/ui/cursor.h"
#include "feed/feedaddress.h"
#include "dialogs/openpodcastdlg.h"
#include "dialogs/podcastsettingdlg.h"
#include "download/cleanup.h"
#include "framework/ui/dc.h"
#include "framework/ui/overlaywnd.h"
#include "host/globalfunc.h"
#include "panel/checkresults.h"
#include "panel/checktimer.h"
#include "panel/panelglobals.h"
#include "panel/panelsync.h"
#include "store/archivesaver.h"
#include "store/episode.h"
#include "store/globals.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "store/settings.h"
#include "views/episodelist.h"
#include "views/mirroredframes.h"
#include "views/podcastlist.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace {

// Resource ids of the panel.
constexpr UINT IDB_SPLITTER = 11510;
constexpr UINT IDB_BAR = 11643;
constexpr UINT IDB_GET_SKIN = 11644;
constexpr UINT IDB_CANCEL_SKIN = 11645;
constexpr UINT IDS_GET_TIP = 11509;
constexpr UINT IDS_CANCEL_TIP = 11511;
constexpr UINT IDS_SELECTED_COUNT = 11517;
// Frames side by side in a button's bitmap strip; the button is as wide as one frame.
constexpr int SKIN_FRAMES = 7;

// Colours of the splitter band, top to bottom.
constexpr COLORREF crSplitterFace = RGB(237, 237, 237);
constexpr COLORREF crSplitterTopLine = RGB(212, 211, 216);
constexpr COLORREF crSplitterLowerLine = RGB(212, 212, 212);
constexpr COLORREF crSplitterBottomLine = RGB(179, 179, 179);
// The panel's own background (the bar behind the buttons), also the shared panel brush.
constexpr COLORREF crPanelBackground = RGB(244, 244, 244);
// Opacity of the drag bar, of 255.
constexpr BYTE nDragBarAlpha = 120;
// How close the splitter may come to the panel's top and bottom edge while dragged.
constexpr int nSplitterMargin = 100;

constexpr DWORD dwChildListStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | LVS_REPORT;

// The layout the user made, kept for the next run.
const QString strLayoutSection = QStringLiteral("Podcast Layout");
const QString strListHeightEntry = QStringLiteral("PodcastListHeight");
const QString strPodcastColumnsEntry = QStringLiteral("PodcastColumns");
const QString strEpisodeColumnsEntry = QStringLiteral("EpisodeColumns");
// Stored widths beyond this are not taken (a hand-edited profile).
constexpr int nMaxStoredExtent = 10000;
// The least height the episode list keeps when the panel lays out a remembered list height.
constexpr int nMinEpisodeListHeight = 50;

// The column widths of a list as "24,250,90,500".
QString ColumnWidths(const CListCtrl& list)
{
    // Without a header control the result is an empty string, which SetColumnWidths ignores when
    // it is read back.
    QStringList widths;
    const CHeaderCtrl* header = list.GetHeaderCtrl();
    for (int i = 0; header && i < header->GetItemCount(); ++i)
        widths << QString::number(list.GetColumnWidth(i));
    return widths.join(u',');
}

// Gives the list the stored widths when there is one usable width for each of its columns.
void SetColumnWidths(CListCtrl& list, const QString& strWidths)
{
    const CHeaderCtrl* header = list.GetHeaderCtrl();
    const QStringList fields = strWidths.split(u',');
    if (!header || strWidths.isEmpty() || fields.size() != header->GetItemCount())
        return;
    // All fields are checked before the first width is set, so one bad field leaves every column
    // as it was: "24,x,90" changes nothing in a list of three columns.
    std::vector<int> widths;
    for (const QString& field : fields) {
        bool ok = false;
        const int width = field.toInt(&ok);
        if (!ok || width < 0 || width > nMaxStoredExtent)
            return;
        widths.push_back(width);
    }
    for (int i = 0; i < static_cast<int>(widths.size()); ++i)
        list.SetColumnWidth(i, widths[static_cast<size_t>(i)]);
}

void DrawHorizontalLine(CDC& dc, int y, int width, CPen& pen)
{
    // The earlier pen goes back in because the caller's pens are destroyed before the DC they were
    // selected into.
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(0, y);
    dc.LineTo(width, y);
    dc.SelectObject(old);
}

int ScreenHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CPodcastPanel, CWnd)
    ON_NOTIFY(LVN_ITEMCHANGED, IDC_EPISODE_LIST, OnLvnItemchanged)
    ON_NOTIFY(ELN_COMMANDSCHANGED, IDC_EPISODE_LIST, OnEpisodeCommandsChanged)
    ON_NOTIFY(PLN_PODCASTDESTROYING, IDC_PODCAST_LIST, OnPodcastDestroying)
    ON_COMMAND(ID_PODCAST_GET, OnPodcastGet)
    ON_COMMAND(ID_PODCAST_CANCEL, OnPodcastCancel)
    ON_UPDATE_COMMAND_UI(ID_PODCAST_GET, OnUpdatePodcastGet)
    ON_UPDATE_COMMAND_UI(ID_PODCAST_CANCEL, OnUpdatePodcastCancel)
    ON_COMMAND(ID_PODCAST_OPEN, OnPodcastOpen)
    ON_COMMAND(ID_PODCAST_SETTING, OnPodcastSetting)
    ON_UPDATE_COMMAND_UI(ID_PODCAST_SETTING, OnUpdatePodcastSetting)
    ON_COMMAND(ID_PODCAST_SYNC_NOW, OnPodcastSyncNow)
    ON_UPDATE_COMMAND_UI(ID_PODCAST_SYNC_NOW, OnUpdatePodcastSyncNow)
    ON_MESSAGE(WM_PODCAST_OPEN_SETTING, OnPodcastOpenSetting)
END_MESSAGE_MAP()

CPodcastPanel::CPodcastPanel()
{
    // Only the C++ objects are made here; their windows follow in OnCreate. The globals hold one
    // panel's objects, so a second panel alive at the same time would overwrite them.
    g_pPodcastList = new CPodcastList;
    g_pEpisodeList = new CEpisodeList;
    g_pListFont = new CFont;
    g_pListFont->CreateFont(13, QStringLiteral("Tahoma"));
    g_pPanelBrush = new CBrush(crPanelBackground);
}

CPodcastPanel::~CPodcastPanel()
{
    // The lists' own destruction (the archive save above all) runs while they are whole.
    DestroyWindow();
    // Each pointer is cleared as its object goes, because code such as SetPlayPodcast and OnSize
    // tests them for null.
    delete g_pPodcastList;
    g_pPodcastList = nullptr;
    delete g_pEpisodeList;
    g_pEpisodeList = nullptr;
    delete g_pListFont;
    g_pListFont = nullptr;
    delete g_pPanelBrush;
    g_pPanelBrush = nullptr;
}

void CPodcastPanel::SetBrellinPlayer(CBrellinPlayWnd* pPlayer) { g_pPlayer = pPlayer; }

// The panel must have been constructed, as the list pointer is used without a test.
void CPodcastPanel::SetProcessEndsAfterDestroy(BOOL bEnds) { g_pPodcastList->LeaveRecordsToProcessEnd(bEnds); }

// The text comes from the host's resources, so it is not handed to a printf-style
// formatter.
QString CPodcastPanel::FormatSelectedCount(const QString& format, int n)
{
    // One pass over the text: "%%" becomes "%", the first "%d" becomes the number, and everything
    // else is copied as it stands, including a later "%d" or a "%" at the very end. "%d of 100%%,
    // %d" with n = 3 gives "3 of 100%, %d".
    QString text;
    bool bNumberDone = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size()) {
            if (format[i + 1] == u'%') {
                text += u'%';
                ++i;
                continue;
            }
            if (format[i + 1] == u'd' && !bNumberDone) {
                text += QString::number(n);
                bNumberDone = true;
                ++i;
                continue;
            }
        }
        text += format[i];
    }
    return text;
}

int CPodcastPanel::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The bar behind the buttons shows the panel's background, which the button skins share.
    if (QWidget* w = GetWidget()) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, QColor(GetRValue(crPanelBackground), GetGValue(crPanelBackground),
                                                  GetBValue(crPanelBackground)));
        w->setPalette(palette);
        w->setAutoFillBackground(true);
    }

    // The podcast list loads the archive while it is created, before the episode list
    // exists.
    m_nWantedListHeight = InitialListHeight(ScreenHeight());
    const CRect rcList{0, 0, 0, m_nWantedListHeight};
    if (!g_pPodcastList->Create(dwChildListStyle, rcList, this, IDC_PODCAST_LIST))
        return -1;
    if (!g_pEpisodeList->Create(dwChildListStyle, CRect{}, this, IDC_EPISODE_LIST))
        return -1;

    m_bmpSplitter.LoadBitmap(IDB_SPLITTER);
    m_bmpBar.LoadBitmap(IDB_BAR);
    m_nBarHeight = m_bmpBar.GetSize().cy;

    if (!CreateSkinButton(m_btnGet, ID_PODCAST_GET, IDB_GET_SKIN, IDS_GET_TIP, m_nGetWidth) ||
        !CreateSkinButton(m_btnCancel, ID_PODCAST_CANCEL, IDB_CANCEL_SKIN, IDS_CANCEL_TIP, m_nCancelWidth))
        return -1;
    RestoreLayout();
    m_pSync = std::make_unique<CPanelSync>(*this);
    m_pSync->SetPasswordLookup(m_syncPasswordLookup);
    SetListeningChangedHook([this] { m_pSync->NoteListeningChanged(); });
    // Each check of all podcasts is followed by a sync, when one is set up and turned on;
    // a check of some podcasts too while the last sync failed.
    g_pPodcastList->SetCheckEnded([this](bool bAllPodcasts) { m_pSync->CheckEnded(bAllPodcasts); });
    m_pSync->ShowLastOutcome();
    return 0;
}

void CPodcastPanel::RestoreLayout()
{
    IAppProfile* profile = AfxGetProfile();
    // The first layout (OnSize) keeps the list's height, so giving the list its height here
    // is enough.
    const int height = profile->GetProfileInt(strLayoutSection, strListHeightEntry, -1);
    if (height >= 0 && height <= nMaxStoredExtent) {
        m_nWantedListHeight = height;
        CRect rcList;
        g_pPodcastList->GetWindowRect(&rcList);
        g_pPodcastList->MoveWindow(0, 0, rcList.Width(), height, FALSE);
    }
    SetColumnWidths(*g_pPodcastList, profile->GetProfileString(strLayoutSection, strPodcastColumnsEntry));
    SetColumnWidths(*g_pEpisodeList, profile->GetProfileString(strLayoutSection, strEpisodeColumnsEntry));
}

void CPodcastPanel::SaveLayout()
{
    // Never laid out (no size yet): nothing the user made.
    if (m_nBarTop <= 0 || !g_pPodcastList || !g_pPodcastList->GetSafeHwnd() || !g_pEpisodeList ||
        !g_pEpisodeList->GetSafeHwnd())
        return;
    IAppProfile* profile = AfxGetProfile();
    // The list starts at y = 0, so the splitter's top is also the list's height, and RestoreLayout
    // can use it as such.
    profile->WriteProfileInt(strLayoutSection, strListHeightEntry, m_nSplitterTop);
    profile->WriteProfileString(strLayoutSection, strPodcastColumnsEntry, ColumnWidths(*g_pPodcastList));
    profile->WriteProfileString(strLayoutSection, strEpisodeColumnsEntry, ColumnWidths(*g_pEpisodeList));
}

// How long the sync at quit may take before it is given up; what it did not send goes the
// next time.
constexpr int kQuitSyncMs = 10000;

void CPodcastPanel::OnDestroy()
{
    // Parents go first: the lists are still whole here, so the last sync can run on them
    // (bounded in time) or be stopped before they go.
    if (m_pSync)
        m_pSync->SyncAtQuit(kQuitSyncMs);
    g_pPodcastList->SetCheckEnded(nullptr);
    SetListeningChangedHook(nullptr);
    SaveLayout();
    CWnd::OnDestroy();
}

BOOL CPodcastPanel::CreateSkinButton(CxSkinButtonEx& button, UINT nID, UINT nSkinID, UINT nToolTipID, int& nWidth)
{
    CBitmap skin;
    skin.LoadBitmap(nSkinID);
    // Mirroring has to come before SetSkin5, where the button takes its copy of the strip.
    if (CGlobalFunc::IsRTLReading())
        MirrorFramesInPlace(skin, SKIN_FRAMES);
    const CSize size = skin.GetSize();
    // A strip 175 pixels wide gives 175 / 7 = 25. The width also goes back to the caller, because
    // ResizeList needs it to place the buttons.
    nWidth = size.cx / SKIN_FRAMES;
    if (!button.Create(QString(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                       CRect{0, 0, nWidth, size.cy}, this, nID))
        return FALSE;
    // The button keeps its own copy of the strip; ours goes when this function returns.
    button.SetSkin5(skin, 0, 0, 0, 0);
    button.SetToolTipText(LoadResourceString(nToolTipID));
    return TRUE;
}

void CPodcastPanel::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    if (!g_pPodcastList || !g_pPodcastList->GetSafeHwnd())
        return;
    // The wanted height, not the list's present one: a panel made lower and then higher
    // again shows the list as high as before.
    ResizeList(m_nWantedListHeight);
}

int CPodcastPanel::ListHeightFor(int nWanted, int nClientHeight) const
{
    // Below the button bar the episode list keeps room for its header and a row; a panel
    // too low for that and a podcast list of the same lays out as it can.
    const int limit = nClientHeight - m_nSplitterHeight - m_nBarHeight - nMinEpisodeListHeight;
    return std::max(limit >= nMinEpisodeListHeight ? std::min(nWanted, limit) : nWanted, 0);
}

void CPodcastPanel::ResizeList(int nWanted)
{
    CRect rcClient;
    GetClientRect(&rcClient);
    const int width = rcClient.Width();
    m_nWantedListHeight = std::max(nWanted, 0);
    // A height remembered from a larger screen would hide the splitter, the button bar and
    // the episode list for good.
    const int nHeight = ListHeightFor(m_nWantedListHeight, rcClient.Height());

    g_pPodcastList->MoveWindow(0, 0, width, nHeight, TRUE);
    m_nSplitterTop = nHeight;
    m_nBarTop = nHeight + m_nSplitterHeight;
    const int episodesTop = m_nBarTop + m_nBarHeight;
    g_pEpisodeList->MoveWindow(0, episodesTop, width, std::max(rcClient.Height() - episodesTop, 0), TRUE);

    constexpr UINT moveOnly = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    m_btnCancel.SetWindowPos(nullptr, width - m_nCancelWidth - 10, m_nBarTop + 1, 0, 0, moveOnly);
    m_btnGet.SetWindowPos(nullptr, width - m_nGetWidth - m_nCancelWidth - 10, m_nBarTop + 1, 0, 0, moveOnly);
    m_rcStatus = CRect{10, m_nBarTop + 1, 300, m_nBarTop + 1 + m_nBarHeight};
    Invalidate(TRUE);
}

void CPodcastPanel::OnPaint()
{
    CPaintDC dc(this);
    CRect rcClient;
    GetClientRect(&rcClient);
    // Declared after dc, so it is destroyed first, while the paint DC it refers to still exists.
    CBufferedDC buf(&dc, &rcClient, FALSE);
    const int width = rcClient.Width();
    buf.FillSolidRect(rcClient, GetBackgroundColor());

    buf.FillSolidRect(0, m_nSplitterTop, width, m_nSplitterHeight, crSplitterFace);
    CPen penTop(PS_SOLID, 1, crSplitterTopLine);
    CPen penWhite(PS_SOLID, 1, RGB(255, 255, 255));
    CPen penLower(PS_SOLID, 1, crSplitterLowerLine);
    CPen penBottom(PS_SOLID, 1, crSplitterBottomLine);
    // Two lines at the top edge of the band and two at the bottom: a band 8 high starting at 200
    // gets them at 200, 201, 206 and 207.
    DrawHorizontalLine(buf, m_nSplitterTop, width, penTop);
    DrawHorizontalLine(buf, m_nSplitterTop + 1, width, penWhite);
    DrawHorizontalLine(buf, m_nSplitterTop + m_nSplitterHeight - 2, width, penLower);
    DrawHorizontalLine(buf, m_nSplitterTop + m_nSplitterHeight - 1, width, penBottom);

    // Painting can happen without an episode list window; the count is then 0 and no text is
    // drawn.
    const int selected = g_pEpisodeList && g_pEpisodeList->GetSafeHwnd() ? g_pEpisodeList->GetSelectedCount() : 0;
    if (selected >= 1) {
        const QString text = FormatSelectedCount(LoadResourceString(IDS_SELECTED_COUNT), selected);
        CFont* oldFont = buf.SelectObject(g_pListFont);
        buf.SetBkMode(TRANSPARENT);
        buf.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        CRect rcText = m_rcStatus;
        buf.DrawText(text, &rcText, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        buf.SelectObject(oldFont);
    }
}

void CPodcastPanel::OnMouseMove(UINT nFlags, CPoint point)
{
    // m_bSplitterHot has two meanings: with the button up it says that the pointer is over the
    // splitter, with the button down that the splitter is being dragged. It is not recomputed
    // while the button is down, so a drag goes on when the pointer leaves the band, and a press
    // made elsewhere does not become a drag by crossing it.
    if (!(nFlags & MK_LBUTTON)) {
        m_bSplitterHot = m_nSplitterTop < point.y && point.y < m_nSplitterTop + m_nSplitterHeight;
    } else if (m_bSplitterHot) {
        CRect rcClient;
        GetClientRect(&rcClient);
        CPoint clamped = point;
        clamped.y = std::max(clamped.y, rcClient.top + nSplitterMargin);
        // In a client area 600 high the pointer counts as 100 to 500. In a panel lower than twice
        // the margin the two limits cross, and this one wins because it is applied last: height
        // 150 gives 50.
        clamped.y = std::min(clamped.y, rcClient.bottom - nSplitterMargin);
        OnDragging(clamped);
    }
    SetCursor(LoadStandardCursor(m_bSplitterHot ? IDC_SIZENS : IDC_ARROW));
    CWnd::OnMouseMove(nFlags, point);
}

void CPodcastPanel::OnLButtonDown(UINT nFlags, CPoint point)
{
    StartSplitterDrag(point);
    CWnd::OnLButtonDown(nFlags, point);
}

// The second of two quick presses arrives as a double click instead of a button down, so it has to
// start a drag as well.
void CPodcastPanel::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    StartSplitterDrag(point);
    CWnd::OnLButtonDblClk(nFlags, point);
}

void CPodcastPanel::StartSplitterDrag(CPoint point)
{
    if (!m_bSplitterHot)
        return;
    // With the capture the panel goes on getting mouse messages when the pointer leaves it, the
    // release of the button included.
    SetCapture();
    SetCursor(LoadStandardCursor(IDC_SIZENS));
    // Where in the band the pointer took hold, so that the splitter does not jump to the pointer.
    // With the splitter at 200 and a press at 203 the offset is 3, and a drop at 303 makes the
    // list 300 high.
    m_nGrabOffset = point.y - m_nSplitterTop;
    BeginDrag(point);
}

void CPodcastPanel::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_bSplitterHot) {
        m_bSplitterHot = FALSE;
        ReleaseCapture();
        EndDrag();
        // The drop uses the last dragged position, which OnMouseMove has kept within the margins,
        // and not the point of this message. Without any movement it is still the press point, so
        // the height stays the same.
        CPoint ptDrop = m_ptDrag;
        ScreenToClient(&ptDrop);
        ResizeList(ptDrop.y - m_nGrabOffset);
    }
    CWnd::OnLButtonUp(nFlags, point);
}

void CPodcastPanel::OnCancelMode()
{
    AbandonDrag();
    CWnd::OnCancelMode();
}

void CPodcastPanel::AbandonDrag()
{
    // The flag is also set when the pointer merely rests on the splitter; only the capture tells
    // that a drag is under way. ResizeList is not called, so the list keeps the height it had
    // before the drag.
    if (!m_bSplitterHot || !GetCapture() || GetCapture() != this)
        return;
    m_bSplitterHot = FALSE;
    ReleaseCapture();
    EndDrag();
}

// The drag feedback: a bar of tiles of bitmap 11510 across the panel's width, shown over
// whatever is below it at 120/255 opacity, following the pointer.
void CPodcastPanel::BeginDrag(CPoint point)
{
    ClientToScreen(&point);
    m_ptDrag = point;
    const int h = m_bmpSplitter.GetSize().cy;
    CRect rcWindow;
    GetWindowRect(&rcWindow);
    // Centred on the pointer. Adding the full h to the top keeps an odd height whole: h = 9 at y =
    // 300 gives 296 to 305.
    m_rcDrag = CRect{rcWindow.left, m_ptDrag.y - h / 2, rcWindow.right, m_ptDrag.y - h / 2 + h};
}

void CPodcastPanel::OnDragging(CPoint point)
{
    ClientToScreen(&point);
    CRect rcNew = m_rcDrag;
    // The bar moves by the distance from the previous point and only vertically, so it always
    // spans the panel's width.
    OffsetRect(&rcNew, 0, point.y - m_ptDrag.y);

    const CSize tile = m_bmpSplitter.GetSize();
    if (tile.cx > 0 && tile.cy > 0 && !rcNew.IsRectEmpty()) {
        QImage bar(rcNew.Width(), rcNew.Height(), QImage::Format_RGB32);
        bar.fill(Qt::white);
        {
            // The painter has its own block because it must have finished with the image before
            // the overlay takes it.
            QPainter painter(&bar);
            // The last tile may run over the edge and is cut off there: a bar 100 wide with tiles
            // of 30 draws at 0, 30, 60 and 90.
            for (int x = 0; x < bar.width(); x += tile.cx)
                painter.drawImage(x, 0, m_bmpSplitter.GetImage());
        }
        // Made at the first movement of the first drag and kept for later ones; EndDrag only hides
        // it.
        if (!m_pDragOverlay) {
            m_pDragOverlay = std::make_unique<COverlayWnd>();
            m_pDragOverlay->Create();
        }
        m_pDragOverlay->SetImage(bar, nDragBarAlpha);
        m_pDragOverlay->ShowAt(rcNew);
    }
    // Recorded even when no bar could be drawn, since OnLButtonUp takes the drop position from
    // here.
    m_ptDrag = point;
    m_rcDrag = rcNew;
}

void CPodcastPanel::EndDrag()
{
    if (m_pDragOverlay)
        m_pDragOverlay->Hide();
}

BOOL CPodcastPanel::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // This message comes with pointer movement over the panel, so the buttons also catch up with
    // changes that sent no notification, such as an episode's status.
    UpdateDialogControls(this, FALSE);
    return CWnd::OnSetCursor(pWnd, nHitTest, message);
}

void CPodcastPanel::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CWnd::OnShowWindow(bShow, nStatus);
    if (bShow != TRUE)
        return;
    if (!g_bFirstShowDone) {
        g_bFirstShowDone = true;
        if (g_pPodcastList->GetItemCount() > 0) {
            g_pPodcastList->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            g_pEpisodeList->ShowPodcast(g_pPodcastList->GetPodcast(0));
        }
        // Downloads the rules let go since the last run go before anything new comes.
        CleanUpPodcasts(g_pPodcastList->GetPodcasts());
        if (CanUpdate())
            g_pPodcastList->UpdateAll();
        m_pCheckTimer = std::make_unique<CCheckTimer>();
        m_pCheckTimer->Start();
    }
    g_pPodcastList->SetFocus();
}

void CPodcastPanel::OnLvnItemchanged(NMHDR*, LRESULT* pResult)
{
    InvalidateRect(&m_rcStatus, FALSE);
    // Get and Cancel follow the selection at once, not only when the pointer moves here.
    UpdateDialogControls(this, FALSE);
    *pResult = 0;
}

void CPodcastPanel::OnEpisodeCommandsChanged(NMHDR*, LRESULT* pResult)
{
    // The rows may have been refilled without a change of state (another podcast shown):
    // the count of selected rows is drawn anew.
    InvalidateRect(&m_rcStatus, FALSE);
    UpdateDialogControls(this, FALSE);
    *pResult = 0;
}

void CPodcastPanel::OnPodcastDestroying(NMHDR* pNMHDR, LRESULT* pResult)
{
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(pNMHDR);
    // Only the addresses are compared; the podcast is being destroyed and is not accessed.
    if (reinterpret_cast<CPodcast*>(nm->lParam) == m_pPlayPodcast)
        m_pPlayPodcast = nullptr;
    *pResult = 0;
}

void CPodcastPanel::OnPodcastGet() { g_pEpisodeList->DownloadSelected(); }

void CPodcastPanel::OnPodcastCancel() { g_pEpisodeList->CancelSelected(); }

// Reached through the message map when UpdateDialogControls asks for the button's state.
void CPodcastPanel::OnUpdatePodcastGet(CCmdUI* pCmdUI) { pCmdUI->Enable(g_pEpisodeList->CanDownloadSelected()); }

void CPodcastPanel::OnUpdatePodcastCancel(CCmdUI* pCmdUI) { pCmdUI->Enable(g_pEpisodeList->CanCancelSelected()); }

void CPodcastPanel::OnPodcastOpen()
{
    COpenPodcastDlg dlg(this);
    if (dlg.DoModal() != IDOK)
        return;
    Subscribe(dlg.m_strUrl);
}

void CPodcastPanel::Subscribe(const QString& strLink, int nFirstDownload)
{
    // A podcast link ("feed://", "itpc://") is subscribed as the feed address it names.
    const QString strUrl = FeedAddressFromLink(strLink);
    // One subscription per feed: an address of a subscribed feed, however written, selects
    // that podcast. One that leads there through a page or a move is told after its fetch.
    if (CPodcast* existing = g_pPodcastList->FindPodcastByFeed(strUrl)) {
        g_pPodcastList->ShowSubscribed(*existing);
        return;
    }
    auto* podcast = new CPodcast;
    podcast->m_strUrl = strUrl;
    podcast->m_nFirstDownload = nFirstDownload;
    g_pPodcastList->AddPodcastRow(podcast);
    podcast->StartFetch();
}

void CPodcastPanel::SetSyncPasswordLookup(std::function<QString(const QString&, const QString&)> lookup)
{
    m_syncPasswordLookup = std::move(lookup);
    if (m_pSync)
        m_pSync->SetPasswordLookup(m_syncPasswordLookup);
}

void CPodcastPanel::OnPodcastSyncNow()
{
    if (m_pSync)
        m_pSync->Start();
}

void CPodcastPanel::OnUpdatePodcastSyncNow(CCmdUI* pCmdUI) { pCmdUI->Enable(m_pSync && m_pSync->CanStart()); }

void CPodcastPanel::OnPodcastSetting()
{
    const int row = g_pPodcastList->GetNextItem(-1, LVNI_SELECTED);
    CPodcast* podcast = row >= 0 ? g_pPodcastList->GetPodcast(row) : nullptr;
    if (!podcast)
        return;
    CPodcastSettingDlg dlg(this);
    dlg.m_strTitle = podcast->m_strTitle.isEmpty() ? podcast->m_strUrl : podcast->m_strTitle;
    dlg.m_nCheckDownload = podcast->m_nCheckDownload;
    dlg.m_nCleanupKeep = podcast->m_nCleanupKeep;
    dlg.m_nCleanupPlayedDays = podcast->m_nCleanupPlayedDays;
    const CDiskUse use = PodcastDiskUse(*podcast);
    dlg.m_strDiskUse = DiskUseText(use.nBytes, use.nFiles);
    // Messages keep flowing while the dialog runs: the podcast may have gone meanwhile.
    if (dlg.DoModal() != IDOK || g_pPodcastList->FindPodcastRow(podcast) < 0)
        return;
    if (dlg.m_nCheckDownload == podcast->m_nCheckDownload && dlg.m_nCleanupKeep == podcast->m_nCleanupKeep &&
        dlg.m_nCleanupPlayedDays == podcast->m_nCleanupPlayedDays)
        return;
    // The rules apply from the next check (or start) on.
    podcast->m_nCheckDownload = dlg.m_nCheckDownload;
    podcast->m_nCleanupKeep = dlg.m_nCleanupKeep;
    podcast->m_nCleanupPlayedDays = dlg.m_nCleanupPlayedDays;
    NoteArchiveChanged();
}

void CPodcastPanel::OnUpdatePodcastSetting(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(g_pPodcastList && g_pPodcastList->GetSafeHwnd() && g_pPodcastList->GetSelectedCount() == 1);
}

LRESULT CPodcastPanel::OnPodcastOpenSetting(WPARAM, LPARAM lParam)
{
    // A value of 0 asks for the dialog; any other does nothing.
    if (lParam == 0)
        OnPodcastOpen();
    return 0;
}
