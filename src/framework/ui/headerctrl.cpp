/*
 * Draws a row of column headers and turns mouse input into notifications to the parent. Only
 * widths are stored, so every position is summed from the left, and painting, hit testing and the
 * resize grips all go through GetItemRect. A button press starts either a drag of a border or a
 * possible click, and the release finishes it. Each width change passes through SetItem, which
 * repaints and tells the parent, so the parent can follow a drag live.
 */
#include "framework/ui/headerctrl.h"

#include "framework/ui/buffereddc.h"
#include "framework/ui/cursor.h"
#include "framework/ui/dc.h"

#include <QFontMetrics>
#include <QWidget>
#include <vector>

namespace {

// A border at x = 100 answers from 96 to 104, and the drag resizes the item to its left.
constexpr int kDividerGrip = 4; // pixels either side of a border that start a resize

struct CHeaderItem {
    QString strText;
    int nWidth = 0;
    int nFormat = HDF_LEFT;
    LPARAM lParam = 0;
};

} // namespace

// Lives with the window, not with the CHeaderCtrl object. An index of -1 means none; a press sets
// nPressed or nTracking, not both.
struct CHeaderCtrl::CData : CWndExtra {
    std::vector<CHeaderItem> items;
    bool bButtons = true;
    int nPressed = -1;     // item pressed for a click
    int nTracking = -1;    // item being resized
    int nTrackStartX = 0;
    int nTrackStartWidth = 0;
};

CHeaderCtrl::CHeaderCtrl() = default;

BOOL CHeaderCtrl::Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID)
{
    if (!CWnd::Create(dwStyle | WS_CHILD, rect, pParentWnd, nID))
        return FALSE;
    // Messages that arrive while CWnd::Create runs find no data yet, which is one reason why
    // handlers test Data().
    SetWindowExtra(std::make_unique<CData>());
    return TRUE;
}

CHeaderCtrl::CData* CHeaderCtrl::Data() const { return static_cast<CData*>(GetWindowExtra()); }

int CHeaderCtrl::GetItemCount() const { return Data() ? static_cast<int>(Data()->items.size()) : 0; }

// Returns the index used, or -1. A position past the end appends: 99 with three items gives 3.
// Fields not named in the mask keep their defaults, so the width is 0 and the text left-aligned.
int CHeaderCtrl::InsertItem(int nPos, const HDITEM* phdi)
{
    CData* d = Data();
    if (!d || !phdi || nPos < 0)
        return -1;
    CHeaderItem item;
    if (phdi->mask & HDI_TEXT)
        item.strText = phdi->strText;
    if (phdi->mask & HDI_WIDTH)
        item.nWidth = std::max(0, phdi->cxy);
    if (phdi->mask & HDI_FORMAT)
        item.nFormat = phdi->fmt;
    if (phdi->mask & HDI_LPARAM)
        item.lParam = phdi->lParam;
    const int index = std::min(nPos, GetItemCount());
    d->items.insert(d->items.begin() + index, item);
    Invalidate(FALSE);
    return index;
}

BOOL CHeaderCtrl::DeleteItem(int nPos)
{
    CData* d = Data();
    if (!d || nPos < 0 || nPos >= GetItemCount())
        return FALSE;
    d->items.erase(d->items.begin() + nPos);
    Invalidate(FALSE);
    return TRUE;
}

BOOL CHeaderCtrl::GetItem(int nPos, HDITEM* pHeaderItem) const
{
    // The count is 0 when there is no data, so the range test also protects the access below.
    if (!pHeaderItem || nPos < 0 || nPos >= GetItemCount())
        return FALSE;
    const CHeaderItem& item = Data()->items[static_cast<size_t>(nPos)];
    if (pHeaderItem->mask & HDI_TEXT)
        pHeaderItem->strText = item.strText;
    if (pHeaderItem->mask & HDI_WIDTH)
        pHeaderItem->cxy = item.nWidth;
    if (pHeaderItem->mask & HDI_FORMAT)
        pHeaderItem->fmt = item.nFormat;
    if (pHeaderItem->mask & HDI_LPARAM)
        pHeaderItem->lParam = item.lParam;
    return TRUE;
}

BOOL CHeaderCtrl::SetItem(int nPos, const HDITEM* pHeaderItem)
{
    if (!pHeaderItem || nPos < 0 || nPos >= GetItemCount())
        return FALSE;
    CHeaderItem& item = Data()->items[static_cast<size_t>(nPos)];
    if (pHeaderItem->mask & HDI_TEXT)
        item.strText = pHeaderItem->strText;
    if (pHeaderItem->mask & HDI_WIDTH)
        item.nWidth = std::max(0, pHeaderItem->cxy);
    if (pHeaderItem->mask & HDI_FORMAT)
        item.nFormat = pHeaderItem->fmt;
    if (pHeaderItem->mask & HDI_LPARAM)
        item.lParam = pHeaderItem->lParam;
    Invalidate(FALSE);
    // Sent whenever the mask names the width, even if the value is the same; OnMouseMove therefore
    // compares first.
    if (pHeaderItem->mask & HDI_WIDTH)
        Notify(HDN_ITEMCHANGED, nPos);
    return TRUE;
}

BOOL CHeaderCtrl::GetItemRect(int nIndex, CRect* lpRect) const
{
    if (!lpRect || nIndex < 0 || nIndex >= GetItemCount())
        return FALSE;
    CRect client;
    GetClientRect(&client);
    // Widths 50, 80 and 30 put item 2 at 130 to 160.
    int left = 0;
    for (int i = 0; i < nIndex; ++i)
        left += Data()->items[static_cast<size_t>(i)].nWidth;
    *lpRect = CRect{left, 0, left + Data()->items[static_cast<size_t>(nIndex)].nWidth, client.bottom};
    return TRUE;
}

QString CHeaderCtrl::GetItemText(int nPos) const
{
    HDITEM item;
    item.mask = HDI_TEXT;
    return GetItem(nPos, &item) ? item.strText : QString();
}

int CHeaderCtrl::GetItemWidth(int nPos) const
{
    HDITEM item;
    item.mask = HDI_WIDTH;
    return GetItem(nPos, &item) ? item.cxy : 0;
}

int CHeaderCtrl::GetItemFormat(int nPos) const
{
    HDITEM item;
    item.mask = HDI_FORMAT;
    return GetItem(nPos, &item) ? item.fmt : 0;
}

int CHeaderCtrl::GetTotalWidth() const
{
    int total = 0;
    if (Data())
        for (const CHeaderItem& item : Data()->items)
            total += item.nWidth;
    return total;
}

int CHeaderCtrl::HitTest(CPoint point) const
{
    CRect rc;
    // The right edge is exclusive, so a shared border belongs to the item on its right and a
    // zero-width item is never hit. The y coordinate is ignored.
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetItemRect(i, &rc) && point.x >= rc.left && point.x < rc.right)
            return i;
    return -1;
}

int CHeaderCtrl::GetIdealHeight() const
{
    const QWidget* w = GetWidget();
    const QFontMetrics fm(w ? w->font() : QFont());
    // Room above and below the text, with 20 pixels as the minimum for small fonts.
    return std::max(20, fm.height() + 6);
}

UINT CHeaderCtrl::AlignmentOf(int nFormat)
{
    const int justify = nFormat & HDF_JUSTIFYMASK;
    return justify == HDF_CENTER ? DT_CENTER : justify == HDF_RIGHT ? DT_RIGHT : DT_LEFT;
}

void CHeaderCtrl::SetButtons(BOOL bButtons)
{
    if (Data())
        Data()->bButtons = bButtons != FALSE;
}

int CHeaderCtrl::DividerAt(int x) const
{
    // From the right, so that a zero-width item's border hands the grip to the one before.
    CRect rc;
    for (int i = GetItemCount() - 1; i >= 0; --i)
        if (GetItemRect(i, &rc) && x >= rc.right - kDividerGrip && x <= rc.right + kDividerGrip)
            return i;
    return -1;
}

// The parent handles the message before this returns, and both structures are locals, so it must
// copy what it wants to keep. Its answer is passed back, which lets it refuse a drag. For nItem -1
// the item data stay at their defaults.
LRESULT CHeaderCtrl::Notify(UINT code, int nItem)
{
    CWnd* parent = GetParent();
    if (!parent)
        return 0;
    HDITEM item;
    item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
    GetItem(nItem, &item);
    NMHEADER nm;
    nm.hdr = NMHDR{GetSafeHwnd(), static_cast<UINT_PTR>(GetDlgCtrlID()), code};
    nm.iItem = nItem;
    nm.iButton = 0;
    nm.pitem = &item;
    return parent->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

BOOL CHeaderCtrl::OnEraseBkgnd(CDC*) { return TRUE; } // painting covers everything

void CHeaderCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CBufferedDC buf(&dc, &client, FALSE);
    buf.FillSolidRect(client, GetSysColor(COLOR_BTNFACE));
    CFont font;
    // The widget's font, the same one that GetIdealHeight measures.
    font.CreateFromQFont(GetWidget()->font());
    CFont* oldFont = buf.SelectObject(&font);
    buf.SetBkMode(TRANSPARENT);
    buf.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    CPen shadow(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    CPen* oldPen = buf.SelectObject(&shadow);
    buf.MoveTo(client.left, client.bottom - 1);
    buf.LineTo(client.right, client.bottom - 1);
    for (int i = 0; i < GetItemCount(); ++i) {
        CRect rc;
        GetItemRect(i, &rc);
        // The separator takes the item's last pixel column; the text keeps 5 pixels from either
        // side and stays above the bottom line.
        buf.MoveTo(rc.right - 1, rc.top + 2);
        buf.LineTo(rc.right - 1, rc.bottom - 2);
        CRect text{rc.left + 5, rc.top, rc.right - 5, rc.bottom - 1};
        buf.DrawText(GetItemText(i), &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | AlignmentOf(GetItemFormat(i)));
    }
    // The pen and font are destroyed before the buffer, which was declared first, so they must be
    // deselected here.
    buf.SelectObject(oldPen);
    buf.SelectObject(oldFont);
}

void CHeaderCtrl::OnLButtonDown(UINT, CPoint point)
{
    CData* d = Data();
    if (!d)
        return;
    // Borders go first, since their grips overlap the items on both sides.
    const int divider = DividerAt(point.x);
    if (divider >= 0) {
        // A refused press starts neither a drag nor a click.
        if (Notify(HDN_BEGINTRACK, divider))
            return; // the parent refused
        d->nTracking = divider;
        d->nTrackStartX = point.x;
        d->nTrackStartWidth = GetItemWidth(divider);
        // Keeps moves and the release coming when the mouse leaves the header.
        SetCapture();
        return;
    }
    d->nPressed = HitTest(point);
}

void CHeaderCtrl::OnMouseMove(UINT, CPoint point)
{
    CData* d = Data();
    if (!d || d->nTracking < 0)
        return;
    // Measured from the press, not from the last move: width 80 grabbed at x = 130 becomes 100 at
    // 150, and 0 at 20, where the sum would be -30.
    const int width = std::max(0, d->nTrackStartWidth + point.x - d->nTrackStartX);
    // Saves a repaint and a notification when the width stays the same, as when dragging on below
    // zero.
    if (width == GetItemWidth(d->nTracking))
        return;
    HDITEM item;
    item.mask = HDI_WIDTH;
    item.cxy = width;
    SetItem(d->nTracking, &item);
}

void CHeaderCtrl::OnLButtonUp(UINT, CPoint point)
{
    CData* d = Data();
    if (!d)
        return;
    if (d->nTracking >= 0) {
        const int item = d->nTracking;
        // Cleared before the release and the notification, so that handlers run by them see the
        // drag as over.
        d->nTracking = -1;
        if (GetCapture() == this)
            ReleaseCapture();
        Notify(HDN_ENDTRACK, item);
        return;
    }
    const int pressed = d->nPressed;
    d->nPressed = -1;
    // A click needs press and release on the same item; leaving it and coming back still counts.
    if (pressed >= 0 && pressed == HitTest(point) && d->bButtons)
        Notify(HDN_ITEMCLICK, pressed);
}

BOOL CHeaderCtrl::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    CPoint p;
    GetCursorPos(&p);
    ScreenToClient(&p);
    // During a drag the mouse can run off the border, for example once the width has reached 0;
    // the resize cursor stays.
    if (DividerAt(p.x) >= 0 || (Data() && Data()->nTracking >= 0)) {
        ::SetCursor(LoadStandardCursor(IDC_SIZEWE));
        return TRUE;
    }
    return CWnd::OnSetCursor(pWnd, nHitTest, message);
}

void CHeaderCtrl::OnSetFont(CFont* pFont, BOOL bRedraw)
{
    CWnd::OnSetFont(pFont, bRedraw);
    // The list lays itself out again for the new height.
    Notify(HDN_ITEMCHANGED, -1);
}

void CHeaderCtrl::OnCancelMode()
{
    // The item keeps the width reached so far, and no HDN_ENDTRACK is sent.
    if (Data())
        Data()->nTracking = Data()->nPressed = -1;
    CWnd::OnCancelMode();
}
