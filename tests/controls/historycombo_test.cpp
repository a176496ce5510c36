// The history combo box on a real combo window, with its history in an INI profile.
#include "controls/historycombo.h"

#include "ui/uitest.h"

#include "framework/core/archive.h"
#include "framework/core/profile.h"
#include "store/settings.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString kSection = QStringLiteral("Podcast URL");
const QString kPrefix = QStringLiteral("HistoryItem");

class HistoryComboTest : public ::testing::Test {
protected:
    HistoryComboTest() { AfxSetProfile(m_pProfile.get()); }
    ~HistoryComboTest() override { AfxSetProfile(nullptr); }

    IAppProfile& Profile() { return *m_pProfile; }
    // A profile text, or "<absent>" when the key is not there.
    QString Entry(const QString& section, const QString& key)
    {
        return m_pProfile->GetProfileString(section, key, QStringLiteral("<absent>"));
    }

    // A fresh combo window, as a dialog's template or a creator would make it.
    std::unique_ptr<CHistoryCombo> MakeCombo(DWORD dwStyle = CBS_DROPDOWN, BOOL bKeepSort = FALSE)
    {
        auto combo = std::make_unique<CHistoryCombo>(bKeepSort);
        EXPECT_TRUE(combo->Create(WS_CHILD | WS_VISIBLE | dwStyle, CRect{10, 10, 300, 40}, &m_wndHost, 11506));
        return combo;
    }
    // What a user does in the subscribe dialog: type, then OK.
    void EnterAndStore(CHistoryCombo& combo, const QString& text)
    {
        combo.SetWindowText(text);
        combo.StoreEntries(TRUE);
    }
    static QStringList Entries(const CHistoryCombo& combo)
    {
        QStringList out;
        for (int i = 0; i < combo.GetCount(); ++i)
            out << combo.GetLBText(i);
        return out;
    }
    QStringList StoredEntries()
    {
        QStringList out;
        for (int i = 0; i <= 12; ++i)
            out << Entry(kSection, kPrefix + QString::number(i));
        while (!out.isEmpty() && out.back() == "<absent>")
            out.removeLast();
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CIniProfile> m_pProfile =
        std::make_unique<CIniProfile>(m_dir.filePath(QStringLiteral("mediahost.ini")));
    uitest::CHostWnd m_wndHost{400, 200};
};

} // namespace

TEST_F(HistoryComboTest, EleventhTextDropsTheOldestAndNoKeyPastTheLimitStays)
{
    auto combo = MakeCombo();
    EXPECT_EQ(combo->LoadEntries(kSection, kPrefix), QString());
    QStringList expected;
    for (int i = 1; i <= 11; ++i) {
        EnterAndStore(*combo, QStringLiteral("http://feed%1.example/rss").arg(i));
        expected.prepend(QStringLiteral("http://feed%1.example/rss").arg(i));
    }
    expected.removeLast();  // feed1, the oldest
    EXPECT_EQ(Entries(*combo), expected);
    EXPECT_EQ(StoredEntries(), expected);
    EXPECT_EQ(Entry(kSection, "HistoryItem10"), "<absent>");
    EXPECT_EQ(Entry(kSection, kPrefix), "http://feed11.example/rss");
    EXPECT_EQ(HistoryItemEntry(9), "HistoryItem9");  // the store's own key names agree

    // The next run finds them in the same order, the current text selected.
    auto next = MakeCombo();
    EXPECT_EQ(next->LoadEntries(kSection, kPrefix), "http://feed11.example/rss");
    EXPECT_EQ(Entries(*next), expected);
    EXPECT_EQ(next->GetCurSel(), 0);
    EXPECT_EQ(next->GetWindowText(), "http://feed11.example/rss");
}

TEST_F(HistoryComboTest, PushTrimsBlanksKeepsTabsAndReplacesAnEntryOfOtherCase)
{
    auto combo = MakeCombo();
    combo->LoadEntries(kSection, kPrefix);
    struct Row {
        QString typed;
        QStringList entries;  // afterwards, top first
        QString stored;       // the current text written
    };
    const Row rows[] = {
        {"  http://a.example/feed  ", {"http://a.example/feed"}, "http://a.example/feed"},
        {"\thttp://b.example/feed\t ", {"\thttp://b.example/feed\t", "http://a.example/feed"},
         "\thttp://b.example/feed\t"},
        {"HTTP://A.example/Feed", {"HTTP://A.example/Feed", "\thttp://b.example/feed\t"}, "HTTP://A.example/Feed"},
        // Blanks only: refused, and the field reads as empty.
        {"    ", {"HTTP://A.example/Feed", "\thttp://b.example/feed\t"}, ""},
        // An empty field adds nothing but writes an empty current text.
        {"", {"HTTP://A.example/Feed", "\thttp://b.example/feed\t"}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        EnterAndStore(*combo, row.typed);
        EXPECT_EQ(Entries(*combo), row.entries);
        EXPECT_EQ(StoredEntries(), row.entries);
        EXPECT_EQ(Entry(kSection, kPrefix), row.stored);
        EXPECT_EQ(combo->GetWindowText(), row.stored);
    }
    EXPECT_EQ(combo->PushEntry(QStringLiteral("   ")), CB_ERR);
    EXPECT_EQ(combo->PushEntry(QStringLiteral("x")), 0);
    EXPECT_EQ(combo->GetCurSel(), 0);

    // The empty current text restores nothing at the next load.
    EnterAndStore(*combo, QString());
    auto next = MakeCombo();
    EXPECT_EQ(next->LoadEntries(kSection, kPrefix), QString());
    EXPECT_EQ(next->GetCount(), 3);
    EXPECT_EQ(next->GetCurSel(), CB_ERR);
    EXPECT_EQ(next->GetWindowText(), QString());
}

TEST_F(HistoryComboTest, StaleAndSurplusKeysGoAtTheNextSave)
{
    for (int i = 0; i < 3; ++i)
        Profile().WriteProfileString(kSection, kPrefix + QString::number(i), QStringLiteral("e%1").arg(i));
    auto combo = MakeCombo();
    combo->LoadEntries(kSection, kPrefix);
    ASSERT_EQ(combo->GetCount(), 3);
    // Another writer left keys 3 to 7 behind.
    for (int i = 3; i <= 7; ++i)
        Profile().WriteProfileString(kSection, kPrefix + QString::number(i), QStringLiteral("stale%1").arg(i));
    combo->StoreEntries(FALSE);
    EXPECT_EQ(StoredEntries(), (QStringList{"e0", "e1", "e2"}));

    // A profile holding more than the limit: loading reads ten, the save drops the rest.
    for (int i = 0; i < 12; ++i)
        Profile().WriteProfileString(kSection, kPrefix + QString::number(i), QStringLiteral("m%1").arg(i));
    combo->LoadEntries(kSection, kPrefix);
    EXPECT_EQ(combo->GetCount(), 10);
    EXPECT_EQ(Entry(kSection, "HistoryItem11"), "m11");
    combo->StoreEntries(FALSE);
    EXPECT_EQ(StoredEntries().size(), 10);
    EXPECT_EQ(Entry(kSection, "HistoryItem10"), "<absent>");
    EXPECT_EQ(Entry(kSection, "HistoryItem11"), "<absent>");
}

TEST_F(HistoryComboTest, LoadRestoresTheCurrentTextByTheKeyRules)
{
    struct Row {
        const char* what;
        QString prefix;
        QString currentKey;
        QString keyRead;  // where the current text is looked for
    };
    const Row rows[] = {
        {"prefix", "HistoryItem", QString(), "HistoryItem"},
        {"own key", "HistoryItem", "Current", "Current"},
        {"no prefix", "", QString(), "Last"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Profile().WriteProfileString("S", row.prefix + "0", "http://one.example/");
        Profile().WriteProfileString("S", row.prefix + "1", "http://two.example/");
        Profile().WriteProfileString("S", row.keyRead, "HTTP://TWO.example/");
        auto combo = MakeCombo();
        EXPECT_EQ(combo->LoadEntries("S", row.prefix, TRUE, row.currentKey), "HTTP://TWO.example/");
        EXPECT_EQ(combo->GetCurSel(), 1);  // the equal entry, letter case aside
        // Saved back under the same key.
        combo->SetWindowText("typed");
        combo->StoreEntries(FALSE);
        EXPECT_EQ(Entry("S", row.keyRead), "typed");
        Profile().DeleteProfileEntry("S", row.keyRead);
    }

    Profile().WriteProfileString(kSection, "HistoryItem0", "http://one.example/");
    Profile().WriteProfileString(kSection, kPrefix, "http://new.example/");
    // Not in the list: the text goes into the edit field of an editable combo only.
    auto editable = MakeCombo();
    EXPECT_EQ(editable->LoadEntries(kSection, kPrefix), "http://new.example/");
    EXPECT_EQ(editable->GetCurSel(), CB_ERR);
    EXPECT_EQ(editable->GetWindowText(), "http://new.example/");
    auto list = MakeCombo(CBS_DROPDOWNLIST);
    list->LoadEntries(kSection, kPrefix);
    EXPECT_NE(list->GetWindowText(), "http://new.example/");
    // Without restoring: the value read last (the empty one that ended the list).
    auto plain = MakeCombo();
    EXPECT_EQ(plain->LoadEntries(kSection, kPrefix, FALSE), QString());
    EXPECT_EQ(plain->GetWindowText(), QString());
    EXPECT_EQ(plain->GetCount(), 1);
    // A full list ends at the limit instead: the value read last is the tenth entry.
    for (int i = 0; i < 12; ++i)
        Profile().WriteProfileString(kSection, kPrefix + QString::number(i), QStringLiteral("http://%1.example/").arg(i));
    auto full = MakeCombo();
    EXPECT_EQ(full->LoadEntries(kSection, kPrefix, FALSE), "http://9.example/");
    EXPECT_EQ(full->GetCount(), 10);
    EXPECT_EQ(full->GetWindowText(), QString());
}

TEST_F(HistoryComboTest, WithoutASectionNothingIsLoadedOrSaved)
{
    Profile().WriteProfileString(kSection, "HistoryItem0", "http://one.example/");
    for (const auto& [section, prefix] : {std::pair{QString(), kPrefix}, std::pair{QString(""), kPrefix},
                                          std::pair{kSection, QString()}}) {
        auto combo = MakeCombo();
        combo->AddString("kept");
        EXPECT_EQ(combo->LoadEntries(section, prefix), QString());
        EXPECT_EQ(Entries(*combo), QStringList{"kept"});
        EnterAndStore(*combo, "http://typed.example/");
        EXPECT_EQ(Entry(kSection, "HistoryItem0"), "http://one.example/");
        EXPECT_EQ(Entry(kSection, kPrefix), "<absent>");
    }
}

TEST_F(HistoryComboTest, SortedStyleIsRemovedUnlessKept)
{
    auto history = MakeCombo(CBS_DROPDOWN | CBS_SORT);
    history->AddString("b");
    history->AddString("a");
    EXPECT_EQ(Entries(*history), (QStringList{"b", "a"}));
    EXPECT_FALSE(history->GetStyle() & CBS_SORT);
    auto sorted = MakeCombo(CBS_DROPDOWN | CBS_SORT, TRUE);
    sorted->AddString("b");
    sorted->AddString("a");
    EXPECT_EQ(Entries(*sorted), (QStringList{"a", "b"}));
}

TEST_F(HistoryComboTest, ArchiveKeepsTheSameHistoryAndLeavesTheProfileAlone)
{
    auto combo = MakeCombo();
    for (const char* text : {"http://one.example/", "http://two.example/"})
        combo->PushEntry(QString::fromLatin1(text));
    combo->SetWindowText("  http://three.example/ ");

    QBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    {
        CArchive ar(buffer, CArchive::store);
        combo->Serialize(ar);
        ar.Close();
    }
    buffer.close();
    // Count, entries, current text: 2 + 3 tagged strings.
    EXPECT_EQ(buffer.data().left(2), QByteArray("\x03\x00", 2));

    auto loaded = MakeCombo();
    loaded->AddString("replaced");
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    {
        CArchive ar(buffer, CArchive::load);
        loaded->Serialize(ar);
    }
    EXPECT_EQ(Entries(*loaded), (QStringList{"http://three.example/", "http://two.example/", "http://one.example/"}));
    EXPECT_EQ(loaded->GetCurSel(), 0);
    EXPECT_EQ(StoredEntries(), QStringList());

    // A cut-off archive is the archive's error, not a half-filled combo taken as whole.
    QBuffer cut;
    cut.setData(buffer.data().left(buffer.data().size() - 4));
    ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
    CArchive ar(cut, CArchive::load);
    EXPECT_THROW(loaded->Serialize(ar), CArchiveException);
}
