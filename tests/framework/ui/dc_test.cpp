/*
 * Draws into small in-memory bitmaps and reads single pixels back, to pin down the edges, colours
 * and clipping of CDC and CBufferedDC. CCanvas supplies a bitmap with a DC already selected on it,
 * MakeStrip the side-by-side frames for copying, and InkColumns reduces drawn text to a range of
 * columns, so its position can be judged without knowing the glyphs. Pixels just outside a shape
 * are checked too, which shows a spill by one. The buffered tests depend on scope, as the buffer
 * reaches its target when it is destroyed.
 */
#include "framework/ui/buffereddc.h"
#include "framework/ui/dc.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kPanel = RGB(246, 247, 251);

// A memory DC drawing into a bitmap of the given size, filled with a colour.
struct CCanvas {
    // Declared before the DC so that it is destroyed after it, as the DC keeps this bitmap
    // selected throughout.
    CBitmap bitmap;
    CDC dc;
    CCanvas(int w, int h, COLORREF fill = kWhite)
    {
        bitmap.CreateBitmap(w, h);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, w, h, fill);
    }
    COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }
};

CBitmap MakeStrip(const std::vector<COLORREF>& frames, int frameWidth, int height)
{
    CBitmap strip;
    strip.CreateBitmap(frameWidth * static_cast<int>(frames.size()), height);
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&strip);
        // Frame i starts at column i * frameWidth, so with a width of 12 frame 3 covers columns 36
        // to 47.
        for (size_t i = 0; i < frames.size(); ++i)
            dc.FillSolidRect(static_cast<int>(i) * frameWidth, 0, frameWidth, height, frames[i]);
        // Releases the strip from the DC before the DC goes and the bitmap is returned.
        dc.SelectObject(old);
    }
    return strip;
}

// Columns holding pixels darker than the background (text ink).
std::pair<int, int> InkColumns(const CCanvas& c, const CRect& area)
{
    int first = -1;
    int last = -1;
    // Columns are scanned left to right, so first is set once and last moves with each hit;
    // without ink both stay -1. Only the red channel is tested, so this suits dark text on a light
    // ground.
    for (int x = area.left; x < area.right; ++x)
        for (int y = area.top; y < area.bottom; ++y)
            if (GetRValue(c.At(x, y)) < 160) {
                if (first < 0)
                    first = x;
                last = x;
            }
    return {first, last};
}

} // namespace

TEST(DeviceContext, OnePixelLinesLeaveTheirEndPointOut)
{
    CCanvas c(20, 10);
    CPen grey(PS_SOLID, 1, RGB(212, 211, 216));
    CPen* old = c.dc.SelectObject(&grey);
    c.dc.MoveTo(2, 3);
    c.dc.LineTo(12, 3);
    EXPECT_EQ(c.At(2, 3), RGB(212, 211, 216));
    EXPECT_EQ(c.At(11, 3), RGB(212, 211, 216));
    EXPECT_EQ(c.At(12, 3), kWhite);
    EXPECT_EQ(c.At(5, 2), kWhite);
    EXPECT_EQ(c.At(5, 4), kWhite);

    c.dc.SelectStockObject(BLACK_PEN);
    c.dc.MoveTo(15, 8);
    c.dc.LineTo(15, 1); // upwards: 8 down to 2
    EXPECT_EQ(c.At(15, 8), RGB(0, 0, 0));
    EXPECT_EQ(c.At(15, 2), RGB(0, 0, 0));
    EXPECT_EQ(c.At(15, 1), kWhite);

    // SelectObject hands back the object it displaces: the stock pen set above comes out, and the
    // pen the DC began with goes back in.
    EXPECT_EQ(c.dc.SelectObject(old), static_cast<CPen*>(GetStockObject(BLACK_PEN)));
    EXPECT_EQ(c.dc.GetCurrentPen(), old);
}

TEST(DeviceContext, RectangleFramesWithThePenAndFillsWithTheBrush)
{
    CCanvas c(20, 20);
    CBrush white(kWhite);
    c.dc.FillSolidRect(0, 0, 20, 20, RGB(1, 2, 3));
    c.dc.SelectStockObject(BLACK_PEN);
    c.dc.SelectObject(&white);
    // The right and bottom edges are exclusive: the frame's last column is 11 and its last row 7,
    // while column 12 and row 8 keep the background.
    c.dc.Rectangle(2, 2, 12, 8);
    EXPECT_EQ(c.At(2, 2), RGB(0, 0, 0));
    EXPECT_EQ(c.At(11, 7), RGB(0, 0, 0));
    EXPECT_EQ(c.At(6, 4), kWhite);
    EXPECT_EQ(c.At(12, 4), RGB(1, 2, 3));
    EXPECT_EQ(c.At(6, 8), RGB(1, 2, 3));

    CBrush frame(RGB(9, 9, 9));
    c.dc.FrameRect(CRect{14, 10, 18, 14}, &frame);
    EXPECT_EQ(c.At(14, 10), RGB(9, 9, 9));
    EXPECT_EQ(c.At(17, 13), RGB(9, 9, 9));
    EXPECT_EQ(c.At(15, 11), RGB(1, 2, 3));
}

TEST(DeviceContext, BitBltCopiesOneFrameOfAStrip)
{
    const std::vector<COLORREF> frames = {kPanel, kWhite, RGB(126, 69, 166), RGB(192, 192, 192)};
    const CBitmap strip = MakeStrip(frames, 12, 12);
    for (int frame = 0; frame < 4; ++frame) {
        CCanvas c(40, 20, RGB(10, 10, 10));
        // Lands on columns 5 to 16 and rows 4 to 15. The first two checks are opposite corners of
        // the copy, and the other three lie one pixel beyond it.
        ASSERT_TRUE(c.dc.BitBlt(5, 4, 12, 12, strip, 12 * frame, 0));
        EXPECT_EQ(c.At(5, 4), frames[frame]) << frame;
        EXPECT_EQ(c.At(16, 15), frames[frame]) << frame;
        EXPECT_EQ(c.At(17, 15), RGB(10, 10, 10)) << frame;
        EXPECT_EQ(c.At(4, 4), RGB(10, 10, 10)) << frame;
        EXPECT_EQ(c.At(5, 16), RGB(10, 10, 10)) << frame;
    }
    // The same from a memory DC holding the strip.
    CDC source;
    source.CreateCompatibleDC(nullptr);
    CBitmap copy;
    copy.Attach(strip.GetImage());
    source.SelectObject(&copy);
    CCanvas c(20, 20);
    ASSERT_TRUE(c.dc.BitBlt(0, 0, 12, 12, &source, 36, 0));
    EXPECT_EQ(c.At(6, 6), frames[3]);
}

TEST(DeviceContext, StretchBltRepeatsAOnePixelColumn)
{
    CBitmap gradient;
    gradient.CreateBitmap(1, 3);
    gradient.GetImage().setPixelColor(0, 0, QColor(250, 250, 250));
    gradient.GetImage().setPixelColor(0, 1, QColor(230, 230, 230));
    gradient.GetImage().setPixelColor(0, 2, QColor(210, 210, 210));
    CCanvas c(50, 3);
    // The height stays 3, so rows map one to one and each must keep its exact grey across the
    // columns; smoothing would mix in the neighbouring greys.
    ASSERT_TRUE(c.dc.StretchBlt(0, 0, 50, 3, gradient, 0, 0, 1, 3));
    for (int x : {0, 25, 49}) {
        EXPECT_EQ(c.At(x, 0), RGB(250, 250, 250));
        EXPECT_EQ(c.At(x, 1), RGB(230, 230, 230));
        EXPECT_EQ(c.At(x, 2), RGB(210, 210, 210));
    }
}

TEST(DeviceContext, AlphaBlendMixesWithTheConstantAlpha)
{
    CBitmap black;
    black.CreateBitmap(10, 10); // black
    struct Case {
        BYTE alpha;
        int expected; // white under black at alpha/255
    } cases[] = {{0, 255}, {120, 135}, {255, 0}};
    for (const Case& cs : cases) {
        CCanvas c(10, 10);
        BLENDFUNCTION blend;
        // The source is black, so 255 - alpha of the white remains: 120 leaves 135. The checks
        // allow 2 either way for rounding.
        blend.SourceConstantAlpha = cs.alpha;
        ASSERT_TRUE(c.dc.AlphaBlend(0, 0, 10, 10, black, 0, 0, 10, 10, blend));
        EXPECT_NEAR(GetRValue(c.At(4, 4)), cs.expected, 2) << int(cs.alpha);
        EXPECT_NEAR(GetBValue(c.At(9, 9)), cs.expected, 2) << int(cs.alpha);
    }
}

TEST(DeviceContext, ExcludedAreasStayUntouchedAndShapeTheClipBox)
{
    CCanvas c(40, 30, RGB(1, 1, 1));
    CRect box;
    EXPECT_EQ(c.dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, (CRect{0, 0, 40, 30}));
    // Cutting a full-width band off the top leaves one rectangle, so the region stays simple and
    // its box starts at row 10.
    c.dc.ExcludeClipRect(0, 0, 40, 10); // a header on top
    EXPECT_EQ(c.dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, (CRect{0, 10, 40, 30}));
    c.dc.FillSolidRect(CRect{0, 0, 40, 30}, kPanel);
    EXPECT_EQ(c.At(5, 5), RGB(1, 1, 1));
    EXPECT_EQ(c.At(5, 10), kPanel);
    // Exclusions add up. A hole inside the remaining area cannot be expressed as one rectangle,
    // which turns the region complex.
    c.dc.ExcludeClipRect(CRect{10, 15, 20, 20});
    EXPECT_EQ(c.dc.GetClipBox(&box), COMPLEXREGION);
}

TEST(DeviceContext, SingleLineTextFollowsTheAlignmentFlags)
{
    CFont font;
    font.CreateFont(13, QStringLiteral("Tahoma"));
    // Ten pixels in from the canvas on both sides, so ink outside the area can be told from ink at
    // its edge.
    const CRect area{10, 0, 190, 20};
    struct Case {
        UINT align;
        const char* name;
    } cases[] = {{DT_LEFT, "left"}, {DT_CENTER, "center"}, {DT_RIGHT, "right"}};
    int width = 0;
    for (const Case& cs : cases) {
        CCanvas c(200, 20);
        c.dc.SelectObject(&font);
        c.dc.SetBkMode(TRANSPARENT);
        c.dc.SetTextColor(RGB(0, 0, 0));
        CRect rc = area;
        c.dc.DrawText(QStringLiteral("Episode"), &rc, DT_SINGLELINE | DT_VCENTER | cs.align | DT_END_ELLIPSIS);
        const auto [first, last] = InkColumns(c, CRect{0, 0, 200, 20});
        ASSERT_GE(first, 0) << cs.name;
        width = std::max(width, last - first);
        if (cs.align == DT_LEFT) {
            EXPECT_LE(first, area.left + 2) << cs.name;
        } else if (cs.align == DT_RIGHT) {
            EXPECT_GE(last, area.right - 3) << cs.name;
        } else {
            EXPECT_NEAR((first + last) / 2, (area.left + area.right) / 2, 3) << cs.name;
        }
        // Vertically centred: ink neither in the top nor the bottom two rows.
        EXPECT_EQ(InkColumns(c, CRect{0, 0, 200, 2}).first, -1) << cs.name;
        EXPECT_EQ(InkColumns(c, CRect{0, 18, 200, 20}).first, -1) << cs.name;
        // Transparent: the background between the letters stays white.
        EXPECT_EQ(c.At(area.left, 0), kWhite) << cs.name;
    }
    // The word must have real width, or the position checks above could pass on a stray mark.
    EXPECT_GT(width, 20);
}

TEST(DeviceContext, LongTextIsCutInsideItsRectangle)
{
    CFont font;
    font.CreateFont(13, QStringLiteral("Tahoma"));
    CCanvas c(200, 20);
    c.dc.SelectObject(&font);
    c.dc.SetBkMode(TRANSPARENT);
    const QString text = QStringLiteral("A very long podcast title that does not fit");
    CRect calc{0, 0, 0, 0};
    // Measures only: the size goes into calc and nothing is drawn. The ink check over the whole
    // canvas below depends on that.
    c.dc.DrawText(text, &calc, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_GT(calc.Width(), 60);
    EXPECT_EQ(calc.Width(), c.dc.GetTextExtent(text).cx);
    // This is 60 pixels wide, less than the width just measured, so the text has to be cut.
    CRect rc{20, 0, 80, 20};
    c.dc.DrawText(text, &rc, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    const auto [first, last] = InkColumns(c, CRect{0, 0, 200, 20});
    EXPECT_GE(first, 20);
    EXPECT_LT(last, 80);
    EXPECT_EQ(InkColumns(c, CRect{80, 0, 200, 20}).first, -1);
}

TEST(DeviceContext, OpaqueTextFillsItsBoxWithTheBackgroundColour)
{
    CCanvas c(100, 20);
    c.dc.SetBkColor(RGB(200, 0, 0));
    EXPECT_EQ(c.dc.GetBkMode(), OPAQUE);
    CRect rc{0, 0, 100, 20};
    c.dc.DrawText(QStringLiteral("Hi"), &rc, DT_SINGLELINE | DT_LEFT | DT_TOP);
    EXPECT_EQ(c.At(0, 0), RGB(200, 0, 0));
    // Only the box of the text itself is filled, not the whole of rc, so the far corner keeps the
    // canvas colour.
    EXPECT_EQ(c.At(99, 19), kWhite);
}

TEST(BufferedDC, DrawsInTargetCoordinatesAndCopiesThroughTheTargetClip)
{
    CCanvas target(60, 40, RGB(5, 5, 5));
    target.dc.SetBkColor(RGB(240, 241, 242));
    target.dc.ExcludeClipRect(0, 0, 60, 10); // the header is never painted over
    const CRect area{0, 0, 60, 40};
    {
        // The third argument picks the starting content: FALSE fills the buffer with the target's
        // background colour, TRUE takes over the target's pixels. The buffer's own clip covers the
        // whole area, header included; the target's exclusion takes effect only at the copy back.
        CBufferedDC buf(&target.dc, &area, FALSE);
        CRect box;
        buf.GetClipBox(&box);
        EXPECT_EQ(box, area);
        // Filled with the target's background colour before drawing.
        EXPECT_EQ(buf.GetPixel(30, 30), RGB(240, 241, 242));
        buf.FillSolidRect(CRect{0, 20, 60, 37}, RGB(126, 69, 166));
        // Nothing reaches the target before the buffer closes.
        EXPECT_EQ(target.At(30, 25), RGB(5, 5, 5));
    }
    EXPECT_EQ(target.At(30, 5), RGB(5, 5, 5)); // excluded
    EXPECT_EQ(target.At(30, 15), RGB(240, 241, 242));
    EXPECT_EQ(target.At(30, 25), RGB(126, 69, 166));
    EXPECT_EQ(target.At(30, 38), RGB(240, 241, 242));
}

TEST(BufferedDC, AnOffsetAreaKeepsCoordinatesAndCanStartFromTheTarget)
{
    CCanvas target(60, 40, RGB(5, 5, 5));
    target.dc.FillSolidRect(CRect{30, 30, 40, 40}, RGB(0, 200, 0));
    const CRect area{20, 20, 50, 40};
    {
        CBufferedDC buf(&target.dc, &area, TRUE);
        // Coordinates stay those of the target: (35, 35) lies 15 pixels into the buffer both ways,
        // since the area starts at (20, 20).
        EXPECT_EQ(buf.GetPixel(35, 35), RGB(0, 200, 0));
        EXPECT_EQ(buf.GetPixel(25, 25), RGB(5, 5, 5));
        buf.FillSolidRect(CRect{20, 20, 25, 25}, RGB(9, 8, 7));
        buf.FillSolidRect(CRect{0, 0, 19, 40}, RGB(1, 1, 1)); // outside the area: lost
    }
    EXPECT_EQ(target.At(21, 21), RGB(9, 8, 7));
    EXPECT_EQ(target.At(35, 35), RGB(0, 200, 0));
    EXPECT_EQ(target.At(10, 10), RGB(5, 5, 5));
}
