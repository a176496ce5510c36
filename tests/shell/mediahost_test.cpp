// The host shell: mediahost started as a program against a prepared archive renders its
// main window into a PNG; its main window takes the panel's host messages.
#include "mainwnd.h"
#include "singleinstance.h"
#include "ui/panelfixture.h"

#include "directory/directorysearch.h"
#include "directoryfakes.h"
#include "fakesyncserver.h"
#include "spawnedprocess.h"
#include "testfiles.h"

#include "feed/fetchnow.h"
#include "feed/opml.h"
#include "framework/core/timeutil.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <QTemporaryDir>
#include <functional>

#include <cstring>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr CTimeValue kMay6 = 1714996800;

struct CRunResult {
    int nExitCode = -1;
    QString strError;
    QString strOutput;
};

// mediahost's environment with its data folder, configuration folder, runtime folder and
// temporary folder below home (the last two made by the test's SetUp), off screen; without
// a display at all when bDisplay is false.
QProcessEnvironment MediahostEnvironment(const QString& home, bool bDisplay = true)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MEDIAHOST_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    if (bDisplay) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    return env;
}

// Runs mediahost to its end.
CRunResult RunMediahost(const QProcessEnvironment& env, const QStringList& arguments)
{
    CSpawnedProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(MEDIAHOST_PATH), arguments);
    // A bound against a hang, not a timing.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("mediahost did not finish"), {}};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError()), QString::fromLocal8Bit(process.readAllStandardOutput())};
}

CRunResult RunMediahost(const QString& home, const QStringList& arguments, bool bDisplay = true)
{
    return RunMediahost(MediahostEnvironment(home, bDisplay), arguments);
}

// Polls until done() or the process has ended or the limit passes (a bound against a hang,
// not a timing). Returns done().
bool WaitUntil(const std::function<bool()>& done, CSpawnedProcess& process, int limitMs = 120000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (process.state() == QProcess::NotRunning || waited.elapsed() > limitMs)
            return done();
        QThread::msleep(20);
    }
    return true;
}

// The entries of a folder, hidden ones too.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The names of the local sockets in a folder.
QStringList Sockets(const QString& folder)
{
    QStringList sockets;
    for (const QString& name : Entries(folder)) {
        struct stat info = {};
        if (::lstat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &info) == 0 && S_ISSOCK(info.st_mode))
            sockets << name;
    }
    return sockets;
}

// Something listens on the local socket at path (a socket that a crashed run left refuses).
bool Answers(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || static_cast<size_t>(name.size()) >= sizeof address.sun_path) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Starts mediahost with its window and waits until it answers later starts (ready()).
bool StartAndWaitUntil(CSpawnedProcess& process, const QProcessEnvironment& env, const std::function<bool()>& ready,
                       const QStringList& arguments = {})
{
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(MEDIAHOST_PATH), arguments);
    return process.waitForStarted() && WaitUntil(ready, process);
}

int CountPixels(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour ? 1 : 0;
    return count;
}

// The first row, from the top, whose pixel at x has the colour; -1 when none.
int FindRow(const QImage& image, int x, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(x, y) == colour)
            return y;
    return -1;
}

} // namespace

class MediahostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The archive and the profile are prepared as the shell will find them.
        qputenv("MEDIAHOST_HOME", (m_home.path() + QStringLiteral("/data")).toLocal8Bit());
        // The runtime folder is private to its user, as a session makes it.
        ASSERT_TRUE(QDir().mkpath(RuntimeFolder()));
        ASSERT_TRUE(QFile::setPermissions(RuntimeFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                               | QFileDevice::ExeOwner));
        ASSERT_TRUE(QDir().mkpath(TempFolder()));
        CIniProfile profile(m_home.path() + QStringLiteral("/config/mediahost/mediahost.ini"));
        profile.WriteProfileString(SECTION_POD_STATUS, ENTRY_EPISODES_CHECK_TIME,
                                   FormatLocalTime(GetCurrentTime(), PROFILE_DATE_FORMAT));
    }
    void TearDown() override
    {
        // Nothing of mediahost's stays in the temporary folder, during a run or after it.
        EXPECT_EQ(Entries(TempFolder()), QStringList());
        qunsetenv("MEDIAHOST_HOME");
    }
    QString RuntimeFolder() const { return m_home.filePath(QStringLiteral("runtime")); }
    QString TempFolder() const { return m_home.filePath(QStringLiteral("tmp")); }
    QString Data(const QString& name = {}) const { return m_home.filePath(QStringLiteral("data/") + name); }

    // Whether a secret service of the test's own can run: a keyring daemon on a session bus
    // of its own.
    static bool OwnKeyringRuns()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty();
    }
    // Runs the shell commands after that secret service started, with $MEDIAHOST the program
    // and $SECRET the secret; false (with the output) when they fail.
    ::testing::AssertionResult RunWithOwnKeyring(QProcessEnvironment env, const QString& secret, const QString& commands,
                                                 QString* pOutput, QString* pErrors)
    {
        env.insert(QStringLiteral("HOME"), m_home.filePath(QStringLiteral("user")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("user/share")));
        env.insert(QStringLiteral("MEDIAHOST"), QStringLiteral(MEDIAHOST_PATH));
        env.insert(QStringLiteral("SECRET"), secret);
        CSpawnedProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("dbus-run-session"),
                      {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("printf keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null && ") +
                           commands});
        if (!process.waitForFinished(120000)) // a bound against a hang
            return ::testing::AssertionFailure() << "no end";
        *pOutput = QString::fromLocal8Bit(process.readAllStandardOutput());
        *pErrors = QString::fromLocal8Bit(process.readAllStandardError());
        if (process.exitCode() != 0)
            return ::testing::AssertionFailure() << pOutput->toStdString() << pErrors->toStdString();
        return ::testing::AssertionSuccess();
    }
    // No file of the data or settings folders holds the secret.
    void ExpectInNoFile(const QString& secret)
    {
        QDirIterator files(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_FALSE(file.readAll().contains(secret.toUtf8())) << file.fileName().toStdString();
        }
    }

    QTemporaryDir m_home;
};

TEST_F(MediahostTest, ScreenshotShowsThePanelWithTheArchiveLoadedAndTheFirstPodcastShown)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/first"), QStringLiteral("First Podcast"),
                           QStringLiteral("The first one"), kMay6, FETCH_OK, 4},
                          {QStringLiteral("http://feeds.test/second"), QStringLiteral("Second Podcast"), {}, kMay6,
                           FETCH_FAILED, 1}});
    const QString png = m_home.filePath(QStringLiteral("shot.png"));
    const CRunResult run = RunMediahost(m_home.path(), {QStringLiteral("--screenshot"), png});
    ASSERT_EQ(run.nExitCode, 0) << run.strError.toStdString();

    QImage image;
    ASSERT_TRUE(image.load(png));
    image = image.convertToFormat(QImage::Format_RGB32);
    EXPECT_GE(image.width(), 600);
    EXPECT_GE(image.height(), 400);
    // The splitter band, with its top line and face, and the button bar below it.
    const int x = image.width() / 2;
    const int band = FindRow(image, x, QColor(212, 211, 216));
    ASSERT_GT(band, 0);
    EXPECT_EQ(image.pixelColor(x, band + 1), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(x, band + 3), QColor(237, 237, 237));
    EXPECT_EQ(image.pixelColor(x, band + 6), QColor(179, 179, 179));
    EXPECT_EQ(image.pixelColor(x, band + 12), QColor(244, 244, 244));
    // The first podcast is selected in the focused list; the failed one shows its icon
    // (the red of strip 11516 is nowhere else on the screen).
    EXPECT_GT(CountPixels(image, QColor(126, 69, 166)), 200);
    // Episode rows below the bar: the striped backgrounds.
    EXPECT_GT(CountPixels(image, QColor(246, 247, 251)), 1000);

    // The archive was saved again at the end, with what was loaded.
    const auto archive = ReadArchive();
    ASSERT_EQ(archive->m_arrPodcasts.size(), 2u);
    EXPECT_EQ(archive->m_arrPodcasts[0]->m_strTitle, QStringLiteral("First Podcast"));
    EXPECT_EQ(archive->m_arrPodcasts[0]->m_pEpisodes->size(), 4u);
}

TEST_F(MediahostTest, ScreenshotThatCannotBeWrittenFails)
{
    const CRunResult run =
        RunMediahost(m_home.path(), {QStringLiteral("--screenshot"), m_home.filePath(QStringLiteral("no/such/dir/shot.png"))});
    EXPECT_EQ(run.nExitCode, 1);
    EXPECT_TRUE(run.strError.contains(QStringLiteral("cannot write the screenshot"))) << run.strError.toStdString();
}

TEST_F(MediahostTest, ScreenshotWithoutAFileNameIsAUsageError)
{
    const CRunResult run = RunMediahost(m_home.path(), {QStringLiteral("--screenshot")});
    EXPECT_EQ(run.nExitCode, 2);
}

TEST_F(MediahostTest, HelpVersionAndUsageErrors)
{
    CRunResult run = RunMediahost(m_home.path(), {QStringLiteral("--help")}, false);
    EXPECT_EQ(run.nExitCode, 0);
    EXPECT_TRUE(run.strOutput.startsWith(QStringLiteral("Usage: mediahost"))) << run.strOutput.toStdString();
    for (const char* option : {"--demo", "--screenshot", "--import-opml", "--export-opml", "--search", "--sync",
                               "--set-sync-password", "--nextcloud-login", "--set-podcastindex-secret", "--verbose",
                               "--version"})
        EXPECT_TRUE(run.strOutput.contains(QLatin1String(option))) << option;
    run = RunMediahost(m_home.path(), {QStringLiteral("--version")}, false);
    EXPECT_EQ(run.nExitCode, 0);
    EXPECT_TRUE(run.strOutput.startsWith(QStringLiteral("mediahost "))) << run.strOutput.toStdString();
    for (const QStringList& arguments : {QStringList{"--import-opml"}, QStringList{"--export-opml"},
                                         QStringList{"--import-opml", "a.opml", "--export-opml", "b.opml"}}) {
        run = RunMediahost(m_home.path(), arguments, false);
        EXPECT_EQ(run.nExitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.strError.contains(QStringLiteral("--help"))) << run.strError.toStdString();
    }
}

// A normal start says nothing on the terminal: the libraries' chatter (codec lists, the
// audio service, the platform) is for --verbose.
TEST_F(MediahostTest, ANormalStartKeepsTheTerminalQuiet)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/first"), QStringLiteral("First Podcast"), {}, kMay6, FETCH_OK, 2}});
    const CRunResult run =
        RunMediahost(m_home.path(), {QStringLiteral("--screenshot"), m_home.filePath(QStringLiteral("shot.png"))});
    ASSERT_EQ(run.nExitCode, 0) << run.strError.toStdString();
    EXPECT_EQ(run.strError, QString());
    EXPECT_EQ(run.strOutput, QString());
}

// When the save at the end of a run fails, the run's changes are not on disk: the status
// says so. Here podcast.dat points into a folder that does not exist, which stops root too.
TEST_F(MediahostTest, ARunWhoseLastSaveFailsEndsWithAnError)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(PodcastArchivePath()).path()));
    ASSERT_TRUE(QFile::link(m_home.filePath(QStringLiteral("missing/podcast.dat")), PodcastArchivePath()));
    const CRunResult run =
        RunMediahost(m_home.path(), {QStringLiteral("--screenshot"), m_home.filePath(QStringLiteral("shot.png"))});
    EXPECT_EQ(run.nExitCode, 1) << run.strError.toStdString();
    EXPECT_TRUE(QFileInfo(m_home.filePath(QStringLiteral("shot.png"))).isFile());
    EXPECT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral("missing"))));
}

// The subscription list commands work on the archive alone: no display, nothing fetched.
TEST_F(MediahostTest, ImportAndExportOpmlWithoutADisplay)
{
    WritePreparedArchive({{QStringLiteral("https://news.example/brief.xml"), QStringLiteral("Brief"), {}, kMay6, FETCH_OK, 2}});
    const QString list = QStringLiteral(PODCAST_FIXTURES "/opml/subscriptions.opml");
    CRunResult run = RunMediahost(m_home.path(), {QStringLiteral("--import-opml"), list}, false);
    ASSERT_EQ(run.nExitCode, 0) << run.strError.toStdString();
    EXPECT_EQ(run.strOutput, QStringLiteral("subscriptions.opml: 2 new podcasts, 1 subscribed already\n"));
    auto archive = ReadArchive();
    ASSERT_EQ(archive->m_arrPodcasts.size(), 3u);
    EXPECT_EQ(archive->m_arrPodcasts[0]->m_pEpisodes->size(), 2u); // kept as it was
    EXPECT_EQ(archive->m_arrPodcasts[1]->m_strUrl, QStringLiteral("http://radio.example/feed?id=7&fmt=rss"));
    EXPECT_EQ(archive->m_arrPodcasts[2]->m_strUrl, QStringLiteral("https://stories.example/rss"));
    EXPECT_EQ(archive->m_arrPodcasts[2]->m_strTitle, QStringLiteral("Café Stories"));
    EXPECT_TRUE(archive->m_arrPodcasts[2]->m_pEpisodes->empty()); // nothing fetched

    const QString out = m_home.filePath(QStringLiteral("out.opml"));
    run = RunMediahost(m_home.path(), {QStringLiteral("--export-opml"), out}, false);
    ASSERT_EQ(run.nExitCode, 0) << run.strError.toStdString();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<COpmlFeed> feeds;
    ASSERT_TRUE(ParseOpml(file.readAll(), feeds));
    ASSERT_EQ(feeds.size(), 3u);
    EXPECT_EQ(feeds[0], (COpmlFeed{QStringLiteral("Brief"), QStringLiteral("https://news.example/brief.xml")}));

    // What is no list, or cannot be written, fails with its reason and changes nothing.
    run = RunMediahost(m_home.path(), {QStringLiteral("--import-opml"), QStringLiteral(PODCAST_FIXTURES "/opml/hostile.opml")},
                       false);
    EXPECT_EQ(run.nExitCode, 1);
    EXPECT_TRUE(run.strError.contains(QStringLiteral("is not an OPML subscription list"))) << run.strError.toStdString();
    run = RunMediahost(m_home.path(), {QStringLiteral("--export-opml"), m_home.filePath(QStringLiteral("no/dir/x.opml"))},
                       false);
    EXPECT_EQ(run.nExitCode, 1);
    EXPECT_TRUE(run.strError.contains(QStringLiteral("cannot be written"))) << run.strError.toStdString();
    EXPECT_EQ(ReadArchive()->m_arrPodcasts.size(), 3u);
}

// An import into an archive that cannot be read whole fails and leaves the file byte for
// byte: writing it back would lose what could not be read.
TEST_F(MediahostTest, AnImportIntoADamagedArchiveFailsAndChangesNothing)
{
    WritePreparedArchive({{QStringLiteral("https://news.example/brief.xml"), QStringLiteral("Brief"), {}, kMay6, FETCH_OK, 3},
                          {QStringLiteral("https://news.example/long.xml"), QStringLiteral("Long"), {}, kMay6, FETCH_OK, 3}});
    QFile archive(PodcastArchivePath());
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    const QByteArray whole = archive.readAll();
    archive.close();
    const QByteArray damages[] = {whole.left(whole.size() / 2), whole.left(12), QByteArray("not an archive at all")};
    for (const QByteArray& damaged : damages) {
        SCOPED_TRACE(damaged.size());
        ASSERT_TRUE(archive.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(archive.write(damaged), damaged.size());
        archive.close();
        const CRunResult run = RunMediahost(
            m_home.path(), {QStringLiteral("--import-opml"), QStringLiteral(PODCAST_FIXTURES "/opml/subscriptions.opml")}, false);
        EXPECT_EQ(run.nExitCode, 1);
        EXPECT_TRUE(run.strError.contains(QStringLiteral("cannot be read"))) << run.strError.toStdString();
        ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
        EXPECT_EQ(archive.readAll(), damaged);
        archive.close();
    }
}

// One mediahost per data folder: a second start brings the first one forward and ends; the
// list commands refuse to run beside it. Once it has gone, they run again.
TEST_F(MediahostTest, ASecondStartOnTheSameHomeLeavesTheFirstOneAlone)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/first"), QStringLiteral("First Podcast"), {}, kMay6, FETCH_OK, 1}});
    CSpawnedProcess first;
    ASSERT_TRUE(StartAndWaitUntil(first, MediahostEnvironment(m_home.path()),
                                  [&] { return Sockets(RuntimeFolder()).size() == 1; }));
    const CRunResult second = RunMediahost(m_home.path(), {});
    EXPECT_EQ(second.nExitCode, 0) << second.strError.toStdString();
    EXPECT_TRUE(second.strOutput.contains(QStringLiteral("brought forward"))) << second.strOutput.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    const CRunResult import =
        RunMediahost(m_home.path(), {QStringLiteral("--import-opml"), QStringLiteral(PODCAST_FIXTURES "/opml/subscriptions.opml")},
                     false);
    EXPECT_EQ(import.nExitCode, 1);
    EXPECT_TRUE(import.strError.contains(QStringLiteral("is running"))) << import.strError.toStdString();

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(ReadArchive()->m_arrPodcasts.size(), 1u);
    // Gone (also after a crash its lock would be taken over): the commands run again.
    const CRunResult after = RunMediahost(m_home.path(), {QStringLiteral("--export-opml"), m_home.filePath(QStringLiteral("x.opml"))},
                                          false);
    EXPECT_EQ(after.nExitCode, 0) << after.strError.toStdString();
}

// Each data folder has a socket of its own, in the runtime folder (or in the data folder
// when there is none), and a second start reaches the run of its own folder. Nothing is
// made in the shared temporary folder (TearDown checks it), and a run that ends removes
// its socket.
TEST_F(MediahostTest, EachDataFolderHasItsOwnSocketOutsideTheTemporaryFolder)
{
    for (const bool runtime : {true, false}) {
        SCOPED_TRACE(runtime ? "with a runtime folder" : "without one");
        const QString folders[] = {Data(), m_home.filePath(QStringLiteral("other/"))};
        const auto socketsOf = [&](const QString& folder) { return Sockets(runtime ? RuntimeFolder() : folder); };
        QProcessEnvironment envs[2];
        CSpawnedProcess runs[2];
        for (int i = 0; i < 2; ++i) {
            envs[i] = MediahostEnvironment(m_home.path());
            envs[i].insert(QStringLiteral("MEDIAHOST_HOME"), folders[i]);
            if (!runtime)
                envs[i].remove(QStringLiteral("XDG_RUNTIME_DIR"));
            const qsizetype expected = runtime ? i + 1 : 1;
            ASSERT_TRUE(StartAndWaitUntil(runs[i], envs[i], [&] { return socketsOf(folders[i]).size() == expected; }));
        }
        EXPECT_EQ(Sockets(RuntimeFolder()).size(), runtime ? 2 : 0);
        if (runtime) {
            EXPECT_EQ(Entries(TempFolder()), QStringList());
        } else {
            EXPECT_EQ(Sockets(folders[0]), QStringList{QStringLiteral("mediahost.socket")});
            // Without a runtime folder Qt and the sound service make fallbacks of their own
            // in the temporary folder; none is mediahost's.
            EXPECT_EQ(Entries(TempFolder()).filter(QStringLiteral("mediahost")), QStringList());
        }
        for (int i = 0; i < 2; ++i) {
            const CRunResult second = RunMediahost(envs[i], {});
            EXPECT_EQ(second.nExitCode, 0) << second.strError.toStdString();
            EXPECT_TRUE(second.strOutput.contains(QStringLiteral("brought forward"))) << second.strOutput.toStdString();
        }
        for (CSpawnedProcess& run : runs) {
            EXPECT_EQ(run.state(), QProcess::Running);
            run.terminate();
            ASSERT_TRUE(run.waitForFinished(60000));
            EXPECT_EQ(run.exitCode(), 0);
        }
        EXPECT_EQ(Sockets(RuntimeFolder()), QStringList());
        EXPECT_EQ(Sockets(folders[0]), QStringList());
        EXPECT_EQ(Sockets(folders[1]), QStringList());
        if (!runtime) {
            ASSERT_TRUE(QDir(TempFolder()).removeRecursively() && QDir().mkpath(TempFolder()));
        }
    }
}

// A run writes its settings file once at its end, with every layout it keeps in it.
TEST_F(MediahostTest, ARunWritesItsSettingsOnceAtItsEnd)
{
    const QString config = m_home.filePath(QStringLiteral("config/mediahost"));
    const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0);
    // A write replaces the file by a complete new one.
    ASSERT_GE(::inotify_add_watch(events, QFile::encodeName(config).constData(), IN_MOVED_TO | IN_CREATE), 0);
    CSpawnedProcess run;
    ASSERT_TRUE(StartAndWaitUntil(run, MediahostEnvironment(m_home.path()),
                                  [&] { return Sockets(RuntimeFolder()).size() == 1; }));
    run.terminate();
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0);
    int writes = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t size; (size = ::read(events, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            writes += event->len > 0 && std::strcmp(event->name, "mediahost.ini") == 0 ? 1 : 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    ::close(events);
    EXPECT_EQ(writes, 1);
    CIniProfile profile(config + QStringLiteral("/mediahost.ini"));
    EXPECT_FALSE(profile.GetProfileString(QStringLiteral("Window"), QStringLiteral("Geometry"), {}).isEmpty());
    EXPECT_FALSE(profile.GetProfileString(QStringLiteral("Podcast Layout"), QStringLiteral("PodcastColumns"), {}).isEmpty());
}

// A run that crashed leaves its lock and its socket, where nothing answers: the next run
// takes the data folder over and answers at that path itself.
TEST_F(MediahostTest, TheSocketOfACrashedRunIsReplaced)
{
    const QProcessEnvironment env = MediahostEnvironment(m_home.path());
    CSpawnedProcess crashed;
    ASSERT_TRUE(StartAndWaitUntil(crashed, env, [&] { return Sockets(RuntimeFolder()).size() == 1; }));
    const QString socket = RuntimeFolder() + QLatin1Char('/') + Sockets(RuntimeFolder()).first();
    crashed.kill();
    ASSERT_TRUE(crashed.waitForFinished(60000));
    ASSERT_EQ(Sockets(RuntimeFolder()).size(), 1);
    ASSERT_FALSE(Answers(socket));
    ASSERT_TRUE(QFileInfo::exists(Data(QStringLiteral("mediahost.lock"))));

    CSpawnedProcess next;
    ASSERT_TRUE(StartAndWaitUntil(next, env, [&] { return Answers(socket); }));
    const CRunResult second = RunMediahost(env, {});
    EXPECT_EQ(second.nExitCode, 0) << second.strError.toStdString();
    EXPECT_TRUE(second.strOutput.contains(QStringLiteral("brought forward"))) << second.strOutput.toStdString();
    next.terminate();
    ASSERT_TRUE(next.waitForFinished(60000));
    EXPECT_EQ(next.exitCode(), 0);
}

// The first run's window comes back from the taskbar and becomes the active window when
// the program is started again.
TEST_F(MediahostTest, ASecondStartRaisesTheFirstWindow)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(RuntimeFolder()));
    ASSERT_TRUE(QDir().mkpath(Data()));
    CSingleInstance first(Data());
    ASSERT_TRUE(first.Claim());
    QMainWindow window;
    window.show();
    QWidget other;
    other.show();
    other.activateWindow();
    window.showMinimized();
    ASSERT_TRUE(PumpUntil([&] { return window.isMinimized() && other.isActiveWindow(); }));
    ASSERT_TRUE(first.ServeShowRequests(&window));

    CSpawnedProcess second;
    second.setProcessEnvironment(MediahostEnvironment(m_home.path()));
    second.start(QStringLiteral(MEDIAHOST_PATH), {});
    ASSERT_TRUE(PumpUntil([&] { return second.state() == QProcess::NotRunning; }, 120000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(second.readAllStandardOutput().contains("brought forward"));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(PumpUntil([&] { return window.isActiveWindow(); }));
    if (runtime.isNull()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        qputenv("XDG_RUNTIME_DIR", runtime);
    }
}

// Asked to end (a logout, kill), mediahost goes down in order and keeps what the run
// changed: here the demo's subscription, once its newest episode has downloaded.
TEST_F(MediahostTest, ATerminatedRunKeepsItsChanges)
{
    CSpawnedProcess run;
    QProcessEnvironment env = MediahostEnvironment(m_home.path());
    // Any free port: tests side by side, or a demo the user runs, may hold the usual one.
    env.insert(QStringLiteral("MEDIAHOST_DEMO_PORT"), QStringLiteral("0"));
    const auto downloaded = [&] {
        QDirIterator files(Data(), {QStringLiteral("*.mp3")}, QDir::Files, QDirIterator::Subdirectories);
        return files.hasNext();
    };
    ASSERT_TRUE(StartAndWaitUntil(run, env, downloaded, {QStringLiteral("--demo")}));
    run.terminate();
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
    const auto archive = ReadArchive();
    ASSERT_EQ(archive->m_arrPodcasts.size(), 1u);
    const QString url = archive->m_arrPodcasts[0]->m_strUrl;
    EXPECT_TRUE(url.startsWith(QStringLiteral("http://127.0.0.1:")) && url.endsWith(QStringLiteral("/feed.xml")))
        << url.toStdString();
    EXPECT_FALSE(archive->m_arrPodcasts[0]->m_pEpisodes->empty());
}

// The main window in this process: it embeds the panel and takes the host messages.
namespace {

// Loads the archive of the home, changes it and writes it back.
void ChangeArchiveOf(const QString& home, const std::function<void(CArchiveContents&)>& change)
{
    const QByteArray previous = qgetenv("MEDIAHOST_HOME");
    qputenv("MEDIAHOST_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
    CArchiveContents contents;
    LoadPodcastArchive(PodcastArchivePath(), contents);
    change(contents);
    EXPECT_EQ(SavePodcastArchive(PodcastArchivePath(), contents).nStatus, ARCHIVE_OK);
    qputenv("MEDIAHOST_HOME", previous);
}

CEpisode* EpisodeOf(CArchiveContents& contents, const QString& guid)
{
    for (CPodcast* podcast : contents.GetArchivePodcasts())
        for (CEpisode* episode : *podcast->m_pEpisodes)
            if (episode->m_strGuid == guid)
                return episode;
    return nullptr;
}

} // namespace

// Two homes on one machine, each its own mediahost, synchronise through one server in both
// protocols: what one subscribes, plays to a position, marks played and removes, the other
// shows after mediahost --sync. The password comes from the environment (no secret service).
TEST_F(MediahostTest, TwoHomesSynchroniseThroughOneServerWithSyncCommand)
{
    for (const char* service : {"gpodder", "nextcloud"}) {
        SCOPED_TRACE(service);
        CFakeSyncServer server(QStringLiteral("alice"), QStringLiteral("pw"));
        // A real podcast's feed, from the fake server beside its API; its first two episodes.
        const QString feed = server.Url() + QStringLiteral("/files/a.xml");
        server.Serve("/files/a.xml", ReadFile(QStringLiteral(PODCAST_FIXTURES "/feeds/libsyn-internetbox.xml")));
        const QString g1 = QStringLiteral("c60f174610d44b408901d6a8d98366b4");
        const QString g2 = QStringLiteral("99b830789a90b2b6a712382fe4bffc6b");
        QTemporaryDir second;
        const QStringList homes = {m_home.path() + QStringLiteral("/") + QLatin1String(service), second.path()};
        std::vector<QProcessEnvironment> environments;
        for (int i = 0; i < 2; ++i) {
            for (const char* folder : {"runtime", "tmp", "data", "config/mediahost"})
                ASSERT_TRUE(QDir().mkpath(homes[i] + u'/' + QLatin1String(folder)));
            QFile::setPermissions(homes[i] + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                              QFileDevice::ExeOwner);
            CIniProfile profile(homes[i] + QStringLiteral("/config/mediahost/mediahost.ini"));
            profile.WriteProfileString(QStringLiteral("Sync"), QStringLiteral("Service"), QLatin1String(service));
            profile.WriteProfileString(QStringLiteral("Sync"), QStringLiteral("Server"), server.Url());
            profile.WriteProfileString(QStringLiteral("Sync"), QStringLiteral("User"), QStringLiteral("alice"));
            profile.WriteProfileString(QStringLiteral("Sync"), QStringLiteral("Device"), QStringLiteral("home%1").arg(i));
            profile.WriteProfileInt(QStringLiteral("Sync"), QStringLiteral("Enabled"), 1);
            QProcessEnvironment env = MediahostEnvironment(homes[i], false);
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
            env.insert(QStringLiteral("MEDIAHOST_SYNC_PASSWORD"), QStringLiteral("pw"));
            environments.push_back(env);
        }
        auto sync = [&](int i) {
            const CRunResult run = RunMediahost(environments[static_cast<size_t>(i)], {QStringLiteral("--sync")});
            EXPECT_EQ(run.nExitCode, 0) << run.strError.toStdString();
            EXPECT_TRUE(run.strOutput.startsWith(QStringLiteral("synchronised with "))) << run.strOutput.toStdString();
        };

        // The first home subscribes and listens.
        ChangeArchiveOf(homes[0], [&](CArchiveContents& contents) {
            auto podcast = std::make_unique<CPodcast>();
            podcast->m_strUrl = feed;
            FetchNow(*podcast);
            contents.m_arrPodcasts.push_back(std::move(podcast));
            ASSERT_NE(EpisodeOf(contents, g1), nullptr);
            EpisodeOf(contents, g1)->StorePosition(754, GetCurrentTime() - 120);
        });
        sync(0);
        sync(1);
        ChangeArchiveOf(homes[1], [&](CArchiveContents& contents) {
            ASSERT_EQ(contents.m_arrPodcasts.size(), 1u);
            EXPECT_EQ(contents.m_arrPodcasts[0]->m_strUrl, feed);
            ASSERT_NE(EpisodeOf(contents, g1), nullptr);
            EXPECT_EQ(EpisodeOf(contents, g1)->m_nPosition, 754);
            // The second home finishes the second episode.
            EpisodeOf(contents, g2)->SetPlayed(TRUE);
        });
        sync(1);
        sync(0);
        ChangeArchiveOf(homes[0], [&](CArchiveContents& contents) {
            ASSERT_NE(EpisodeOf(contents, g2), nullptr);
            EXPECT_TRUE(EpisodeOf(contents, g2)->m_bPlayed);
            EXPECT_EQ(EpisodeOf(contents, g1)->m_nPosition, 754);
            contents.m_arrPodcasts.clear(); // and removes the podcast
        });
        sync(0);
        sync(1);
        ChangeArchiveOf(homes[1], [&](CArchiveContents& contents) { EXPECT_TRUE(contents.m_arrPodcasts.empty()); });

        // A wrong password fails with the reason, and changes nothing.
        environments[1].insert(QStringLiteral("MEDIAHOST_SYNC_PASSWORD"), QStringLiteral("wrong"));
        const CRunResult run = RunMediahost(environments[1], {QStringLiteral("--sync")});
        EXPECT_EQ(run.nExitCode, 1);
        EXPECT_TRUE(run.strError.contains(QStringLiteral("wrong user name or password"))) << run.strError.toStdString();
    }
}

// Where a secret service runs, the password goes there and nowhere else: kept by
// --set-sync-password, found by --sync, in no file of the data or settings folders. The
// service is a keyring daemon of the test's own, on a session bus of its own.
TEST_F(MediahostTest, TheSyncPasswordIsKeptInTheSecretService)
{
    if (!OwnKeyringRuns())
        GTEST_SKIP() << "no dbus-run-session or gnome-keyring-daemon (scripts/install-deps.sh installs them)";
    const QString password = QStringLiteral("Kept-Elsewhere 42");
    CFakeSyncServer server(QStringLiteral("alice"), password);
    {
        CIniProfile profile(m_home.path() + QStringLiteral("/config/mediahost/mediahost.ini"));
        profile.WriteProfileString(QStringLiteral("Sync"), QStringLiteral("Server"), server.Url());
        profile.WriteProfileString(QStringLiteral("Sync"), QStringLiteral("User"), QStringLiteral("alice"));
        profile.WriteProfileString(QStringLiteral("Sync"), QStringLiteral("Device"), QStringLiteral("desk"));
        profile.WriteProfileInt(QStringLiteral("Sync"), QStringLiteral("Enabled"), 1);
    }
    QProcessEnvironment env = MediahostEnvironment(m_home.path(), false);
    env.remove(QStringLiteral("MEDIAHOST_SYNC_PASSWORD"));
    QString output;
    QString errors;
    ASSERT_TRUE(RunWithOwnKeyring(env, password,
                                  QStringLiteral("printf '%s\\n' \"$SECRET\" | \"$MEDIAHOST\" --set-sync-password "
                                                 "&& \"$MEDIAHOST\" --sync"),
                                  &output, &errors));
    EXPECT_TRUE(output.contains(QStringLiteral("synchronised with"))) << output.toStdString();
    EXPECT_EQ(server.Devices(), QStringList{"desk"});
    ExpectInNoFile(password);
}

class MainWndTest : public ::testing::Test {
protected:
    CPanelEnvironment m_env;
};

// --search against the fakes of the three directories, chosen by the profile's base
// addresses: one line a podcast, a failing directory named on stderr, and a failure only
// when no directory answered.
TEST_F(MediahostTest, SearchPrintsTitleAndFeedOfEachPodcastWithoutAWindow)
{
    CFakeDirectories fakes;
    fakes.SetPodcasts({{"Linux Outlaws", "Dan", "https://lo.example/feed", "", 300, 101, true},
                       {"Linux\tVoice", "Graham", "https://lv.example/rss", "", 120, 102, false},
                       {"K\u00fcchenradio", "Chaos", "https://kr.example/feed", "", 50, 103, true}});
    {
        CIniProfile profile(m_home.path() + QStringLiteral("/config/mediahost/mediahost.ini"));
        profile.WriteProfileString(SECTION_SEARCH, ENTRY_ITUNES_URL, fakes.ItunesUrl());
        profile.WriteProfileString(SECTION_SEARCH, ENTRY_GPODDER_URL, fakes.GpodderUrl());
        profile.WriteProfileString(SECTION_SEARCH, ENTRY_PODCAST_INDEX_URL, fakes.PodcastIndexUrl());
        profile.WriteProfileString(SECTION_SEARCH, ENTRY_PODCAST_INDEX_KEY, CFakeDirectories::kPodcastIndexKey);
    }
    QProcessEnvironment env = MediahostEnvironment(m_home.path(), false);
    env.insert(QString::fromLatin1(ENV_PODCAST_INDEX_SECRET), CFakeDirectories::kPodcastIndexSecret);

    CRunResult run = RunMediahost(env, {QStringLiteral("--search"), QStringLiteral("linux")});
    EXPECT_EQ(run.nExitCode, 0) << run.strError.toStdString();
    EXPECT_EQ(run.strError, QString());
    EXPECT_EQ(run.strOutput, QStringLiteral("Linux Outlaws\thttps://lo.example/feed\nLinux Voice\thttps://lv.example/rss\n"));
    EXPECT_EQ(fakes.RefusedCredentials(), 0);
    EXPECT_EQ(fakes.Requests("/podcastindex/api/1.0/search/byterm"), 1);

    fakes.SetGpodderMode(CFakeDirectories::Mode::TooManyRequests);
    run = RunMediahost(env, {QStringLiteral("--search"), QStringLiteral("k\u00fcchen")});
    EXPECT_EQ(run.nExitCode, 0);
    EXPECT_EQ(run.strOutput, QStringLiteral("K\u00fcchenradio\thttps://kr.example/feed\n"));
    EXPECT_EQ(run.strError, QStringLiteral("mediahost: gpodder.net: HTTP 429 Too Many Requests\n"));

    // Nothing found is no failure.
    fakes.SetGpodderMode(CFakeDirectories::Mode::Answer);
    run = RunMediahost(env, {QStringLiteral("--search"), QStringLiteral("no such podcast")});
    EXPECT_EQ(run.nExitCode, 0);
    EXPECT_EQ(run.strOutput, QString());

    fakes.SetItunesMode(CFakeDirectories::Mode::BrokenJson);
    fakes.SetGpodderMode(CFakeDirectories::Mode::NotFound);
    fakes.SetPodcastIndexMode(CFakeDirectories::Mode::TooManyRequests);
    run = RunMediahost(env, {QStringLiteral("--search"), QStringLiteral("linux")});
    EXPECT_EQ(run.nExitCode, 1);
    EXPECT_EQ(run.strOutput, QString());
    for (const char* named : {"mediahost: iTunes: not a valid reply", "mediahost: gpodder.net: HTTP 404",
                              "mediahost: Podcast Index: HTTP 429"})
        EXPECT_TRUE(run.strError.contains(QLatin1String(named))) << run.strError.toStdString();
}

// The Podcast Index secret kept by --set-podcastindex-secret in the secret service (a keyring
// daemon of the test's own, on a session bus of its own) signs --search's request; it is
// printed nowhere and in no file.
TEST_F(MediahostTest, SearchSignsPodcastIndexWithTheSecretOfTheSecretService)
{
    if (!OwnKeyringRuns())
        GTEST_SKIP() << "no dbus-run-session or gnome-keyring-daemon (scripts/install-deps.sh installs them)";
    CFakeDirectories fakes;
    fakes.SetPodcasts({{"Linux Outlaws", "Dan", "https://lo.example/feed", "", 300, 101, true}});
    {
        CIniProfile profile(m_home.path() + QStringLiteral("/config/mediahost/mediahost.ini"));
        profile.WriteProfileString(SECTION_SEARCH, ENTRY_PODCAST_INDEX_URL, fakes.PodcastIndexUrl());
        profile.WriteProfileString(SECTION_SEARCH, ENTRY_DIRECTORIES, QStringLiteral("podcastindex"));
        profile.WriteProfileString(SECTION_SEARCH, ENTRY_PODCAST_INDEX_KEY, CFakeDirectories::kPodcastIndexKey);
    }
    const QString secret = QString::fromLatin1(CFakeDirectories::kPodcastIndexSecret);
    QProcessEnvironment env = MediahostEnvironment(m_home.path(), false);
    env.remove(QString::fromLatin1(ENV_PODCAST_INDEX_SECRET));
    QString output;
    QString errors;
    ASSERT_TRUE(RunWithOwnKeyring(env, secret,
                                  QStringLiteral("printf '%s\\n' \"$SECRET\" | \"$MEDIAHOST\" --set-podcastindex-secret "
                                                 "&& \"$MEDIAHOST\" --search linux"),
                                  &output, &errors));
    EXPECT_TRUE(output.endsWith(QStringLiteral("Linux Outlaws\thttps://lo.example/feed\n"))) << output.toStdString();
    EXPECT_EQ(fakes.RefusedCredentials(), 0);
    EXPECT_EQ(fakes.Requests("/podcastindex/api/1.0/search/byterm"), 1);
    EXPECT_FALSE(output.contains(secret) || errors.contains(secret));
    ExpectInNoFile(secret);
}

TEST_F(MainWndTest, EmbedsThePanelAndTakesOverNewFileLists)
{
    CMainWnd mainWnd;
    // The shell, not the test host, is the host main window while it exists.
    ASSERT_TRUE(mainWnd.CreateShell());
    mainWnd.GetMainWindow()->show();
    PumpEvents();
    EXPECT_EQ(AfxGetMainWnd(), mainWnd.GetSafeHwnd());
    EXPECT_NE(g_pPlayer, nullptr);
    ASSERT_TRUE(mainWnd.GetPanel().GetSafeHwnd());
    CRect rcPanel;
    mainWnd.GetPanel().GetClientRect(&rcPanel);
    CRect rcClient;
    mainWnd.GetClientRect(&rcClient);
    EXPECT_EQ(rcPanel.Width(), rcClient.Width());
    EXPECT_EQ(rcPanel.Height(), rcClient.Height());

    // WM_HOST_NEW_FILES hands over a heap list that the receiver deletes.
    auto* files = new CStringList{QStringLiteral("/data/Podcast/x/one.mp3"), QStringLiteral("/data/Podcast/x/two.mp3")};
    PostMessage(AfxGetMainWnd(), WM_HOST_NEW_FILES, 0, reinterpret_cast<LPARAM>(files));
    PumpEvents();
    EXPECT_TRUE(mainWnd.GetStatusText().contains(QStringLiteral("2 new episodes"))) << mainWnd.GetStatusText().toStdString();
    EXPECT_EQ(SendMessage(AfxGetMainWnd(), WM_HOST_LIST_CREATED, 0, 1), 0);
}
