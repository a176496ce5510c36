// mediahost: the stand-in host media manager that runs the podcast panel.
//
//   mediahost                    opens the main window
//   mediahost --demo             also serves a sample podcast on 127.0.0.1 and subscribes
//                                to it unless it is subscribed already, so everything can
//                                be tried with no internet
//   mediahost --screenshot FILE  starts as usual (archive loaded, first podcast shown),
//                                renders the main window off screen into the PNG FILE and
//                                exits; without a display setting it needs no display. With
//                                --demo it waits until the sample podcast is downloaded.
#include "demofeedserver.h"
#include "mainwnd.h"
#include "playerwnd.h"
#include "preferencesdlg.h"

#include "panel/panelglobals.h"
#include "store/episode.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "views/podcastlist.h"

#include "framework/core/profile.h"
#include "framework/core/resources.h"
#include "framework/ui/uiseam.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QStandardPaths>
#include <cstdio>
#include <cstring>

namespace {

struct CShellOptions {
    QString strScreenshot;
    bool bDemo = false;
    bool bHelp = false;
    QString strError;
};

CShellOptions ParseOptions(int argc, char** argv)
{
    CShellOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0) {
            if (i + 1 >= argc) {
                options.strError = QStringLiteral("--screenshot needs a file name");
                break;
            }
            options.strScreenshot = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--demo") == 0) {
            options.bDemo = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            options.bHelp = true;
        }
        // Anything else is left to Qt (-platform, -style ...).
    }
    return options;
}

// The host's profile: mediahost.ini in the user's configuration folder.
QString ProfilePath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.config/mediahost");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/mediahost.ini");
}

// The subscribed podcast of the feed address; nullptr when there is none.
CPodcast* FindPodcast(const QString& url)
{
    if (!g_pPodcastList)
        return nullptr;
    for (CPodcast* podcast : g_pPodcastList->GetPodcasts())
        if (podcast->m_strUrl == url)
            return podcast;
    return nullptr;
}

// The demo podcast has been read and has a downloaded episode, and no download of it runs.
bool DemoIsDownloaded(const QString& url)
{
    const CPodcast* podcast = FindPodcast(url);
    if (!podcast || podcast->m_bFetching || !podcast->m_bLoaded)
        return false;
    bool downloaded = false;
    for (const CEpisode* episode : *podcast->m_pEpisodes) {
        const int status = episode->m_nStatus.load();
        if (status == EPISODE_WAITING || status == EPISODE_DOWNLOADING)
            return false;
        downloaded = downloaded || status == EPISODE_DOWNLOADED;
    }
    return downloaded;
}

// Runs the event loop until the demo podcast is downloaded, at most nLimitMs.
void WaitForDemo(const QString& url, int nLimitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!DemoIsDownloaded(url) && timer.elapsed() < nLimitMs)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// Lets start-up finish (first appearance, layout, painting) and renders the main window.
int WriteScreenshot(QMainWindow& window, const QString& path)
{
    // The panel's lists colour their selection by whether they have the focus.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    const QImage image = window.grab().toImage();
    if (image.isNull() || !image.save(path, "PNG")) {
        std::fprintf(stderr, "mediahost: cannot write the screenshot %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const CShellOptions options = ParseOptions(argc, argv);
    if (options.bHelp) {
        std::printf("Usage: mediahost [--demo] [--screenshot FILE]\n"
                    "  --demo             serve a sample podcast on 127.0.0.1 and subscribe to it\n"
                    "  --screenshot FILE  render the main window after start-up into the PNG FILE and exit\n");
        return 0;
    }
    if (!options.strError.isEmpty()) {
        std::fprintf(stderr, "mediahost: %s\n", qPrintable(options.strError));
        return 2;
    }
    // A screenshot is rendered off screen unless the caller chose a platform.
    if (!options.strScreenshot.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    CPlayerWnd::SelectMediaBackend();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mediahost"));
    InitUiPlatform(app);
    AfxAddResourceModule(QStringLiteral(":/host"));
    AfxAddResourceModule(QStringLiteral(":/podcast"));
    CIniProfile profile(ProfilePath());
    AfxSetProfile(&profile);
    CPreferencesDlg::ApplyConnectionLimit();

    // The demo server outlives the main window, whose downloads stop when it goes.
    CDemoFeedServer demo;
    QString demoUrl;
    if (options.bDemo) {
        // MEDIAHOST_DEMO_PORT chooses another port for the sample podcast (tests running side
        // by side use it, so that each keeps its own port across runs).
        bool portGiven = false;
        const int port = qEnvironmentVariableIntValue("MEDIAHOST_DEMO_PORT", &portGiven);
        demoUrl = demo.Start(portGiven && port > 0 && port < 65536 ? port : CDemoFeedServer::kPreferredPort);
        if (demoUrl.isEmpty()) {
            std::fprintf(stderr, "mediahost: the demo podcast cannot be served: %s\n", qPrintable(demo.GetError()));
            AfxSetProfile(nullptr);
            return 1;
        }
    }

    int result = 0;
    {
        CMainWnd mainWnd;
        if (!mainWnd.CreateShell()) {
            std::fprintf(stderr, "mediahost: cannot create the main window\n");
            result = 1;
        } else {
            mainWnd.GetMainWindow()->show();
            if (!demoUrl.isEmpty()) {
                // After the first appearance, so that the demo's row ends up selected.
                QApplication::processEvents();
                mainWnd.GetPanel().Subscribe(demoUrl);
                if (!options.strScreenshot.isEmpty())
                    WaitForDemo(demoUrl, 60000);
            }
            result = options.strScreenshot.isEmpty() ? QApplication::exec()
                                                     : WriteScreenshot(*mainWnd.GetMainWindow(), options.strScreenshot);
        }
    }
    AfxSetProfile(nullptr);
    return result;
}
