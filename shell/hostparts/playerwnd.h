// The host's media player window on Qt Multimedia: plays the files the panel hands it
// (audio, and video in a picture area above the controls), with play, pause, previous,
// next and stop buttons, a position slider and the play-mode choice. The buttons call back
// into the host (IPlayerHost); a medium that ends asks the host for the next one in the
// chosen mode.
//
// Without an audio output device (a headless machine) nothing crashes: films still play
// without their sound, and a sound file is loaded but not started; the window then shows
// that no audio device is present and IsPlaying answers 0.
#pragma once

#include "host/brellinplaywnd.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

class IPlayerHost;
class QAudioOutput;
class QComboBox;
class QLabel;
class QMediaDevices;
class QMediaPlayer;
class QSlider;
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

    // Pauses a playing medium (the Pause button).
    int MediaPause();

    // PLAY_REPEAT_ALL .. PLAY_SHUFFLE; kept in the profile (section "Player", "PlayMode").
    int GetPlayMode() const;
    void SetPlayMode(int mode);

    // Where the medium is and how long it is, in milliseconds (0 without a medium); a seek
    // to a position (clamped to the medium), which does nothing without a seekable medium.
    qint64 PositionMs() const;
    qint64 DurationMs() const;
    void SeekTo(qint64 ms);
    // The playback rate (1.0 is normal speed; pitch is kept).
    double PlaybackRate() const;
    void SetPlaybackRate(double rate);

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

private:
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
    void Notify(EChange change) const;

    QMediaPlayer* m_pPlayer = nullptr;
    QAudioOutput* m_pAudio = nullptr;
    QMediaDevices* m_pDevices = nullptr;
    QVideoWidget* m_pVideo = nullptr;
    QToolButton* m_pBtnPlay = nullptr;
    QToolButton* m_pBtnPause = nullptr;
    QToolButton* m_pBtnStop = nullptr;
    QToolButton* m_pBtnPrev = nullptr;
    QToolButton* m_pBtnNext = nullptr;
    QComboBox* m_pMode = nullptr;
    QSlider* m_pPosition = nullptr;
    QLabel* m_pTime = nullptr;
    QLabel* m_pStatus = nullptr;

    IPlayerHost* m_pHost = nullptr;
    QString m_strFile;
    int m_nType = 0;
    EState m_nState = EState::NoMedia;
    QString m_strDetail;
    // A position asked for before the medium finished loading.
    std::int64_t m_nPendingPos = -1;
    // Counts media changes, so that the end of one medium never skips past a newer one.
    quint64 m_nGeneration = 0;
    CObserver m_fnObserver;
};
