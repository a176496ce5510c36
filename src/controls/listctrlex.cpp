#include "controls/listctrlex.h"

#include "framework/core/resources.h"
#include "framework/core/timeutil.h"
#include "framework/core/wnd.h"
#include "panel/panelglobals.h"
#include "store/podcastdefs.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

constexpr int nListFontHeight = 13;
constexpr int nHeaderFontPoints = 110; // tenths of a point
const QString strListFace = QStringLiteral("Tahoma");

} // namespace

CFont* GetListFont()
{
    if (g_pListFont)
        return g_pListFont;
    static CFont s_font;
    if (!s_font.GetSafeHandle())
        s_font.CreateFont(nListFontHeight, strListFace);
    return &s_font;
}

BEGIN_MESSAGE_MAP(CListCtrlEx, CListCtrl)
    ON_NOTIFY_REFLECT_EX(LVN_ITEMCHANGED, OnLvnItemchanged)
END_MESSAGE_MAP()

CListCtrlEx::CListCtrlEx() = default;

CListCtrlEx::~CListCtrlEx()
{
    // The window goes while this part of the object still exists, so that the header
    // object bound to it is let go by the window and not the other way round.
    DestroyWindow();
}

std::vector<CListColumn> CListCtrlEx::ParseColumns(const QString& strColumns)
{
    std::vector<CListColumn> columns;
    if (strColumns.isEmpty())
        return columns;
    for (const QString& field : strColumns.split(u';')) {
        CListColumn column;
        const qsizetype c1 = field.indexOf(u',');
        const qsizetype c2 = c1 < 0 ? -1 : field.indexOf(u',', c1 + 1);
        if (c1 >= 0) {
            column.strName = field.left(c1);
            column.nWidth = DecimalToInt(c2 < 0 ? field.mid(c1 + 1) : field.mid(c1 + 1, c2 - c1 - 1));
        }
        // Without a second "," the alignment text is the whole field, as for a field
        // without any ",": only a field that is exactly "R" or "C" is aligned then.
        const QString align = c2 < 0 ? field : field.mid(c2 + 1);
        if (align == QLatin1String("R"))
            column.nFormat = LVCFMT_RIGHT;
        else if (align == QLatin1String("C"))
            column.nFormat = LVCFMT_CENTER;
        columns.push_back(column);
    }
    return columns;
}

void CListCtrlEx::SetupColumns(CListCtrl* pList, UINT nStringID)
{
    if (!pList)
        return;
    const std::vector<CListColumn> columns = ParseColumns(LoadResourceString(nStringID));
    for (size_t k = 0; k < columns.size(); ++k)
        pList->InsertColumn(static_cast<int>(k), columns[k].strName, columns[k].nFormat, columns[k].nWidth);
}

int CListCtrlEx::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CListCtrl::OnCreate(lpCreateStruct) == -1)
        return -1;
    if (CHeaderCtrl* pHeader = GetHeaderCtrl())
        m_header.SubclassWindow(pHeader->GetSafeHwnd());
    ::SendMessage(AfxGetMainWnd(), WM_HOST_LIST_CREATED, reinterpret_cast<WPARAM>(this), 1);
    // Rows are exactly this high in both views; their painters rely on it.
    m_nRowHeight = nDefaultRowHeight;
    SetRowHeight(m_nRowHeight);
    if (m_header.GetSafeHwnd()) {
        m_fontHeader.CreatePointFont(nHeaderFontPoints, strListFace);
        m_header.SetFont(&m_fontHeader, TRUE);
    }
    // A tracking tip with no owner window, shown beside the mouse.
    m_wndToolTip.Create(nullptr, TTS_ALWAYSTIP | TTS_NOPREFIX);
    m_wndToolTip.SetMaxTipWidth(nMaxToolTipWidth);
    return 0;
}

BOOL CListCtrlEx::OnEraseBkgnd(CDC*)
{
    // The derived views paint every pixel from a buffer.
    return FALSE;
}

void CListCtrlEx::OnPaint()
{
    // The derived class paints; the base only marks the window as painted.
    ValidateRect(nullptr);
}

void CListCtrlEx::RepaintForFocus()
{
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_NOFRAME);
}

void CListCtrlEx::OnSetFocus(CWnd* pOldWnd)
{
    CListCtrl::OnSetFocus(pOldWnd);
    RepaintForFocus();
}

void CListCtrlEx::OnKillFocus(CWnd* pNewWnd)
{
    CListCtrl::OnKillFocus(pNewWnd);
    RepaintForFocus();
}

BOOL CListCtrlEx::OnLvnItemchanged(NMHDR* pNMHDR, LRESULT* pResult)
{
    const auto* pNMLV = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
    if (pNMLV->uNewState != pNMLV->uOldState) {
        CRect rcRow;
        if (GetItemRect(pNMLV->iItem, &rcRow, LVIR_BOUNDS)) {
            CRect rcClient;
            GetClientRect(&rcClient);
            rcRow.left = rcClient.left;
            rcRow.right = rcClient.right;
            InvalidateRect(&rcRow, FALSE);
        }
        m_nLastChangedItem = pNMLV->iItem;
        OnItemStateChanged();
    }
    *pResult = 0;
    return FALSE; // the parent hears of it too
}

BOOL CListCtrlEx::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        if (pMsg->wParam == VK_DELETE)
            SendMessage(WM_COMMAND, MAKEWPARAM(ID_PODCAST_REMOVE, 0), 0);
        else if (pMsg->wParam == 'A' && GetKeyState(VK_CONTROL) < 0)
            SelectAll();
    }
    // The key goes on to the list in every case.
    return CListCtrl::PreTranslateMessage(pMsg);
}

void CListCtrlEx::SelectAll() { SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED); }

int CListCtrlEx::RowAt(CPoint point) const
{
    const int top = GetTopIndex();
    const int last = std::min(top + GetCountPerPage(), GetItemCount());
    for (int i = top; i <= last; ++i) {
        CRect rc;
        if (GetItemRect(i, &rc, LVIR_BOUNDS) && rc.PtInRect(point))
            return i;
    }
    return -1;
}

void CListCtrlEx::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_bTrackingLeave) {
        m_bTrackingLeave = TRUE;
        TrackMouseLeave();
    }
    const int row = RowAt(point);
    QString strText = row >= 0 ? GetToolTipText(row) : QString();
    QString strLabel;
    if (strText.isEmpty() && row >= 0 && (GetExtendedStyle() & LVS_EX_LABELTIP)) {
        const int column = ColumnAt(point.x);
        strLabel = column >= 0 ? GetLabelTipText(row, column) : QString();
    }
    // A row's tooltip keeps its first text while it stays shown; a label tip is the text
    // of the cell under the mouse, so another cell's shows anew.
    if (!strLabel.isEmpty() && strLabel != m_strLabelTip)
        HideToolTip();
    if (!strLabel.isEmpty()) {
        strText = strLabel;
    } else if (!m_strLabelTip.isEmpty()) {
        HideToolTip();
    }
    if (!strText.isEmpty()) {
        CPoint pt{point.x + nToolTipOffset, point.y + nToolTipOffset};
        ClientToScreen(&pt);
        ShowToolTip(strText, pt);
        m_strLabelTip = strLabel;
    } else {
        HideToolTip();
    }
    CListCtrl::OnMouseMove(nFlags, point);
}

int CListCtrlEx::ColumnAt(int x) const
{
    CHeaderCtrl* pHeader = GetHeaderCtrl();
    if (!pHeader)
        return -1;
    const int nScrolledX = x + GetScrollPos(SB_HORZ);
    for (int column = 0; column < pHeader->GetItemCount(); ++column) {
        CRect rc;
        pHeader->GetItemRect(column, &rc);
        if (nScrolledX >= rc.left && nScrolledX < rc.right)
            return column;
    }
    return -1;
}

QString CListCtrlEx::TextCutOff(const QString& strText, int nWidth, const QFont& font)
{
    if (strText.isEmpty())
        return {};
    return QFontMetrics(font).horizontalAdvance(strText) > nWidth ? strText : QString();
}

QString CListCtrlEx::GetLabelTipText(int nRow, int nColumn)
{
    return TextCutOff(GetItemText(nRow, nColumn).trimmed(), GetColumnWidth(nColumn) - 2 * nLabelPadding,
                      GetListFont()->GetQFont());
}

void CListCtrlEx::OnLButtonDown(UINT nFlags, CPoint point)
{
    HideToolTip();
    CListCtrl::OnLButtonDown(nFlags, point);
}

void CListCtrlEx::OnRButtonDown(UINT nFlags, CPoint point)
{
    HideToolTip();
    CListCtrl::OnRButtonDown(nFlags, point);
}

void CListCtrlEx::OnMouseLeave()
{
    m_bTrackingLeave = FALSE;
    HideToolTip();
}

void CListCtrlEx::ShowToolTip(const QString& strText, CPoint point)
{
    if (!m_bToolTipShown) {
        m_bToolTipShown = TRUE;
        m_wndToolTip.AddTool(strText);
        m_wndToolTip.TrackActivate(TRUE);
    }
    m_wndToolTip.TrackPosition(point.x, point.y);
}

void CListCtrlEx::HideToolTip()
{
    m_wndToolTip.TrackActivate(FALSE);
    m_bToolTipShown = FALSE;
    m_strLabelTip.clear();
}
