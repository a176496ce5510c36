// An edit control over QLineEdit (single line) or QPlainTextEdit / QTextEdit (ES_MULTILINE).
// Its text is the window text. The user's typing reaches the parent as WM_COMMAND EN_CHANGE
// (single-line edits).
#pragma once

#include "framework/ui/wnd.h"

class CEdit : public CWnd {
public:
    // ES_MULTILINE, ES_READONLY.
    BOOL Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID);
    BOOL SubclassWidget(QWidget* pWidget) override; // QLineEdit, QPlainTextEdit or QTextEdit

    // Selects characters nStartChar up to nEndChar (-1: the end); nStartChar -1 removes the
    // selection. Scrolls the caret into view unless bNoScroll.
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    void GetSel(int& nStartChar, int& nEndChar) const;
    // Margins inside the control, in pixels (a plain multi-line edit has one document margin:
    // the larger of the two).
    void SetMargins(UINT nLeft, UINT nRight);
    void SetReadOnly(BOOL bReadOnly = TRUE);
    BOOL IsReadOnly() const;
    // Scrolls the caret into view.
    void ScrollCaret();
};
