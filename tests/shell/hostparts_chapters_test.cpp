// The player's chapters and transcript: the documents are fetched when the player opens
// the episode (chapters) or the listener opens the transcript, not before, and once per
// run; the feed's chapters come before the file's; a click on a chapter or a cue seeks.
#include "chapterpane.h"
#include "playerwnd.h"
#include "transcriptpane.h"

#include "eventloop.h"
#include "framework/core/profile.h"
#include "framework/core/resources.h"
#include "loopbackserver.h"
#include "mediafixtures.h"
#include "testfiles.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const QString kFixtures = QStringLiteral(PODCAST_FIXTURES);

// A click as the listener makes it: press and release on the row.
void ClickRow(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    ASSERT_NE(item, nullptr);
    list->scrollToItem(item);
    const QPointF at = list->visualItemRect(item).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &event);
    }
}

QStringList Titles(const CChapterList& chapters)
{
    QStringList titles;
    for (const CChapter& c : chapters)
        titles.append(c.strTitle);
    return titles;
}

class HostPartsChapters : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        AfxAddResourceModule(QStringLiteral(":/host"));
        m_pProfile = std::make_unique<CIniProfile>(m_dir.filePath(QStringLiteral("host.ini")));
        AfxSetProfile(m_pProfile.get());
        ForgetEpisodeDocuments();
        m_strFile = m_dir.filePath(QStringLiteral("chapters.m4a"));
        ASSERT_TRUE(QFile::copy(kFixtures + "/chapters/chapters.m4a", m_strFile));
        m_pPlayer = std::make_unique<CPlayerWnd>();
        m_pPlayer->resize(900, 400);
        m_pPlayer->show();
        m_pPlayer->SetDocumentSource([this](CEpisodeDocuments& documents) {
            documents = m_documents;
            return m_bKnown;
        });
    }
    void TearDown() override
    {
        m_pPlayer.reset();
        AfxSetProfile(nullptr);
    }

    CChapterPane* Chapters() const { return m_pPlayer->GetChapterPane(); }
    CTranscriptPane* Transcript() const { return m_pPlayer->GetTranscriptPane(); }
    QToolButton* TranscriptButton() const
    {
        return m_pPlayer->findChild<QToolButton*>(QLatin1String(CPlayerWnd::kTranscriptName));
    }
    // Opens the file as the panel does and waits until its chapters are loaded.
    void OpenFile(const QString& file)
    {
        m_documents.strFile = file;
        m_pPlayer->SetMediaFile(file, PLAYER_MEDIA_AUDIO);
        PumpEvents();
        ASSERT_TRUE(PumpUntil([&] { return !Chapters()->IsLoading(); }));
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CIniProfile> m_pProfile;
    QString m_strFile;
    CEpisodeDocuments m_documents;
    bool m_bKnown = true;
    std::unique_ptr<CPlayerWnd> m_pPlayer;
};

} // namespace

TEST_F(HostPartsChapters, DocumentsAreFetchedWhenOpenedAndNotBefore)
{
    CLoopbackServer server;
    CLoopbackServer::Options json;
    json.contentType = "application/json";
    const auto chapters = server.Serve("/ch.json", ReadFile(kFixtures + "/chapters/episode.chapters.json"), json);
    CLoopbackServer::Options vtt;
    vtt.contentType = "text/vtt";
    const auto transcript = server.Serve("/t.vtt", ReadFile(kFixtures + "/transcripts/episode.vtt"), vtt);
    m_documents.strChaptersUrl = server.url("/ch.json");
    m_documents.arrTranscripts = {{server.url("/t.txt"), "text/plain"}, {server.url("/t.vtt"), "text/vtt"}};
    EXPECT_FALSE(Chapters()->isVisible());
    EXPECT_FALSE(TranscriptButton()->isEnabled());
    PumpEvents();
    EXPECT_EQ(server.RequestCount("/ch.json"), 0);

    // Opening the episode fetches its chapters document, which wins over the file's own
    // chapters; a chapter hidden from the table of contents is not listed.
    OpenFile(m_strFile);
    EXPECT_EQ(server.RequestCount("/ch.json"), 1);
    EXPECT_EQ(Titles(Chapters()->Chapters()), QStringList({"Intro", "The news", "Listed out of order", "Interview"}));
    EXPECT_TRUE(Chapters()->isVisible());
    // The transcript waits for the listener.
    EXPECT_TRUE(TranscriptButton()->isEnabled());
    EXPECT_FALSE(Transcript()->isVisible());
    EXPECT_EQ(server.RequestCount("/t.vtt") + server.RequestCount("/t.txt"), 0);

    // The button opens it: the WebVTT one of the two, fetched once.
    TranscriptButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !Transcript()->IsLoading(); }));
    EXPECT_TRUE(Transcript()->isVisible());
    EXPECT_EQ(Transcript()->Transcript().arrCues.size(), 3);
    EXPECT_EQ(server.RequestCount("/t.vtt"), 1);
    EXPECT_EQ(server.RequestCount("/t.txt"), 0);
    TranscriptButton()->click();
    EXPECT_FALSE(Transcript()->isVisible());

    // The same episode again: what was fetched in this run is not fetched again.
    OpenFile(m_strFile);
    TranscriptButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !Transcript()->IsLoading(); }));
    EXPECT_EQ(Transcript()->Transcript().arrCues.size(), 3);
    EXPECT_EQ(server.RequestCount("/ch.json"), 1);
    EXPECT_EQ(server.RequestCount("/t.vtt"), 1);

    // Nothing playing: nothing shown, and the transcript cannot be opened.
    m_pPlayer->CleanMedia();
    EXPECT_FALSE(Chapters()->isVisible());
    EXPECT_FALSE(Transcript()->isVisible());
    EXPECT_FALSE(TranscriptButton()->isEnabled());
}

TEST_F(HostPartsChapters, FeedChaptersComeBeforeTheFilesAndFailuresFallBack)
{
    CLoopbackServer server;
    const auto gone = server.ServeStatus("/gone.json", 404);
    const auto junk = server.Serve("/junk.vtt", QByteArray("\x01\x02", 2));
    // Larger than any transcript: refused once past the bound, however it is sent.
    CLoopbackServer::Options unannounced;
    unannounced.withLength = false;
    const auto huge = server.Serve("/huge.vtt", "WEBVTT\n\n" + QByteArray(kMaxEpisodeDocumentBytes, 'x'), unannounced);
    // A chapters document that cannot be had: the item's chapter marks stand in.
    m_documents.strChaptersUrl = server.url("/gone.json");
    m_documents.arrFeedChapters = {{0, "Marked in the feed", "", ""}};
    OpenFile(m_strFile);
    EXPECT_EQ(server.RequestCount("/gone.json"), 1);
    EXPECT_EQ(Titles(Chapters()->Chapters()), QStringList({"Marked in the feed"}));

    // Without either: the file's chapters (MP4 chapters).
    m_documents = {};
    OpenFile(m_strFile);
    EXPECT_EQ(Titles(Chapters()->Chapters()), QStringList({"Opening", "Middle part", "Closing words"}));
    // Where the chapter buttons go from a position (chapters at 0, 1 and 2 s): back to the
    // playing chapter's start once a few seconds of it have played, else to the one before.
    struct Step {
        qint64 from;
        bool forward;
        qint64 to;
    } steps[] = {{0, true, 1000}, {1500, true, 2000}, {2500, true, -1}, {1500, false, 0}, {0, false, 0},
                 {9000, false, 2000}, {2100, false, 1000}};
    for (const Step& step : steps)
        EXPECT_EQ(Chapters()->ChapterStartFrom(step.from, step.forward), step.to) << step.from << " " << step.forward;
    // An episode the panel does not name (a file of the user's) still shows its file's.
    m_bKnown = false;
    OpenFile(m_strFile);
    EXPECT_EQ(Chapters()->Chapters().size(), 3);
    m_bKnown = true;

    // A transcript that cannot be fetched, one with no text, and an address that is not
    // the web (never fetched) each say so in the pane.
    struct Case {
        QString url;
        const char* status;
    } cases[] = {
        {server.url("/gone.json"), "The transcript cannot be loaded: HTTP 404 Not Found"},
        {server.url("/junk.vtt"), "The transcript holds no text."},
        {QStringLiteral("file:///etc/passwd"), "The transcript cannot be loaded: not a web address"},
        {server.url("/huge.vtt"), "The transcript cannot be loaded: document larger than 2097152 bytes"},
    };
    for (const Case& c : cases) {
        m_documents = {};
        m_documents.arrTranscripts = {{c.url, "text/vtt"}};
        OpenFile(m_strFile);
        if (!TranscriptButton()->isChecked())
            TranscriptButton()->click();
        ASSERT_TRUE(PumpUntil([&] { return !Transcript()->IsLoading(); }));
        EXPECT_TRUE(Transcript()->Transcript().arrCues.isEmpty());
        EXPECT_EQ(Transcript()->StatusText().toStdString(), c.status);
    }
}

TEST_F(HostPartsChapters, ClickingAChapterOrACueSeeksAndTheCurrentOneFollows)
{
    if (!m_pPlayer->HasAudioOutput())
        GTEST_SKIP() << "no audio output device (scripts/test.sh starts a PulseAudio null sink when no sound "
                        "server runs)";
    const QString longer = m_dir.filePath(QStringLiteral("long.mp3"));
    CAudioFixture tone;
    tone.m_dSeconds = 40;
    tone.m_nBitrateKbps = 32;
    QString error;
    ASSERT_TRUE(WriteAudioFixture(longer, FixtureFormat::Mp3, tone, &error)) << error.toStdString();
    CLoopbackServer server;
    const auto transcript = server.Serve("/t.srt",
                                         "1\n00:00:00,000 --> 00:00:10,000\nStart\n\n"
                                         "2\n00:00:10,000 --> 00:00:20,000\nTen seconds in\n\n"
                                         "3\n00:00:25,000 --> 00:00:40,000\nNear the end\n");
    m_documents.arrFeedChapters = {{0, "One", "", ""}, {10000, "Two", "", ""}, {30000, "Three", "", ""}};
    m_documents.arrTranscripts = {{server.url("/t.srt"), "application/x-subrip"}};
    OpenFile(longer);
    TranscriptButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return !Transcript()->IsLoading(); }));
    ASSERT_EQ(m_pPlayer->MediaPlay(), 1);
    ASSERT_TRUE(PumpUntil([&] { return m_pPlayer->GetState() == CPlayerWnd::EState::Playing; }))
        << m_pPlayer->GetStatusText().toStdString();
    ASSERT_TRUE(PumpUntil([&] { return Chapters()->CurrentRow() == 0 && Transcript()->CurrentRow() == 0; }));

    auto* chapterList = Chapters()->findChild<QListWidget*>(QLatin1String(CChapterPane::kListName));
    ClickRow(chapterList, 2);
    ASSERT_TRUE(PumpUntil([&] { return m_pPlayer->PositionMs() >= 30000; })) << m_pPlayer->PositionMs();
    ASSERT_TRUE(PumpUntil([&] { return Chapters()->CurrentRow() == 2 && Transcript()->CurrentRow() == 2; }));
    auto* cueList = Transcript()->findChild<QListWidget*>(QLatin1String(CTranscriptPane::kListName));
    EXPECT_EQ(cueList->currentRow(), 2);

    ClickRow(cueList, 1);
    ASSERT_TRUE(PumpUntil([&] { return Transcript()->CurrentRow() == 1; }));
    EXPECT_GE(m_pPlayer->PositionMs(), 10000);
    EXPECT_LT(m_pPlayer->PositionMs(), 30000);
    EXPECT_EQ(Chapters()->CurrentRow(), 1);

    // The next-chapter button goes on to the third.
    Chapters()->findChild<QToolButton*>(QLatin1String(CChapterPane::kNextName))->click();
    ASSERT_TRUE(PumpUntil([&] { return m_pPlayer->PositionMs() >= 30000; })) << m_pPlayer->PositionMs();
    m_pPlayer->MediaStop();
}
