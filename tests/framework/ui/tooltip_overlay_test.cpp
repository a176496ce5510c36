/*
 * Drives the tooltip, overlay and cursor wrappers of the framework through their public calls and
 * checks the result on the Qt widget behind them. The tooltip and overlay tests follow one window
 * from creation through showing and changing to hiding. The cursor test loads cursors from a
 * temporary resource module, then sends mouse moves to a window whose handler sets the cursor. It
 * relies on the current cursor that SetCursor and GetCursor share, so its steps depend on their
 * order.
 */
#include "framework/ui/cursor.h"
#include "framework/ui/overlaywnd.h"
#include "framework/ui/tooltipctrl.h"

#include "ui/uitest.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

TEST(ToolTip, TracksItsToolsTextAtTheGivenPoint)
{
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(nullptr, TTS_ALWAYSTIP | TTS_NOPREFIX));
    QWidget* w = tip.GetWidget();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->windowFlags() & Qt::ToolTip);

    tip.AddTool(QStringLiteral("Download failed"));
    tip.TrackActivate(TRUE);
    tip.TrackPosition(120, 80);
    EXPECT_TRUE(tip.IsTracking());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->pos(), QPoint(120, 80));
    // Kept as the baseline: the longer text must widen the tip while it is showing.
    const int width = w->width();
    EXPECT_GT(width, 40);

    tip.UpdateTipText(QStringLiteral("Download failed, and a much longer reason"));
    EXPECT_EQ(tip.GetText(), QStringLiteral("Download failed, and a much longer reason"));
    EXPECT_GT(w->width(), width);

    tip.TrackActivate(FALSE);
    EXPECT_FALSE(tip.IsTracking());
    EXPECT_FALSE(w->isVisible());
}

TEST(Overlay, ShowsItsPictureTranslucentlyWhereItIsPut)
{
    COverlayWnd overlay;
    ASSERT_TRUE(overlay.Create());
    QImage bar(40, 4, QImage::Format_RGB32);
    bar.fill(QColor(10, 20, 200));
    overlay.SetImage(bar);
    EXPECT_EQ(overlay.GetAlpha(), 120);
    // The right and bottom edges are exclusive, so this is 140 - 100 = 40 by 204 - 200 = 4 pixels,
    // the size of the picture.
    overlay.ShowAt(CRect{100, 200, 140, 204});
    QWidget* w = overlay.GetWidget();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->geometry(), QRect(100, 200, 40, 4));
    EXPECT_TRUE(w->testAttribute(Qt::WA_TransparentForMouseEvents));

    QImage shot(40, 4, QImage::Format_ARGB32);
    // Starting from full transparency, the alpha read back comes from the overlay's drawing alone.
    // The tolerances allow for rounding when the colour is blended.
    shot.fill(Qt::transparent);
    w->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor c = shot.pixelColor(20, 2);
    EXPECT_NEAR(c.alpha(), 120, 2);
    EXPECT_NEAR(c.blue(), 200, 3);

    overlay.ShowAt(CRect{100, 250, 140, 254});
    EXPECT_EQ(w->geometry().top(), 250);
    overlay.Hide();
    EXPECT_FALSE(w->isVisible());
}

TEST(Cursors, StandardAndResourceCursorsAreSetOnTheWindowUnderTheMouse)
{
    uitest::CTempResourceModule module;
    QImage arrow(16, 16, QImage::Format_ARGB32);
    arrow.fill(Qt::black);
    // Add() supplies the path, and save() then writes the real PNG there.
    arrow.save(module.Add(QStringLiteral("cursors/12365.png"), QByteArray()));
    module.Add(QStringLiteral("cursors/12365.json"), R"({"x": 3, "y": 5})");

    const HCURSOR copy = LoadCursor(12365);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->cursor.hotSpot(), QPoint(3, 5));
    EXPECT_EQ(LoadCursor(12365), copy); // loaded once
    EXPECT_EQ(LoadCursor(12366), nullptr);
    EXPECT_EQ(LoadStandardCursor(IDC_SIZENS)->cursor.shape(), Qt::SizeVerCursor);
    EXPECT_EQ(LoadStandardCursor(IDC_NO)->cursor.shape(), Qt::ForbiddenCursor);

    // A window that sets the cursor while it handles a mouse move.
    struct CSplitterWnd : CWnd {
        void OnMouseMove(UINT, CPoint point) override
        {
            ::SetCursor(LoadStandardCursor(point.y > 50 ? IDC_SIZENS : IDC_ARROW));
        }
    };
    uitest::CHostWnd host;
    CSplitterWnd wnd;
    ASSERT_TRUE(wnd.Create(WS_CHILD | WS_VISIBLE, CRect{0, 0, 100, 100}, &host, 1));
    uitest::MoveMouse(wnd.GetWidget(), QPoint(10, 60));
    EXPECT_EQ(wnd.GetWidget()->cursor().shape(), Qt::SizeVerCursor);
    EXPECT_EQ(GetCursor(), LoadStandardCursor(IDC_SIZENS));
    uitest::MoveMouse(wnd.GetWidget(), QPoint(10, 20));
    EXPECT_EQ(wnd.GetWidget()->cursor().shape(), Qt::ArrowCursor);
    // A missing cursor never hides the pointer.
    ::SetCursor(nullptr);
    EXPECT_EQ(GetCursor(), LoadStandardCursor(IDC_ARROW));
}
