// Playing an episode through the host's player, and the choice of the next or previous
// episode in the four play modes: engine logic, run here without a window of the UI.
#include "download/playback.h"
#include "framework/core/userprompt.h"
#include "framework/core/wnd.h"
#include "store/episode.h"
#include "store/globals.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include "downloadtesthelpers.h"
#include "episodestates.h"
#include "fakeplayer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// A podcast of four episodes, the recording player as the host's player, the host's main
// window recording its commands, and a user who cancels the missing-file question.
class PlaybackTest : public ::testing::Test {
protected:
    static constexpr int nEpisodes = 4;

    void SetUp() override
    {
        for (int i = 0; i < nEpisodes; ++i)
            m_podcast.m_pEpisodes->push_back(new CEpisode(&m_podcast));
        m_pPodcast = &m_podcast;
        g_pPlayer = &m_player;
        AfxSetMainWnd(m_host.hwnd());
        AfxSetUserPrompt(&m_prompt);
    }
    void TearDown() override
    {
        AfxSetUserPrompt(nullptr);
        AfxSetMainWnd(0);
        g_pPlayer = nullptr;
        g_pNowPlaying = nullptr;
        g_pPlayTarget = nullptr;
    }

    CEpisode* Episode(int i) const { return EpisodeAt(m_podcast, i); }
    int IndexOf(const CEpisode* e) const { return IndexOfEpisode(m_podcast, e); }
    void SetStates(const std::string& states) { SetEpisodeStates(m_podcast, m_files.path(), states); }
    std::vector<std::string> PlayCalls(int i, int type = 4, bool wasPlaying = false) const
    {
        return PlayCallsOf(Episode(i), type, wasPlaying);
    }
    int StopCommands() const
    {
        return static_cast<int>(std::count(m_host.m_commands.begin(), m_host.m_commands.end(), ID_HOST_STOP_PLAYBACK));
    }

    QTemporaryDir m_files;
    CScriptedPrompt m_prompt;
    CRecordingHost m_host;
    CFakePlayWnd m_player;
    CPodcast m_podcast;
    CPodcast* m_pPodcast = nullptr;
};

} // namespace

TEST_F(PlaybackTest, PlayEpisodeHandsTheFileToThePlayerFromItsStart)
{
    SetStates("DVOM");
    struct Case {
        const char* name;
        int index;
        bool playing;
        int result;
        int type; // 0: the player is not touched
    };
    const Case cases[] = {
        {"audio", 0, false, 1, 4},
        {"audio over a playing medium", 0, true, 1, 4},
        {"video", 1, false, 1, 3},
        {"neither audio nor video", 2, true, 0, 0},
        {"no file and none chosen", 3, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_pNowPlaying = nullptr;
        m_player.ClearCalls();
        m_player.SetPlaying(c.playing);
        Episode(c.index)->m_bNew = TRUE;
        EXPECT_EQ(PlayEpisode(Episode(c.index)), c.result);
        // Played, the episode is no longer new to the listener; one that did not play stays new.
        EXPECT_EQ(Episode(c.index)->m_bNew, c.type == 0 ? TRUE : FALSE);
        if (c.type == 0) {
            EXPECT_TRUE(m_player.Calls().empty());
            EXPECT_EQ(g_pNowPlaying, nullptr);
        } else {
            EXPECT_EQ(m_player.Calls(), PlayCalls(c.index, c.type, c.playing));
            EXPECT_EQ(g_pNowPlaying, Episode(c.index));
            EXPECT_EQ(g_pPlayTarget, Episode(c.index));
        }
    }
    // The missing file was asked about once (and the question cancelled).
    EXPECT_EQ(m_prompt.m_boxes.size(), 1u);
    EXPECT_EQ(PlayEpisode(nullptr), 0);
}

TEST_F(PlaybackTest, NextAndPreviousInEachPlayMode)
{
    struct Case {
        const char* name;
        const char* states;
        int current;
        BOOL forward;
        int mode;
        int result;
        int played; // -1: nothing handed to the player
        int stops;  // stop commands the host received
    };
    const Case cases[] = {
        {"normal forward skips what is not downloaded", "DNDD", 0, TRUE, PLAY_NORMAL, 1, 2, 0},
        {"normal forward from the last downloaded ends", "DDDN", 2, TRUE, PLAY_NORMAL, 0, -1, 1},
        {"normal backward", "DNDD", 2, FALSE, PLAY_NORMAL, 1, 0, 0},
        {"normal backward from the first ends", "DDDD", 0, FALSE, PLAY_NORMAL, 0, -1, 1},
        {"repeat all forward wraps to the first downloaded", "NDND", 3, TRUE, PLAY_REPEAT_ALL, 1, 1, 0},
        {"repeat all backward wraps to the last downloaded", "DNDN", 0, FALSE, PLAY_REPEAT_ALL, 1, 2, 0},
        {"repeat all with only the current one plays it again", "NNDN", 2, TRUE, PLAY_REPEAT_ALL, 1, 2, 0},
        {"repeat all with nothing downloaded ends", "NNNN", 1, TRUE, PLAY_REPEAT_ALL, 0, -1, 0},
        {"repeat one", "DDDD", 1, TRUE, PLAY_REPEAT_ONE, 1, 1, 0},
        {"shuffle with only the current one plays it again", "NDNN", 1, TRUE, PLAY_SHUFFLE, 1, 1, 0},
        {"an unknown mode does nothing", "DDDD", 1, TRUE, 4, 0, -1, 0},
        {"a result of PlayEpisode does not change repeat one", "DDOD", 2, TRUE, PLAY_REPEAT_ONE, 1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetStates(c.states);
        g_pNowPlaying = Episode(c.current);
        m_player.ClearCalls();
        m_host.m_commands.clear();
        EXPECT_EQ(m_pPodcast->PlayNext(c.forward, c.mode), c.result);
        if (c.played < 0) {
            EXPECT_TRUE(m_player.Calls().empty());
            EXPECT_EQ(g_pNowPlaying, Episode(c.current));
        } else {
            EXPECT_EQ(m_player.Calls(), PlayCalls(c.played));
            EXPECT_EQ(IndexOf(g_pNowPlaying), c.played);
        }
        EXPECT_EQ(StopCommands(), c.stops);
    }
}

TEST_F(PlaybackTest, ShufflePlaysAnotherDownloadedEpisode)
{
    SetStates("DNDD");
    const std::set<int> candidates{2, 3};
    for (int round = 0; round < 3; ++round) {
        g_pNowPlaying = Episode(0);
        EXPECT_EQ(m_pPodcast->PlayNext(TRUE, PLAY_SHUFFLE), 1);
        EXPECT_TRUE(candidates.count(IndexOf(g_pNowPlaying))) << IndexOf(g_pNowPlaying);
    }
    // The draw is seeded with the time in seconds, so draws within one second give the same
    // number: with every episode playing once in turn, that number falls on the playing one
    // for one of them. Twice round, so that one round lies within one second.
    SetStates("DDDD");
    for (int round = 0; round < 2; ++round) {
        for (int playing = 0; playing < nEpisodes; ++playing) {
            g_pNowPlaying = Episode(playing);
            EXPECT_EQ(m_pPodcast->PlayNext(TRUE, PLAY_SHUFFLE), 1);
            EXPECT_NE(IndexOf(g_pNowPlaying), playing) << "round " << round;
            EXPECT_NE(IndexOf(g_pNowPlaying), -1);
        }
    }
}

TEST_F(PlaybackTest, NothingPlaysWhenTheCurrentEpisodeIsNotInThePodcast)
{
    SetStates("DDDD");
    CEpisode stranger(m_pPodcast);
    for (CEpisode* current : {static_cast<CEpisode*>(nullptr), &stranger}) {
        g_pNowPlaying = current;
        for (int mode : {PLAY_REPEAT_ALL, PLAY_NORMAL, PLAY_REPEAT_ONE, PLAY_SHUFFLE})
            EXPECT_EQ(m_pPodcast->PlayNext(TRUE, mode), 0);
    }
    g_pNowPlaying = nullptr;
    EXPECT_TRUE(m_player.Calls().empty());
    EXPECT_EQ(StopCommands(), 0);
}
