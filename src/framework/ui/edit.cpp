/*
 * Gives one interface to three Qt editors by testing the widget's class in each call. QLineEdit
 * has its own selection calls, while the two multi-line editors share the QTextCursor path. Create
 * and SubclassWidget let only these classes in; on any other widget, or none, the setters do
 * nothing and the getters answer zero or FALSE.
 */
#include "framework/ui/edit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>

namespace {

// Both multi-line editors work on a QTextCursor.
template <typename Fn>
bool WithTextCursor(QWidget* w, Fn&& fn)
{
    // textCursor returns a copy, so the changed cursor has to be set back to take effect. False
    // means that the widget is no multi-line editor.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        QTextCursor c = plain->textCursor();
        fn(c);
        plain->setTextCursor(c);
        return true;
    }
    if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        QTextCursor c = rich->textCursor();
        fn(c);
        rich->setTextCursor(c);
        return true;
    }
    return false;
}

} // namespace

BOOL CEdit::Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID)
{
    if (!pParentWnd || !pParentWnd->GetWidget())
        return FALSE;
    QWidget* w = nullptr;
    // The style picks the widget class, so an edit cannot become multi-line later.
    if (dwStyle & ES_MULTILINE) {
        auto* edit = new QPlainTextEdit(pParentWnd->GetWidget());
        edit->setReadOnly(dwStyle & ES_READONLY);
        w = edit;
    } else {
        auto* edit = new QLineEdit(pParentWnd->GetWidget());
        edit->setReadOnly(dwStyle & ES_READONLY);
        w = edit;
    }
    return AttachCreatedWidget(w, dwStyle, rect, nID);
}

BOOL CEdit::SubclassWidget(QWidget* pWidget)
{
    // Refuses widgets that the other methods could not handle.
    const bool ok = qobject_cast<QLineEdit*>(pWidget) || qobject_cast<QPlainTextEdit*>(pWidget) ||
                    qobject_cast<QTextEdit*>(pWidget);
    return ok ? CWnd::SubclassWidget(pWidget) : FALSE;
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll)
{
    QWidget* w = GetWidget();
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        if (nStartChar < 0) {
            line->deselect();
        } else {
            // QLineEdit wants a length: (2, 5) becomes start 2, length 3, and (0, -1) on "hello"
            // start 0, length 5.
            const int end = nEndChar < 0 ? static_cast<int>(line->text().size()) : nEndChar;
            line->setSelection(nStartChar, end - nStartChar);
        }
        // bNoScroll plays no part for a single line.
        return;
    }
    WithTextCursor(w, [&](QTextCursor& c) {
        if (nStartChar < 0) {
            c.clearSelection();
            return;
        }
        // Sets anchor and caret to the start; the second move keeps the anchor, so the caret
        // finishes at the end of the selection.
        c.setPosition(nStartChar);
        if (nEndChar < 0)
            c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        else
            c.setPosition(nEndChar, QTextCursor::KeepAnchor);
    });
    if (!bNoScroll)
        ScrollCaret();
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const
{
    // Stays at 0, 0 when the widget is none of the three editors.
    nStartChar = nEndChar = 0;
    QWidget* w = GetWidget();
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        // Without a selection both values are the caret position; QLineEdit itself would report
        // -1.
        nStartChar = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        nEndChar = line->hasSelectedText() ? line->selectionEnd() : line->cursorPosition();
        return;
    }
    QTextCursor c;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        c = plain->textCursor();
    else if (auto* rich = qobject_cast<QTextEdit*>(w))
        c = rich->textCursor();
    else
        return;
    // Start is never above end, even if the user selected backwards; with no selection both equal
    // the caret position.
    nStartChar = c.selectionStart();
    nEndChar = c.selectionEnd();
}

void CEdit::SetMargins(UINT nLeft, UINT nRight)
{
    QWidget* w = GetWidget();
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        // The top and bottom margins are kept.
        const QMargins m = line->textMargins();
        line->setTextMargins(static_cast<int>(nLeft), m.top(), static_cast<int>(nRight), m.bottom());
    } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        // In a QTextEdit the root frame's format carries the margins, which lets left and right
        // differ.
        QTextFrame* root = rich->document()->rootFrame();
        QTextFrameFormat format = root->frameFormat();
        format.setLeftMargin(nLeft);
        format.setRightMargin(nRight);
        root->setFrameFormat(format);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        // The document margin applies to all four sides: 4 and 10 give 10 everywhere.
        plain->document()->setDocumentMargin(std::max(nLeft, nRight));
    }
}

void CEdit::SetReadOnly(BOOL bReadOnly)
{
    QWidget* w = GetWidget();
    if (auto* line = qobject_cast<QLineEdit*>(w))
        line->setReadOnly(bReadOnly);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        plain->setReadOnly(bReadOnly);
    else if (auto* rich = qobject_cast<QTextEdit*>(w))
        rich->setReadOnly(bReadOnly);
}

BOOL CEdit::IsReadOnly() const
{
    QWidget* w = GetWidget();
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return plain->isReadOnly();
    if (auto* rich = qobject_cast<QTextEdit*>(w))
        return rich->isReadOnly();
    return FALSE;
}

void CEdit::ScrollCaret()
{
    QWidget* w = GetWidget();
    // A single-line edit needs no call, as QLineEdit keeps its caret in view.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        plain->ensureCursorVisible();
    else if (auto* rich = qobject_cast<QTextEdit*>(w))
        rich->ensureCursorVisible();
}
