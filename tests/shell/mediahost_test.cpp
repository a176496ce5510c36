// The host shell: mediahost started as a program against a prepared archive renders its
// main window into a PNG; its main window takes the panel's host messages.
#include "mainwnd.h"
#include "ui/panelfixture.h"

#include "feed/opml.h"
#include "framework/core/timeutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTemporaryDir>

namespace {

constexpr CTimeValue kMay6 = 1714996800;

struct CRunResult {
    int nExitCode = -1;
    QString strError;
    QString strOutput;
};

// mediahost's environment with its data folder and configuration folder below home, off
// screen; without a display at all when bDisplay is false.
QProcessEnvironment MediahostEnvironment(const QString& home, bool bDisplay = true)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MEDIAHOST_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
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
CRunResult RunMediahost(const QString& home, const QStringList& arguments, bool bDisplay = true)
{
    QProcess process;
    process.setProcessEnvironment(MediahostEnvironment(home, bDisplay));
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
        CIniProfile profile(m_home.path() + QStringLiteral("/config/mediahost/mediahost.ini"));
        profile.WriteProfileString(SECTION_POD_STATUS, ENTRY_EPISODES_CHECK_TIME,
                                   FormatLocalTime(GetCurrentTime(), PROFILE_DATE_FORMAT));
    }
    void TearDown() override { qunsetenv("MEDIAHOST_HOME"); }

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
    for (const char* option : {"--demo", "--screenshot", "--import-opml", "--export-opml", "--verbose", "--version"})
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

// One mediahost per data folder: a second start brings the first one forward and ends; the
// list commands refuse to run beside it. Once it has gone, they run again.
TEST_F(MediahostTest, ASecondStartOnTheSameHomeLeavesTheFirstOneAlone)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/first"), QStringLiteral("First Podcast"), {}, kMay6, FETCH_OK, 1}});
    QProcess first;
    first.setProcessEnvironment(MediahostEnvironment(m_home.path()));
    first.start(QStringLiteral(MEDIAHOST_PATH), {});
    ASSERT_TRUE(first.waitForStarted());
    // It holds the home once its lock file is there (a bound against a hang, not a timing).
    const QString lock = m_home.filePath(QStringLiteral("data/mediahost.lock"));
    for (int i = 0; i < 1200 && !QFileInfo::exists(lock) && first.state() == QProcess::Running; ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(lock));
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

// Asked to end (a logout, kill), mediahost goes down in order and keeps what the run
// changed: here the demo's subscription and download.
TEST_F(MediahostTest, ATerminatedRunKeepsItsChanges)
{
    QProcess run;
    QProcessEnvironment env = MediahostEnvironment(m_home.path());
    const int port = 20000 + static_cast<int>(QCoreApplication::applicationPid() % 20000);
    env.insert(QStringLiteral("MEDIAHOST_DEMO_PORT"), QString::number(port));
    run.setProcessEnvironment(env);
    run.start(QStringLiteral(MEDIAHOST_PATH), {QStringLiteral("--demo")});
    ASSERT_TRUE(run.waitForStarted());
    // The newest demo episode downloads after the subscription (a bound, not a timing).
    // In the podcast's own folder below the download root (partial files are hidden).
    const QString root = m_home.filePath(QStringLiteral("data/Podcast"));
    bool downloaded = false;
    for (int i = 0; i < 1200 && !downloaded && run.state() == QProcess::Running; ++i) {
        downloaded = QDirIterator(root, {QStringLiteral("*.mp3")}, QDir::Files, QDirIterator::Subdirectories).hasNext();
        QThread::msleep(50);
    }
    ASSERT_TRUE(downloaded);
    QThread::msleep(500); // the file's check and tags
    run.terminate();
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    const auto archive = ReadArchive();
    ASSERT_EQ(archive->m_arrPodcasts.size(), 1u);
    EXPECT_EQ(archive->m_arrPodcasts[0]->m_strUrl, QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(port));
    EXPECT_FALSE(archive->m_arrPodcasts[0]->m_pEpisodes->empty());
}

// The main window in this process: it embeds the panel and takes the host messages.
class MainWndTest : public ::testing::Test {
protected:
    CPanelEnvironment m_env;
};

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
