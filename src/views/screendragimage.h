// The picture that follows the mouse while episodes are dragged out of the episode list. It
// is drawn over everything by a frameless translucent overlay window at a constant opacity
// of 120 of 255, and only while the mouse is over the host's main window: elsewhere
// nothing of it is seen until the mouse comes back. Moving the overlay leaves the screen
// below it untouched, so nothing has to be restored when the picture moves or goes.
#pragma once

#include "framework/ui/uidefs.h"

#include <QImage>
#include <memory>

class COverlayWnd;

class CScreenDragImage {
public:
    static constexpr BYTE nImageAlpha = 120;

    CScreenDragImage();
    ~CScreenDragImage();
    CScreenDragImage(const CScreenDragImage&) = delete;
    CScreenDragImage& operator=(const CScreenDragImage&) = delete;

    // Starts a drag at the screen point with the picture placed at rcImage (screen
    // coordinates); the picture is kept until the next Begin. Nothing is shown before the
    // first Move.
    void Begin(CPoint ptScreen, const CRect& rcImage, QImage image);
    // Moves the picture with the mouse; shows it only over the host's main window. Nothing
    // while no drag is active.
    void Move(CPoint ptScreen);
    // Takes the picture off the screen. Nothing while no drag is active.
    void End();

    BOOL IsActive() const { return m_bActive; }
    // Where the picture is (or, before the first move, would be) drawn.
    const CRect& GetImageRect() const { return m_rcImage; }
    const QImage& GetImage() const { return m_image; }
    // The picture is on the screen now.
    BOOL IsShown() const;

    // The screen point lies inside the host's main window (its top-level window). FALSE
    // when the host's main window has no screen presence.
    static BOOL IsOverMainWnd(CPoint ptScreen);

private:
    BOOL m_bActive = FALSE;
    QImage m_image;
    CPoint m_ptLast;
    CRect m_rcImage;
    std::unique_ptr<COverlayWnd> m_pOverlay;
};
