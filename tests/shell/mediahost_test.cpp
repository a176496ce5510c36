// The host shell: mediahost started as a program against a prepared archive renders its
// main window into a PNG; its main window takes the panel's host messages.
#include "mainwnd.h"
#include "ui/panelfixture.h"

#include "framework/core/timeutil.h"

#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

constexpr CTimeValue kMay6 = 1714996800;

struct CRunResult {
    int nExitCode = -1;
    QString strError;
};

// Runs mediahost with its data folder and configuration folder below home.
CRunResult RunMediahost(const QString& home, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MEDIAHOST_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(MEDIAHOST_PATH), arguments);
    // A bound against a hang, not a timing.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {-1, QStringLiteral("mediahost did not finish")};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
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
