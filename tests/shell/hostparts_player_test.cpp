// The player window on Qt Multimedia: its state machine on real media, the buttons' calls
// into the host, the end of a medium asking for the next one in the chosen mode, and the
// release of the file by CleanMedia. Films play off screen without any audio device, so
// they drive the playback tests; sound files are checked for the no-device state.
#include "playerhost.h"
#include "playerwnd.h"

#include "eventloop.h"
#include "framework/core/profile.h"
#include "mediafixtures.h"
#include "store/podcastdefs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes down what the player asks of its host as plain text, so a test can compare the calls,
// their order and the mode number in one step. It loads nothing in answer, which leaves the player
// in the state it reached by itself.
class CRecordingHost : public IPlayerHost {
public:
    int OnPlayerPlay() override { return Record("Play"); }
    int OnPlayerNext(int mode) override { return Record("Next " + std::to_string(mode)); }
    int OnPlayerPrev(int mode) override { return Record("Prev " + std::to_string(mode)); }
    int OnPlayerStop() override { return Record("Stop"); }

    std::vector<std::string> m_calls;

private:
    // All four callbacks go through here, so one vector keeps their order across the different
    // calls.
    int Record(std::string call)
    {
        m_calls.push_back(std::move(call));
        return 1;
    }
};

// Whether the process holds the file open (a descriptor in /proc/self/fd points at it).
bool IsFileOpen(const QString& path)
{
    // The links in /proc name resolved paths, so the path must be resolved as well or a temporary
    // folder behind a symlink would never match. The result is empty for a file that no longer
    // exists, so ask before deleting it.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == target)
            return true;
    }
    return false;
}

class HostPartsPlayer : public ::testing::Test {
protected:
    // The profile is installed before the window is built, because the window takes its play mode
    // from it. A failed fixture file ends the setup, and the test body does not run.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_pProfile = std::make_unique<CIniProfile>(m_dir.filePath(QStringLiteral("host.ini")));
        AfxSetProfile(m_pProfile.get());
        m_strVideo = m_dir.filePath(QStringLiteral("clip.mp4"));
        m_strAudio = m_dir.filePath(QStringLiteral("tone.mp3"));
        QString error;
        ASSERT_TRUE(WriteVideoFixture(m_strVideo, 0.6, 64, 48, false, &error)) << error.toStdString();
        CAudioFixture tone;
        tone.m_dSeconds = 0.6;
        ASSERT_TRUE(WriteAudioFixture(m_strAudio, FixtureFormat::Mp3, tone, &error)) << error.toStdString();
        m_pPlayer = std::make_unique<CPlayerWnd>();
        m_pPlayer->SetPlayerHost(&m_host);
    }
    void TearDown() override
    {
        // The window goes first, while the profile and the recording host it was given still
        // exist.
        m_pPlayer.reset();
        AfxSetProfile(nullptr);
    }

    QToolButton* Button(const char* name) { return m_pPlayer->findChild<QToolButton*>(QLatin1String(name)); }

    // Plays the film from its start as the panel does; false (with a skip) when this
    // machine's multimedia backend cannot play at all.
    bool StartFilm()
    {
        // Ends a running film first, so that the new start does not begin from the old one's
        // playing state.
        if (m_pPlayer->IsPlaying())
            m_pPlayer->MediaStop();
        m_pPlayer->SetMediaFile(m_strVideo, PLAYER_MEDIA_VIDEO);
        m_pPlayer->SetCurrentPos(0);
        m_pPlayer->MediaPlay();
        // Loading finishes through the event loop, so the state means little until events have
        // been pumped. Only Failed makes this function return false.
        PumpUntil([&] { return m_pPlayer->GetState() != CPlayerWnd::EState::Loading; });
        return m_pPlayer->GetState() != CPlayerWnd::EState::Failed;
    }

    // Members are destroyed in reverse order: the player declared last goes first, and the folder
    // with the media files goes last.
    QTemporaryDir m_dir;
    std::unique_ptr<CIniProfile> m_pProfile;
    QString m_strVideo;
    QString m_strAudio;
    CRecordingHost m_host;
    std::unique_ptr<CPlayerWnd> m_pPlayer;
};

// This has to be a macro, because GTEST_SKIP returns from the function it is written in; inside a
// helper it would leave just the helper. It expands to an if without braces, so use it as a
// statement of its own.
#define START_FILM_OR_SKIP()                                                                                    \
    if (!StartFilm())                                                                                           \
    GTEST_SKIP() << "Qt Multimedia cannot play a film here: " << m_pPlayer->GetStatusText().toStdString()

} // namespace

// Without a file, playing is refused with 0 and the state stays NoMedia. The mode is then changed
// through the combo box and read back by a second window that shares nothing but the profile.
TEST_F(HostPartsPlayer, StartsEmptyWithTheStoredPlayMode)
{
    EXPECT_EQ(m_pPlayer->GetState(), CPlayerWnd::EState::NoMedia);
    EXPECT_EQ(m_pPlayer->IsPlaying(), 0);
    EXPECT_EQ(m_pPlayer->MediaPlay(), 0);
    EXPECT_EQ(m_pPlayer->GetPlayMode(), PLAY_NORMAL);
    auto* mode = m_pPlayer->findChild<QComboBox*>(QLatin1String(CPlayerWnd::kModeName));
    ASSERT_NE(mode, nullptr);
    // The combo's row number is used as the mode value, so the order of its four entries must
    // match the PLAY_ constants.
    ASSERT_EQ(mode->count(), 4);
    mode->setCurrentIndex(PLAY_SHUFFLE);
    // A new window (the next start of the host) keeps the choice.
    CPlayerWnd again;
    EXPECT_EQ(again.GetPlayMode(), PLAY_SHUFFLE);
    again.SetPlayMode(PLAY_NORMAL);
    again.SetPlayMode(7); // not a mode: ignored
    EXPECT_EQ(again.GetPlayMode(), PLAY_NORMAL);
}

// Covers the states between start and stop for a film that is not allowed to end.
TEST_F(HostPartsPlayer, FilmPlaysPausesResumesAndStops)
{
    START_FILM_OR_SKIP();
    EXPECT_EQ(m_pPlayer->IsPlaying(), 1);
    EXPECT_EQ(m_pPlayer->GetState(), CPlayerWnd::EState::Playing);
    EXPECT_EQ(m_pPlayer->GetMediaType(), PLAYER_MEDIA_VIDEO);

    Button(CPlayerWnd::kPauseName)->click();
    // Pausing is confirmed by the backend through the event loop, hence the wait. MediaStop
    // further down is checked without one, so its state must change before it returns.
    ASSERT_TRUE(PumpUntil([&] { return m_pPlayer->GetState() == CPlayerWnd::EState::Paused; }));
    EXPECT_EQ(m_pPlayer->IsPlaying(), 0);

    // Resuming is MediaPlay alone.
    m_pPlayer->MediaPlay();
    ASSERT_TRUE(PumpUntil([&] { return m_pPlayer->GetState() == CPlayerWnd::EState::Playing; }));
    EXPECT_EQ(m_pPlayer->IsPlaying(), 1);

    m_pPlayer->MediaStop();
    EXPECT_EQ(m_pPlayer->IsPlaying(), 0);
    EXPECT_EQ(m_pPlayer->GetState(), CPlayerWnd::EState::Stopped);
    // Pausing, resuming and a direct MediaStop are the player's own business; the host hears of a
    // stop when the button is used.
    EXPECT_TRUE(m_host.m_calls.empty());
}

// The end of a medium asks the host for the next one in the chosen mode; repeat one is
// answered by loading the same file again, which plays once more.
TEST_F(HostPartsPlayer, EndOfMediumAsksForTheNextInTheChosenMode)
{
    for (int mode : {PLAY_REPEAT_ALL, PLAY_NORMAL, PLAY_REPEAT_ONE, PLAY_SHUFFLE}) {
        SCOPED_TRACE(mode);
        m_pPlayer->SetPlayMode(mode);
        // Cleared after the mode is set, so that what is recorded next comes from this film.
        m_host.m_calls.clear();
        START_FILM_OR_SKIP();
        ASSERT_TRUE(PumpUntil([&] { return !m_host.m_calls.empty(); }));
        // Exactly one call may arrive, carrying the mode as a number: for PLAY_REPEAT_ONE that is
        // "Next 2".
        EXPECT_EQ(m_host.m_calls, std::vector<std::string>{"Next " + std::to_string(mode)});
        // The state is Ended and not Stopped, since the recording host answers without loading
        // another medium.
        EXPECT_EQ(m_pPlayer->GetState(), CPlayerWnd::EState::Ended);
        EXPECT_EQ(m_pPlayer->IsPlaying(), 0);
    }
    // Same file again (what repeat one does): it plays to its end once more.
    m_host.m_calls.clear();
    START_FILM_OR_SKIP();
    EXPECT_EQ(m_pPlayer->IsPlaying(), 1);
    ASSERT_TRUE(PumpUntil([&] { return !m_host.m_calls.empty(); }));
    EXPECT_EQ(m_host.m_calls.size(), 1u);
}

// Takes a film away in two ways before its end, by MediaStop and by CleanMedia. Neither may look
// like a natural end, or the host would skip ahead on its own after a stop.
TEST_F(HostPartsPlayer, NoNextIsAskedForAMediumReplacedOrStoppedBeforeItEnded)
{
    START_FILM_OR_SKIP();
    m_pPlayer->MediaStop();
    START_FILM_OR_SKIP();
    m_pPlayer->CleanMedia();
    // Give a stale end report every chance to arrive.
    PumpUntil([] { return false; }, 1500);
    EXPECT_TRUE(m_host.m_calls.empty());
}

// No medium is loaded here, yet the four buttons are enabled and reach the host, which can then
// choose what to play. Next and Prev pass the mode along, 2 for PLAY_REPEAT_ONE, while Play and
// Stop pass nothing.
TEST_F(HostPartsPlayer, ButtonsCallTheHostWithThePlayMode)
{
    m_pPlayer->SetPlayMode(PLAY_REPEAT_ONE);
    struct Case {
        const char* button;
        std::string call;
    } cases[] = {
        {CPlayerWnd::kPlayName, "Play"},
        {CPlayerWnd::kNextName, "Next 2"},
        {CPlayerWnd::kPrevName, "Prev 2"},
        {CPlayerWnd::kStopName, "Stop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        m_host.m_calls.clear();
        QToolButton* button = Button(c.button);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        button->click();
        EXPECT_EQ(m_host.m_calls, std::vector<std::string>{c.call});
    }
    // Without a host, skipping has nobody to ask.
    m_pPlayer->SetPlayerHost(nullptr);
    EXPECT_FALSE(Button(CPlayerWnd::kNextName)->isEnabled());
    EXPECT_FALSE(Button(CPlayerWnd::kPrevName)->isEnabled());
}

TEST_F(HostPartsPlayer, StopButtonStopsThePlayerBeforeTellingTheHost)
{
    START_FILM_OR_SKIP();
    struct CStopHost : CRecordingHost {
        CPlayerWnd* m_pPlayer = nullptr;
        // Starts at -1 so that a callback that never ran differs from one that saw the player
        // stopped (0) or playing (1).
        int m_nPlayingAtStop = -1;
        int OnPlayerStop() override
        {
            // Sampled inside the callback, because a check after the click could not tell which of
            // the two steps came first.
            m_nPlayingAtStop = m_pPlayer->IsPlaying();
            return CRecordingHost::OnPlayerStop();
        }
    } host;
    host.m_pPlayer = m_pPlayer.get();
    m_pPlayer->SetPlayerHost(&host);
    Button(CPlayerWnd::kStopName)->click();
    EXPECT_EQ(host.m_nPlayingAtStop, 0);
    EXPECT_EQ(host.m_calls, std::vector<std::string>{"Stop"});
    EXPECT_EQ(m_pPlayer->GetState(), CPlayerWnd::EState::Stopped);
}

TEST_F(HostPartsPlayer, CleanMediaReleasesTheFileSoItCanBeDeleted)
{
    for (const auto& [path, type] : {std::pair{m_strVideo, PLAYER_MEDIA_VIDEO}, std::pair{m_strAudio, PLAYER_MEDIA_AUDIO}}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_EQ(m_pPlayer->SetMediaFile(path, type), 1);
        // The result is not checked: on a machine without an audio device the sound file is
        // refused with 0 but is still opened, and that is what matters here.
        m_pPlayer->MediaPlay();
        PumpUntil([&] { return m_pPlayer->GetState() != CPlayerWnd::EState::Loading; });
        // Without having seen the file open, finding it closed later would prove nothing.
        ASSERT_TRUE(PumpUntil([&] { return IsFileOpen(path); })) << "the player never opened the file";
        m_pPlayer->CleanMedia();
        EXPECT_EQ(m_pPlayer->GetState(), CPlayerWnd::EState::NoMedia);
        EXPECT_EQ(m_pPlayer->IsPlaying(), 0);
        EXPECT_TRUE(m_pPlayer->GetMediaFile().isEmpty());
        EXPECT_TRUE(PumpUntil([&] { return !IsFileOpen(path); })) << "the player still holds the file";
        // Linux removes open files too, so the wait for the closed descriptor above is the real
        // proof of the release.
        EXPECT_TRUE(QFile::remove(path));
    }
}

// Two kinds of failure: a path that does not exist is refused at once by SetMediaFile, while a
// file with unusable content fails later, when the backend reads it.
TEST_F(HostPartsPlayer, MissingFileFailsClearlyAndReleasesTheOldOne)
{
    ASSERT_EQ(m_pPlayer->SetMediaFile(m_strVideo, PLAYER_MEDIA_VIDEO), 1);
    PumpUntil([&] { return m_pPlayer->GetState() != CPlayerWnd::EState::Loading; });
    EXPECT_EQ(m_pPlayer->SetMediaFile(m_dir.filePath(QStringLiteral("gone.mp3")), PLAYER_MEDIA_AUDIO), 0);
    EXPECT_EQ(m_pPlayer->GetState(), CPlayerWnd::EState::Failed);
    EXPECT_EQ(m_pPlayer->MediaPlay(), 0);
    EXPECT_EQ(m_pPlayer->SetCurrentPos(0), 0);
    EXPECT_EQ(m_pPlayer->IsPlaying(), 0);
    EXPECT_TRUE(m_pPlayer->GetStatusText().contains(QStringLiteral("gone.mp3")));
    // The failed load still replaces the film before it, so that film's file must be let go.
    EXPECT_TRUE(PumpUntil([&] { return !IsFileOpen(m_strVideo); }));

    // Not media at all: the backend's error becomes the failed state.
    const QString junk = m_dir.filePath(QStringLiteral("junk.mp3"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file exists and has 4096 bytes, so it cannot be turned down as missing or empty.
    file.write(QByteArray(4096, '\x5a'));
    file.close();
    m_pPlayer->SetMediaFile(junk, PLAYER_MEDIA_AUDIO);
    m_pPlayer->MediaPlay();
    EXPECT_TRUE(PumpUntil([&] { return m_pPlayer->GetState() == CPlayerWnd::EState::Failed; }))
        << m_pPlayer->GetStatusText().toStdString();
    EXPECT_EQ(m_pPlayer->IsPlaying(), 0);
}

// Runs where no output device exists. The player must keep the file loaded, explain itself in the
// status label, and not ask the host for another medium.
TEST_F(HostPartsPlayer, SoundWithoutAnAudioDeviceIsLoadedButNotStarted)
{
    if (m_pPlayer->HasAudioOutput())
        GTEST_SKIP() << "this machine has an audio output device";
    ASSERT_EQ(m_pPlayer->SetMediaFile(m_strAudio, PLAYER_MEDIA_AUDIO), 1);
    m_pPlayer->SetCurrentPos(0);
    EXPECT_EQ(m_pPlayer->MediaPlay(), 0);
    EXPECT_EQ(m_pPlayer->GetState(), CPlayerWnd::EState::NoAudioDevice);
    // Shows that loading really goes on after MediaPlay returned 0; the events that follow must
    // not move the state away from NoAudioDevice.
    ASSERT_TRUE(PumpUntil([&] { return IsFileOpen(m_strAudio); }));
    PumpEvents();
    EXPECT_EQ(m_pPlayer->IsPlaying(), 0);
    EXPECT_EQ(m_pPlayer->GetState(), CPlayerWnd::EState::NoAudioDevice);
    const QString status = m_pPlayer->findChild<QLabel*>(QLatin1String(CPlayerWnd::kStatusName))->text();
    EXPECT_TRUE(status.contains(QStringLiteral("no audio output device"))) << status.toStdString();
    EXPECT_TRUE(m_host.m_calls.empty());
}
