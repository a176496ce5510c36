/*
 * Exports the player window over D-Bus. Calls and property reads arrive at two adaptors, which
 * hand nearly all of them to CMprisService; it answers from the player's state and the
 * fnNowPlaying hook, and sends commands to the player or the host. In the other direction the
 * player's observer calls OnPlayerChange, which emits Seeked at once or schedules a Flush that
 * compares the current properties with m_mapSent. Nothing is announced until Register has set
 * m_strService, which also tells the destructor whether there is a bus name to give up.
 */
#include "mprisservice.h"

#include "playerhost.h"
#include "playerwnd.h"

#include "panel/hostqueries.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {

// Has to equal the file name of the installed desktop entry without its ".desktop" suffix;
// GetDesktopEntry searches for exactly that file.
const QString kDesktopEntry = QStringLiteral("org.mediahost.MediaHost");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
const QString kTrackPrefix = QStringLiteral("/org/mediahost/MediaHost/Track/");

} // namespace

// The adaptors only forward to the service; they exist for QtDBus's introspection and
// property dispatch.
class CMprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    explicit CMprisRootAdaptor(CMprisService* service) : QDBusAbstractAdaptor(service), m_pService(service) {}

    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return QGuiApplication::applicationDisplayName(); }
    QString DesktopEntry() const { return m_pService->GetDesktopEntry(); }
    // OpenUri is not offered: the player plays the panel's episodes only.
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }

public slots:
    void Raise() { m_pService->Raise(); }
    void Quit() { m_pService->Quit(); }

private:
    CMprisService* m_pService;
};

class CMprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(double MinimumRate READ MinimumRate)
    Q_PROPERTY(double MaximumRate READ MaximumRate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)

public:
    explicit CMprisPlayerAdaptor(CMprisService* service) : QDBusAbstractAdaptor(service), m_pService(service) {}

    QString PlaybackStatus() const { return m_pService->GetPlaybackStatus(); }
    double Rate() const { return m_pService->GetRate(); }
    void SetRate(double rate) { m_pService->SetRate(rate); }
    double MinimumRate() const { return CMprisService::kMinimumRate; }
    double MaximumRate() const { return CMprisService::kMaximumRate; }
    QVariantMap Metadata() const { return m_pService->GetMetadata(); }
    qlonglong Position() const { return m_pService->GetPosition(); }
    bool CanGoNext() const { return m_pService->CanGoNext(); }
    bool CanGoPrevious() const { return m_pService->CanGoPrevious(); }
    bool CanPlay() const { return m_pService->CanPlay(); }
    bool CanPause() const { return m_pService->CanPause(); }
    bool CanSeek() const { return m_pService->CanSeek(); }
    bool CanControl() const { return true; }

    void EmitSeeked(qlonglong positionUs) { emit Seeked(positionUs); }

public slots:
    void Next() { m_pService->Next(); }
    void Previous() { m_pService->Previous(); }
    void Pause() { m_pService->Pause(); }
    void PlayPause() { m_pService->PlayPause(); }
    void Stop() { m_pService->Stop(); }
    void Play() { m_pService->Play(); }
    void Seek(qlonglong Offset) { m_pService->Seek(Offset); }
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) { m_pService->SetPosition(TrackId, Position); }
    // QtDBus fills in the trailing QDBusMessage itself, so callers on the bus see a method with a
    // single string argument. The message is needed to address the error reply.
    void OpenUri(const QString&, const QDBusMessage& message) { m_pService->RefuseOpenUri(message); }

signals:
    void Seeked(qlonglong Position);

private:
    CMprisService* m_pService;
};

CMprisService::CMprisService(CPlayerWnd& player, IPlayerHost& host, CHooks hooks, const QDBusConnection& connection)
    : m_player(player), m_host(host), m_hooks(std::move(hooks)), m_connection(connection)
{
    // Adaptors are found as children of the registered object, so both must exist before Register
    // exports it. Being children, they are also deleted with the service.
    new CMprisRootAdaptor(this);
    m_pPlayerAdaptor = new CMprisPlayerAdaptor(this);
    m_player.SetObserver([this](CPlayerWnd::EChange change) { OnPlayerChange(static_cast<int>(change)); });
}

CMprisService::~CMprisService()
{
    // The player outlives the service and its observer holds a plain this pointer, so it must be
    // detached before the object goes.
    m_player.SetObserver(nullptr);
    if (!m_strService.isEmpty()) {
        m_connection.unregisterObject(QLatin1String(kObjectPath));
        m_connection.unregisterService(m_strService);
    }
}

bool CMprisService::Register(QString* error)
{
    if (!m_connection.isConnected()) {
        if (error)
            *error = m_connection.lastError().isValid() ? m_connection.lastError().message()
                                                        : QStringLiteral("there is no session bus");
        return false;
    }
    // The object is exported before the name is requested, so a client that reacts to the name's
    // appearance already finds something to call.
    if (!m_connection.registerObject(QLatin1String(kObjectPath), this, QDBusConnection::ExportAdaptors)) {
        if (error)
            *error = QStringLiteral("the object %1 is taken").arg(QLatin1String(kObjectPath));
        return false;
    }
    const QString name = QLatin1String(kServiceName);
    // With process id 4242 this is "org.mpris.MediaPlayer2.mediahost.instance4242". It is tried
    // only after the plain name was refused.
    const QString instance = name + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
    for (const QString& candidate : {name, instance}) {
        if (m_connection.registerService(candidate)) {
            m_strService = candidate;
            // The starting point for Flush: the first signal then carries only what changed after
            // registration, and clients read the initial values themselves.
            m_mapSent = CurrentProperties();
            return true;
        }
    }
    // Neither name could be had, so the export is undone. m_strService stays empty, which keeps
    // signals off and lets the destructor skip its cleanup.
    m_connection.unregisterObject(QLatin1String(kObjectPath));
    if (error)
        *error = m_connection.lastError().message();
    return false;
}

void CMprisService::RefuseOpenUri(const QDBusMessage& call)
{
    // Marks the reply as sent by hand; without this QtDBus would answer the call with an ordinary
    // empty reply when the slot returns.
    call.setDelayedReply(true);
    m_connection.send(call.createErrorReply(QDBusError::NotSupported,
                                            QStringLiteral("This player plays the podcast panel's episodes only")));
}

void CMprisService::Raise()
{
    if (m_hooks.fnRaise)
        m_hooks.fnRaise();
}

// The service is the timer's context object, so the pending call is dropped if the service is
// destroyed first.
void CMprisService::Quit()
{
    // After the reply has gone out.
    QTimer::singleShot(0, this, [this] {
        if (m_hooks.fnQuit)
            m_hooks.fnQuit();
    });
}

QString CMprisService::GetDesktopEntry() const
{
    // Only an installed entry helps the desktop find the icon and name.
    const QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, kDesktopEntry + QStringLiteral(".desktop"));
    return file.isEmpty() ? QString() : kDesktopEntry;
}

QString CMprisService::GetPlaybackStatus() const
{
    switch (m_player.GetState()) {
    case CPlayerWnd::EState::Playing:
        return QStringLiteral("Playing");
    case CPlayerWnd::EState::Paused:
        return QStringLiteral("Paused");
    // MPRIS has only three states, so a failed medium and any state not named above count as
    // stopped.
    default:
        return QStringLiteral("Stopped");
    }
}

QDBusObjectPath CMprisService::TrackIdOf(const QString& key)
{
    // An object path element may hold only letters, digits and underscores, which a key need not
    // respect, so the key is hashed and 16 hex digits of it are used. Equal keys give equal ids,
    // which SetPosition relies on to recognise the current track.
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDBusObjectPath(kTrackPrefix + QString::fromLatin1(hash));
}

QDBusObjectPath CMprisService::CurrentTrackId() const
{
    // The panel's episode comes first, then the loaded file, then NoTrack. GetMetadata uses the
    // same order, so the id it publishes is the one SetPosition compares with.
    CNowPlaying info;
    if (m_hooks.fnNowPlaying && m_hooks.fnNowPlaying(info))
        return TrackIdOf(info.strKey);
    if (!m_player.GetMediaFile().isEmpty())
        return TrackIdOf(m_player.GetMediaFile());
    return QDBusObjectPath(kNoTrack);
}

QVariantMap CMprisService::GetMetadata() const
{
    QVariantMap metadata;
    CNowPlaying info;
    const bool known = m_hooks.fnNowPlaying && m_hooks.fnNowPlaying(info);
    const QString file = m_player.GetMediaFile();
    if (!known && file.isEmpty()) {
        // fromValue keeps the object path type on the bus; a plain string would have the wrong
        // signature for a track id.
        metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kNoTrack)));
        return metadata;
    }
    metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(CurrentTrackId()));
    // Without a title from the panel the file name stands in, minus its last suffix only:
    // "news.01.mp3" becomes "news.01".
    const QString title = known && !info.strTitle.isEmpty() ? info.strTitle : QFileInfo(file).completeBaseName();
    metadata.insert(QStringLiteral("xesam:title"), title);
    if (known && !info.strPodcast.isEmpty()) {
        metadata.insert(QStringLiteral("xesam:album"), info.strPodcast);
        // The MPRIS metadata rules make the artist a list of strings, even for a single entry,
        // while the album is a plain string.
        metadata.insert(QStringLiteral("xesam:artist"), QStringList{info.strPodcast});
    }
    // An unknown duration is left out rather than sent as 0. A medium of 90000 ms is sent as
    // 90000000 microseconds.
    if (const qint64 duration = m_player.DurationMs(); duration > 0)
        metadata.insert(QStringLiteral("mpris:length"), qlonglong(duration) * 1000);
    if (known && !info.strArtwork.isEmpty())
        metadata.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(info.strArtwork).toString());
    if (!file.isEmpty())
        metadata.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString());
    return metadata;
}

qlonglong CMprisService::GetPosition() const { return qlonglong(m_player.PositionMs()) * 1000; }

double CMprisService::GetRate() const { return m_player.PlaybackRate(); }

void CMprisService::SetRate(double rate)
{
    // A rate of 0 means pause; others are kept within the offered range.
    if (rate <= 0) {
        Pause();
        return;
    }
    // Out of range values are clamped, not refused: 5.0 becomes 3.0 and 0.1 becomes 0.5. Negative
    // rates do not get here, as they pause like 0.
    m_player.SetPlaybackRate(qBound(kMinimumRate, rate, kMaximumRate));
}

bool CMprisService::CanPlay() const
{
    // Play goes to the host, which resumes the loaded medium or plays the episode chosen in
    // the panel; only a file that failed with nothing else loaded leaves nothing to play.
    return m_player.GetState() != CPlayerWnd::EState::Failed || !m_player.GetMediaFile().isEmpty();
}

bool CMprisService::CanPause() const { return m_player.GetState() == CPlayerWnd::EState::Playing; }

// Seek and SetPosition both check this first, so their comparisons with the duration can count on
// a known, positive one.
bool CMprisService::CanSeek() const
{
    const CPlayerWnd::EState state = m_player.GetState();
    return (state == CPlayerWnd::EState::Playing || state == CPlayerWnd::EState::Paused ||
            state == CPlayerWnd::EState::Stopped) &&
           m_player.DurationMs() > 0;
}

bool CMprisService::CanGoNext() const
{
    // Next and previous walk the podcast of the episode that plays.
    CNowPlaying info;
    // Only the hook's yes or no matters here; the details it fills in are discarded. Without a
    // hook there is nothing to skip through.
    return m_hooks.fnNowPlaying && m_hooks.fnNowPlaying(info);
}

bool CMprisService::CanGoPrevious() const { return CanGoNext(); }

void CMprisService::Play()
{
    // Play during playback has no effect, so the host is not asked to start or resume anything a
    // second time.
    if (m_player.GetState() != CPlayerWnd::EState::Playing)
        m_host.OnPlayerPlay();
}

void CMprisService::Pause() { m_player.MediaPause(); }

void CMprisService::PlayPause()
{
    if (m_player.IsPlaying())
        Pause();
    else
        Play();
}

void CMprisService::Stop()
{
    // As the player's Stop button: the player stops and the host forgets what played.
    m_player.MediaStop();
    m_host.OnPlayerStop();
}

// The player's current play mode goes along, so a skip from the bus asks for the next medium under
// the same mode the player window is set to.
void CMprisService::Next() { m_host.OnPlayerNext(m_player.GetPlayMode()); }

void CMprisService::Previous() { m_host.OnPlayerPrev(m_player.GetPlayMode()); }

void CMprisService::Seek(qlonglong offsetUs)
{
    if (!CanSeek())
        return;
    // The division drops fractions of a millisecond toward zero, so an offset of 500 microseconds
    // does not move at all. From 1000 ms an offset of -2500000 gives -1500, which is raised to 0
    // below.
    const qint64 target = m_player.PositionMs() + offsetUs / 1000;
    // Past the end is the next episode; before the start is the start.
    if (target > m_player.DurationMs()) {
        // Reached only beyond the end: with a duration of 60000 ms a target of 60001 skips, while
        // 60000 is still an ordinary seek.
        Next();
        return;
    }
    m_player.SeekTo(qMax<qint64>(0, target));
}

void CMprisService::SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs)
{
    // A request about an episode that no longer plays is ignored, as is a position outside
    // the medium.
    if (!CanSeek() || trackId != CurrentTrackId() || positionUs < 0 || positionUs / 1000 > m_player.DurationMs())
        return;
    // The limit was checked in whole milliseconds, so 90000500 microseconds in a medium of 90000
    // ms still passes and seeks to its end.
    m_player.SeekTo(positionUs / 1000);
}

// The change travels as an int because the header only forward declares CPlayerWnd and so cannot
// name its nested enum.
void CMprisService::OnPlayerChange(int change)
{
    switch (static_cast<CPlayerWnd::EChange>(change)) {
    case CPlayerWnd::EChange::Position:
        // Position is read when asked, never announced.
        return;
    case CPlayerWnd::EChange::Seek:
        // Before registration there is nobody to tell. A seek goes out immediately and schedules
        // no flush, since Position is not among the compared properties.
        if (!m_strService.isEmpty())
            m_pPlayerAdaptor->EmitSeeked(GetPosition());
        return;
    default:
        ScheduleFlush();
    }
}

void CMprisService::ScheduleFlush()
{
    // One pending flush covers every change until it runs, because it reads the values only then.
    if (m_bFlushScheduled || m_strService.isEmpty())
        return;
    m_bFlushScheduled = true;
    QTimer::singleShot(0, this, [this] { Flush(); });
}

// The properties that Flush watches. One that can change but is not listed here would never be
// announced; the remaining ones are fixed, looked up on request or, like Position, left out on
// purpose.
QVariantMap CMprisService::CurrentProperties() const
{
    return {
        {QStringLiteral("PlaybackStatus"), GetPlaybackStatus()},
        {QStringLiteral("Metadata"), GetMetadata()},
        {QStringLiteral("Rate"), GetRate()},
        {QStringLiteral("CanPlay"), CanPlay()},
        {QStringLiteral("CanPause"), CanPause()},
        {QStringLiteral("CanSeek"), CanSeek()},
        {QStringLiteral("CanGoNext"), CanGoNext()},
        {QStringLiteral("CanGoPrevious"), CanGoPrevious()},
    };
}

void CMprisService::Flush()
{
    // Cleared before the values are read, so a change reported from here on schedules a new flush
    // instead of being lost.
    m_bFlushScheduled = false;
    const QVariantMap now = CurrentProperties();
    QVariantMap changed;
    // Metadata is compared and sent as one value, so a single new entry, such as a duration that
    // became known, sends the whole map again.
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (m_mapSent.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    m_mapSent = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the changed values and the names of invalidated properties.
    // The last list is empty because each changed property is sent with its value.
    signal << QLatin1String(kPlayerInterface) << changed << QStringList();
    m_connection.send(signal);
}

#include "mprisservice.moc"
