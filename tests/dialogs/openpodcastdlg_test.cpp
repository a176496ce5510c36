// The subscribe dialog run modally on its template, driven through the scripted seam.
#include "dialogs/openpodcastdlg.h"

#include "dialogtest.h"
#include "directoryfakes.h"
#include "eventloop.h"

#include "framework/core/resources.h"
#include "store/settings.h"
#include "ui/uitest.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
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

namespace {

// A square picture of one colour, as a directory's artwork address serves it.
QByteArray Png(const QColor& colour, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A PNG header that claims a picture of 100000 x 100000 pixels, with no picture after it.
QByteArray ClaimedHugePng()
{
    QByteArray png = Png(Qt::red, 1);
    // The IHDR chunk's width and height follow the 8-byte signature, length and type.
    const char huge[] = {0x00, 0x01, static_cast<char>(0x86), static_cast<char>(0xA0)};
    png.replace(16, 4, QByteArray(huge, 4));
    png.replace(20, 4, QByteArray(huge, 4));
    return png;
}

// The subscribe dialog searching the loopback fakes of the directories, which the profile's
// "Search" section points it at.
class OpenPodcastSearchTest : public OpenPodcastDlgTest {
protected:
    OpenPodcastSearchTest()
    {
        m_art.push_back(m_fakes.Server().Serve("/art/huge.png", ClaimedHugePng()));
        m_art.push_back(m_fakes.Server().Serve("/art/green.png", Png(QColor(40, 160, 90), 600)));
        m_art.push_back(m_fakes.Server().Serve("/art/blue.png", Png(QColor(40, 90, 200), 300)));
        m_fakes.SetPodcasts({
            {"Linux Outlaws", "Dan Lynch", "https://lo.example/feed", Art("/art/huge.png"), 300, 101, true},
            {"Linux Voice", "Graham Morrison", "https://lv.example/rss", Art("/art/green.png"), 120, 102, false},
            {"Linux in der Praxis \u2013 M\u00fcnchen", "Stadt", "https://lp.example/feed.xml", Art("/art/blue.png"), -1,
             103, true},
        });
        Profile().WriteProfileString(SECTION_SEARCH, ENTRY_ITUNES_URL, m_fakes.ItunesUrl());
        Profile().WriteProfileString(SECTION_SEARCH, ENTRY_GPODDER_URL, m_fakes.GpodderUrl());
        Profile().WriteProfileString(SECTION_SEARCH, ENTRY_DIRECTORIES, QStringLiteral("itunes,gpodder"));
    }

    QString Art(const std::string& path) const { return m_fakes.ItunesUrl().replace("/itunes", QString::fromStdString(path)); }

    static QTreeWidget* Results(CDialog& d)
    {
        return qobject_cast<QTreeWidget*>(d.GetDlgItem(COpenPodcastDlg::IDC_SEARCH_RESULTS)->GetWidget());
    }
    static QString Status(CDialog& d) { return d.GetDlgItem(COpenPodcastDlg::IDC_SEARCH_STATUS)->GetWindowText(); }
    // Types the text and presses the button, then waits until the search has ended.
    static void Search(COpenPodcastDlg& dlg, const QString& text, int nButton)
    {
        auto* combo = qobject_cast<QComboBox*>(dlg.GetDlgItem(COpenPodcastDlg::IDC_PODCAST_URL)->GetWidget());
        combo->setEditText(text);
        ClickDlgButton(dlg, nButton);
        EXPECT_TRUE(PumpUntil([&] { return !dlg.IsSearching(); }));
    }

    CFakeDirectories m_fakes;
    std::vector<CLoopbackServer::EndpointPtr> m_art;
};

} // namespace

TEST_F(OpenPodcastSearchTest, ANameSearchesAndChoosingAResultSubscribesToItsFeed)
{
    COpenPodcastDlg dlg;
    QStringList rows;
    QString status;
    bool bHugeRefused = false;
    m_seam.m_dialogScripts.push_back([&](CDialog&) {
        // Enter (OK) on a name searches; the dialog stays open.
        Search(dlg, QStringLiteral("  linux "), IDOK);
        QTreeWidget* list = Results(dlg);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            rows << item->text(0) + " | " + item->text(1) + " | " + item->text(2);
        }
        status = Status(dlg);
        // The pictures come one after the other: once the last has come, the claimed
        // 100000 x 100000 one was refused, not decoded.
        const QIcon placeholder = list->topLevelItem(0)->icon(0);
        auto pictured = [&](int row) { return list->topLevelItem(row)->icon(0).cacheKey() != placeholder.cacheKey(); };
        EXPECT_TRUE(PumpUntil([&] { return pictured(2); }));
        EXPECT_TRUE(pictured(1));
        bHugeRefused = list->topLevelItem(0)->icon(0).cacheKey() == placeholder.cacheKey();
        list->setCurrentItem(list->topLevelItem(1));
        // A picture of the dialog with results, into the folder PODCAST_DIALOG_SHOTS names.
        const QString shots = qEnvironmentVariable("PODCAST_DIALOG_SHOTS");
        if (!shots.isEmpty()) {
            EXPECT_TRUE(dlg.GetWidget()->grab().toImage().save(QDir(shots).filePath("mediahost-search.png")));
        }
        ClickDlgButton(dlg, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(rows, (QStringList{"Linux Outlaws | Dan Lynch | 300", "Linux Voice | Graham Morrison | 120",
                                 "Linux in der Praxis \u2013 M\u00fcnchen | Stadt | "}));
    EXPECT_EQ(status, QStringLiteral("Podcasts found: 3. Choose one and press OK to subscribe to it."));
    EXPECT_TRUE(bHugeRefused);
    // The chosen feed is what the panel subscribes to, and the history remembers it.
    EXPECT_EQ(dlg.m_strUrl, QStringLiteral("https://lv.example/rss"));
    EXPECT_EQ(Stored("HistoryItem0"), QStringLiteral("https://lv.example/rss"));
    EXPECT_EQ(m_fakes.LastTerm("gpodder"), "linux");
    EXPECT_TRUE(m_seam.m_prompts.empty());
}

TEST_F(OpenPodcastSearchTest, FailuresAreNamedInWordsAndTheOtherResultsStay)
{
    using Mode = CFakeDirectories::Mode;
    const struct {
        Mode itunes, gpodder;
        QString term;
        QString status;
        int nResults;
    } rows[] = {
        {Mode::Answer, Mode::TooManyRequests, "m\u00fcnchen",
         "Podcasts found: 1. Choose one and press OK to subscribe to it.\n"
         "gpodder.net did not answer: HTTP 429 Too Many Requests",
         1},
        {Mode::Answer, Mode::Answer, "nothing like it", "No podcast was found for \u201cnothing like it\u201d.", 0},
        {Mode::BrokenJson, Mode::NotFound, "linux",
         "No podcast directory could be searched.\n"
         "iTunes did not answer: not a valid reply (unterminated string)\n"
         "gpodder.net did not answer: HTTP 404 Not Found",
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.term.toStdString());
        m_fakes.SetItunesMode(row.itunes);
        m_fakes.SetGpodderMode(row.gpodder);
        COpenPodcastDlg dlg;
        m_seam.m_dialogScripts.push_back([&](CDialog&) {
            Search(dlg, row.term, COpenPodcastDlg::IDC_SEARCH);
            EXPECT_EQ(Status(dlg), row.status);
            EXPECT_EQ(Results(dlg)->topLevelItemCount(), row.nResults);
            // With no result chosen, OK on the name searches again instead of closing.
            Search(dlg, row.term, IDOK);
            EXPECT_TRUE(dlg.GetWidget()->isVisible());
            ClickDlgButton(dlg, IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(dlg.m_strUrl, QString());
    }
    EXPECT_TRUE(m_seam.m_prompts.empty());
}

// The search runs beside the dialog: while a directory keeps its answer, the dialog says
// that it searches, and Cancel closes it without waiting for the answer.
TEST_F(OpenPodcastSearchTest, TheDialogAnswersWhileTheSearchRunsAndCancelStopsIt)
{
    const CLoopbackServer::GatePtr gate = CLoopbackServer::MakeGate();
    m_fakes.SetItunesGate(gate);
    COpenPodcastDlg dlg;
    QString status;
    m_seam.m_dialogScripts.push_back([&](CDialog& d) {
        auto* combo = qobject_cast<QComboBox*>(d.GetDlgItem(COpenPodcastDlg::IDC_PODCAST_URL)->GetWidget());
        combo->setEditText(QStringLiteral("linux"));
        ClickDlgButton(d, COpenPodcastDlg::IDC_SEARCH);
        EXPECT_TRUE(PumpUntil([&] { return gate->Arrived() == 1; }));
        PumpEvents();
        status = Status(d);
        EXPECT_TRUE(dlg.IsSearching());
        ClickDlgButton(d, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    gate->Open();
    EXPECT_EQ(status, QStringLiteral("Searching the podcast directories for \u201clinux\u201d\u2026"));
    EXPECT_FALSE(dlg.IsSearching());
}
