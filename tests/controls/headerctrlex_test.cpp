// The skinned header: where the sort arrow goes, and its painting (arrow frame by the
// direction, no arrow for an empty title, separators at the item edges) on an off-screen
// image of a real list's header.
#include "controls/headerctrlex.h"

#include "controls/listctrlex.h"
#include "framework/ui/dc.h"
#include "ui/uitest.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

constexpr UINT IDS_TEST_COLUMNS = 911;

class CPlainList : public CListCtrlEx {};

void SetStrings(uitest::CTempResourceModule& module, const QByteArray& json)
{
    module.Add(QStringLiteral("strings.json"), json);
    AfxRemoveResourceModule(module.Path());
    AfxAddResourceModule(module.Path(), true);
}

// The system's bitmaps, which the header loads when it is constructed.
struct CSystemResources {
    CSystemResources() { AfxAddResourceModule(QStringLiteral(":/podcast")); }
};

class HeaderCtrlExPaintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetStrings(m_resources, R"({"911": "Title,200,L;Size,90,R;Middle,150,C;,40,L;Narrow,30,L"})");
        ASSERT_TRUE(m_list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect{0, 0, 600, 200}, &m_parent, 910));
        CListCtrlEx::SetupColumns(&m_list, IDS_TEST_COLUMNS);
        ASSERT_FALSE(m_list.m_header.m_bmpArrows.GetImage().isNull());
    }

    QImage RenderHeader()
    {
        return m_list.m_header.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The title rectangle of an item, as the header lays its titles out.
    CRect TextRect(int nItem)
    {
        CRect rc;
        m_list.m_header.GetItemRect(nItem, &rc);
        return CRect{rc.left + 5, rc.top + 2, rc.right - 5, rc.bottom - 1 - 2};
    }
    int TextWidth(const QString& text)
    {
        QImage scratch(1, 1, QImage::Format_RGB32);
        QPainter painter(&scratch);
        CDC dc(&painter);
        dc.SelectObject(GetListFont());
        return dc.GetTextExtent(text).cx;
    }
    // Whether the image shows the given arrow frame with its top-left corner at pt.
    bool ShowsFrame(const QImage& image, CPoint pt, int nFrame)
    {
        const QImage& arrows = m_list.m_header.m_bmpArrows.GetImage();
        const int w = arrows.width() / 2;
        for (int y = 0; y < arrows.height(); ++y)
            for (int x = 0; x < w; ++x)
                if (image.pixel(pt.x + x, pt.y + y) != arrows.pixel(nFrame * w + x, y))
                    return false;
        return true;
    }

    CSystemResources m_system;
    uitest::CTempResourceModule m_resources;
    uitest::CHostWnd m_parent{700, 300};
    CPlainList m_list;
};

} // namespace

TEST(HeaderCtrlEx, SortArrowPlacement)
{
    const CSize frame{10, 5};
    const CRect text{5, 2, 95, 19}; // 90 wide, 17 high: arrows at y 2 + 6
    const struct {
        int textWidth;
        int format;
        int x;
        BOOL drawn;
    } cases[] = {
        {30, HDF_LEFT, 45, TRUE},   {30, HDF_RIGHT, 55, TRUE},
        // A centred title places its arrow as a left-aligned one would.
        {30, HDF_CENTER, 45, TRUE}, {30, HDF_CENTER | HDF_RIGHT, 45, TRUE},
        // Left of the right edge and right of the left edge, both strictly.
        {69, HDF_LEFT, 84, TRUE},   {70, HDF_LEFT, 85, FALSE}, {75, HDF_LEFT, 90, FALSE},
        {79, HDF_RIGHT, 6, TRUE},   {80, HDF_RIGHT, 5, FALSE}, {85, HDF_RIGHT, 0, FALSE},
    };
    for (const auto& c : cases) {
        CPoint pt;
        EXPECT_EQ(CHeaderCtrlEx::GetSortArrowPos(text, c.textWidth, c.format, frame, &pt), c.drawn)
            << c.textWidth << " " << c.format;
        EXPECT_EQ(pt, (CPoint{c.x, 8})) << c.textWidth << " " << c.format;
    }
}

TEST(HeaderCtrlEx, StartsUnsortedDescendingOnColumnZero)
{
    CHeaderCtrlEx header;
    EXPECT_EQ(header.m_nSortColumn, 0);
    EXPECT_FALSE(header.m_bAscending);
}

TEST_F(HeaderCtrlExPaintTest, ArrowShowsTheDirectionBesideTheSortTitle)
{
    const struct {
        int column;
        const char* title;
        int format;
    } cases[] = {{0, "Title", HDF_LEFT}, {1, "Size", HDF_RIGHT}, {2, "Middle", HDF_CENTER}};
    for (const auto& c : cases) {
        CPoint pt;
        ASSERT_TRUE(CHeaderCtrlEx::GetSortArrowPos(TextRect(c.column), TextWidth(QString::fromLatin1(c.title)),
                                                   c.format, CSize{10, 5}, &pt));
        for (BOOL ascending : {FALSE, TRUE}) {
            m_list.m_header.m_nSortColumn = c.column;
            m_list.m_header.m_bAscending = ascending;
            const QImage image = RenderHeader();
            EXPECT_TRUE(ShowsFrame(image, pt, ascending ? 1 : 0)) << c.title << " ascending " << ascending;
            EXPECT_FALSE(ShowsFrame(image, pt, ascending ? 0 : 1)) << c.title << " ascending " << ascending;
        }
    }
}

TEST_F(HeaderCtrlExPaintTest, NoArrowForAnEmptyTitleOrATooNarrowItem)
{
    // Sorting on a column without a visible arrow paints the header as sorting on none.
    m_list.m_header.m_nSortColumn = 99;
    const QImage unsorted = RenderHeader();
    for (int column : {3, 4}) {
        m_list.m_header.m_nSortColumn = column;
        EXPECT_EQ(RenderHeader(), unsorted) << column;
    }
}

TEST_F(HeaderCtrlExPaintTest, SeparatorAtTheRightEdgeOfEveryItem)
{
    const QImage image = RenderHeader();
    const QImage& separator = m_list.m_header.m_bmpSeparator.GetImage();
    ASSERT_FALSE(separator.isNull());
    for (int i = 0; i < m_list.m_header.GetItemCount(); ++i) {
        CRect rc;
        m_list.m_header.GetItemRect(i, &rc);
        const int top = rc.top + (rc.Height() - 1 - separator.height()) / 2;
        for (int y = 0; y < separator.height(); ++y)
            EXPECT_EQ(image.pixel(rc.right, top + y), separator.pixel(0, y)) << "item " << i << " y " << y;
    }
}
