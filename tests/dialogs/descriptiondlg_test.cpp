// The description dialog on its template: texts, the white colouring, the swallowed keys,
// Escape and the Close button, the stretching on a size change and the margins of the
// first plain activation.
#include "dialogs/descriptiondlg.h"

#include "dialogs/artworkimage.h"

#include "dialogtest.h"
#include "eventloop.h"
#include "loopbackserver.h"
#include "testfiles.h"
#include "ui/uitest.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

class DescriptionDlgTest : public DialogTest {
protected:
    DescriptionDlgTest()
    {
        m_dlg.m_strDescription = QStringLiteral("Line one of the description.\nLine two.");
        m_dlg.m_strLabel1 = LoadResourceString(CDescriptionDlg::IDS_LABEL_PODCAST);
        m_dlg.m_strValue1 = QStringLiteral("Tech & Talk");
        m_dlg.m_strLabel2 = LoadResourceString(CDescriptionDlg::IDS_LABEL_EPISODE);
        m_dlg.m_strValue2 = QStringLiteral("Episode 12");
    }
    // Runs the dialog with the script; a script that stops early (a failed assertion) is
    // followed by closing it here.
    INT_PTR Run(const std::function<void(CDialog&)>& script)
    {
        m_seam.m_dialogScripts.push_back([script](CDialog& d) {
            script(d);
            if (d.GetWidget() && d.GetWidget()->isVisible())
                d.EndDialog(IDCANCEL);
        });
        return m_dlg.DoModal();
    }
    static QWidget* Item(CDialog& d, int id) { return d.GetDlgItem(id)->GetWidget(); }
    static QPlainTextEdit* TextField(CDialog& d)
    {
        return qobject_cast<QPlainTextEdit*>(Item(d, CDescriptionDlg::IDC_DESCRIPTION));
    }
    static void Activate(CDialog& d)
    {
        QApplication::setActiveWindow(d.GetWidget());
        ASSERT_TRUE(PumpUntil([&] { return d.GetWidget()->isActiveWindow(); }));
    }

    CDescriptionDlg m_dlg;
};

} // namespace

TEST_F(DescriptionDlgTest, ShowsTheStringsOnWhiteWithTheFocusOnTheSink)
{
    for (const QString& description : {m_dlg.m_strDescription, QString()}) {
        SCOPED_TRACE(description.toStdString());
        m_dlg.m_strDescription = description;
        EXPECT_EQ(Run([&](CDialog& d) {
                      EXPECT_EQ(TextField(d)->toPlainText(), description);
                      EXPECT_EQ(qobject_cast<QLabel*>(Item(d, CDescriptionDlg::IDC_LABEL1))->text(), "Podcast:");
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
                      EXPECT_FALSE(TextField(d)->textCursor().hasSelection());
                      d.EndDialog(IDCANCEL);
                  }),
                  IDCANCEL);
    }
}

TEST_F(DescriptionDlgTest, KeysDoNothingButEscapeCloses)
{
    bool bStillOpen = false;
    QWidget* pFocusAfter = nullptr;
    QWidget* pSink = nullptr;
    bool bClosedByEscape = false;
    const INT_PTR result = Run([&](CDialog& d) {
        Activate(d);
        pSink = QApplication::focusWidget();
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Down, Qt::Key_Right, Qt::Key_Space})
            uitest::Key(QApplication::focusWidget(), key);
        // Also when the text field has the focus (by a click, say): no copy, no move.
        TextField(d)->setFocus();
        uitest::Key(TextField(d), Qt::Key_A, Qt::ControlModifier);
        EXPECT_FALSE(TextField(d)->textCursor().hasSelection());
        PumpEvents();
        bStillOpen = m_dlg.IsModalLoopRunning() && d.GetWidget()->isVisible();
        TextField(d)->clearFocus();
        pSink->setFocus();
        pFocusAfter = QApplication::focusWidget();
        uitest::Key(QApplication::focusWidget(), Qt::Key_Escape);
        PumpEvents();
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
        for (const QSize& size : {before + QSize(200, 150), before + QSize(60, 10)}) {
            w->resize(size);
            PumpEvents();
            CRect client;
            d.GetClientRect(&client);
            ASSERT_EQ(client.Width(), size.width());
            for (int id : {CDescriptionDlg::IDC_VALUE1, CDescriptionDlg::IDC_VALUE2, CDescriptionDlg::IDC_SEPARATOR}) {
                SCOPED_TRACE(id);
                EXPECT_EQ(Item(d, id)->geometry().right() + 1, client.Width());
            }
            const QRect text = Item(d, CDescriptionDlg::IDC_DESCRIPTION)->geometry();
            EXPECT_EQ(text.right() + 1, client.Width());
            // Down to the Close button's row, which stays in view at the bottom right.
            const QRect close = Item(d, IDCANCEL)->geometry();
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
        doc->setDocumentMargin(0);
        TextField(d)->selectAll();

        d.SendMessage(WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 0), 0);
        d.SendMessage(WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
        EXPECT_EQ(doc->documentMargin(), 0);
        EXPECT_FALSE(m_dlg.m_bActivated);

        d.SendMessage(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
        EXPECT_TRUE(m_dlg.m_bActivated);
        EXPECT_EQ(doc->documentMargin(), 7);  // one margin for a plain text field: the larger
        EXPECT_FALSE(TextField(d)->textCursor().hasSelection());

        // Later activations change nothing.
        doc->setDocumentMargin(2);
        d.SendMessage(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
        EXPECT_EQ(doc->documentMargin(), 2);
        d.EndDialog(IDCANCEL);
    });
}

// The artwork beside the value lines: the first picture the cache holds that decodes (here
// the podcast's, since the episode's is refused); the value lines end before it, and the
// text field keeps its width.
TEST_F(DescriptionDlgTest, ArtworkShowsBesideTheValuesOnceTheCacheHasIt)
{
    QTemporaryDir home;
    qputenv("MEDIAHOST_HOME", home.path().toLocal8Bit());
    const QString fixtures = QStringLiteral(PODCAST_FIXTURES "/artwork/");
    CLoopbackServer server;
    const auto hostile = server.Serve("/huge.png", ReadFile(fixtures + QStringLiteral("huge-header.png")));
    const auto cover = server.Serve("/cover.jpg", ReadFile(fixtures + QStringLiteral("cover.jpg")));
    m_dlg.m_arrArtwork = {server.url("/huge.png"), server.url("/cover.jpg")};
    // Fetched before the dialog opens: a script runs inside a posted event, where the
    // messages posted meanwhile wait until it has returned.
    ASSERT_TRUE(PumpUntil([&] { return !CachedArtwork(m_dlg.m_arrArtwork, CDescriptionDlg::kArtworkSide).isNull(); }));
    Run([&](CDialog& d) {
        auto* picture = d.GetWidget()->findChild<QLabel*>(QLatin1String(CDescriptionDlg::kArtworkName));
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->isVisible());
        EXPECT_EQ(picture->pixmap().size(), QSize(CDescriptionDlg::kArtworkSide, CDescriptionDlg::kArtworkSide));
        EXPECT_NEAR(qRed(picture->pixmap().toImage().pixel(32, 32)), 200, 8);
        PumpEvents();
        CRect client;
        d.GetClientRect(&client);
        for (int id : {CDescriptionDlg::IDC_VALUE1, CDescriptionDlg::IDC_VALUE2})
            EXPECT_LT(Item(d, id)->geometry().right(), picture->geometry().left());
        EXPECT_EQ(Item(d, CDescriptionDlg::IDC_DESCRIPTION)->geometry().right() + 1, client.Width());
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(server.RequestCount("/huge.png"), 1);
    EXPECT_EQ(server.RequestCount("/cover.jpg"), 1);
    qunsetenv("MEDIAHOST_HOME");
}

// Without artwork the dialog looks as it always did.
TEST_F(DescriptionDlgTest, NoArtworkLeavesNoPicture)
{
    Run([&](CDialog& d) {
        EXPECT_EQ(d.GetWidget()->findChild<QLabel*>(QLatin1String(CDescriptionDlg::kArtworkName)), nullptr);
        d.EndDialog(IDCANCEL);
    });
}
