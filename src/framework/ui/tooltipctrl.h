// A tracking tooltip: a small frameless label window of our own that shows a tool's text
// where it is told to (TrackPosition), until tracking is deactivated. It never takes the
// focus or the mouse.
//
//   m_wndToolTip.Create(nullptr, TTS_ALWAYSTIP | TTS_NOPREFIX);
//   m_wndToolTip.AddTool(text);          // tool id 0
//   m_wndToolTip.TrackActivate(TRUE);
//   m_wndToolTip.TrackPosition(pt.x, pt.y);
//   ...
//   m_wndToolTip.TrackActivate(FALSE);
#pragma once

#include "framework/ui/wnd.h"

#include <map>

class CToolTipCtrl : public CWnd {
public:
    CToolTipCtrl();
    // TTS_ALWAYSTIP and TTS_NOPREFIX are accepted ("&" is always shown as it stands).
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);

    BOOL AddTool(const QString& strText, UINT_PTR nIDTool = 0);
    void DelTool(UINT_PTR nIDTool = 0);
    void UpdateTipText(const QString& strText, UINT_PTR nIDTool = 0);
    QString GetText(UINT_PTR nIDTool = 0) const;
    // Shows the tool's tip (at the last tracked position) or hides it.
    void TrackActivate(BOOL bActivate, UINT_PTR nIDTool = 0);
    // The tip's top-left corner in screen coordinates.
    void TrackPosition(int xPos, int yPos);
    BOOL IsTracking() const { return m_bTracking; }
    // Texts wider than this many pixels wrap onto more lines at word breaks (-1, the start:
    // one line whatever its width).
    int SetMaxTipWidth(int nWidth);
    UINT_PTR GetTrackedTool() const { return m_nTrackedTool; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;

private:
    void FitToText();

    std::map<UINT_PTR, QString> m_tools;
    bool m_bTracking = false;
    UINT_PTR m_nTrackedTool = 0;
    CPoint m_ptTrack;
    int m_nMaxTipWidth = -1;
};
