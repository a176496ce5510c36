// The operations the host calls on the panel: play, resume, next, previous and stop with
// the play state they keep, the player's position reports and speed choice, the phone
// question, the edit commands with their update handlers, and the Space key.
#include "playbackfixture.h"

#include "framework/core/profile.h"
#include "framework/ui/cmdui.h"
#include "store/settings.h"

#include <algorithm>

namespace {

// Records what an update handler decided.
class CRecordingCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn = TRUE) override
    {
        m_bEnabled = bOn;
        ++m_nCalls;
    }
    BOOL m_bEnabled = FALSE;
    int m_nCalls = 0;
};

template <typename Handler>
bool Enabled(CPodcastPanel& panel, Handler handler)
{
    CRecordingCmdUI ui;
    (panel.*handler)(&ui);
    EXPECT_EQ(ui.m_nCalls, 1);
    return ui.m_bEnabled != FALSE;
}

} // namespace

class PanelCommandsTest : public CPlaybackTest {};

TEST_F(PanelCommandsTest, PlayWithNothingSelectedDoesNothing)
{
    SetStates("DDDD");
    EXPECT_EQ(m_pPanel->OnPlay(), 0);
    EXPECT_EQ(m_pPanel->m_pPlayPodcast, nullptr);
    EXPECT_EQ(g_pPlayTarget, nullptr);
    EXPECT_TRUE(m_player.Calls().empty());
    // Nothing plays: skipping and stopping do nothing either.
    EXPECT_EQ(m_pPanel->OnNext(PLAY_NORMAL), 0);
    EXPECT_EQ(m_pPanel->OnPrev(PLAY_REPEAT_ALL), 0);
    EXPECT_EQ(m_pPanel->OnStop(), 0);
    EXPECT_TRUE(m_player.Calls().empty());
}

TEST_F(PanelCommandsTest, PlayStartsTheFirstSelectedEpisodeAndASecondPlayResumesIt)
{
    SetStates("DDDD");
    Select({2, 1});
    const int first = IndexOf(Episodes().GetSelectedEpisodes().front());
    EXPECT_EQ(m_pPanel->OnPlay(), 1);
    EXPECT_EQ(m_player.Calls(), PlayCalls(first));
    EXPECT_EQ(m_pPanel->m_pPlayPodcast, m_pPodcast);
    EXPECT_EQ(g_pNowPlaying, Episode(first));

    // Another selection does not change what plays: the second play resumes.
    Select({3});
    m_player.ClearCalls();
    EXPECT_EQ(m_pPanel->OnPlay(), 0);
    EXPECT_EQ(m_player.Calls(), (std::vector<std::string>{"MediaPlay"}));
}

TEST_F(PanelCommandsTest, PlayAfterNextResumesTheEpisodeNextStarted)
{
    SetStates("DNDD");
    Select({0});
    ASSERT_EQ(m_pPanel->OnPlay(), 1);
    EXPECT_EQ(m_pPanel->OnNext(PLAY_NORMAL), 1);
    EXPECT_EQ(g_pNowPlaying, Episode(2));
    EXPECT_EQ(m_pPanel->OnPrev(PLAY_NORMAL), 1);
    EXPECT_EQ(g_pNowPlaying, Episode(0));
    EXPECT_EQ(m_pPanel->OnNext(PLAY_REPEAT_ONE), 1);
    m_player.ClearCalls();
    EXPECT_EQ(m_pPanel->OnPlay(), 0);
    EXPECT_EQ(m_player.Calls(), (std::vector<std::string>{"MediaPlay"}));
}

TEST_F(PanelCommandsTest, PlayOfWhatTheEpisodeListPreparedPlaysThatEpisode)
{
    SetStates("DDDD");
    // The episode list's play command: the podcast and the episode, then the host's request.
    Select({3});
    Episodes().SendMessage(WM_COMMAND, ID_EPISODE_PLAY);
    ASSERT_EQ(m_env.m_host.Count(WM_HOST_PLAY_REQUEST), 1);
    Select({1});
    EXPECT_EQ(m_pPanel->OnPlay(), 1);
    EXPECT_EQ(g_pNowPlaying, Episode(3));
    EXPECT_EQ(m_pPanel->m_pPlayPodcast, m_pPodcast);
}

TEST_F(PanelCommandsTest, StopForgetsWhatPlaysWithoutTouchingThePlayer)
{
    SetStates("DDDD");
    Select({1});
    ASSERT_EQ(m_pPanel->OnPlay(), 1);
    m_player.ClearCalls();
    EXPECT_EQ(m_pPanel->OnStop(), 1);
    EXPECT_EQ(m_pPanel->m_pPlayPodcast, nullptr);
    EXPECT_EQ(g_pNowPlaying, nullptr);
    EXPECT_EQ(g_pPlayTarget, nullptr);
    EXPECT_TRUE(m_player.Calls().empty());
    EXPECT_EQ(m_pPanel->OnStop(), 0);
    EXPECT_EQ(m_pPanel->OnNext(PLAY_REPEAT_ALL), 0);
    // Playing again starts the selected episode from its start.
    EXPECT_EQ(m_pPanel->OnPlay(), 1);
    EXPECT_EQ(m_player.Calls(), PlayCalls(1));
}

TEST_F(PanelCommandsTest, RemovingThePlayingEpisodeLeavesNothingPointingAtIt)
{
    SetStates("NDNN");
    Select({1});
    ASSERT_EQ(m_pPanel->OnPlay(), 1);
    Select({1, 2});
    m_env.m_seam.m_answers.push_back(IDNO); // keep the files
    m_pPanel->OnEditRemove();
    ASSERT_EQ(m_pPodcast->m_pEpisodes->size(), 2u);
    EXPECT_EQ(g_pNowPlaying, nullptr);
    EXPECT_EQ(g_pPlayTarget, nullptr);
    // The host let go of the file before the record went.
    EXPECT_EQ(m_env.m_host.CommandCount(ID_HOST_STOP_PLAYBACK), 1);
    EXPECT_EQ(m_player.Calls().back(), "CleanMedia");
    // Nothing plays now: next finds no current episode, play takes the selection.
    EXPECT_EQ(m_pPanel->OnNext(PLAY_REPEAT_ALL), 0);
    EXPECT_EQ(m_pPanel->OnPlay(), 0);
}

TEST_F(PanelCommandsTest, PlayStartsAtTheStoredPositionAndThePodcastsSpeed)
{
    SetStates("DDDD");
    Episode(1)->m_nPosition = 130;
    m_pPodcast->m_nPlaybackSpeed = 150;
    Select({1});
    EXPECT_EQ(m_pPanel->OnPlay(), 1);
    const std::vector<std::string> calls = m_player.Calls();
    EXPECT_EQ(calls, PlayCalls(1));
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetCurrentPos 130000"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetPlaySpeed 150"), calls.end());
    // A speed out of range in the archive plays within the range.
    m_pPodcast->m_nPlaybackSpeed = 900;
    m_player.ClearCalls();
    EXPECT_EQ(m_pPanel->OnNext(PLAY_NORMAL), 1);
    const std::vector<std::string> next = m_player.Calls();
    EXPECT_NE(std::find(next.begin(), next.end(), "SetPlaySpeed 300"), next.end());
}

TEST_F(PanelCommandsTest, PositionReportsKeepThePlaceAndTheEndMarksPlayed)
{
    SetStates("DDDD");
    CEpisode* episode = Episode(1);
    episode->m_bNew = TRUE;
    // Nothing plays: a report changes nothing.
    EXPECT_EQ(m_pPanel->OnPlayPosition(episode->m_strLocalPath, 5000, 600000, FALSE), 0);
    Select({1});
    ASSERT_EQ(m_pPanel->OnPlay(), 1);
    EXPECT_FALSE(episode->m_bNew);

    EXPECT_EQ(m_pPanel->OnPlayPosition(episode->m_strLocalPath, 130400, 600000, FALSE), 1);
    EXPECT_EQ(episode->m_nPosition, 130);
    EXPECT_FALSE(episode->m_bPlayed);
    EXPECT_GT(episode->m_timeLastPlayed, 0);
    // A report about another file (the one played before) leaves this episode alone.
    EXPECT_EQ(m_pPanel->OnPlayPosition(Episode(2)->m_strLocalPath, 9000, 600000, FALSE), 0);
    EXPECT_EQ(episode->m_nPosition, 130);

    // Within the threshold of the end (a setting): heard, to start from the beginning.
    AfxGetProfile()->WriteProfileInt(SECTION_SETTINGS, ENTRY_PLAYED_THRESHOLD, 30);
    episode->m_timeLastPlayed = 0;
    EXPECT_EQ(m_pPanel->OnPlayPosition(episode->m_strLocalPath, 569000, 600000, FALSE), 1);
    EXPECT_FALSE(episode->m_bPlayed);
    EXPECT_EQ(m_pPanel->OnPlayPosition(episode->m_strLocalPath, 571000, 600000, FALSE), 1);
    EXPECT_TRUE(episode->m_bPlayed);
    EXPECT_EQ(episode->m_nPosition, 0);
    EXPECT_GT(episode->m_timeLastPlayed, 0);

    // The end of the medium marks it played whatever the position says.
    Episode(1)->m_bPlayed = FALSE;
    EXPECT_EQ(m_pPanel->OnPlayPosition(episode->m_strLocalPath, 1000, 0, TRUE), 1);
    EXPECT_TRUE(episode->m_bPlayed);
    EXPECT_EQ(episode->m_nPosition, 0);

    // Stopped: the panel no longer plays it, and later reports are not its.
    m_pPanel->OnStop();
    EXPECT_EQ(m_pPanel->OnPlayPosition(episode->m_strLocalPath, 42000, 600000, FALSE), 0);
    EXPECT_EQ(episode->m_nPosition, 0);
}

TEST_F(PanelCommandsTest, SpeedChosenInThePlayerIsKeptForThePlayingPodcast)
{
    SetStates("DDDD");
    EXPECT_EQ(m_pPanel->OnPlaySpeed(150), 0);
    EXPECT_EQ(m_pPodcast->m_nPlaybackSpeed, 0);
    Select({0});
    ASSERT_EQ(m_pPanel->OnPlay(), 1);
    struct Case {
        int chosen;
        qint64 stored;
    } cases[] = {{175, 175}, {50, 50}, {1000, 300}, {10, 50}, {100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(m_pPanel->OnPlaySpeed(c.chosen), 1);
        EXPECT_EQ(m_pPodcast->m_nPlaybackSpeed, c.stored);
    }
}

TEST_F(PanelCommandsTest, PhoneAndEditStatesFollowTheSelection)
{
    struct Case {
        const char* name;
        const char* states;
        std::vector<int> selected;
        bool toPhone;
        bool editSound;
    };
    const Case cases[] = {
        {"nothing selected", "DDDD", {}, false, false},
        {"one downloaded audio", "DNNN", {0}, true, true},
        {"two downloaded audio", "DDNN", {0, 1}, true, true},
        {"one of two still downloading", "DXNN", {0, 1}, false, false},
        {"one waiting", "WDDD", {0}, false, false},
        {"one not downloaded", "NDDD", {0}, false, false},
        {"audio and video, both downloaded", "DVNN", {0, 1}, true, false},
        {"two videos", "VVNN", {0, 1}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetStates(c.states);
        Select(c.selected);
        EXPECT_EQ(m_pPanel->CanToPhone() != FALSE, c.toPhone);
        EXPECT_EQ(Enabled(*m_pPanel, &CPodcastPanel::OnUpdateEditSound), c.editSound);
        EXPECT_EQ(Enabled(*m_pPanel, &CPodcastPanel::OnUpdateEditRemove), !c.selected.empty());
        EXPECT_TRUE(Enabled(*m_pPanel, &CPodcastPanel::OnUpdateEditSelectAll));
    }
}

TEST_F(PanelCommandsTest, SelectAllAndRemoveActOnTheEpisodeList)
{
    SetStates("NNNN");
    m_pPanel->OnEditSelectAll();
    EXPECT_EQ(Episodes().GetSelectedCount(), static_cast<UINT>(nEpisodes));
    // Nothing downloaded: no question.
    m_pPanel->OnEditRemove();
    EXPECT_TRUE(m_env.m_seam.m_prompts.empty());
    EXPECT_EQ(Episodes().GetItemCount(), 0);
    EXPECT_TRUE(m_pPodcast->m_pEpisodes->empty());
    EXPECT_FALSE(Enabled(*m_pPanel, &CPodcastPanel::OnUpdateEditSelectAll));
    EXPECT_FALSE(Enabled(*m_pPanel, &CPodcastPanel::OnUpdateEditRemove));
}

TEST_F(PanelCommandsTest, EditSoundRunsTheEpisodeListsEditCommand)
{
    // The files are missing and the question is cancelled: no editor opens, but the host
    // was told to stop playback first, as the edit command does.
    SetStates("MMNN");
    Select({0, 1});
    m_pPanel->OnEditSound();
    EXPECT_EQ(m_env.m_host.CommandCount(ID_HOST_STOP_PLAYBACK), 1);
    EXPECT_EQ(m_env.m_seam.m_prompts.size(), 2u);
}

TEST_F(PanelCommandsTest, SpaceAsksTheHostToPlayOnce)
{
    SetStates("DDDD");
    Select({0});
    Episodes().SetFocus();
    PumpEvents();
    struct Case {
        int key;
        int requests;
    };
    for (const Case& c : {Case{Qt::Key_Space, 1}, Case{Qt::Key_A, 0}, Case{Qt::Key_Down, 0}}) {
        m_env.m_host.Clear();
        uitest::Key(Episodes().GetWidget(), c.key);
        EXPECT_EQ(m_env.m_host.Count(WM_HOST_PLAY_REQUEST), c.requests) << c.key;
    }
    // The key went to the host, not to the list: the player was not asked for anything.
    EXPECT_TRUE(m_player.Calls().empty());
}
