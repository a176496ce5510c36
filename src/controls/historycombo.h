// An editable combo box that remembers the texts entered in it: the most recent first,
// without duplicates (letter case aside), at most m_nMaxEntries, kept in the application
// profile between runs together with the last current text.
//
// Profile layout in section m_strProfileSection: the entries under prefix + "0",
// prefix + "1", ... (top entry first), and the current text under m_strCurrentKey, else
// under the prefix itself, else under "Last". The subscribe dialog uses section
// "Podcast URL" with the prefix "HistoryItem": HistoryItem0..HistoryItem9 and HistoryItem.
//
// Until LoadEntries is given a section the history counts as not loaded, and StoreEntries
// does nothing. The entries live in the combo box itself; only LoadEntries and StoreEntries
// touch the profile.
#pragma once

#include "framework/ui/combobox.h"

class CArchive;

class CHistoryCombo : public CComboBox {
public:
    CHistoryCombo();
    // bKeepSortStyle keeps a sorted style the template or the creator asked for; by default
    // it is removed so that entries stay in history order.
    explicit CHistoryCombo(BOOL bKeepSortStyle);

    BOOL Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID);

    // Puts the text, without blanks at its ends (tabs stay), on top as entry 0, removes one
    // other entry equal to it ignoring letter case, keeps at most m_nMaxEntries and selects
    // it. Returns 0, or CB_ERR when it cannot be inserted: a text of blanks only is refused,
    // since loading stops at the first empty entry and it would hide the ones after it.
    int PushEntry(const QString& strText);
    // The text as the history keeps it: blanks removed from both ends, tabs kept.
    static QString TrimBlanks(const QString& strText);

    // Fills the combo box from the profile and remembers where the history lives. A null
    // section or prefix, or an empty section, loads nothing and returns an empty text. With
    // bSaveRestoreLastCurrent the last current text is restored (it selects the equal entry,
    // else stands in the edit field) and returned; without it the value read last is returned.
    QString LoadEntries(const QString& strProfileSection, const QString& strEntryPrefix,
                        BOOL bSaveRestoreLastCurrent = TRUE, const QString& strCurrentKey = QString());

    // Writes the entries and, when kept, the current text to the profile, deleting keys of
    // entries that are no longer there. With bAddCurrentTextToHistory a non-empty current
    // text is pushed first.
    void StoreEntries(BOOL bAddCurrentTextToHistory = TRUE);

    // The same history in an archive instead of the profile: the entry count (16 bits), the
    // entries and the current text. Storing pushes the current text first when the history
    // adds it (m_bKeepCurrentText). Archive errors propagate to the caller.
    void Serialize(CArchive& ar);

    QString m_strProfileSection;
    QString m_strEntryPrefix;
    QString m_strCurrentKey;
    BOOL m_bKeepCurrentText = TRUE;
    int m_nMaxEntries = 10;
    BOOL m_bKeepSortStyle = FALSE;

protected:
    void PreSubclassWindow() override;

private:
    // Matches of the typed text are offered in a list under the field, never completed
    // inline: an inline completion would change the typed text, and Enter would take it.
    void OfferMatchesWithoutCompleting();
    // The key the current text is kept under.
    QString CurrentTextKey() const;
    QString EntryKey(int nIndex) const;
    // Selects the entry equal to the text ignoring letter case, else puts the text into the
    // edit field of an editable combo box.
    void RestoreCurrentText(const QString& strText);
};
