// The subscribe dialog run modally on its template, driven through the scripted seam.
#include "dialogs/openpodcastdlg.h"

#include "dialogtest.h"

#include "framework/core/resources.h"
#include "store/settings.h"
#include "ui/uitest.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QUrl>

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
            // A refused address keeps the dialog open: the user gives up.
            if (d.GetWidget()->isVisible())
                ClickDlgButton(d, IDCANCEL);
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
        bool accepted;
        QString url;          // m_strUrl after OK, and the current text the profile keeps
        QStringList entries;  // the history offered at the next run
    };
    const Row rows[] = {
        {"  http://a.example/feed.xml  ", true, "http://a.example/feed.xml", {"http://a.example/feed.xml"}},
        // Tabs stay part of the address as the history keeps it, and no URL holds them:
        // refused, and nothing is remembered.
        {"\thttp://b.example/rss\t", false, "http://a.example/feed.xml", {"http://a.example/feed.xml"}},
        // Letter case aside the same address: one entry, with the new spelling.
        {"HTTP://A.EXAMPLE/feed.xml", true, "HTTP://A.EXAMPLE/feed.xml", {"HTTP://A.EXAMPLE/feed.xml"}},
        // An empty field subscribes to nothing.
        {"", false, "HTTP://A.EXAMPLE/feed.xml", {"HTTP://A.EXAMPLE/feed.xml"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        COpenPodcastDlg dlg;
        const size_t prompts = m_seam.m_prompts.size();
        ASSERT_EQ(Run(dlg, row.typed, IDOK), row.accepted ? IDOK : IDCANCEL);
        EXPECT_EQ(dlg.m_strUrl, row.accepted ? row.url : QString());
        EXPECT_EQ(m_seam.m_prompts.size(), prompts + (row.accepted ? 0 : 1));
        EXPECT_EQ(Stored("HistoryItem"), row.url);

        COpenPodcastDlg next;
        Seen seen;
        ASSERT_EQ(Run(next, QString(), IDCANCEL, &seen), IDCANCEL);
        EXPECT_EQ(seen.entries, row.entries);
        EXPECT_TRUE(seen.bFocus);
        // The address entered last stands selected in the field.
        EXPECT_EQ(seen.text, row.url);
        EXPECT_EQ(seen.nSelected, 0);
    }
    EXPECT_EQ(m_seam.m_dialogsShown.size(), 8u);
    EXPECT_EQ(m_seam.m_dialogsShown.front(), UINT(COpenPodcastDlg::IDD));
}

// Addresses the system cannot fetch never leave the dialog: it says so and stays open.
TEST_F(OpenPodcastDlgTest, OnlyFetchableAddressesAreAccepted)
{
    const QString feedFile = m_dir.filePath(QStringLiteral("feed.xml"));
    {
        QFile file(feedFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<rss/>");
    }
    struct Row {
        QString typed;
        bool accepted;
    };
    const Row rows[] = {
        {"https://x.example/feed?id=1&b=2", true},
        {"ftp://x.example/pub/feed.xml", true},
        {"http://127.0.0.1:8080/feed.xml", true},
        {feedFile, true},
        {QUrl::fromLocalFile(feedFile).toString(), true},
        {"htp://x.example/feed.xml", false},
        {"http://x.example/my feed.xml", false},
        {"http://x ample/feed.xml", false},
        {"http:///feed.xml", false},
        {"http://x.example/feed\n.xml", false},
        {"x.example/feed.xml", false},
        {"javascript:alert(1)", false},
        {"gopher://x.example/feed", false},
        {"file:///no/such/feed.xml", false},
        {"/no/such/feed.xml", false},
        {m_dir.path(), false}, // a folder is no feed file
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        COpenPodcastDlg dlg;
        m_seam.m_prompts.clear();
        EXPECT_EQ(Run(dlg, row.typed, IDOK), row.accepted ? IDOK : IDCANCEL);
        EXPECT_EQ(dlg.m_strUrl, row.accepted ? row.typed : QString());
        if (row.accepted) {
            EXPECT_TRUE(m_seam.m_prompts.empty());
            EXPECT_EQ(Stored("HistoryItem0"), row.typed);
        } else {
            ASSERT_EQ(m_seam.m_prompts.size(), 1u);
            EXPECT_EQ(m_seam.m_prompts[0].strText, LoadResourceString(COpenPodcastDlg::IDS_ADDRESS_REFUSED));
            EXPECT_EQ(m_seam.m_prompts[0].nType, UINT(MB_OK | MB_ICONWARNING));
            EXPECT_NE(Stored("HistoryItem0"), row.typed);
        }
    }
}

// The last address stands selected, so typing replaces it; what is typed stays as typed
// (no inline completion from a longer remembered address), and Enter takes exactly that.
TEST_F(OpenPodcastDlgTest, TypingReplacesTheRestoredAddressAndIsNeverCompletedInline)
{
    const QString remembered = QStringLiteral("http://example.com/longer-feed.xml");
    Profile().WriteProfileString(SECTION_PODCAST_URL, "HistoryItem0", remembered);
    Profile().WriteProfileString(SECTION_PODCAST_URL, "HistoryItem", remembered);
    const QString typed = QStringLiteral("http://example.com/l");
    QString selectedAtStart;
    QString textAfterTyping;
    m_seam.m_dialogScripts.push_back([&](CDialog& d) {
        auto* combo = qobject_cast<QComboBox*>(d.GetDlgItem(COpenPodcastDlg::IDC_PODCAST_URL)->GetWidget());
        ASSERT_NE(combo, nullptr);
        QLineEdit* edit = combo->lineEdit();
        ASSERT_NE(edit, nullptr);
        selectedAtStart = edit->selectedText();
        for (const QChar c : typed) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &release);
        }
        textAfterTyping = edit->text();
        uitest::Key(edit, Qt::Key_Return);
        if (d.GetWidget()->isVisible())
            ClickDlgButton(d, IDCANCEL);
    });
    COpenPodcastDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(selectedAtStart, remembered);
    EXPECT_EQ(textAfterTyping, typed);
    EXPECT_EQ(dlg.m_strUrl, typed);
    EXPECT_EQ(Stored("HistoryItem0"), typed);
    EXPECT_EQ(Stored("HistoryItem1"), remembered);
}

// The focus stands in the address box the moment the dialog shows: typing goes there
// before any window system activates the dialog.
TEST_F(OpenPodcastDlgTest, TheAddressBoxHasTheFocusWhenTheDialogShows)
{
    Profile().WriteProfileString(SECTION_PODCAST_URL, "HistoryItem0", "http://old.example/");
    Profile().WriteProfileString(SECTION_PODCAST_URL, "HistoryItem", "http://old.example/");
    struct CShowWatch : QObject {
        bool bShown = false;
        bool bFocus = false;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            auto* window = qobject_cast<QWidget*>(object);
            if (event->type() != QEvent::Show || bShown || !window || !window->isWindow())
                return false;
            auto* combo = window->findChild<QComboBox*>(QString::number(COpenPodcastDlg::IDC_PODCAST_URL));
            if (!combo)
                return false;
            bShown = true;
            QWidget* focus = window->focusWidget();
            bFocus = focus && (focus == combo || combo->isAncestorOf(focus));
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    COpenPodcastDlg dlg;
    EXPECT_EQ(Run(dlg, QString(), IDCANCEL), IDCANCEL);
    qApp->removeEventFilter(&watch);
    EXPECT_TRUE(watch.bShown);
    EXPECT_TRUE(watch.bFocus);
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
