/*
 * Puts an index-based list interface over QComboBox. Methods fetch the widget anew through
 * GetComboBox, which gives null when no combo box is bound, and they then answer with an error or
 * empty value. In editable boxes the edit text lives apart from the selected entry, so methods
 * that change the list or the selection save, restore or clear it explicitly.
 */
#include "framework/ui/combobox.h"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>

BOOL CComboBox::Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID)
{
    if (!pParentWnd || !pParentWnd->GetWidget())
        return FALSE;
    auto* combo = new QComboBox(pParentWnd->GetWidget());
    // Compared under the drop-down list mask, because in Win32 that style contains the drop-down
    // bit; testing the bit alone would make both kinds editable.
    combo->setEditable((dwStyle & CBS_DROPDOWNLIST) == CBS_DROPDOWN);
    // Otherwise Qt would add the typed text to the list when the user presses Enter.
    combo->setInsertPolicy(QComboBox::NoInsert);
    return AttachCreatedWidget(combo, dwStyle, rect, nID);
}

BOOL CComboBox::SubclassWidget(QWidget* pWidget)
{
    return qobject_cast<QComboBox*>(pWidget) ? CWnd::SubclassWidget(pWidget) : FALSE;
}

QComboBox* CComboBox::GetComboBox() const { return qobject_cast<QComboBox*>(GetWidget()); }

int CComboBox::GetCount() const { return GetComboBox() ? GetComboBox()->count() : 0; }

int CComboBox::AddString(const QString& strString)
{
    QComboBox* combo = GetComboBox();
    if (!combo)
        return CB_ERR;
    int index = combo->count();
    if (GetStyle() & CBS_SORT) {
        index = 0;
        // Stops at the first entry greater than the new one, so equal entries keep their order of
        // arrival: "b" added to A, B, C goes to index 2. This relies on the entries being in order
        // already, which InsertString does not enforce.
        while (index < combo->count() && combo->itemText(index).compare(strString, Qt::CaseInsensitive) <= 0)
            ++index;
    }
    return InsertString(index, strString);
}

int CComboBox::InsertString(int nIndex, const QString& strString)
{
    QComboBox* combo = GetComboBox();
    if (!combo || nIndex > combo->count())
        return CB_ERR;
    const int index = nIndex < 0 ? combo->count() : nIndex;
    // Inserting never changes the edit field's text.
    const QString text = combo->isEditable() ? combo->currentText() : QString();
    const int current = combo->currentIndex();
    combo->insertItem(index, strString);
    if (combo->isEditable()) {
        // Qt selects the first entry put into an empty box by itself; this takes that back. The
        // text is restored afterwards, since changing the index overwrites the edit field.
        if (current < 0)
            combo->setCurrentIndex(-1);
        combo->setEditText(text);
    }
    return index;
}

int CComboBox::DeleteString(UINT nIndex)
{
    QComboBox* combo = GetComboBox();
    if (!combo || static_cast<int>(nIndex) >= combo->count())
        return CB_ERR;
    // Removing the selected entry makes Qt move the selection and replace the edit text, so what
    // the user typed is saved first.
    const QString text = combo->isEditable() ? combo->currentText() : QString();
    combo->removeItem(static_cast<int>(nIndex));
    if (combo->isEditable())
        combo->setEditText(text);
    return combo->count();
}

void CComboBox::ResetContent()
{
    if (QComboBox* combo = GetComboBox()) {
        combo->clear();
        if (combo->isEditable())
            combo->setEditText(QString());
    }
}

int CComboBox::GetCurSel() const
{
    QComboBox* combo = GetComboBox();
    return combo && combo->currentIndex() >= 0 ? combo->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int nSelect)
{
    QComboBox* combo = GetComboBox();
    if (!combo)
        return CB_ERR;
    // CB_ERR is the answer here even though the clearing worked, so callers cannot read it as a
    // failure.
    if (nSelect < 0) {
        combo->setCurrentIndex(-1);
        if (combo->isEditable())
            combo->setEditText(QString());
        return CB_ERR;
    }
    if (nSelect >= combo->count())
        return CB_ERR;
    combo->setCurrentIndex(nSelect);
    return nSelect;
}

int CComboBox::FindStringExact(int nIndexStart, const QString& strFind) const
{
    const int count = GetCount();
    // The search begins after the given entry and wraps round to it last: with 5 entries and
    // nIndexStart 3 the order is 4, 0, 1, 2, 3. For the last entry start equals count, which the
    // modulo turns into 0. In an empty box the loop never runs, so there is no division by zero.
    const int start = nIndexStart < 0 || nIndexStart >= count ? 0 : nIndexStart + 1;
    for (int k = 0; k < count; ++k) {
        const int i = (start + k) % count;
        if (GetComboBox()->itemText(i).compare(strFind, Qt::CaseInsensitive) == 0)
            return i;
    }
    return CB_ERR;
}

int CComboBox::GetLBText(int nIndex, QString& rString) const
{
    // On a bad index the caller's string is left untouched.
    if (nIndex < 0 || nIndex >= GetCount())
        return CB_ERR;
    rString = GetComboBox()->itemText(nIndex);
    return static_cast<int>(rString.size());
}

QString CComboBox::GetLBText(int nIndex) const
{
    QString s;
    // The result code is dropped, so a bad index and an empty entry both give an empty string.
    GetLBText(nIndex, s);
    return s;
}

int CComboBox::GetLBTextLen(int nIndex) const
{
    QString s;
    return GetLBText(nIndex, s);
}

BOOL CComboBox::SetEditSel(int nStartChar, int nEndChar)
{
    QComboBox* combo = GetComboBox();
    QLineEdit* edit = combo ? combo->lineEdit() : nullptr;
    if (!edit)
        return FALSE;
    if (nStartChar < 0) {
        edit->deselect();
        return TRUE;
    }
    const int length = static_cast<int>(edit->text().size());
    // Both ends are limited to the text: in a 5-character text, 2 to 9 selects 3 characters from
    // position 2, and 7 to 9 becomes an empty range at position 5. A start beyond the end is
    // pulled back to it, so the length is never negative.
    const int end = nEndChar < 0 ? length : std::min(nEndChar, length);
    const int start = std::min(nStartChar, end);
    edit->setSelection(start, end - start);
    return TRUE;
}
