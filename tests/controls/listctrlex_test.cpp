// The extended list control on a real list window: column set-up from string resources,
// the host notice at creation, the row-change hook, Delete and Ctrl+A, and the tracking
// tooltip.
#include "controls/listctrlex.h"

#include "framework/ui/gdiobject.h"
#include "store/podcastdefs.h"
#include "ui/paintrecorder.h"
#include "ui/testhost.h"
#include "ui/uitest.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <map>

namespace {

constexpr UINT nListID = 900;
constexpr UINT IDS_TEST_COLUMNS = 901;

// A list with scripted tooltip texts that counts its remove commands and state hooks.
class CProbeList : public CListCtrlEx {
public:
    void OnItemStateChanged() override { ++m_nStateHooks; }
    QString GetToolTipText(int nRow) override
    {
        auto it = m_tips.find(nRow);
        return it != m_tips.end() ? it->second : QString();
    }
    void OnPodcastRemove() { ++m_nRemoveCommands; }

    std::map<int, QString> m_tips;
    int m_nRemoveCommands = 0;
    int m_nStateHooks = 0;

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeList, CListCtrlEx)
    ON_COMMAND(ID_PODCAST_REMOVE, OnPodcastRemove)
END_MESSAGE_MAP()

// The list's parent, which must still hear of row changes after the list handled them.
class CProbeParent : public uitest::CHostWnd {
public:
    void OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult)
    {
        m_changedRows.push_back(reinterpret_cast<NMLISTVIEW*>(pNMHDR)->iItem);
        *pResult = 0;
    }
    std::vector<int> m_changedRows;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeParent, uitest::CHostWnd)
    ON_NOTIFY(LVN_ITEMCHANGED, nListID, OnItemChanged)
END_MESSAGE_MAP()

// The chain reads a module's strings when the module is added: write them, then add it again.
void SetStrings(uitest::CTempResourceModule& module, const QByteArray& json)
{
    module.Add(QStringLiteral("strings.json"), json);
    AfxRemoveResourceModule(module.Path());
    AfxAddResourceModule(module.Path(), true);
}

class ListCtrlExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetStrings(m_resources, R"({"901": "Title,200,L;Size,60,R;Date,80,C", "902": "A,50,C;", "903": ""})");
        ASSERT_TRUE(m_list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect{0, 0, 400, 300}, &m_parent, nListID));
        CListCtrlEx::SetupColumns(&m_list, IDS_TEST_COLUMNS);
        for (int i = 0; i < 5; ++i)
            m_list.InsertItem(i, QStringLiteral("row %1").arg(i));
    }

    QWidget* ListWidget() const { return m_list.GetWidget(); }
    QPoint RowPoint(int nRow) const
    {
        CRect rc;
        m_list.GetItemRect(nRow, &rc, LVIR_BOUNDS);
        return QPoint(rc.left + 30, rc.top + rc.Height() / 2);
    }
    int SelectedCount() const { return static_cast<int>(m_list.GetSelectedCount()); }

    uitest::CTempResourceModule m_resources;
    CTestHost m_host;
    CProbeParent m_parent;
    CProbeList m_list;
};

} // namespace

TEST(ListCtrlExColumns, ParsesColumnStrings)
{
    using C = CListColumn;
    const struct {
        const char* text;
        std::vector<CListColumn> columns;
    } cases[] = {
        {"Title,200,L;Size,60,R", {C{"Title", 200, LVCFMT_LEFT}, C{"Size", 60, LVCFMT_RIGHT}}},
        // A trailing ";" gives one more, empty column.
        {"A,50,C;", {C{"A", 50, LVCFMT_CENTER}, C{"", 0, LVCFMT_LEFT}}},
        {"", {}},
        // Fields without ",": no name, no width; aligned only when they are exactly R or C.
        {"C", {C{"", 0, LVCFMT_CENTER}}},
        {"R;X", {C{"", 0, LVCFMT_RIGHT}, C{"", 0, LVCFMT_LEFT}}},
        // The alignment is case-sensitive and must be the whole rest of the field.
        {"A,50,c;B,50,RR;D,50,C,X", {C{"A", 50, LVCFMT_LEFT}, C{"B", 50, LVCFMT_LEFT}, C{"D", 50, LVCFMT_LEFT}}},
        // The width is the number at the start of its field; no digits give 0.
        {"A,5x0,R;B,,C;D, 70,R;E,-3,L", {C{"A", 5, LVCFMT_RIGHT}, C{"B", 0, LVCFMT_CENTER}, C{"D", 70, LVCFMT_RIGHT},
                                         C{"E", -3, LVCFMT_LEFT}}},
        {"A,50", {C{"A", 50, LVCFMT_LEFT}}},
        {",24,C;Progress,80,C", {C{"", 24, LVCFMT_CENTER}, C{"Progress", 80, LVCFMT_CENTER}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CListCtrlEx::ParseColumns(QString::fromLatin1(c.text)), c.columns) << c.text;
}

TEST_F(ListCtrlExTest, SetsUpColumnsFromTheStringResource)
{
    CHeaderCtrl* header = m_list.GetHeaderCtrl();
    ASSERT_EQ(header->GetItemCount(), 3);
    const struct {
        const char* name;
        int width;
        int justify;
    } expected[] = {{"Title", 200, HDF_LEFT}, {"Size", 60, HDF_RIGHT}, {"Date", 80, HDF_CENTER}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(header->GetItemText(i), QString::fromLatin1(expected[i].name));
        EXPECT_EQ(header->GetItemWidth(i), expected[i].width);
        EXPECT_EQ(header->GetItemFormat(i) & HDF_JUSTIFYMASK, expected[i].justify);
    }
}

TEST_F(ListCtrlExTest, MissingOrTrailingColumnStrings)
{
    const struct {
        UINT id;
        int columns;
    } cases[] = {{902, 2}, {903, 0}, {904, 0}};
    for (const auto& c : cases) {
        CProbeList list;
        ASSERT_TRUE(list.Create(WS_CHILD | LVS_REPORT, CRect{0, 0, 200, 100}, &m_parent, nListID + 1));
        CListCtrlEx::SetupColumns(&list, c.id);
        EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), c.columns) << c.id;
    }
    CProbeList list;
    ASSERT_TRUE(list.Create(WS_CHILD | LVS_REPORT, CRect{0, 0, 200, 100}, &m_parent, nListID + 1));
    CListCtrlEx::SetupColumns(&list, 902);
    CHeaderCtrl* header = list.GetHeaderCtrl();
    EXPECT_EQ(header->GetItemText(0), QStringLiteral("A"));
    EXPECT_EQ(header->GetItemWidth(0), 50);
    EXPECT_EQ(header->GetItemFormat(0) & HDF_JUSTIFYMASK, HDF_CENTER);
    EXPECT_EQ(header->GetItemText(1), QString());
    EXPECT_EQ(header->GetItemWidth(1), 0);
}

TEST_F(ListCtrlExTest, CreationBindsHeaderFixesRowHeightAndTellsTheHost)
{
    EXPECT_EQ(m_list.GetHeaderCtrl(), &m_list.m_header);
    EXPECT_EQ(m_list.m_nRowHeight, 17);
    EXPECT_EQ(m_list.GetRowHeight(), 17);
    EXPECT_EQ(m_list.m_nLastChangedItem, -1);
    const auto notices = m_host.Received(WM_HOST_LIST_CREATED);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].wParam, reinterpret_cast<WPARAM>(&m_list));
    EXPECT_EQ(notices[0].lParam, 1);
}

TEST_F(ListCtrlExTest, TheHeaderHasItsOwnFont)
{
    ASSERT_TRUE(m_list.m_header.GetSafeHwnd());
    EXPECT_EQ(m_list.m_header.GetFont(), &m_list.m_fontHeader);
    const QFont& font = m_list.m_fontHeader.GetQFont();
    EXPECT_EQ(font.pointSizeF(), 11.0);
    EXPECT_EQ(font.family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(m_list.m_header.GetWidget()->font(), font);
    EXPECT_NE(font, GetListFont()->GetQFont());
}

TEST_F(ListCtrlExTest, GainingAndLosingTheFocusRepaintsTheListAndItsHeaderAtOnce)
{
    CRect rcClient;
    m_list.GetClientRect(&rcClient);
    const int top = m_list.GetHeaderHeight();
    const QRect rows(0, top, rcClient.Width(), rcClient.Height() - top);
    CPaintRecorder list(ListWidget());
    CPaintRecorder header(m_list.m_header.GetWidget());
    for (const bool focus : {true, false}) {
        list.Clear();
        header.Clear();
        // No events are processed in between: the repaint happens within the focus change.
        if (focus)
            m_list.SetFocus();
        else
            ListWidget()->clearFocus();
        ASSERT_EQ(CWnd::GetFocus() == &m_list, focus);
        EXPECT_TRUE(list.Covers(rows)) << "focus " << focus;
        EXPECT_GT(header.Paints(), 0) << "focus " << focus;
    }
}

TEST_F(ListCtrlExTest, RowStateChangesReachTheHookAndTheParent)
{
    m_list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(m_list.m_nLastChangedItem, 3);
    EXPECT_EQ(m_list.m_nStateHooks, 1);
    EXPECT_EQ(m_parent.m_changedRows, std::vector<int>{3});
    // Setting the same state again changes nothing.
    m_list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(m_list.m_nStateHooks, 1);
}

TEST_F(ListCtrlExTest, CtrlASelectsEveryRowAndAAloneDoesNot)
{
    m_list.SetFocus();
    uitest::Key(ListWidget(), Qt::Key_A);
    EXPECT_EQ(SelectedCount(), 0);
    uitest::Key(ListWidget(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(SelectedCount(), 5);
    m_list.SetItemState(-1, 0, LVIS_SELECTED);
    m_list.SelectAll();
    EXPECT_EQ(SelectedCount(), 5);
}

TEST_F(ListCtrlExTest, DeleteSendsTheRemoveCommandToTheList)
{
    m_list.SetFocus();
    // Also with nothing selected: the command decides what to do.
    uitest::Key(ListWidget(), Qt::Key_Delete);
    EXPECT_EQ(m_list.m_nRemoveCommands, 1);
    m_list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    uitest::Key(ListWidget(), Qt::Key_Delete);
    EXPECT_EQ(m_list.m_nRemoveCommands, 2);
    // The key itself still reaches the list, which leaves the selection alone.
    EXPECT_EQ(SelectedCount(), 1);
}

TEST_F(ListCtrlExTest, TooltipFollowsTheMouseAndKeepsItsFirstText)
{
    m_list.m_tips = {{0, QStringLiteral("first")}, {1, QStringLiteral("second")}};
    CToolTipCtrl& tip = m_list.m_wndToolTip;

    uitest::MoveMouse(ListWidget(), RowPoint(0));
    EXPECT_TRUE(m_list.m_bToolTipShown);
    EXPECT_TRUE(m_list.m_bTrackingLeave);
    EXPECT_TRUE(tip.IsTracking());
    EXPECT_EQ(tip.GetText(), QStringLiteral("first"));
    EXPECT_EQ(tip.GetWidget()->pos(), ListWidget()->mapToGlobal(RowPoint(0) + QPoint(20, 20)));

    // Straight onto another row with a text: the first text stays, the tip moves.
    uitest::MoveMouse(ListWidget(), RowPoint(1));
    EXPECT_TRUE(tip.IsTracking());
    EXPECT_EQ(tip.GetText(), QStringLiteral("first"));
    EXPECT_EQ(tip.GetWidget()->pos(), ListWidget()->mapToGlobal(RowPoint(1) + QPoint(20, 20)));

    // A row without a text hides it; the next row with one shows its own text.
    uitest::MoveMouse(ListWidget(), RowPoint(2));
    EXPECT_FALSE(m_list.m_bToolTipShown);
    EXPECT_FALSE(tip.IsTracking());
    uitest::MoveMouse(ListWidget(), RowPoint(1));
    EXPECT_EQ(tip.GetText(), QStringLiteral("second"));

    // Below the rows there is no row to ask.
    uitest::MoveMouse(ListWidget(), QPoint(30, 280));
    EXPECT_FALSE(tip.IsTracking());
}

// With label tips, a cell whose text the column cuts off shows the whole text beside the
// mouse: each cell its own, wrapped when long; a row's own tooltip comes first.
TEST_F(ListCtrlExTest, LabelTipShowsTheWholeTextOfACellThatCutsItOff)
{
    const QString longTitle = QStringLiteral("A title much too long for a column two hundred pixels wide, by far");
    const QString longDate = QStringLiteral("Tuesday, the sixth of May");
    const QString summary = QString(QStringLiteral("A summary that goes on and on. ")).repeated(12).trimmed();
    m_list.SetItemText(3, 0, longTitle);
    m_list.SetItemText(3, 1, QStringLiteral("1 KB"));
    m_list.SetItemText(3, 2, longDate);
    m_list.SetItemText(4, 0, summary);
    m_list.m_tips = {{1, QStringLiteral("failed")}};
    m_list.SetItemText(1, 0, longTitle);
    CToolTipCtrl& tip = m_list.m_wndToolTip;
    CHeaderCtrl* header = m_list.GetHeaderCtrl();
    const auto cellPoint = [&](int row, int column) {
        CRect rc;
        header->GetItemRect(column, &rc);
        return QPoint(rc.left + rc.Width() / 2, RowPoint(row).y());
    };

    // Off without the style.
    uitest::MoveMouse(ListWidget(), cellPoint(3, 0));
    EXPECT_FALSE(tip.IsTracking());
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_LABELTIP);

    const struct {
        int row, column;
        QString shown; // empty: no tip
    } steps[] = {
        {3, 0, longTitle}, {3, 2, longDate}, {3, 1, {}}, {3, 0, longTitle},
        {1, 0, QStringLiteral("failed")}, // the row's tooltip, not the label
        {0, 0, {}},                       // "row 0" fits
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.row << "," << step.column);
        uitest::MoveMouse(ListWidget(), cellPoint(step.row, step.column));
        EXPECT_EQ(tip.IsTracking(), !step.shown.isEmpty());
        if (!step.shown.isEmpty()) {
            EXPECT_EQ(tip.GetText(), step.shown);
        }
    }

    // A long text wraps: the tip is taller than one line and no wider than its limit.
    uitest::MoveMouse(ListWidget(), cellPoint(4, 0));
    ASSERT_TRUE(tip.IsTracking());
    EXPECT_EQ(tip.GetText(), summary);
    EXPECT_LE(tip.GetWidget()->width(), CListCtrlEx::nMaxToolTipWidth + 12);
    EXPECT_GT(tip.GetWidget()->height(), 2 * QFontMetrics(tip.GetWidget()->font()).height());
}

TEST_F(ListCtrlExTest, TooltipHidesOnButtonsAndWhenTheMouseLeaves)
{
    m_list.m_tips = {{0, QStringLiteral("first")}};
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"left button", [&] { uitest::SendMouse(ListWidget(), QEvent::MouseButtonPress, Qt::LeftButton, RowPoint(0)); }},
        {"right button", [&] { uitest::SendMouse(ListWidget(), QEvent::MouseButtonPress, Qt::RightButton, RowPoint(0)); }},
        {"leave", [&] {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(ListWidget(), &leave);
         }},
    };
    for (const auto& c : cases) {
        uitest::MoveMouse(ListWidget(), RowPoint(0));
        ASSERT_TRUE(m_list.m_wndToolTip.IsTracking()) << c.what;
        c.act();
        EXPECT_FALSE(m_list.m_wndToolTip.IsTracking()) << c.what;
        EXPECT_FALSE(m_list.m_bToolTipShown) << c.what;
        uitest::SendMouse(ListWidget(), QEvent::MouseButtonRelease, Qt::LeftButton, RowPoint(0));
        uitest::SendMouse(ListWidget(), QEvent::MouseButtonRelease, Qt::RightButton, RowPoint(0));
    }
    // Leaving ends the tracking request, so the next move asks again.
    EXPECT_FALSE(m_list.m_bTrackingLeave);
}
