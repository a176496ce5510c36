// A progress bar over QProgressBar, with 32-bit ranges.
#pragma once

#include "framework/ui/wnd.h"

class QProgressBar;

class CProgressCtrl : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID);
    BOOL SubclassWidget(QWidget* pWidget) override; // a QProgressBar only

    void SetRange(int nLower, int nUpper);
    void SetRange32(int nLower, int nUpper) { SetRange(nLower, nUpper); }
    void GetRange(int& nLower, int& nUpper) const;
    int SetPos(int nPos); // the position before
    int GetPos() const;

    QProgressBar* GetProgressBar() const;
};
