// The player as the desktop's media controls see it over MPRIS: a client on its own bus
// connection, like a desktop widget, plays and pauses the real player, reads what plays,
// seeks, and hears the changes announced. Films play without an audio device, so they
// drive these tests.
#include "mprisservice.h"
#include "playerhost.h"
#include "playerwnd.h"
#include "privatebus.h"

#include "eventloop.h"
#include "framework/core/profile.h"
#include "mediafixtures.h"
#include "panel/hostqueries.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every call and subscription below is addressed with these four: kPath is the one object, kRoot
// and kPlayer are two of its interfaces. kService is also the prefix that the last test expects in
// a second player's name.
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.mediahost");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// The host as the panel answers the player: Play resumes the loaded medium.
class CRecordingHost : public IPlayerHost {
public:
    // Not owned. It must be set before Play reaches the host, since OnPlayerPlay uses it without a
    // null check.
    CPlayerWnd* m_pPlayer = nullptr;
    // Calls in order of arrival. Tests compare the whole list, so an extra or repeated call fails
    // them too.
    std::vector<std::string> m_calls;
    int OnPlayerPlay() override
    {
        m_calls.push_back("Play");
        return m_pPlayer->MediaPlay();
    }
    // These three only record and leave the player alone: the film stays loaded after Next, and a
    // Stopped state seen after Stop was not set by this host.
    int OnPlayerNext(int) override { return Record("Next"); }
    int OnPlayerPrev(int) override { return Record("Prev"); }
    int OnPlayerStop() override { return Record("Stop"); }

private:
    int Record(std::string call)
    {
        m_calls.push_back(std::move(call));
        return 1;
    }
};

// a{sv} arrives as a QDBusArgument inside the variant.
QVariant Plain(const QVariant& value)
{
    // Only a map is unpacked, so that callers can use toMap() on it. Plain values such as a string
    // or a double, and other structured types, pass through unchanged.
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::MapType)
            return qdbus_cast<QVariantMap>(argument);
    }
    return value;
}

// What a desktop widget hears: the player's PropertiesChanged and Seeked signals.
class CSignalRecorder : public QObject {
    Q_OBJECT

public:
    // One map per signal, kept whole, because a signal carries just the properties that changed.
    std::vector<QVariantMap> m_changes;
    // Positions in microseconds, the unit of MPRIS.
    std::vector<qlonglong> m_seeks;
    // The last announced value of a property.
    QVariant Announced(const QString& name) const
    {
        // Searched from the newest back, because the last signal need not name the property. After
        // {PlaybackStatus: Playing} and then {Rate: 0.5}, PlaybackStatus is still Playing. A
        // property never announced gives an invalid QVariant, which equals no expected string, so
        // a wait on it goes on.
        for (auto it = m_changes.rbegin(); it != m_changes.rend(); ++it)
            if (it->contains(name))
                return Plain(it->value(name));
        return {};
    }

public slots:
    void OnPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        // PropertiesChanged belongs to the shared Properties interface, so changes of the root
        // arrive here as well. The first argument tells them apart, and those of the root are
        // dropped.
        if (interface == kPlayer)
            m_changes.push_back(changed);
    }
    void OnSeeked(qlonglong position) { m_seeks.push_back(position); }
};

// Player, service and client live in one process and on one thread, but the client has its own
// connection, so requests and signals really cross the bus. Anything that arrives as a signal
// needs the event loop to run, hence the PumpUntil around those checks.
class HostPartsMpris : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PRIVATE_BUS();
        ASSERT_TRUE(m_dir.isValid());
        m_pProfile = std::make_unique<CIniProfile>(m_dir.filePath(QStringLiteral("host.ini")));
        // The profile is handed over as a raw pointer and stays owned by the fixture. TearDown
        // takes it back before m_pProfile is destroyed.
        AfxSetProfile(m_pProfile.get());
        m_strFilm = m_dir.filePath(QStringLiteral("film.mp4"));
        QString error;
        // The seek test counts on the length of this film: 2 seconds must lie inside it and 60
        // seconds beyond its end.
        ASSERT_TRUE(WriteVideoFixture(m_strFilm, 3.0, 64, 48, false, &error)) << error.toStdString();
        m_pPlayer = std::make_unique<CPlayerWnd>();
        // Player and host point at each other, and both links are made before the service is built
        // on the two.
        m_host.m_pPlayer = m_pPlayer.get();
        m_pPlayer->SetPlayerHost(&m_host);
        CMprisService::CHooks hooks;
        hooks.fnRaise = [this] { ++m_nRaised; };
        hooks.fnQuit = [this] { ++m_nQuit; };
        // Reads m_nowPlaying anew at each call, so a test can fill it after SetUp. While its key
        // is empty the hook reports that nothing plays and leaves info untouched.
        hooks.fnNowPlaying = [this](CNowPlaying& info) {
            if (m_nowPlaying.strKey.isEmpty())
                return false;
            info = m_nowPlaying;
            return true;
        };
        m_pService = std::make_unique<CMprisService>(*m_pPlayer, m_host, hooks);
        QString busError;
        ASSERT_TRUE(m_pService->Register(&busError)) << busError.toStdString();
        // The name must be exactly this one: a service that had to take an instance name would
        // leave all calls of the tests without a receiver.
        ASSERT_EQ(m_pService->GetServiceName(), kService);

        m_client = OtherProgramsConnection(QStringLiteral("desktop-widget"));
        // Subscribed before any film starts, so the first announcement is not missed. The slot is
        // looked up by its signature text at run time; if it differs from the declared slot,
        // connect returns false and the assertion stops the test.
        ASSERT_TRUE(m_client.connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                     QStringLiteral("PropertiesChanged"), &m_signals,
                                     SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList))));
        ASSERT_TRUE(m_client.connect(kService, kPath, kPlayer, QStringLiteral("Seeked"), &m_signals, SLOT(OnSeeked(qlonglong))));
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, so the client may not be connected
        // yet and the pointers below may still be null.
        if (m_client.isConnected())
            QDBusConnection::disconnectFromBus(QStringLiteral("desktop-widget"));
        // The service was built on the player, so it goes first.
        m_pService.reset();
        m_pPlayer.reset();
        AfxSetProfile(nullptr);
    }

    // A method of the player (or the root) called as a widget calls it; the reply's error.
    QString CallOn(const QString& interface, const QString& method, const QVariantList& arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, interface, method);
        call.setArguments(arguments);
        // BlockWithGui keeps the event loop running while waiting. The service answers on this
        // same thread, so a plain blocking call would wait for a reply that cannot be produced. An
        // empty result means success.
        const QDBusMessage reply = m_client.call(call, QDBus::BlockWithGui);
        return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString();
    }
    QString Call(const QString& method, const QVariantList& arguments = {}) { return CallOn(kPlayer, method, arguments); }
    QVariant Get(const QString& interface, const QString& name)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        call << interface << name;
        const QDBusMessage reply = m_client.call(call, QDBus::BlockWithGui);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << name.toStdString() << " " << reply.errorMessage().toStdString();
        // The reply wraps the value in a QDBusVariant, and a map inside that is still packed, so
        // both layers are removed. A failed call is reported above and gives an invalid QVariant
        // instead of reading a missing argument.
        return reply.arguments().isEmpty() ? QVariant() : Plain(reply.arguments().first().value<QDBusVariant>().variant());
    }
    QVariant Get(const QString& name) { return Get(kPlayer, name); }
    bool StartFilm()
    {
        // Started on the player directly and not through the host, so m_calls is still empty when
        // a test begins its own calls. Loading goes on in the event loop; any state but Playing
        // after it counts as failure.
        m_pPlayer->SetMediaFile(m_strFilm, PLAYER_MEDIA_VIDEO);
        m_pPlayer->SetCurrentPos(0);
        m_pPlayer->MediaPlay();
        PumpUntil([&] { return m_pPlayer->GetState() != CPlayerWnd::EState::Loading; });
        return m_pPlayer->GetState() == CPlayerWnd::EState::Playing;
    }

    // Declared first and so destroyed last: the profile, the film and the cover are files in this
    // folder.
    QTemporaryDir m_dir;
    std::unique_ptr<CIniProfile> m_pProfile;
    QString m_strFilm;
    CRecordingHost m_host;
    std::unique_ptr<CPlayerWnd> m_pPlayer;
    CNowPlaying m_nowPlaying;
    int m_nRaised = 0;
    int m_nQuit = 0;
    std::unique_ptr<CMprisService> m_pService;
    // QDBusConnection has no default constructor; SetUp replaces this one with the real
    // connection.
    QDBusConnection m_client{QString()};
    CSignalRecorder m_signals;
};

// A macro because GTEST_SKIP returns from the function it stands in. Inside a helper it would end
// the helper, and the test would run on without a film.
#define START_FILM_OR_SKIP()                                                                                    \
    if (!StartFilm())                                                                                           \
    GTEST_SKIP() << "Qt Multimedia cannot play a film here: " << m_pPlayer->GetStatusText().toStdString()

} // namespace

TEST_F(HostPartsMpris, TheRootNamesTheApplicationAndRaisesAndQuitsIt)
{
    EXPECT_EQ(Get(kRoot, QStringLiteral("CanQuit")).toBool(), true);
    EXPECT_EQ(Get(kRoot, QStringLiteral("CanRaise")).toBool(), true);
    EXPECT_EQ(Get(kRoot, QStringLiteral("HasTrackList")).toBool(), false);
    EXPECT_FALSE(Get(kRoot, QStringLiteral("Identity")).toString().isEmpty());
    EXPECT_TRUE(CallOn(kRoot, QStringLiteral("Raise")).isEmpty());
    EXPECT_EQ(m_nRaised, 1);
    EXPECT_TRUE(CallOn(kRoot, QStringLiteral("Quit")).isEmpty());
    // The quit hook may run after the reply has been sent, so it is awaited. Raise must have run
    // by the time its call returns.
    ASSERT_TRUE(PumpUntil([&] { return m_nQuit == 1; }));
    // Nothing plays yet: no track, nothing to pause or seek.
    EXPECT_EQ(Get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    const QVariantMap metadata = Get(QStringLiteral("Metadata")).toMap();
    // MPRIS reserves this path for the case that there is no current track.
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
              QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    EXPECT_FALSE(Get(QStringLiteral("CanPause")).toBool());
    EXPECT_FALSE(Get(QStringLiteral("CanSeek")).toBool());
    // An unsupported method has to answer with an error, which CallOn returns by name.
    EXPECT_EQ(Call(QStringLiteral("OpenUri"), {QStringLiteral("file:///x.mp3")}),
              QStringLiteral("org.freedesktop.DBus.Error.NotSupported"));
}

TEST_F(HostPartsMpris, PlayPauseTogglesTheRealPlayerAndAnnouncesIt)
{
    START_FILM_OR_SKIP();
    ASSERT_TRUE(PumpUntil([&] { return m_signals.Announced(QStringLiteral("PlaybackStatus")) == QStringLiteral("Playing"); }));
    EXPECT_TRUE(Call(QStringLiteral("PlayPause")).isEmpty());
    // Checked without pumping: the pause must be in effect when the call returns. Resuming further
    // down is awaited instead.
    EXPECT_EQ(m_pPlayer->GetState(), CPlayerWnd::EState::Paused);
    EXPECT_EQ(Get(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
    // Once Paused is the newest announcement, the later wait for Playing can be met only by a new
    // signal, not by the one from the start.
    ASSERT_TRUE(PumpUntil([&] { return m_signals.Announced(QStringLiteral("PlaybackStatus")) == QStringLiteral("Paused"); }));
    EXPECT_FALSE(Get(QStringLiteral("CanPause")).toBool());
    // Resumed through the host, as the player's Play button does.
    EXPECT_TRUE(Call(QStringLiteral("PlayPause")).isEmpty());
    ASSERT_TRUE(PumpUntil([&] { return m_pPlayer->GetState() == CPlayerWnd::EState::Playing; }));
    EXPECT_EQ(m_host.m_calls, std::vector<std::string>{"Play"});
    ASSERT_TRUE(PumpUntil([&] { return m_signals.Announced(QStringLiteral("PlaybackStatus")) == QStringLiteral("Playing"); }));
    // Next, Previous and Stop go to the host as the buttons do.
    EXPECT_TRUE(Call(QStringLiteral("Next")).isEmpty());
    EXPECT_TRUE(Call(QStringLiteral("Previous")).isEmpty());
    EXPECT_TRUE(Call(QStringLiteral("Stop")).isEmpty());
    EXPECT_EQ(m_host.m_calls, (std::vector<std::string>{"Play", "Next", "Prev", "Stop"}));
    EXPECT_EQ(m_pPlayer->GetState(), CPlayerWnd::EState::Stopped);
}

TEST_F(HostPartsMpris, MetadataNamesTheEpisodeAndItsPodcast)
{
    const QString cover = m_dir.filePath(QStringLiteral("cover.png"));
    // The temporary QFile creates the file and closes it at the end of the statement. Empty
    // content is enough, as only the address of the cover is compared.
    QFile(cover).open(QIODevice::WriteOnly);
    // Filled in before the film starts, so that the first announcement can carry it. The key holds
    // characters, such as the line break, that a D-Bus object path does not allow; TrackIdOf makes
    // a valid path of it. The & in the title must arrive unescaped.
    m_nowPlaying = {QStringLiteral("http://h/feed\nguid-1"), QStringLiteral("Week 1: Q&A"), QStringLiteral("Morning Show"),
                    m_strFilm, cover};
    START_FILM_OR_SKIP();
    // Without this wait the length could be compared while both sides are still 0.
    ASSERT_TRUE(PumpUntil([&] { return m_pPlayer->DurationMs() > 0; }));
    const QVariantMap metadata = Get(QStringLiteral("Metadata")).toMap();
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Week 1: Q&A"));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Morning Show"));
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>(),
              CMprisService::TrackIdOf(m_nowPlaying.strKey));
    // MPRIS counts in microseconds and the player in milliseconds: 3000 ms is announced as
    // 3000000.
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).toLongLong(), m_pPlayer->DurationMs() * 1000);
    EXPECT_EQ(metadata.value(QStringLiteral("mpris:artUrl")).toString(), QUrl::fromLocalFile(cover).toString());
    // The widget heard the same when the episode began.
    ASSERT_TRUE(PumpUntil([&] {
        return m_signals.Announced(QStringLiteral("Metadata")).toMap().value(QStringLiteral("xesam:title")) ==
               QStringLiteral("Week 1: Q&A");
    }));
    EXPECT_TRUE(Get(QStringLiteral("CanGoNext")).toBool());
}

TEST_F(HostPartsMpris, SeekSetPositionAndRate)
{
    m_nowPlaying = {QStringLiteral("http://h/feed\nguid-1"), QStringLiteral("Week 1"), QStringLiteral("Show"), m_strFilm, {}};
    START_FILM_OR_SKIP();
    // Paused, so that the position stands still and the narrow tolerances below hold.
    m_pPlayer->MediaPause();
    m_pPlayer->SeekTo(0);
    ASSERT_TRUE(PumpUntil([&] { return m_pPlayer->GetState() == CPlayerWnd::EState::Paused && m_pPlayer->DurationMs() > 0; }));
    EXPECT_TRUE(Get(QStringLiteral("CanSeek")).toBool());
    // The SeekTo above may have been announced too, and would satisfy the wait below before the
    // client's own seek is heard.
    m_signals.m_seeks.clear();

    EXPECT_TRUE(Call(QStringLiteral("Seek"), {qlonglong(1000000)}).isEmpty());
    ASSERT_TRUE(PumpUntil([&] { return !m_signals.m_seeks.empty(); }));
    // Seek is relative: one second forward from 0 gives 1000000 microseconds, with a tenth of a
    // second allowed.
    EXPECT_NEAR(double(m_signals.m_seeks.back()), 1e6, 1e5);
    EXPECT_NEAR(double(Get(QStringLiteral("Position")).toLongLong()), 1e6, 1e5);
    // Before the start is the start.
    EXPECT_TRUE(Call(QStringLiteral("Seek"), {qlonglong(-5000000)}).isEmpty());
    // Five seconds back from 1 s would be -4 s, which is taken as 0. The player reports
    // milliseconds.
    EXPECT_LT(m_pPlayer->PositionMs(), 100);

    // A position for an episode that no longer plays is ignored; for this one it is taken.
    const QDBusObjectPath stale = CMprisService::TrackIdOf(QStringLiteral("http://h/feed\nguid-0"));
    // The track id tells which episode the widget meant, as its request may arrive after another
    // has begun. This id comes from guid-0 while guid-1 plays, so the position stays at the start.
    EXPECT_TRUE(Call(QStringLiteral("SetPosition"), {QVariant::fromValue(stale), qlonglong(2000000)}).isEmpty());
    EXPECT_LT(m_pPlayer->PositionMs(), 100);
    const QDBusObjectPath current = CMprisService::TrackIdOf(m_nowPlaying.strKey);
    EXPECT_TRUE(Call(QStringLiteral("SetPosition"), {QVariant::fromValue(current), qlonglong(2000000)}).isEmpty());
    EXPECT_NEAR(double(m_pPlayer->PositionMs()), 2000, 100);
    // Outside the medium it is ignored.
    EXPECT_TRUE(Call(QStringLiteral("SetPosition"), {QVariant::fromValue(current), qlonglong(60000000)}).isEmpty());
    // Ignored, not clamped: the position remains at the 2000 ms set before.
    EXPECT_NEAR(double(m_pPlayer->PositionMs()), 2000, 100);
    // Past the end is the next episode.
    EXPECT_TRUE(Call(QStringLiteral("Seek"), {qlonglong(60000000)}).isEmpty());
    // The only entry, since the film was started and paused on the player itself. The host merely
    // records Next, so the same player serves the rate checks.
    EXPECT_EQ(m_host.m_calls, std::vector<std::string>{"Next"});

    // The rate, kept within the offered range; 0 pauses.
    EXPECT_DOUBLE_EQ(Get(QStringLiteral("MinimumRate")).toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(Get(QStringLiteral("MaximumRate")).toDouble(), 3.0);
    // Pairs of the rate asked for and the rate taken: 1.5 is in range, 10.0 is cut to 3.0 and 0.1
    // is raised to 0.5.
    for (const auto& [asked, taken] : {std::pair{1.5, 1.5}, std::pair{10.0, 3.0}, std::pair{0.1, 0.5}}) {
        EXPECT_TRUE(CallOn(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                           {kPlayer, QStringLiteral("Rate"), QVariant::fromValue(QDBusVariant(asked))})
                        .isEmpty());
        EXPECT_DOUBLE_EQ(m_pPlayer->PlaybackRate(), taken) << asked;
    }
    // The last request, 0.1, ended as 0.5, so the taken rate is announced and not the one asked
    // for.
    ASSERT_TRUE(PumpUntil([&] { return m_signals.Announced(QStringLiteral("Rate")).toDouble() == 0.5; }));
}

// A second player of this program on the same bus (another data folder) takes a name of
// its own.
TEST_F(HostPartsMpris, ASecondPlayerTakesAnInstanceName)
{
    CPlayerWnd player;
    CRecordingHost host;
    host.m_pPlayer = &player;
    // A bus name is owned by a connection, so the second player needs one of its own to compete
    // with the fixture's service for kService.
    QDBusConnection other = OtherProgramsConnection(QStringLiteral("second-player"));
    {
        // The inner block destroys the service before its connection is closed. The hooks are left
        // unset, as this test only registers.
        CMprisService second(player, host, {}, other);
        QString error;
        ASSERT_TRUE(second.Register(&error)) << error.toStdString();
        // Only the prefix is checked; what follows it is left open.
        EXPECT_TRUE(second.GetServiceName().startsWith(kService + QStringLiteral(".instance")));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("second-player"));
}

#include "hostparts_mpris_test.moc"
