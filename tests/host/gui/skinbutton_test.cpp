/*
 * Drives a skinned button and a text label as live widgets and judges them by their grabbed pixels
 * as well as their state. For the button, events sent to its widget change the current frame, the
 * frame selects a slice of the strip, and a click arrives as a command that the parent panel
 * counts. In the other direction the panel's update handler greys or enables the button. The
 * button steps build on each other, since hover, press and the command count carry over from one
 * to the next.
 */
#include "framework/ui/cmdui.h"
#include "host/gui/skinbutton.h"
#include "host/gui/staticex.h"

#include "ui/uitest.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <gtest/gtest.h>

namespace {

constexpr UINT ID_GET = 11521;

// Each frame has its own red value, so one grabbed pixel tells which frame was painted.
const QColor kFrameColours[7] = {QColor(10, 0, 0), QColor(20, 0, 0), QColor(30, 0, 0), QColor(40, 0, 0),
                                 QColor(50, 0, 0), QColor(60, 0, 0), QColor(70, 0, 0)};

// A panel-like parent that counts the button's commands and enables it by update handler.
class CButtonParent : public CWnd {
public:
    int m_nGets = 0;
    BOOL m_bCanGet = TRUE;
    void OnGet() { ++m_nGets; }
    // Runs when UpdateDialogControls is called, so the tests call that after changing m_bCanGet.
    void OnUpdateGet(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bCanGet); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CButtonParent, CWnd)
    ON_COMMAND(ID_GET, OnGet)
    ON_UPDATE_COMMAND_UI(ID_GET, OnUpdateGet)
END_MESSAGE_MAP()

QColor Shown(CxSkinButtonEx& button) { return button.GetWidget()->grab().toImage().pixelColor(13, 10); }

} // namespace

TEST(SkinButton, PaintsTheFrameOfItsStateFromItsOwnCopyOfTheStrip)
{
    uitest::CHostWnd host;
    CButtonParent panel;
    ASSERT_TRUE(panel.Create(WS_CHILD | WS_VISIBLE, CRect{0, 0, 200, 100}, &host, 1));
    CxSkinButtonEx button;
    ASSERT_TRUE(button.Create(QString(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, CRect{0, 0, 27, 20}, &panel, ID_GET));
    {
        CBitmap strip;
        // Seven frames of 27 pixels make 189. Frame 3, for instance, fills columns 81 to 107.
        strip.CreateBitmap(189, 20);
        for (int f = 0; f < 7; ++f)
            for (int x = 0; x < 27; ++x)
                for (int y = 0; y < 20; ++y)
                    strip.GetImage().setPixelColor(f * 27 + x, y, kFrameColours[f]);
        button.SetSkin5(strip, 0, 0, 0, 0);
    } // the caller's bitmap goes at once
    button.SetToolTipText(QStringLiteral("Download selected episodes"));
    EXPECT_EQ(button.GetToolTipText(), QStringLiteral("Download selected episodes"));

    QWidget* w = button.GetWidget();
    EXPECT_EQ(button.GetCurrentFrame(), CxSkinButtonEx::FRAME_NORMAL);
    EXPECT_EQ(Shown(button), kFrameColours[0]);

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))));
    QApplication::sendEvent(w, &enter);
    EXPECT_EQ(button.GetCurrentFrame(), CxSkinButtonEx::FRAME_HOVER);
    EXPECT_EQ(Shown(button), kFrameColours[1]);

    uitest::SendMouse(w, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(5, 5));
    EXPECT_EQ(button.GetCurrentFrame(), CxSkinButtonEx::FRAME_PRESSED);
    EXPECT_EQ(Shown(button), kFrameColours[2]);
    uitest::SendMouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(5, 5));
    EXPECT_EQ(panel.m_nGets, 1); // the click is the parent's command

    // Greyed through the parent's update handler, as the panel refreshes its buttons.
    panel.m_bCanGet = FALSE;
    panel.UpdateDialogControls(&panel, FALSE);
    EXPECT_FALSE(button.IsWindowEnabled());
    EXPECT_EQ(button.GetCurrentFrame(), CxSkinButtonEx::FRAME_DISABLED);
    EXPECT_EQ(Shown(button), kFrameColours[3]);
    // The greyed button must swallow the click, so the count stays at the 1 from the earlier
    // click.
    uitest::Click(w, QPoint(5, 5));
    EXPECT_EQ(panel.m_nGets, 1);

    panel.m_bCanGet = TRUE;
    panel.UpdateDialogControls(&panel, FALSE);
    // Ends the hover begun by the enter event, so the enabled button is expected at its normal
    // frame and not at the hover one.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
    EXPECT_EQ(button.GetCurrentFrame(), CxSkinButtonEx::FRAME_NORMAL);
    // A click does not take the focus from the window that has it.
    EXPECT_EQ(w->focusPolicy(), Qt::TabFocus);
}

TEST(StaticEx, PaintsItsTextInItsColoursAndFormat)
{
    uitest::CHostWnd host;
    CStaticEx label;
    ASSERT_TRUE(label.Create(QStringLiteral("No episodes"), WS_CHILD | WS_VISIBLE | SS_CENTER, CRect{0, 0, 300, 16}, &host, 0xFFFF));
    label.SetColor(RGB(127, 127, 127), RGB(246, 247, 251));
    struct Case {
        int format;
        UINT flags;
    } cases[] = {
        {0, DT_CENTER | DT_WORDBREAK},
        {1, DT_CENTER | DT_SINGLELINE | DT_VCENTER},
        {2, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS},
        {7, DT_CENTER | DT_WORDBREAK},
    };
    // SS_CENTER from the creation style puts DT_CENTER in each result. Format 7 gives the same
    // flags as format 0, word-wrapped text.
    for (const Case& c : cases) {
        label.SetFormat(c.format);
        EXPECT_EQ(label.GetDrawTextFlags(), c.flags) << c.format;
    }
    label.SetFormat(2);
    const QImage shot = label.GetWidget()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(246, 247, 251));
    // Grey ink in the middle, none at the ends: centred text.
    int first = -1;
    int last = -1;
    // The background has blue 251 and the ink 127, so below 200 counts as ink and faint edge
    // pixels do not. Columns are scanned from the left: the first hit fixes first, and last ends
    // at the rightmost hit.
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 16; ++y)
            if (shot.pixelColor(x, y).blue() < 200) {
                if (first < 0)
                    first = x;
                last = x;
            }
    // With no ink at all first stays -1, and the midpoint below would mean nothing.
    ASSERT_GE(first, 0);
    EXPECT_NEAR((first + last) / 2, 150, 4);
    // The midpoint alone would also pass for text that fills the whole width.
    EXPECT_GT(first, 60);
}
