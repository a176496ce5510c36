// The missing-file prompt: its three answers, through a scripted user.
#include "framework/core/resources.h"
#include "framework/core/userprompt.h"
#include "store/globals.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include "downloadtesthelpers.h"
#include "eventloop.h"
#include "loopbackserver.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Sets up an episode that counts as downloaded while its local path in m_dir names no file, which
// is the state that makes LocateFile ask. A test that wants the file present writes it itself.
class LocateFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The message box takes its text from this string table; YesDownloadsTheEpisodeAgain
        // expects exactly this sentence back.
        ASSERT_TRUE(WriteFile(m_resources.path() + QStringLiteral("/strings.json"),
                              R"({"11688": "The file of this episode cannot be found."})"));
        AfxAddResourceModule(m_resources.path());
        AfxSetUserPrompt(&m_prompt);
        // The limit is global, so the old value is kept for TearDown to put back.
        m_savedLimit = g_nMaxConnections.exchange(2);
        g_hEpisodeListWnd = m_list.hwnd();
        g_pShownPodcast = &m_podcast;
        m_podcast.m_strUrl = m_server.url("/feed.xml");
        m_podcast.m_strServer = QStringLiteral("http://127.0.0.1:%1").arg(m_server.port());
        m_podcast.m_strFolder = m_dir.path() + u'/';
        m_episode = new CEpisode(&m_podcast);
        m_episode->m_strUrl = m_server.url("/episode.wav");
        m_episode->m_strFileName = QStringLiteral("episode.wav");
        m_episode->m_strExtension = QStringLiteral("wav");
        m_episode->m_strLocalPath = m_dir.path() + QStringLiteral("/episode.wav");
        m_episode->m_nStatus = EPISODE_DOWNLOADED;
        m_podcast.m_pEpisodes->push_back(m_episode);
    }
    void TearDown() override
    {
        // Downloads are cancelled while the prompt, the list window and the shown podcast are
        // still set.
        m_podcast.CancelDownloads(*m_podcast.m_pEpisodes);
        g_pShownPodcast = nullptr;
        g_hEpisodeListWnd = 0;
        g_nMaxConnections = m_savedLimit;
        AfxSetUserPrompt(nullptr);
        AfxRemoveResourceModule(m_resources.path());
    }

    // Members are destroyed in reverse order, so m_podcast goes before the list, the prompt, the
    // folders and the server declared above it.
    CLoopbackServer m_server;
    QTemporaryDir m_dir;
    QTemporaryDir m_resources;
    CScriptedPrompt m_prompt;
    CRecordingEpisodeList m_list;
    CPodcast m_podcast;
    // Also held in m_podcast.m_pEpisodes; the fixture itself does not delete it.
    CEpisode* m_episode = nullptr;
    unsigned m_savedLimit = 0;
};

} // namespace

TEST_F(LocateFileTest, AnExistingFileNeedsNoQuestion)
{
    ASSERT_TRUE(WriteFile(m_episode->m_strLocalPath, MakeWav(500)));
    EXPECT_EQ(m_episode->LocateFile(), 1);
    EXPECT_TRUE(m_prompt.m_boxes.empty());
}

TEST_F(LocateFileTest, YesDownloadsTheEpisodeAgain)
{
    const QByteArray wav = MakeWav(800);
    auto endpoint = m_server.Serve("/episode.wav", wav);
    m_prompt.m_nAnswer = IDYES;
    EXPECT_EQ(m_episode->LocateFile(), 0); // the command that asked does nothing more
    ASSERT_EQ(m_prompt.m_boxes.size(), 1u);
    EXPECT_EQ(m_prompt.m_boxes[0].first, QStringLiteral("The file of this episode cannot be found."));
    EXPECT_EQ(m_prompt.m_boxes[0].second, MB_YESNOCANCEL | MB_ICONERROR);
    EXPECT_TRUE(m_prompt.m_filters.empty());
    // The status alone is not enough: the worker may still be running when it changes, and the
    // file is to be read only once the thread has ended.
    ASSERT_TRUE(PumpUntil([&] { return m_episode->m_nStatus == EPISODE_DOWNLOADED && !m_episode->m_hThread.IsRunning(); }));
    EXPECT_EQ(ReadFile(m_episode->m_strLocalPath), wav);
    EXPECT_EQ(m_server.RequestCount("/episode.wav"), 1);
}

TEST_F(LocateFileTest, NoLetsTheUserChooseAFile)
{
    QTemporaryDir elsewhere;
    const QString good = elsewhere.path() + QStringLiteral("/chosen.wav");
    const QString bad = elsewhere.path() + QStringLiteral("/chosen.txt");
    ASSERT_TRUE(WriteFile(good, MakeWav(2200)));
    ASSERT_TRUE(WriteFile(bad, "not a sound"));
    const QString original = m_episode->m_strLocalPath;
    struct Case {
        QString chosen; // empty: the dialog is cancelled
        BOOL result;
        QString localPath;
    } cases[] = {
        {QString(), 0, original},
        {bad, 0, bad}, // a rejected file still becomes the local path
        {good, 1, good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        // Drops the changes of earlier cases, so that the counts below belong to this case alone.
        m_list.m_changes.clear();
        m_prompt.m_nAnswer = IDNO;
        m_prompt.m_strChosen = c.chosen;
        EXPECT_EQ(m_episode->LocateFile(), c.result);
        EXPECT_EQ(m_episode->m_strLocalPath, c.localPath);
        EXPECT_EQ(m_prompt.m_filters.back(),
                  QStringLiteral("Sound Files (*.mp3, *.wma, *.m4a, *.aac, *.amr, *wav)|*.mp3; *.wma; *.m4a; *.aac; *amr; *wav||"));
        EXPECT_EQ(m_episode->m_nStatus, EPISODE_DOWNLOADED); // choosing changes neither status nor address
        EXPECT_EQ(m_episode->m_strUrl, m_server.url("/episode.wav"));
        PumpEvents();
        // The result doubles as the expected number of updates: 1 per column for the accepted
        // file, 0 after a cancelled dialog or a rejected file.
        EXPECT_EQ(m_list.ChangesOf(m_episode, EPISODE_COLUMN_DURATION), c.result);
        EXPECT_EQ(m_list.ChangesOf(m_episode, EPISODE_COLUMN_SIZE), c.result);
        // Once a usable file is chosen, the episode points at it from then on.
        if (c.result) {
            // The chosen file lasts 2200 ms, shown in whole seconds.
            EXPECT_EQ(m_episode->m_strDuration.Get(), QStringLiteral("00:00:02"));
            EXPECT_EQ(m_episode->LocateFile(), 1);
        }
        // Back to the missing path: after the rejected case it would name chosen.txt, which
        // exists, so the next LocateFile would have no missing file to ask about.
        m_episode->m_strLocalPath = original;
    }
    // None of the three cases starts a download, not even the cancelled or rejected choice.
    EXPECT_EQ(m_server.RequestCount("/episode.wav"), 0);
}

TEST_F(LocateFileTest, CancelGivesUp)
{
    m_prompt.m_nAnswer = IDCANCEL;
    EXPECT_EQ(m_episode->LocateFile(), 0);
    EXPECT_EQ(m_prompt.m_boxes.size(), 1u);
    // No recorded filter means that the file dialog was not opened.
    EXPECT_TRUE(m_prompt.m_filters.empty());
    EXPECT_EQ(m_episode->m_nStatus, EPISODE_DOWNLOADED);
    // Delivers posted updates first; otherwise an empty list could just mean that nothing had been
    // handled yet.
    PumpEvents();
    EXPECT_TRUE(m_list.m_changes.empty());
}
