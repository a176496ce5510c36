/*
 * Keeps a history list in the combo box's own items and copies it between there and numbered
 * profile keys or an archive. LoadEntries comes first for the profile, because it sets the
 * section, prefix and current-text key that StoreEntries writes under; Serialize needs none of
 * them. New texts enter through PushEntry, which keeps the order, the limit and the removal of
 * repeats, while loading appends entries as they were stored. A saved current text goes back
 * through RestoreCurrentText.
 */
#include "controls/historycombo.h"

#include "framework/core/archive.h"
#include "framework/core/profile.h"

#include <QComboBox>
#include <QCompleter>
#include <algorithm>

namespace {

// Stale keys are looked for up to this index.
constexpr int kMaxStaleIndex = 999;

} // namespace

// Only blanks are removed from the ends: a tab is part of the text.
QString CHistoryCombo::TrimBlanks(const QString& strText)
{
    qsizetype first = 0;
    qsizetype last = strText.size();
    while (first < last && strText[first] == u' ')
        ++first;
    while (last > first && strText[last - 1] == u' ')
        --last;
    // For "  a b " first stops at 2 and last at 5, giving "a b". With blanks only, first meets
    // last and the result is empty.
    return strText.mid(first, last - first);
}

CHistoryCombo::CHistoryCombo() = default;

CHistoryCombo::CHistoryCombo(BOOL bKeepSortStyle) : m_bKeepSortStyle(bKeepSortStyle) {}

BOOL CHistoryCombo::Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID)
{
    if (!m_bKeepSortStyle)
        dwStyle &= ~CBS_SORT;
    return CComboBox::Create(dwStyle, rect, pParentWnd, nID);
}

void CHistoryCombo::PreSubclassWindow()
{
    CComboBox::PreSubclassWindow();
    // Create clears the bit before the window exists; a control made from a dialog template does
    // not pass through Create, so its style is changed here.
    if (!m_bKeepSortStyle && (GetStyle() & CBS_SORT))
        ModifyStyle(CBS_SORT, 0);
    OfferMatchesWithoutCompleting();
}

void CHistoryCombo::OfferMatchesWithoutCompleting()
{
    // Qt creates a completer only for an editable combo box, and its default mode is inline
    // completion.
    if (QComboBox* combo = GetComboBox(); combo && combo->completer())
        combo->completer()->setCompletionMode(QCompleter::PopupCompletion);
}

QString CHistoryCombo::CurrentTextKey() const
{
    if (!m_strCurrentKey.isEmpty())
        return m_strCurrentKey;
    if (!m_strEntryPrefix.isEmpty())
        return m_strEntryPrefix;
    return QStringLiteral("Last");
}

QString CHistoryCombo::EntryKey(int nIndex) const
{
    return m_strEntryPrefix + QString::number(nIndex);
}

int CHistoryCombo::PushEntry(const QString& strText)
{
    const QString strEntry = TrimBlanks(strText);
    if (strEntry.isEmpty())
        return CB_ERR;
    const int nIndex = InsertString(0, strEntry);
    if (nIndex < 0)
        return CB_ERR;
    // One older entry equal to the new one goes; the search starts after entry 0 and wraps.
    const int nOld = FindStringExact(0, strEntry);
    // With A, B, C in the list, pushing "b" gives b, A, B, C; the search finds 2 and b, A, C
    // remain. A result of 0 is the new entry itself.
    if (nOld != CB_ERR && nOld != 0)
        DeleteString(UINT(nOld));
    while (GetCount() > m_nMaxEntries)
        DeleteString(UINT(m_nMaxEntries));
    SetCurSel(nIndex);
    return nIndex;
}

void CHistoryCombo::RestoreCurrentText(const QString& strText)
{
    const int nFound = FindStringExact(-1, strText);
    if (nFound != CB_ERR)
        SetCurSel(nFound);
    else if (GetComboBox() && GetComboBox()->isEditable())
        SetWindowText(strText);
}

QString CHistoryCombo::LoadEntries(const QString& strProfileSection, const QString& strEntryPrefix,
                                   BOOL bSaveRestoreLastCurrent, const QString& strCurrentKey)
{
    // An empty prefix that is not null is accepted: the keys are then plain "0", "1" and so on.
    // Returning before ResetContent leaves the present list as it was.
    if (strProfileSection.isEmpty() || strEntryPrefix.isNull())
        return QString();
    ResetContent();
    m_strProfileSection = strProfileSection;
    m_strEntryPrefix = strEntryPrefix;
    m_strCurrentKey = strCurrentKey.isNull() ? QString() : strCurrentKey;
    m_bKeepCurrentText = bSaveRestoreLastCurrent;

    IAppProfile* pProfile = AfxGetProfile();
    QString strValue;
    for (int i = 0; i < m_nMaxEntries; ++i) {
        strValue = pProfile->GetProfileString(m_strProfileSection, EntryKey(i), QString());
        if (strValue.isEmpty())
            break;
        AddString(strValue);
    }
    // With 3 of 10 entries stored, the value read last is the empty one at index 3; only a full
    // set returns the text of entry 9.
    if (!m_bKeepCurrentText)
        return strValue;

    strValue = pProfile->GetProfileString(m_strProfileSection, CurrentTextKey(), QString());
    if (!strValue.isEmpty())
        RestoreCurrentText(strValue);
    return strValue;
}

void CHistoryCombo::StoreEntries(BOOL bAddCurrentTextToHistory)
{
    if (m_strProfileSection.isEmpty())
        return;
    if (bAddCurrentTextToHistory) {
        const QString strText = GetWindowText();
        // A text of blanks only is not remembered; the field then reads as empty, as the
        // trimmed text would.
        if (!strText.isEmpty() && PushEntry(strText) == CB_ERR && TrimBlanks(strText).isEmpty())
            SetWindowText(QString());
    }

    IAppProfile* pProfile = AfxGetProfile();
    // Never more keys than loading reads back, so no key outlives the limit.
    const int n = std::min(GetCount(), m_nMaxEntries);
    for (int i = 0; i < n; ++i)
        pProfile->WriteProfileString(m_strProfileSection, EntryKey(i), GetLBText(i));
    // If 10 entries were stored and 7 remain, keys 7, 8 and 9 are deleted and the missing key 10
    // ends the loop.
    for (int i = n; i <= kMaxStaleIndex; ++i) {
        const QString strKey = EntryKey(i);
        if (pProfile->GetProfileString(m_strProfileSection, strKey, QString()).isEmpty())
            break;
        pProfile->DeleteProfileEntry(m_strProfileSection, strKey);
    }
    if (m_bKeepCurrentText)
        pProfile->WriteProfileString(m_strProfileSection, CurrentTextKey(), GetWindowText());
}

void CHistoryCombo::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        if (m_bKeepCurrentText) {
            const QString strText = GetWindowText();
            if (!strText.isEmpty())
                PushEntry(strText);
        }
        // The count is written as 16 bits: 65536 would go out as 0, and the reader would take the
        // first entry for the current text.
        const int nCount = std::min(GetCount(), 0xFFFF);
        ar << quint16(nCount);
        for (int i = 0; i < nCount; ++i)
            ar << GetLBText(i);
        ar << GetWindowText();
        return;
    }
    ResetContent();
    quint16 nCount = 0;
    ar >> nCount;
    for (quint16 i = 0; i < nCount; ++i) {
        QString strEntry;
        ar >> strEntry;
        AddString(strEntry);
    }
    QString strText;
    ar >> strText;
    RestoreCurrentText(strText);
}
