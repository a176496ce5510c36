// The subscribe dialog run modally on its template, driven through the scripted seam.
#include "dialogs/openpodcastdlg.h"

#include "dialogtest.h"

#include "store/settings.h"

#include <QComboBox>

namespace {

class OpenPodcastDlgTest : public DialogTest {
protected:
    struct Seen {
        QStringList entries;
        QString text;
        int nSelected = -2;
        bool bFocus = false;
    };

    // Runs the dialog: records what it shows, types the text and presses the button.
    INT_PTR Run(COpenPodcastDlg& dlg, const QString& typed, int nButton, Seen* seen = nullptr)
    {
        m_seam.m_dialogScripts.push_back([=](CDialog& d) {
            auto* combo = qobject_cast<QComboBox*>(d.GetDlgItem(COpenPodcastDlg::IDC_PODCAST_URL)->GetWidget());
            ASSERT_NE(combo, nullptr);
            if (seen) {
                for (int i = 0; i < combo->count(); ++i)
                    seen->entries << combo->itemText(i);
                seen->text = combo->currentText();
                seen->nSelected = combo->currentIndex();
                // The window's focus widget: it has the focus whenever the window is active.
                QWidget* focus = d.GetWidget()->focusWidget();
                seen->bFocus = focus && (focus == combo || combo->isAncestorOf(focus));
            }
            combo->setEditText(typed);
            ClickDlgButton(d, nButton);
        });
        return dlg.DoModal();
    }
    QString Stored(const QString& key) { return Entry(SECTION_PODCAST_URL, key); }
};

} // namespace

TEST_F(OpenPodcastDlgTest, OkReturnsTheTrimmedAddressAndRemembersItForTheNextRun)
{
    struct Row {
        QString typed;
        QString url;          // m_strUrl after OK
        QStringList entries;  // the history offered at the next run
    };
    const Row rows[] = {
        {"  http://a.example/feed.xml  ", "http://a.example/feed.xml", {"http://a.example/feed.xml"}},
        {"\thttp://b.example/rss\t", "\thttp://b.example/rss\t", {"\thttp://b.example/rss\t", "http://a.example/feed.xml"}},
        // Letter case aside the same address: one entry, with the new spelling.
        {"HTTP://A.EXAMPLE/feed.xml", "HTTP://A.EXAMPLE/feed.xml", {"HTTP://A.EXAMPLE/feed.xml", "\thttp://b.example/rss\t"}},
        // An empty field: OK, an empty address, an empty current text, the list as it was.
        {"", "", {"HTTP://A.EXAMPLE/feed.xml", "\thttp://b.example/rss\t"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        COpenPodcastDlg dlg;
        ASSERT_EQ(Run(dlg, row.typed, IDOK), IDOK);
        EXPECT_EQ(dlg.m_strUrl, row.url);
        EXPECT_EQ(Stored("HistoryItem"), row.url);

        COpenPodcastDlg next;
        Seen seen;
        ASSERT_EQ(Run(next, QString(), IDCANCEL, &seen), IDCANCEL);
        EXPECT_EQ(seen.entries, row.entries);
        EXPECT_TRUE(seen.bFocus);
        // The address entered last stands selected in the field.
        EXPECT_EQ(seen.text, row.url);
        EXPECT_EQ(seen.nSelected, row.url.isEmpty() ? -1 : 0);
    }
    EXPECT_EQ(m_seam.m_dialogsShown.size(), 8u);
    EXPECT_EQ(m_seam.m_dialogsShown.front(), UINT(COpenPodcastDlg::IDD));
}

TEST_F(OpenPodcastDlgTest, CancelRemembersNothing)
{
    Profile().WriteProfileString(SECTION_PODCAST_URL, "HistoryItem0", "http://old.example/");
    Profile().WriteProfileString(SECTION_PODCAST_URL, "HistoryItem", "http://old.example/");
    COpenPodcastDlg dlg;
    Seen seen;
    EXPECT_EQ(Run(dlg, "http://typed.example/", IDCANCEL, &seen), IDCANCEL);
    EXPECT_EQ(seen.entries, QStringList{"http://old.example/"});
    EXPECT_EQ(dlg.m_strUrl, QString());
    EXPECT_EQ(Stored("HistoryItem0"), "http://old.example/");
    EXPECT_EQ(Stored("HistoryItem1"), "<absent>");
    EXPECT_EQ(Stored("HistoryItem"), "http://old.example/");
}
