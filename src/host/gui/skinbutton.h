// The host's skinned push button: painted from a strip of 7 equal frames side by side,
// given with SetSkin5. The button keeps its own copy of the strip, so the caller may delete
// its bitmap right after. Which frame shows, by state (the first that applies):
//   3 disabled, 2 pressed, 5 under the mouse with the keyboard focus, 1 under the mouse,
//   4 keyboard focus, 0 normal. Frame 6 is not used.
// A click sends WM_COMMAND (BN_CLICKED) with the control id to the parent; command update
// (CCmdUI::Enable through UpdateDialogControls) enables or greys it. The button takes the
// keyboard focus only by Tab, so a click leaves the focus where it was.
#pragma once

#include "framework/ui/bitmap.h"
#include "framework/ui/button.h"

class CxSkinButtonEx : public CButton {
public:
    enum Frame : int {
        FRAME_NORMAL = 0,
        FRAME_HOVER = 1,
        FRAME_PRESSED = 2,
        FRAME_DISABLED = 3,
        FRAME_FOCUS = 4,
        FRAME_HOVER_FOCUS = 5,
        FRAME_COUNT = 7,
    };

    CxSkinButtonEx();
    ~CxSkinButtonEx() override;

    BOOL Create(const QString& strCaption, DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID);
    // The strip; the four further values (masks and regions of other skins) are not used.
    void SetSkin5(HBITMAP hStrip, UINT nMask1 = 0, UINT nMask2 = 0, UINT nMask3 = 0, UINT nMask4 = 0);
    void SetToolTipText(const QString& strText, BOOL bActivate = TRUE);
    QString GetToolTipText() const;
    // The frame the current state shows.
    int GetCurrentFrame() const;
};
