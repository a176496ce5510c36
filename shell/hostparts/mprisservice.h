// The player on the desktop's session bus as an MPRIS 2 media player
// ("org.mpris.MediaPlayer2.mediahost"), so media keys and the desktop's player widgets can
// play, pause, skip and seek it and show what plays. It drives the player window the way
// its own buttons do (play and the skips through the host, IPlayerHost), mirrors the
// player's state into the bus properties with PropertiesChanged, and reports seeks with
// Seeked. The episode's title, podcast and artwork come from the panel (GetNowPlaying).
//
// Objects: /org/mpris/MediaPlayer2 with the interfaces org.mpris.MediaPlayer2 (Raise, Quit)
// and org.mpris.MediaPlayer2.Player. Times on the bus are microseconds.
#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>

class CMprisPlayerAdaptor;
class CPlayerWnd;
class IPlayerHost;
class QDBusMessage;
struct CNowPlaying;

class CMprisService : public QObject {
public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.mediahost";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
    // The rates a listener can choose (the player keeps the pitch).
    static constexpr double kMinimumRate = 0.5;
    static constexpr double kMaximumRate = 3.0;

    struct CHooks {
        std::function<void()> fnRaise;                   // brings the main window forward
        std::function<void()> fnQuit;                    // ends the application
        std::function<bool(CNowPlaying&)> fnNowPlaying; // the episode that plays (GetNowPlaying)
    };

    // Neither player nor host is owned; both outlive the service.
    CMprisService(CPlayerWnd& player, IPlayerHost& host, CHooks hooks,
                  const QDBusConnection& connection = QDBusConnection::sessionBus());
    ~CMprisService() override;
    CMprisService(const CMprisService&) = delete;
    CMprisService& operator=(const CMprisService&) = delete;

    // Puts the player on the bus: false, with the reason, when there is no bus. A second
    // player of this program (another data folder) takes the name with ".instance<pid>".
    bool Register(QString* error);
    // The bus name taken; empty before Register succeeded.
    QString GetServiceName() const { return m_strService; }

    // --- org.mpris.MediaPlayer2 ------------------------------------------------------------
    void Raise();
    void Quit();
    QString GetDesktopEntry() const;

    // --- org.mpris.MediaPlayer2.Player -----------------------------------------------------
    QString GetPlaybackStatus() const; // "Playing", "Paused" or "Stopped"
    QVariantMap GetMetadata() const;
    qlonglong GetPosition() const;     // microseconds
    double GetRate() const;
    void SetRate(double rate);
    bool CanPlay() const;
    bool CanPause() const;
    bool CanSeek() const;
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Next();
    void Previous();
    void Seek(qlonglong offsetUs);
    void SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs);
    // Answers an OpenUri call: not supported.
    void RefuseOpenUri(const QDBusMessage& call);

    // The track id of what plays now (NoTrack when nothing does).
    QDBusObjectPath CurrentTrackId() const;
    // The track id of an episode's key (CNowPlaying::strKey).
    static QDBusObjectPath TrackIdOf(const QString& key);

private:
    void OnPlayerChange(int change); // a CPlayerWnd::EChange
    // Sends PropertiesChanged for the player's properties whose values differ from the ones
    // last sent; runs once the event loop is back, so that one change of episode (new file,
    // new state, new episode in the panel) goes out as one signal with its final values.
    void ScheduleFlush();
    void Flush();
    QVariantMap CurrentProperties() const;

    CPlayerWnd& m_player;
    IPlayerHost& m_host;
    CHooks m_hooks;
    QDBusConnection m_connection;
    CMprisPlayerAdaptor* m_pPlayerAdaptor = nullptr; // owned by this object
    QString m_strService;
    QVariantMap m_mapSent; // the values last announced
    bool m_bFlushScheduled = false;
};
