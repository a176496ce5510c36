// The host's movie and sound editor stand-ins: run modally as the panel runs them, they
// list the items handed over, films with their thumbnails, and close with their button.
#include "host/gui/extimage.h"
#include "host/gui/meditordialog.h"
#include "host/gui/soundeditordlg.h"
#include "host/graph.h"

#include "mediafixtures.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

struct CShownRow {
    QString m_strName;
    QString m_strLength;
    bool m_bPicture = false;
};

// Runs the dialog modally; while it is up, reads what it shows and presses Close.
int RunAndRead(CEditorListDlg& dialog, std::vector<CShownRow>* rows, QString* title)
{
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != &dialog)
            return dialog.reject(); // would make the test fail on the result below
        *title = modal->windowTitle();
        auto* list = modal->findChild<QTreeWidget*>(QLatin1String(CEditorListDlg::kListName));
        for (int i = 0; list && i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            rows->push_back({item->text(0), item->text(2), !item->icon(0).isNull()});
        }
        modal->findChild<QPushButton*>(QLatin1String(CEditorListDlg::kCloseName))->click();
    });
    return dialog.DoModal();
}

class HostPartsEditors : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        m_strFilm = m_dir.filePath(QStringLiteral("film.mp4"));
        ASSERT_TRUE(WriteVideoFixture(m_strFilm, 2.0, 160, 120, false, &error)) << error.toStdString();
        m_strSound = m_dir.filePath(QStringLiteral("talk.mp3"));
        CAudioFixture tone;
        tone.m_dSeconds = 3.0;
        ASSERT_TRUE(WriteAudioFixture(m_strSound, FixtureFormat::Mp3, tone, &error)) << error.toStdString();
    }
    QTemporaryDir m_dir;
    QString m_strFilm;
    QString m_strSound;
};

} // namespace

TEST_F(HostPartsEditors, ImageIsMadeFromTheGraphsThumbnail)
{
    CGraph graph;
    graph.SetFile(m_strFilm);
    graph.SetThumbnailSize(50, 50);
    ASSERT_GE(graph.GetMediaInfo(), 0);
    extImage image;
    ASSERT_TRUE(image.CreateFromGraph(graph));
    EXPECT_EQ(image.GetWidth(), 50);
    EXPECT_EQ(image.GetHeight(), 50);
    EXPECT_EQ(image.GetImage().pixel(25, 25), graph.GetThumbnailPixels()[25 * 50 + 25]);

    // A bitmap with transparency is kept opaque; a null one makes nothing.
    QImage translucent(4, 4, QImage::Format_ARGB32);
    translucent.fill(qRgba(10, 20, 30, 40));
    ASSERT_TRUE(image.CreateFromHBITMAP(translucent));
    EXPECT_FALSE(image.GetImage().hasAlphaChannel());
    EXPECT_FALSE(image.CreateFromHBITMAP(QImage()));
    EXPECT_FALSE(image.IsValid());
    CGraph none;
    EXPECT_FALSE(image.CreateFromGraph(none));
}

TEST_F(HostPartsEditors, MovieEditorListsTheFilmsWithTheirThumbnails)
{
    CEditorItemList items;
    CGraph graph;
    graph.SetFile(m_strFilm);
    graph.SetThumbnailSize(50, 50);
    ASSERT_GE(graph.GetMediaInfo(), 0);
    auto thumbnail = std::make_unique<extImage>();
    ASSERT_TRUE(thumbnail->CreateFromGraph(graph));
    items.push_back({m_strFilm, std::move(thumbnail)});
    // A film whose probe failed comes without a thumbnail, and one that vanished since.
    items.push_back({m_dir.filePath(QStringLiteral("gone.mp4")), nullptr});

    auto dialog = std::make_unique<CMEditorDialog>(nullptr);
    dialog->SetItemList(items);
    items.clear(); // the caller deletes its items; the dialog keeps its own copy
    std::vector<CShownRow> rows;
    QString title;
    EXPECT_EQ(RunAndRead(*dialog, &rows, &title), 1);
    EXPECT_EQ(title, QStringLiteral("Movie Editor"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].m_strName, QStringLiteral("film.mp4"));
    EXPECT_EQ(rows[0].m_strLength, QStringLiteral("0:02"));
    EXPECT_TRUE(rows[0].m_bPicture);
    EXPECT_EQ(rows[1].m_strName, QStringLiteral("gone.mp4"));
    EXPECT_EQ(rows[1].m_strLength, QStringLiteral("missing"));
    EXPECT_EQ(dialog->GetItemCount(), 2);
    EXPECT_EQ(dialog->GetItemPath(0), m_strFilm);
    EXPECT_EQ(dialog->GetItemThumbnail(0).size(), QSize(50, 50));
    EXPECT_TRUE(dialog->GetItemThumbnail(1).isNull());
}

TEST_F(HostPartsEditors, SoundEditorListsTheFilesItWasGiven)
{
    CEditorItemList items;
    items.push_back({m_strSound, nullptr});
    items.push_back({m_strFilm, nullptr});
    auto dialog = std::make_unique<CSoundEditorDlg>();
    dialog->SetFilelistV(items);
    std::vector<CShownRow> rows;
    QString title;
    EXPECT_EQ(RunAndRead(*dialog, &rows, &title), 1);
    EXPECT_EQ(title, QStringLiteral("Sound Editor"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].m_strName, QStringLiteral("talk.mp3"));
    EXPECT_EQ(rows[0].m_strLength, QStringLiteral("0:03"));
    EXPECT_FALSE(rows[0].m_bPicture);
    EXPECT_EQ(rows[1].m_strName, QStringLiteral("film.mp4"));
    EXPECT_EQ(dialog->GetItemPath(1), m_strFilm);

    // Handing over again replaces the list.
    items.pop_back();
    dialog->SetFilelistV(items);
    EXPECT_EQ(dialog->GetItemCount(), 1);
}
