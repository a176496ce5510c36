// The host's media player window on Qt Multimedia: plays the files the panel hands it
// (audio, and video in a picture area above the controls), with play, pause, previous,
// next and stop buttons, skips back and forward, a position slider, the play-mode, speed
// and sleep-timer choices. The buttons call back into the host (IPlayerHost); a medium that
// ends asks the host for the next one in the chosen mode. The host hears where the medium
// stands while it plays and whenever it pauses, stops, ends or is replaced, so that the
// listener's place is kept.
//
// Without an audio output device (a headless machine) nothing crashes: films still play
// without their sound, and a sound file is loaded but not started; the window then shows
// that no audio device is present and IsPlaying answers 0.
#pragma once

#include "host/brellinplaywnd.h"

#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>

class CChapterPane;
class CTranscriptPane;
struct CEpisodeDocuments;
class IPlayerHost;
class QAudioOutput;
class QComboBox;
class QLabel;
class QMediaDevices;
class QMediaPlayer;
class QSlider;
class QTimer;
class QToolButton;
class QVideoWidget;

// Media types of SetMediaFile.
constexpr int PLAYER_MEDIA_VIDEO = 3;
constexpr int PLAYER_MEDIA_AUDIO = 4;

class CPlayerWnd : public QWidget, public CBrellinPlayWnd {
public:
    enum class EState {
        NoMedia,       // nothing loaded
        Loading,       // a file is being opened
        Stopped,       // loaded, at rest
        Playing,
        Paused,
        Ended,         // the medium played to its end
        NoAudioDevice, // a sound file cannot be played: the machine has no audio output
        Failed,        // the file is missing or cannot be played
    };

    static constexpr int SLEEP_OFF = 0;
    static constexpr int SLEEP_END_OF_MEDIUM = -1;

    explicit CPlayerWnd(QWidget* parent = nullptr);
    ~CPlayerWnd() override;
    CPlayerWnd(const CPlayerWnd&) = delete;
    CPlayerWnd& operator=(const CPlayerWnd&) = delete;

    // Chooses Qt Multimedia's FFmpeg backend unless the user picked one (QT_MEDIA_BACKEND):
    // it decodes with the same FFmpeg the host uses and needs no GStreamer plugins. Takes
    // effect only before the first multimedia object exists; the constructor calls it, and
    // the application may call it earlier.
    static void SelectMediaBackend();

    // The receiver of the buttons and of the end of a medium (not owned; nullptr: none, and
    // Play then plays the current medium itself).
    void SetPlayerHost(IPlayerHost* host);

    // CBrellinPlayWnd. Positions are milliseconds.
    int IsPlaying() override;
    int MediaStop() override;
    int SetMediaFile(const QString& path, int type) override;
    int SetCurrentPos(std::int64_t position) override;
    int MediaPlay() override;
    int CleanMedia() override;

    // The speed the panel chose for the medium (its podcast's); the host is not told.
    int SetPlaySpeed(int nPercent) override;

    // Pauses a playing medium (the Pause button).
    int MediaPause();

    // Where the medium stands and how long it is, in milliseconds (0 when not known).
    qint64 PositionMs() const;
    qint64 DurationMs() const;
    // Moves to a position (milliseconds) of the current medium, as SetCurrentPos does.
    int SeekTo(qint64 ms);
    // Moves by deltaMs from where the medium stands, within its start and end: the skip
    // buttons use kSkipBackMs and kSkipForwardMs. 0 when nothing seekable is loaded.
    int SkipBy(qint64 deltaMs);
    // The playback speed, 1.0 for normal (QMediaPlayer's rate). SetPlaybackRate is the
    // listener's choice (the speed control, a desktop player widget): kept within 0.5 to
    // 3.0, applied, and told to the host, which keeps it for the podcast.
    double PlaybackRate() const;
    void SetPlaybackRate(double rate);
    // The listener's next speed choice above (faster) or below the current speed.
    void StepPlaybackRate(bool faster);
    // Tells the host where the medium stands, if one is playing or paused (the host calls
    // it before it quits).
    void ReportPosition();

    // The sleep timer: pauses playback after nMinutes (SLEEP_OFF: no timer), or at the end
    // of the medium that plays (SLEEP_END_OF_MEDIUM) instead of going on to the next one.
    void SetSleepTimer(int nMinutes);
    int GetSleepTimer() const { return m_nSleepMinutes; }
    // Pauses after this long: SetSleepTimer's timer, also for waits that are not whole minutes.
    void SetSleepAfter(std::chrono::milliseconds wait);

    // PLAY_REPEAT_ALL .. PLAY_SHUFFLE; kept in the profile (section "Player", "PlayMode").
    int GetPlayMode() const;
    void SetPlayMode(int mode);

    // What changed in the player, for whoever mirrors it (the desktop's media controls).
    enum class EChange {
        State,    // GetState, IsPlaying or whether the medium can seek
        Media,    // another file (or none) is loaded, or its duration became known
        Position, // the position moved on while playing
        Seek,     // the position jumped (a seek)
        Rate,     // PlaybackRate
    };
    using CObserver = std::function<void(EChange)>;
    // One observer (an empty function: none); called on the UI thread after the change.
    void SetObserver(CObserver observer) { m_fnObserver = std::move(observer); }

    // The picture before the status line: source gives the file of the playing episode's
    // artwork (empty: none). It is asked when a medium is loaded or closed and by
    // RefreshArtwork; a change of picture is a change of the medium (EChange::Media).
    void SetArtworkSource(std::function<QString()> source) { m_fnArtwork = std::move(source); }
    void RefreshArtwork();
    // The file of the picture shown; empty when none is.
    QString GetArtworkFile() const { return m_strArtwork; }
    // Where the player learns the chapters and transcripts of the episode a file belongs to
    // (the panel's GetPlayingDocuments); asked right after each SetMediaFile. Empty: none,
    // and only the file's own chapters show.
    using CDocumentSource = std::function<bool(CEpisodeDocuments&)>;
    void SetDocumentSource(CDocumentSource source) { m_fnDocuments = std::move(source); }
    CChapterPane* GetChapterPane() const { return m_pChapters; }
    CTranscriptPane* GetTranscriptPane() const { return m_pTranscript; }

    EState GetState() const { return m_nState; }
    QString GetStatusText() const;
    QString GetMediaFile() const { return m_strFile; }
    int GetMediaType() const { return m_nType; }
    bool HasAudioOutput() const { return m_pAudio != nullptr; }

    // Object names of the controls.
    static constexpr const char* kPlayName = "playerPlay";
    static constexpr const char* kPauseName = "playerPause";
    static constexpr const char* kStopName = "playerStop";
    static constexpr const char* kPrevName = "playerPrev";
    static constexpr const char* kNextName = "playerNext";
    static constexpr const char* kModeName = "playerMode";
    static constexpr const char* kPositionName = "playerPosition";
    static constexpr const char* kStatusName = "playerStatus";
    static constexpr const char* kSkipBackName = "playerSkipBack";
    static constexpr const char* kSkipForwardName = "playerSkipForward";
    static constexpr const char* kSpeedName = "playerSpeed";
    static constexpr const char* kSleepName = "playerSleep";
    static constexpr const char* kArtworkName = "playerArtwork";
    static constexpr int kArtworkSide = 40;
    static constexpr const char* kTranscriptName = "playerTranscriptButton";

    static constexpr qint64 kSkipBackMs = -10000;
    static constexpr qint64 kSkipForwardMs = 30000;
    // How often the host hears where a playing medium stands.
    static constexpr int kPositionReportMs = 10000;
    // The speed choices, in per cent of normal speed.
    static constexpr int kSpeeds[] = {50, 75, 100, 125, 150, 175, 200, 250, 300};
    // The sleep timer's choices (SetSleepTimer).
    static constexpr int kSleepChoices[] = {SLEEP_OFF, 15, 30, 45, 60, SLEEP_END_OF_MEDIUM};

private:
    // What the listener reads for a speed (per cent) and for a sleep choice.
    static QString SpeedText(int percent);
    static QString SleepChoiceText(int minutes);
    void CreateControls();
    void UpdateAudioOutput();
    void SetState(EState state, const QString& detail = {});
    void UpdateControls();
    void UpdateTimeText();
    bool IsMediaLoaded() const;
    // The medium can be seen or heard: it is a film, or there is an audio output.
    bool CanPresent() const;
    void OnMediaStatusChanged();
    void OnPlaybackStateChanged();
    void OnError(const QString& text);
    void OnPlayClicked();
    void OnStopClicked();
    void OnSkipClicked(bool forward);
    // ended: the medium played to its end (reported whatever the state).
    void ReportPositionToHost(bool ended);
    // Moves the backend and remembers the target until the backend reports it.
    void Seek(qint64 position);
    void ApplySpeed(int nPercent);
    void OnSleepTimeout();
    void ShowSleepChoice();
    void Notify(EChange change) const;
    // Shows the chapters and offers the transcript of the episode the file belongs to.
    void OpenDocuments();

    QMediaPlayer* m_pPlayer = nullptr;
    QAudioOutput* m_pAudio = nullptr;
    QMediaDevices* m_pDevices = nullptr;
    QVideoWidget* m_pVideo = nullptr;
    QToolButton* m_pBtnPlay = nullptr;
    QToolButton* m_pBtnPause = nullptr;
    QToolButton* m_pBtnStop = nullptr;
    QToolButton* m_pBtnPrev = nullptr;
    QToolButton* m_pBtnNext = nullptr;
    QToolButton* m_pBtnSkipBack = nullptr;
    QToolButton* m_pBtnSkipForward = nullptr;
    QComboBox* m_pMode = nullptr;
    QComboBox* m_pSpeed = nullptr;
    QComboBox* m_pSleep = nullptr;
    QTimer* m_pReportTimer = nullptr;
    QTimer* m_pSleepTimer = nullptr;
    QSlider* m_pPosition = nullptr;
    QLabel* m_pTime = nullptr;
    QLabel* m_pStatus = nullptr;
    QLabel* m_pArtwork = nullptr;
    QString m_strArtwork;
    std::function<QString()> m_fnArtwork;
    CChapterPane* m_pChapters = nullptr;
    CTranscriptPane* m_pTranscript = nullptr;
    QToolButton* m_pBtnTranscript = nullptr;
    CDocumentSource m_fnDocuments;

    IPlayerHost* m_pHost = nullptr;
    QString m_strFile;
    int m_nType = 0;
    EState m_nState = EState::NoMedia;
    QString m_strDetail;
    // A position asked for before the medium finished loading.
    std::int64_t m_nPendingPos = -1;
    // Where the last seek goes, until the backend's position has got there; -1: none.
    qint64 m_nSeekPos = -1;
    // Counts media changes, so that the end of one medium never skips past a newer one.
    quint64 m_nGeneration = 0;
    int m_nSpeed = 100;
    int m_nSleepMinutes = SLEEP_OFF;
    CObserver m_fnObserver;
};
