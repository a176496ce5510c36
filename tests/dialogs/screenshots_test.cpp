// Each dialog rendered off screen with real content. The pictures go into the folder named
// by PODCAST_DIALOG_SHOTS when it is set (docs/dialogs/ holds the committed ones):
//   PODCAST_DIALOG_SHOTS=docs/dialogs build/tests/test_dialogs --gtest_filter='DialogPictures*'
#include "dialogs/descriptiondlg.h"
#include "dialogs/mediainfo.h"
#include "dialogs/movieinfodlg.h"
#include "dialogs/musicinfodlg.h"
#include "dialogs/openpodcastdlg.h"
#include "dialogs/podcastdeletedlg.h"
#include "dialogs/podcasthistorydlg.h"
#include "dialogs/podcastsettingdlg.h"

#include "dialogtest.h"

#include "framework/ui/listctrl.h"
#include "host/globalfunc.h"
#include "store/podcastdefs.h"
#include "store/settings.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <set>

namespace {

// Opens seven dialogs with sample content, takes a picture of each and checks that it is more than
// a blank area. Grab queues a script for the next dialog and then calls the function that shows
// it; the script marks what the caller wants marked, grabs the widget and cancels, so the modal
// call returns and the picture can be saved. The test body keeps the pictures and judges them
// together at the end with Colours.
class DialogPictures : public DialogTest {
protected:
    // Runs the dialog through the code that shows it, grabs it once it is on the screen,
    // and cancels it.
    QImage Grab(const std::function<void()>& show, const QString& name,
                const std::function<void(CDialog&)>& prepare = {})
    {
        QImage image;
        // The script holds references to this call's locals and arguments, so it must run inside
        // show() below. The image stays null if no dialog opens.
        m_seam.m_dialogScripts.push_back([&](CDialog& d) {
            if (prepare)
                prepare(d);
            image = d.GetWidget()->grab().toImage();
            // Cancelling comes last: it ends the modal loop that show() is waiting in, after the
            // picture is taken.
            d.EndDialog(IDCANCEL);
        });
        show();
        const QString folder = qEnvironmentVariable("PODCAST_DIALOG_SHOTS");
        // Without the variable nothing is written, and the pictures are only checked in memory.
        if (!folder.isEmpty() && !image.isNull()) {
            QDir().mkpath(folder);
            EXPECT_TRUE(image.save(QDir(folder).filePath(name + ".png")));
        }
        return image;
    }
    // A picture of a dialog shows more than its background.
    static int Colours(const QImage& image)
    {
        std::set<QRgb> colours;
        // Every second pixel of every second row is enough: a 320 by 240 picture gives 160 * 120 =
        // 19200 samples.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                colours.insert(image.pixel(x, y));
        return int(colours.size());
    }
};

} // namespace

TEST_F(DialogPictures, EveryDialogRendersOffScreen)
{
    // Subscribe, with a remembered history.
    for (int i = 0; i < 3; ++i)
        Profile().WriteProfileString(SECTION_PODCAST_URL, HistoryItemEntry(i),
                                     QStringLiteral("https://feeds.example.org/show%1/rss.xml").arg(3 - i));
    // The same address as entry 0 of the loop above, where 3 - i gives show3, show2, show1.
    Profile().WriteProfileString(SECTION_PODCAST_URL, ENTRY_HISTORY_ITEM, "https://feeds.example.org/show3/rss.xml");
    QImage open = Grab([] { COpenPodcastDlg().DoModal(); }, "openpodcast");

    QImage remove = Grab([] { CPodcastDeleteDlg().DoModal(); }, "podcastdelete");

    CHistoryMap history;
    const char* const titles[] = {"Science Weekly", "The History Hour", "Kitchen Talk", "Open Source Radio"};
    for (int i = 0; i < 4; ++i) {
        auto item = std::make_unique<CHistoryItem>();
        item->m_strUrl = QStringLiteral("https://feeds.example.org/%1/rss.xml").arg(i);
        item->m_strTitle = QString::fromLatin1(titles[i]);
        item->m_strDescription = QStringLiteral("%1: a podcast about things worth hearing, every week.").arg(titles[i]);
        // Steps of 4000000 seconds, about 46 days, give the rows different dates.
        item->m_timeAdded = 1700000000 + i * 4000000;
        // std::move only casts here; the item changes hands in the assignment itself, after its
        // address has been read as the key.
        history[item->m_strUrl] = std::move(item);
    }
    QImage historyImage = Grab(
        [&] {
            CPodcastHistoryDlg dlg;
            dlg.m_pHistory = &history;
            dlg.DoModal();
        },
        "podcasthistory",
        [](CDialog& d) {
            auto* list = dynamic_cast<CListCtrl*>(d.GetDlgItem(CPodcastHistoryDlg::IDC_HISTORY_LIST));
            list->SetCheck(2, TRUE);
            // A different row from the ticked one, so the picture shows both states apart.
            list->SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        });

    QImage description = Grab(
        [] {
            CDescriptionDlg dlg;
            dlg.m_strDescription = QStringLiteral(
                "In this episode we talk about how bread rises, why sourdough needs time, and what a "
                "baker's schedule looks like at four in the morning.\n\nGuests: two bakers and a chemist.");
            dlg.m_strLabel1 = LoadResourceString(CDescriptionDlg::IDS_LABEL_PODCAST);
            dlg.m_strValue1 = QStringLiteral("Kitchen Talk");
            dlg.m_strLabel2 = LoadResourceString(CDescriptionDlg::IDS_LABEL_EPISODE);
            dlg.m_strValue2 = QStringLiteral("Episode 42: Bread");
            dlg.DoModal();
        },
        "description");

    // In a podcast folder, as downloads are.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("Podcast/Kitchen Talk"));
    const QString video = m_dir.filePath("Podcast/Kitchen Talk/Episode 7.mp4");
    ASSERT_TRUE(WriteVideoFixture(video, 2.5, 320, 240, true));
    QImage movie = Grab([&] { ShowMediaInfo(video, MEDIA_VIDEO); }, "movieinfo");

    const QString audio = Audio(FixtureFormat::Wma, "Podcast/Kitchen Talk/Talk.WMA");
    ASSERT_TRUE(WriteTestTags(audio, "Bread", "Podcast"));
    QImage music = Grab([&] { ShowMediaInfo(audio, MEDIA_AUDIO); }, "musicinfo");

    QImage settings = Grab(
        [] {
            CPodcastSettingDlg dlg;
            dlg.m_strTitle = QStringLiteral("Kitchen Talk");
            dlg.m_nCheckDownload = DOWNLOAD_ALL;
            dlg.m_nCleanupKeep = 5;
            dlg.m_strDiskUse = QStringLiteral("120.4 MB in 5 downloaded files");
            dlg.DoModal();
        },
        "podcastsetting");

    // A null picture ends the test here, before Colours is asked about it.
    for (const QImage* image : {&open, &remove, &historyImage, &description, &movie, &music, &settings}) {
        ASSERT_FALSE(image->isNull());
        EXPECT_GT(image->width(), 200);
        EXPECT_GT(Colours(*image), 8);
    }
    // One for each Grab above; a second dialog from one call, or one that never opened, would
    // change the count.
    EXPECT_EQ(m_seam.m_dialogsShown.size(), 7u);
}
