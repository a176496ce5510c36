// Dragging downloaded episodes out of the episode list onto the host's windows. The list
// draws its own translucent picture of the dragged titles, asks the host's main window at
// every move whether the point is a drop target, shows a copy, no-drop or arrow cursor, and
// on release hands the files over. The host may also ask for the drop at once (answer 4).
// Nothing is ever dropped into the list itself.
#include "views/episodelist.h"

#include "framework/core/resources.h"
#include "framework/core/wnd.h"
#include "framework/ui/dc.h"
#include "framework/ui/gdiobject.h"
#include "store/episode.h"
#include "store/podcastdefs.h"

#include <algorithm>
#include <array>

namespace {

constexpr UINT IDS_DRAG_MORE = 11676;
constexpr UINT IDC_HOST_COPY = 12365;
constexpr int nMaxDragLines = 10;
constexpr int nDragTextMargin = 5;
// Answers of the host's drop query.
constexpr int nNoDropTarget = 0;
constexpr int nNamedDropTarget = 1;
constexpr int nDropAtOnce = 4;

} // namespace

QImage CEpisodeList::MakeDragImage(const std::vector<int>& rows) const
{
    const int nCount = static_cast<int>(rows.size());
    const int nLines = std::min(nCount, nMaxDragLines);
    CRect rcRow;
    CRect rcTitle;
    CHeaderCtrl* pHeader = GetHeaderCtrl();
    if (nLines < 1 || !GetItemRect(0, &rcRow, LVIR_BOUNDS) || !pHeader || !pHeader->GetItemRect(COLUMN_TITLE, &rcTitle))
        return {};
    const int h = rcRow.Height();
    const int nWidth = rcTitle.Width();
    if (h <= 0 || nWidth <= 0)
        return {};

    CClientDC dcList(const_cast<CEpisodeList*>(this));
    CDC dc;
    dc.CreateCompatibleDC(&dcList);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dcList, nWidth, h * nLines);
    CBitmap* pOldBitmap = dc.SelectObject(&bitmap);
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush brush;
    brush.CreateSolidBrush(RGB(255, 255, 255));
    CPen* pOldPen = dc.SelectObject(&pen);
    CBrush* pOldBrush = dc.SelectObject(&brush);
    dc.Rectangle(0, 0, nWidth, h * nLines);
    CFont* pOldFont = dc.SelectObject(GetListFont());
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SetBkColor(RGB(255, 255, 255));

    constexpr UINT nFormat = DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS;
    CRect rcText{nDragTextMargin, 0, nWidth - nDragTextMargin, h};
    int nDrawn = 0;
    for (const int nRow : rows) {
        if (nCount > nMaxDragLines && nDrawn == nMaxDragLines - 1) {
            dc.DrawText(LoadResourceString(IDS_DRAG_MORE), &rcText, nFormat);
            break;
        }
        dc.DrawText(GetItemText(nRow, COLUMN_TITLE), &rcText, nFormat);
        OffsetRect(&rcText, 0, h);
        ++nDrawn;
    }
    dc.SelectObject(pOldFont);
    dc.SelectObject(pOldBrush);
    dc.SelectObject(pOldPen);
    dc.SelectObject(pOldBitmap);
    return bitmap.Detach();
}

void CEpisodeList::OnLvnBegindrag(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    const auto* pListView = reinterpret_cast<const NMLISTVIEW*>(pNMHDR);
    std::vector<int> rows;
    for (int nRow = GetNextItem(-1, LVNI_SELECTED); nRow >= 0; nRow = GetNextItem(nRow, LVNI_SELECTED)) {
        const auto* pEpisode = reinterpret_cast<const CEpisode*>(GetItemData(nRow));
        // Only files that are there can be handed over.
        if (!pEpisode || pEpisode->m_nStatus.load() != EPISODE_DOWNLOADED)
            return;
        rows.push_back(nRow);
    }
    QImage image = MakeDragImage(rows);
    if (image.isNull())
        return;
    if (!m_hCursorArrow) {
        m_hCursorArrow = LoadStandardCursor(IDC_ARROW);
        m_hCursorCopy = ::LoadCursor(IDC_HOST_COPY);
        m_hCursorNo = LoadStandardCursor(IDC_NO);
    }
    // Centred on the point where the button went down.
    CPoint ptStart = pListView->ptAction;
    CRect rcImage{ptStart.x - image.width() / 2, ptStart.y - image.height() / 2, 0, 0};
    rcImage.right = rcImage.left + image.width();
    rcImage.bottom = rcImage.top + image.height();
    ClientToScreen(&ptStart);
    ClientToScreen(&rcImage);
    m_dragImage.Begin(ptStart, rcImage, std::move(image));
    m_bDragging = TRUE;
    m_nDropTarget = nNoDropTarget;
    SetCapture();
}

void CEpisodeList::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_bDragging) {
        CPoint ptScreen = point;
        ClientToScreen(&ptScreen);
        m_dragImage.Move(ptScreen);
        HCURSOR hCursor = m_hCursorArrow;
        if (CScreenDragImage::IsOverMainWnd(ptScreen)) {
            std::array<char16_t, HOST_DROP_TARGET_CHARS> buffer{};
            const LRESULT nAnswer = ::SendMessage(AfxGetMainWnd(), WM_HOST_DROP_QUERY,
                                                  reinterpret_cast<WPARAM>(&ptScreen),
                                                  reinterpret_cast<LPARAM>(buffer.data()));
            // A host that fills the whole buffer still gives a name that ends inside it.
            buffer.back() = 0;
            m_strDropTarget = QString::fromUtf16(buffer.data());
            m_nDropTarget = static_cast<int>(nAnswer);
            hCursor = m_nDropTarget != nNoDropTarget ? m_hCursorCopy : m_hCursorNo;
        } else {
            m_nDropTarget = nNoDropTarget;
        }
        ::SetCursor(hCursor);
    }
    CListCtrlEx::OnMouseMove(nFlags, point);
    if (m_nDropTarget == nDropAtOnce)
        SendMessage(WM_LBUTTONUP, nFlags, PointToLParam(point));
}

void CEpisodeList::OnLButtonUp(UINT nFlags, CPoint point)
{
    const BOOL bWasDragging = m_bDragging;
    m_dragImage.End();
    if (GetCapture() == this)
        ReleaseCapture();
    m_bDragging = FALSE;
    // Taken before the files are looked for: a missing file asks the user, and nothing that
    // happens meanwhile may hand the same files over a second time.
    const int nTarget = m_nDropTarget;
    m_nDropTarget = nNoDropTarget;
    if (bWasDragging && nTarget != nNoDropTarget) {
        CStringList paths = LocatedSelectedFiles(nullptr);
        if (nTarget == nNamedDropTarget)
            ::SendMessage(AfxGetMainWnd(), WM_HOST_SEND_FILES, reinterpret_cast<WPARAM>(&m_strDropTarget),
                          reinterpret_cast<LPARAM>(&paths));
        else
            ::SendMessage(AfxGetMainWnd(), WM_HOST_SEND_FILES_TO, static_cast<WPARAM>(nTarget),
                          reinterpret_cast<LPARAM>(&paths));
    }
    CListCtrlEx::OnLButtonUp(nFlags, point);
}

void CEpisodeList::OnCancelMode()
{
    CListCtrlEx::OnCancelMode();
    m_dragImage.End();
    if (GetCapture() == this)
        ReleaseCapture();
    m_bDragging = FALSE;
    m_nDropTarget = nNoDropTarget;
}
