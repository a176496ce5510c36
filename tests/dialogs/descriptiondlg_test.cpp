// The description dialog on its template: texts, the white colouring, the swallowed keys,
// Escape and the Close button, the stretching on a size change and the margins of the
// first plain activation; an episode's notes as rich text, their links and pictures.
#include "dialogs/descriptiondlg.h"

#include "dialogs/notesdocument.h"
#include "dialogs/artworkimage.h"

#include "dialogtest.h"
#include "eventloop.h"
#include "loopbackserver.h"
#include "testfiles.h"
#include "ui/uitest.h"

#include <QBuffer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTemporaryDir>

namespace {

// Holds one dialog object that is filled once and may be run several times in a test. Tests change
// its members between runs, so each run has to take its contents from them afresh.
class DescriptionDlgTest : public DialogTest {
protected:
    DescriptionDlgTest()
    {
        m_dlg.m_strDescription = QStringLiteral("Line one of the description.\nLine two.");
        // The labels come from the string resources by id, and the tests compare them with the
        // literal texts, so a changed resource string fails here too.
        m_dlg.m_strLabel1 = LoadResourceString(CDescriptionDlg::IDS_LABEL_PODCAST);
        m_dlg.m_strValue1 = QStringLiteral("Tech & Talk");
        m_dlg.m_strLabel2 = LoadResourceString(CDescriptionDlg::IDS_LABEL_EPISODE);
        m_dlg.m_strValue2 = QStringLiteral("Episode 12");
    }
    // Runs the dialog with the script; a script that stops early (a failed assertion) is
    // followed by closing it here.
    INT_PTR Run(const std::function<void(CDialog&)>& script)
    {
        // The script has to be queued before DoModal, which returns only when the dialog has
        // ended. A failed ASSERT leaves just the script's own function, so control still arrives
        // at the closing code below.
        m_seam.m_dialogScripts.push_back([script](CDialog& d) {
            script(d);
            // A script that has already closed the dialog is left alone, so its own result is the
            // one DoModal returns.
            if (d.GetWidget() && d.GetWidget()->isVisible())
                d.EndDialog(IDCANCEL);
        });
        return m_dlg.DoModal();
    }
    static QWidget* Item(CDialog& d, int id) { return d.GetDlgItem(id)->GetWidget(); }
    static QPlainTextEdit* TextField(CDialog& d)
    {
        // Gives null when the control is of another class; callers use the result unchecked.
        return qobject_cast<QPlainTextEdit*>(Item(d, CDescriptionDlg::IDC_DESCRIPTION));
    }
    static void Activate(CDialog& d)
    {
        QApplication::setActiveWindow(d.GetWidget());
        // Activation arrives as an event, so the loop has to run before focusWidget() means
        // anything. A failure here returns from this helper only, not from the calling script.
        ASSERT_TRUE(PumpUntil([&] { return d.GetWidget()->isActiveWindow(); }));
    }

    CDescriptionDlg m_dlg;
};

} // namespace

TEST_F(DescriptionDlgTest, ShowsTheStringsOnWhiteWithTheFocusOnTheSink)
{
    // The list holds copies of both strings, so assigning the member in the body does not disturb
    // the loop.
    for (const QString& description : {m_dlg.m_strDescription, QString()}) {
        SCOPED_TRACE(description.toStdString());
        m_dlg.m_strDescription = description;
        EXPECT_EQ(Run([&](CDialog& d) {
                      EXPECT_EQ(TextField(d)->toPlainText(), description);
                      EXPECT_EQ(qobject_cast<QLabel*>(Item(d, CDescriptionDlg::IDC_LABEL1))->text(), "Podcast:");
                      // The single ampersand has to arrive as it is, neither doubled nor removed
                      // as a mnemonic mark.
                      EXPECT_EQ(qobject_cast<QLabel*>(Item(d, CDescriptionDlg::IDC_VALUE1))->text(), "Tech & Talk");
                      EXPECT_EQ(qobject_cast<QLabel*>(Item(d, CDescriptionDlg::IDC_LABEL2))->text(), "Episode:");
                      EXPECT_EQ(qobject_cast<QLabel*>(Item(d, CDescriptionDlg::IDC_VALUE2))->text(), "Episode 12");
                      EXPECT_EQ(d.GetWidget()->palette().color(QPalette::Window), QColor(Qt::white));
                      EXPECT_EQ(TextField(d)->palette().color(QPalette::Base), QColor(Qt::white));
                      EXPECT_EQ(Item(d, CDescriptionDlg::IDC_VALUE2)->palette().color(QPalette::Window),
                                QColor(Qt::white));

                      // The focus sink, id 0, holds the focus (Tab is swallowed, so it keeps it).
                      QWidget* focus = d.GetWidget()->focusWidget();
                      ASSERT_NE(focus, nullptr);
                      EXPECT_EQ(focus->objectName(), "0");
                      // The text must not come up selected when the dialog opens.
                      EXPECT_FALSE(TextField(d)->textCursor().hasSelection());
                      d.EndDialog(IDCANCEL);
                  }),
                  IDCANCEL);
    }
}

TEST_F(DescriptionDlgTest, KeysDoNothingButEscapeCloses)
{
    // The script records what it saw in these variables and the checks follow after the dialog has
    // ended.
    bool bStillOpen = false;
    QWidget* pFocusAfter = nullptr;
    QWidget* pSink = nullptr;
    bool bClosedByEscape = false;
    const INT_PTR result = Run([&](CDialog& d) {
        Activate(d);
        pSink = QApplication::focusWidget();
        // Each key goes to whatever holds the focus at that moment, so if one key moved the focus,
        // the next would act on the new widget. Return could otherwise press a default button and
        // Space a focused one.
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Down, Qt::Key_Right, Qt::Key_Space})
            uitest::Key(QApplication::focusWidget(), key);
        // Also when the text field has the focus (by a click, say): no copy, no move.
        TextField(d)->setFocus();
        // Ctrl+A selects everything in an ordinary text field, so an empty selection shows that
        // the key never reached it.
        uitest::Key(TextField(d), Qt::Key_A, Qt::ControlModifier);
        EXPECT_FALSE(TextField(d)->textCursor().hasSelection());
        PumpEvents();
        // Read after the events have been pumped, so that a close merely posted by one of the keys
        // would have taken effect by now.
        bStillOpen = m_dlg.IsModalLoopRunning() && d.GetWidget()->isVisible();
        TextField(d)->clearFocus();
        pSink->setFocus();
        pFocusAfter = QApplication::focusWidget();
        uitest::Key(QApplication::focusWidget(), Qt::Key_Escape);
        PumpEvents();
        // This has to be read inside the script: Run would close a dialog that is still open with
        // IDCANCEL as well, so the result alone does not show that Escape worked.
        bClosedByEscape = !d.GetWidget()->isVisible();
    });
    EXPECT_TRUE(bStillOpen);
    EXPECT_EQ(pFocusAfter, pSink);
    EXPECT_TRUE(bClosedByEscape);
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(DescriptionDlgTest, TheCloseButtonAndTheCloseBoxClose)
{
    for (bool bButton : {true, false}) {
        SCOPED_TRACE(bButton ? "button" : "close box");
        const INT_PTR result = Run([&](CDialog& d) {
            // The Close button carries the id IDCANCEL, so it gives the same result as Escape and
            // the close box.
            auto* close = qobject_cast<QPushButton*>(Item(d, IDCANCEL));
            ASSERT_NE(close, nullptr);
            EXPECT_TRUE(close->isVisible());
            EXPECT_EQ(close->text(), QStringLiteral("Close"));
            if (bButton)
                close->click();
            else
                d.GetWidget()->close();
        });
        EXPECT_EQ(result, IDCANCEL);
    }
}

TEST_F(DescriptionDlgTest, EnlargingStretchesTheValueLinesAndTheTextField)
{
    Run([&](CDialog& d) {
        QWidget* w = d.GetWidget();
        const QSize before = w->size();
        // Both sizes are reckoned from the original one, so the second step shrinks the window by
        // 140 x 140 after the first has enlarged it. A layout that only ever grows its controls
        // would fail there.
        for (const QSize& size : {before + QSize(200, 150), before + QSize(60, 10)}) {
            w->resize(size);
            PumpEvents();
            CRect client;
            d.GetClientRect(&client);
            // Makes sure that the resize took effect before positions are measured against the
            // client area.
            ASSERT_EQ(client.Width(), size.width());
            for (int id : {CDescriptionDlg::IDC_VALUE1, CDescriptionDlg::IDC_VALUE2, CDescriptionDlg::IDC_SEPARATOR}) {
                SCOPED_TRACE(id);
                // QRect::right() is the last column inside the rectangle, so one is added to get
                // the edge: left 100 and width 300 give right() 399 and an edge of 400.
                EXPECT_EQ(Item(d, id)->geometry().right() + 1, client.Width());
            }
            const QRect text = Item(d, CDescriptionDlg::IDC_DESCRIPTION)->geometry();
            EXPECT_EQ(text.right() + 1, client.Width());
            // Down to the Close button's row, which stays in view at the bottom right.
            const QRect close = Item(d, IDCANCEL)->geometry();
            // Six free pixels lie between the text field and the button: a last text row of 293
            // puts the top of the button at 300.
            EXPECT_EQ(text.bottom() + 1 + 6, close.top());
            EXPECT_LE(close.bottom(), client.Height());
            EXPECT_GT(close.left(), client.Width() / 2);
            // The labels keep their size.
            EXPECT_LT(Item(d, CDescriptionDlg::IDC_LABEL1)->width(), client.Width() / 2);
        }
        d.EndDialog(IDCANCEL);
    });
}

TEST_F(DescriptionDlgTest, MarginsComeWithTheFirstActivationThatIsNoClick)
{
    Run([&](CDialog& d) {
        // Whatever the platform's own activation did, start from a dialog not activated yet.
        m_dlg.m_bActivated = FALSE;
        QTextDocument* doc = TextField(d)->document();
        // A zero margin and a full selection are the starting state, so that both effects of the
        // first plain activation can be seen.
        doc->setDocumentMargin(0);
        TextField(d)->selectAll();

        // The low word of wParam carries the kind of activation. Neither a click nor a
        // deactivation may count as the first one.
        d.SendMessage(WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 0), 0);
        d.SendMessage(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
        EXPECT_EQ(doc->documentMargin(), 0);
        // If the flag were set by now, the plain activation below would pass for a later one and
        // leave the margin at 0.
        EXPECT_FALSE(m_dlg.m_bActivated);

        d.SendMessage(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
        EXPECT_TRUE(m_dlg.m_bActivated);
        EXPECT_EQ(doc->documentMargin(), 7);  // one margin for a plain text field: the larger
        EXPECT_FALSE(TextField(d)->textCursor().hasSelection());

        // Later activations change nothing.
        doc->setDocumentMargin(2);
        // The margin was just set to 2, so applying the 7 a second time would show.
        d.SendMessage(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
        EXPECT_EQ(doc->documentMargin(), 2);
        d.EndDialog(IDCANCEL);
    });
}

namespace {

// The dialog with an episode's notes: the rich text browser in place of the plain field.
class DescriptionNotesTest : public DescriptionDlgTest {
protected:
    // The description, the notes browser and the image button are all controls of the same dialog;
    // the tests tell by visibility which of them is in use.
    static QTextBrowser* Notes(CDialog& d) { return qobject_cast<QTextBrowser*>(Item(d, CDescriptionDlg::IDC_NOTES)); }
    static QPushButton* LoadImages(CDialog& d)
    {
        return qobject_cast<QPushButton*>(Item(d, CDescriptionDlg::IDC_LOAD_IMAGES));
    }
    // The link addresses of the shown notes, in order.
    static QStringList Links(QTextDocument* doc)
    {
        // A fragment is a run of text with one character format, so a link with mixed formatting
        // inside would be listed once for each run. The links in these tests have a single format
        // and give one entry each.
        QStringList links;
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor())
                    links << it.fragment().charFormat().anchorHref();
        return links;
    }
    // The tests recognise a loaded picture by its size, so each served picture is made with its
    // own.
    static QByteArray Png(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(200, 60, 40));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }
};

} // namespace

TEST_F(DescriptionNotesTest, NotesShowAsSafeRichTextAndNothingElseDoes)
{
    struct Case {
        const char* name;
        QString notes;
        // True when the notes browser is expected, false when the plain description should stand
        // in its place.
        bool rich;
    } cases[] = {
        {"notes", QStringLiteral("<p>Some <b>bold</b> words, a <a href='https://example.org/x' onclick='x()'>link</a> and "
                                 "<a href='javascript:alert(1)'>no link</a>.<script>alert(2)</script></p>"),
         true},
        {"notes with nothing left to show", QStringLiteral("<script>alert(1)</script><style>p{}</style>"), false},
        {"no notes", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The description stays set beside the notes, since it is what the dialog falls back to
        // when the notes leave nothing to show.
        m_dlg.m_strNotes = c.notes;
        Run([&](CDialog& d) {
            EXPECT_EQ(Notes(d)->isVisible(), c.rich);
            EXPECT_EQ(TextField(d)->isVisible(), !c.rich);
            EXPECT_FALSE(LoadImages(d)->isVisible()); // no pictures
            // Returning early leaves the dialog open; Run then closes it.
            if (!c.rich) {
                EXPECT_EQ(TextField(d)->toPlainText(), m_dlg.m_strDescription);
                return;
            }
            QTextDocument* doc = Notes(d)->document();
            // The text of a removed link stays, while the content of the script element goes
            // altogether.
            EXPECT_EQ(doc->toPlainText(), "Some bold words, a link and no link.");
            const QTextCursor bold = doc->find(QStringLiteral("bold"));
            ASSERT_FALSE(bold.isNull());
            EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);
            // Exactly one address is left, so the javascript link has lost its anchor and not just
            // its target.
            EXPECT_EQ(Links(doc), QStringList{QStringLiteral("https://example.org/x")});
            EXPECT_EQ(Notes(d)->palette().color(QPalette::Base), QColor(Qt::white));
        });
    }
}

TEST_F(DescriptionNotesTest, AClickedLinkGoesToTheUsersBrowserNotToTheDialog)
{
    // The ampersand is escaped as HTML requires, so the address handed on must have it decoded:
    // a=1&b=2.
    m_dlg.m_strNotes = QStringLiteral("<p>Read the <a href='https://example.org/show?a=1&amp;b=2'>show notes</a> "
                                      "or <a href='mailto:host@example.org'>write</a>.</p>");
    Run([&](CDialog& d) {
        QTextBrowser* notes = Notes(d);
        // Lets the text be laid out first, because the click positions below are taken from the
        // layout.
        PumpEvents();
        for (const char* text : {"show notes", "write"}) {
            const QTextCursor link = notes->document()->find(QString::fromUtf8(text));
            ASSERT_FALSE(link.isNull());
            QTextCursor inside(notes->document());
            // Two characters in, the position is inside the link and not on its edge. "show notes"
            // starts at 9, so the click falls at 11, between "h" and "o".
            inside.setPosition(link.selectionStart() + 2);
            // cursorRect() is in viewport coordinates, hence the click goes to the viewport and
            // not to the browser widget.
            uitest::Click(notes->viewport(), notes->cursorRect(inside).center());
            PumpEvents();
        }
        // The seam records what would be opened, so the test can check both addresses and their
        // order.
        EXPECT_EQ(m_seam.m_openedUrls, (std::vector<QUrl>{QUrl(QStringLiteral("https://example.org/show?a=1&b=2")),
                                                           QUrl(QStringLiteral("mailto:host@example.org"))}));
        // The dialog followed nothing: the notes stand as they were.
        EXPECT_TRUE(notes->source().isEmpty());
        EXPECT_EQ(notes->document()->toPlainText(), "Read the show notes or write.");
    });
}

TEST_F(DescriptionNotesTest, PicturesLoadOnlyWhenTheUserAsks)
{
    CLoopbackServer server;
    const auto picture = server.Serve("/art/cover.png", Png(QSize(120, 80)));
    const auto big = server.Serve("/art/big.png", Png(QSize(1600, 900)));
    const auto missing = server.ServeStatus("/art/missing.png", 404);
    const QString cover = server.url("/art/cover.png");
    const QString bigUrl = server.url("/art/big.png");
    // The marker %1 occurs twice, so there are four image tags but only three different addresses.
    m_dlg.m_strNotes = QStringLiteral("<p>Cover: <img src='%1'></p><p><img src='%2'><img src='%3'><img src='%1'></p>")
                           .arg(cover, bigUrl, server.url("/art/missing.png"));
    Run([&](CDialog& d) {
        QTextBrowser* notes = Notes(d);
        // ImageFor belongs to the dialog's own document class, so the browser must be using that
        // one and not a plain QTextDocument.
        auto* doc = dynamic_cast<CNotesDocument*>(notes->document());
        ASSERT_NE(doc, nullptr);
        // Shown and laid out, the pictures are placeholders and nothing was asked for.
        notes->viewport()->grab();
        PumpEvents();
        EXPECT_EQ(server.RequestCount("/art/cover.png") + server.RequestCount("/art/big.png") +
                      server.RequestCount("/art/missing.png"),
                  0);
        EXPECT_EQ(doc->ImageFor(QUrl(cover)).size(), QSize(CNotesDocument::kPlaceholderSide, CNotesDocument::kPlaceholderSide));
        // Each address is listed once, in the order of first appearance, although the cover is
        // shown twice.
        EXPECT_EQ(m_dlg.GetNotesImages(), (QStringList{cover, bigUrl, server.url("/art/missing.png")}));
        ASSERT_TRUE(LoadImages(d)->isVisible());

        LoadImages(d)->click();
        // The count of loaded pictures leaves out the 404, but the total includes it. Waiting for
        // this text means that all three requests have been settled.
        ASSERT_TRUE(PumpUntil([&] { return LoadImages(d)->text() == "Images loaded: 2 of 3"; }));
        // Once the pictures were asked for, the button can't start a second round.
        EXPECT_FALSE(LoadImages(d)->isEnabled());
        EXPECT_EQ(server.RequestCount("/art/cover.png"), 1); // once, though shown twice
        EXPECT_EQ(doc->ImageFor(QUrl(cover)).size(), QSize(120, 80));
        // A large picture is shrunk to the dialog's bound; a small one is never enlarged.
        EXPECT_EQ(doc->ImageFor(QUrl(bigUrl)).size(), QSize(CDescriptionDlg::kNotesImageSide, 270));
        // A picture that failed to load keeps its placeholder.
        EXPECT_EQ(doc->ImageFor(QUrl(server.url("/art/missing.png"))).width(), CNotesDocument::kPlaceholderSide);
        // The text layout fetches its pictures through resource(), so this path has to give the
        // loaded picture too, not only ImageFor.
        EXPECT_EQ(doc->resource(QTextDocument::ImageResource, QUrl(cover)).value<QImage>().size(), QSize(120, 80));
    });
}

// The artwork beside the value lines: the first picture the cache holds that decodes (here
// the podcast's, since the episode's is refused); the value lines end before it, and the
// text field keeps its width.
TEST_F(DescriptionDlgTest, ArtworkShowsBesideTheValuesOnceTheCacheHasIt)
{
    QTemporaryDir home;
    // Set before the first artwork lookup, so that the cache works in a fresh folder and starts
    // without pictures.
    qputenv("MEDIAHOST_HOME", home.path().toLocal8Bit());
    const QString fixtures = QStringLiteral(PODCAST_FIXTURES "/artwork/");
    CLoopbackServer server;
    const auto hostile = server.Serve("/huge.png", ReadFile(fixtures + QStringLiteral("huge-header.png")));
    const auto cover = server.Serve("/cover.jpg", ReadFile(fixtures + QStringLiteral("cover.jpg")));
    // The order is the preference: the refused picture comes first, so the cover is shown only if
    // the search goes on past it.
    m_dlg.m_arrArtwork = {server.url("/huge.png"), server.url("/cover.jpg")};
    // Fetched before the dialog opens: a script runs inside a posted event, where the
    // messages posted meanwhile wait until it has returned.
    ASSERT_TRUE(PumpUntil([&] { return !CachedArtwork(m_dlg.m_arrArtwork, CDescriptionDlg::kArtworkSide).isNull(); }));
    Run([&](CDialog& d) {
        auto* picture = d.GetWidget()->findChild<QLabel*>(QLatin1String(CDescriptionDlg::kArtworkName));
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->isVisible());
        EXPECT_EQ(picture->pixmap().size(), QSize(CDescriptionDlg::kArtworkSide, CDescriptionDlg::kArtworkSide));
        // A point well inside the picture, with the same red and tolerance as the cover fixture
        // has in the artwork tests. It shows that the cover was drawn and not an empty pixmap.
        EXPECT_NEAR(qRed(picture->pixmap().toImage().pixel(32, 32)), 200, 8);
        PumpEvents();
        CRect client;
        d.GetClientRect(&client);
        for (int id : {CDescriptionDlg::IDC_VALUE1, CDescriptionDlg::IDC_VALUE2})
            EXPECT_LT(Item(d, id)->geometry().right(), picture->geometry().left());
        EXPECT_EQ(Item(d, CDescriptionDlg::IDC_DESCRIPTION)->geometry().right() + 1, client.Width());
        d.EndDialog(IDCANCEL);
    });
    // A refused picture is not asked for again either.
    EXPECT_EQ(server.RequestCount("/huge.png"), 1);
    EXPECT_EQ(server.RequestCount("/cover.jpg"), 1);
    // The podcast list stops the cache when it goes; here no list ran.
    GetArtworkCache().Stop();
    qunsetenv("MEDIAHOST_HOME");
}

// Without artwork the dialog looks as it always did.
TEST_F(DescriptionDlgTest, NoArtworkLeavesNoPicture)
{
    Run([&](CDialog& d) {
        // The search must find no label at all; a hidden or empty one would fail as well.
        EXPECT_EQ(d.GetWidget()->findChild<QLabel*>(QLatin1String(CDescriptionDlg::kArtworkName)), nullptr);
        d.EndDialog(IDCANCEL);
    });
}
