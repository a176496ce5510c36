// mediahost: the stand-in host media manager that runs the podcast panel.
//
//   mediahost                      opens the main window
//   mediahost --demo               also serves a sample podcast on 127.0.0.1 and subscribes
//                                  to it unless it is subscribed already, so everything can
//                                  be tried with no internet
//   mediahost --screenshot FILE    starts as usual (archive loaded, first podcast shown),
//                                  renders the main window off screen into the PNG FILE and
//                                  exits; without a display setting it needs no display. With
//                                  --demo it waits until the sample podcast is downloaded.
//   mediahost --import-opml FILE   adds a subscription list to the archive, no window
//   mediahost --export-opml FILE   writes the subscriptions as a list, no window
//   mediahost --sync               synchronises once with the [Sync] server, no window
//   mediahost --set-sync-password  keeps the password read from standard input in the
//                                  desktop's secret service
//   mediahost --nextcloud-login    gets an app password from the [Sync] Nextcloud through
//                                  its login in a browser, for the secret service
//   mediahost --set-podcastindex-secret
//                                  keeps the Podcast Index secret read from standard input
//                                  in the secret service, for the [Search] key
//   mediahost --search TERM        prints the podcasts the directories find, no window
//   mediahost --help | --version | --verbose
//
// One mediahost runs per data folder: a second start brings the first one's window forward,
// and the archive commands refuse to run beside it.
#include "demofeedserver.h"
#include "mainwnd.h"
#include "mprisservice.h"
#include "panel/opmlfile.h"
#include "playerwnd.h"
#include "preferencesdlg.h"
#include "quitonsignal.h"
#include "shelloptions.h"
#include "singleinstance.h"
#include "syncsecret.h"

#include "directory/directorysearch.h"
#include "host/globalfunc.h"
#include "panel/hostqueries.h"
#include "panel/panelglobals.h"
#include "store/archivesaver.h"
#include "store/episode.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "sync/archivesynclibrary.h"
#include "sync/nextcloudlogin.h"
#include "sync/syncsettings.h"
#include "views/podcastlist.h"

#include "framework/core/profile.h"
#include "framework/core/resources.h"
#include "framework/ui/uiseam.h"
#include "host/globalfunc.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#ifndef MEDIAHOST_VERSION
#define MEDIAHOST_VERSION "0"
#endif

namespace {

const char* const kProgram = "mediahost";

bool g_bVerbose = false;

// The libraries' messages (codec lists, audio-service warnings, platform notes) reach the
// terminal only with --verbose; errors always do.
void FilterLibraryMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (g_bVerbose || type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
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
    while (!DemoIsDownloaded(url) && !TerminationSignalled() && timer.elapsed() < nLimitMs)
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
        std::fprintf(stderr, "%s: cannot write the screenshot %s\n", kProgram, qPrintable(path));
        return 1;
    }
    return 0;
}

// --import-opml and --export-opml: the archive only, no window, nothing fetched.
int RunArchiveCommand(const CShellOptions& options)
{
    const QString home = CGlobalFunc::GetAppPath();
    QDir().mkpath(home);
    CSingleInstance instance(home);
    QString error;
    if (!instance.Claim(&error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram,
                     qPrintable(error.isEmpty() ? QStringLiteral("Media Host is running for %1; quit it first, or use its "
                                                                 "Podcast menu").arg(QDir::toNativeSeparators(home))
                                                : error));
        return 1;
    }
    QString report;
    int result = 1;
    if (options.bSync) {
        CIniProfile profile(ProfilePath());
        AfxSetProfile(&profile);
        const CSyncSettings settings = ReadSyncSettings();
        result = SyncArchiveNow(LookupSyncPassword(settings.strServer, settings.strUser), &report);
        AfxSetProfile(nullptr);
    } else {
        result = !options.strImportOpml.isEmpty() ? ImportOpmlIntoArchive(options.strImportOpml, &report)
                                                  : ExportArchiveAsOpml(options.strExportOpml, &report);
    }
    std::fprintf(result == 0 ? stdout : stderr, "%s%s\n", result == 0 ? "" : "mediahost: ", qPrintable(report));
    return result;
}

// One line of standard input as typed: blanks may belong to a secret; only a line end goes.
QString ReadSecretLine()
{
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

// --set-podcastindex-secret: one line of standard input goes to the secret service for the
// [Search] key. Neither the secret nor a part of it is printed.
int StorePodcastIndexSecretFromInput()
{
    CIniProfile profile(ProfilePath());
    AfxSetProfile(&profile);
    const QString key = ReadDirectorySettings().strPodcastIndexKey;
    AfxSetProfile(nullptr);
    if (key.isEmpty()) {
        std::fprintf(stderr, "%s: set [Search] PodcastIndexKey first\n", kProgram);
        return 1;
    }
    const QString secret = ReadSecretLine();
    QString error;
    if (secret.isEmpty() || !StorePodcastIndexSecret(key, secret, &error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, qPrintable(secret.isEmpty() ? QStringLiteral("no secret given") : error));
        return 1;
    }
    std::printf("The Podcast Index secret for key %s is kept in the secret service.\n", qPrintable(key));
    return 0;
}

// --set-sync-password: one line of standard input (not echoed by a terminal that is told
// so; a script pipes it) goes to the secret service for the [Sync] server and user.
int StoreSyncPasswordFromInput()
{
    CIniProfile profile(ProfilePath());
    AfxSetProfile(&profile);
    const CSyncSettings settings = ReadSyncSettings();
    AfxSetProfile(nullptr);
    if (settings.strServer.isEmpty() || settings.strUser.isEmpty()) {
        std::fprintf(stderr, "%s: set [Sync] Server and User first\n", kProgram);
        return 1;
    }
    const QString password = ReadSecretLine();
    QString error;
    if (password.isEmpty() || !StoreSyncPassword(settings.strServer, settings.strUser, password, &error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, qPrintable(password.isEmpty() ? QStringLiteral("no password given") : error));
        return 1;
    }
    std::printf("The password for %s on %s is kept in the secret service.\n", qPrintable(settings.strUser),
                qPrintable(settings.strServer));
    return 0;
}

// --nextcloud-login: the login flow of the [Sync] server. The user logs in at the address
// printed; the app password the Nextcloud grants goes to the secret service and is never
// shown. Polls every two seconds, for at most ten minutes.
int NextcloudLogin()
{
    CIniProfile profile(ProfilePath());
    AfxSetProfile(&profile);
    const CSyncSettings settings = ReadSyncSettings();
    int result = 1;
    CNextcloudLoginFlow flow(settings.strServer);
    CLoginFlowStart start;
    QString error;
    if (settings.strServer.isEmpty()) {
        error = QStringLiteral("set [Sync] Server to the Nextcloud's address first");
    } else if (flow.Start(&start, &error)) {
        std::printf("Open this address in a browser, log in and grant access:\n  %s\n", qPrintable(start.strLoginUrl));
        std::fflush(stdout);
        CLoginFlowResult granted;
        const CNextcloudLoginFlow::CPoll poll =
            flow.WaitForGrant(start, 2000, 300, [] { return false; }, &granted, &error);
        if (poll == CNextcloudLoginFlow::CPoll::Granted &&
            StoreSyncPassword(settings.strServer, granted.strUser, granted.strAppPassword, &error)) {
            profile.WriteProfileString(SECTION_SYNC, ENTRY_SYNC_SERVICE, QStringLiteral("nextcloud"));
            profile.WriteProfileString(SECTION_SYNC, ENTRY_SYNC_USER, granted.strUser);
            std::printf("Logged in as %s; the app password is kept in the secret service.\n", qPrintable(granted.strUser));
            result = 0;
        }
    }
    if (result != 0)
        std::fprintf(stderr, "%s: %s\n", kProgram, qPrintable(error));
    AfxSetProfile(nullptr);
    return result;
}

// --search: the directories of the profile's "Search" section asked for the term; one line
// "title<TAB>feed address" per podcast on stdout. A directory that failed is named on
// stderr; the run fails only when no directory answered (nothing found is no failure).
int RunSearchCommand(const CShellOptions& options)
{
    CIniProfile profile(ProfilePath());
    AfxSetProfile(&profile);
    const CDirectorySettings settings = ReadDirectorySettings();
    AfxSetProfile(nullptr);
    const CDirectorySearchResult search = SearchDirectories(options.strSearch.trimmed(), settings);
    for (const CDirectoryResult& result : search.results)
        std::printf("%s\t%s\n", result.strTitle.toUtf8().constData(), result.strFeedUrl.toUtf8().constData());
    for (const CDirectoryFailure& failure : search.failures)
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, failure.strDirectory.toUtf8().constData(),
                     failure.strReason.toUtf8().constData());
    if (search.nAsked == 0)
        std::fprintf(stderr, "%s: no podcast directory is chosen (the Directories entry of [Search] in %s)\n", kProgram,
                     qPrintable(ProfilePath()));
    return search.AllFailed() ? 1 : 0;
}

int RunWindow(const CShellOptions& options, QApplication& app)
{
    InitUiPlatform(app, CGlobalFunc::SetRTLReading);
    QuitOnTerminationSignals();
    AfxAddResourceModule(QStringLiteral(":/host"));
    AfxAddResourceModule(QStringLiteral(":/podcast"));

    const QString home = CGlobalFunc::GetAppPath();
    QDir().mkpath(home);
    CSingleInstance instance(home);
    QString error;
    if (!instance.Claim(&error)) {
        if (error.isEmpty() && instance.AskToShow()) {
            std::printf("%s: Media Host is running already; its window was brought forward.\n", kProgram);
            return 0;
        }
        std::fprintf(stderr, "%s: %s\n", kProgram,
                     qPrintable(error.isEmpty() ? QStringLiteral("Media Host is running already for %1 and does not "
                                                                 "answer.").arg(QDir::toNativeSeparators(home))
                                                : error));
        return 1;
    }

    CIniProfile profile(ProfilePath());
    AfxSetProfile(&profile);
    CPreferencesDlg::ApplyConnectionLimit();

    // The demo server outlives the main window, whose downloads stop when it goes.
    CDemoFeedServer demo;
    QString demoUrl;
    if (options.bDemo) {
        // MEDIAHOST_DEMO_PORT chooses another port for the sample podcast (0: any free one, as
        // tests running side by side use it).
        bool portGiven = false;
        const int port = qEnvironmentVariableIntValue("MEDIAHOST_DEMO_PORT", &portGiven);
        demoUrl = demo.Start(portGiven && port >= 0 && port < 65536 ? port : CDemoFeedServer::kPreferredPort);
        if (demoUrl.isEmpty()) {
            std::fprintf(stderr, "%s: the demo podcast cannot be served: %s\n", kProgram, qPrintable(demo.GetError()));
            AfxSetProfile(nullptr);
            return 1;
        }
    }

    int result = 0;
    {
        CMainWnd mainWnd;
        mainWnd.GetPanel().SetProcessEndsAfterDestroy(TRUE);
        if (!mainWnd.CreateShell()) {
            std::fprintf(stderr, "%s: cannot create the main window\n", kProgram);
            result = 1;
        } else {
            QMainWindow* window = mainWnd.GetMainWindow();
            window->show();
            QString socketError;
            if (!instance.ServeShowRequests(window, &socketError))
                std::fprintf(stderr, "%s: a second start cannot bring this window forward (%s)\n", kProgram,
                             qPrintable(socketError));
            // The desktop's media keys and player widgets; a desktop without a session bus
            // just has none.
            CMprisService mpris(*mainWnd.GetPlayer(), mainWnd,
                                {[window] {
                                     window->showNormal();
                                     window->raise();
                                     window->activateWindow();
                                 },
                                 [window] { window->close(); }, &GetNowPlaying});
            QString busError;
            if (!mpris.Register(&busError) && g_bVerbose)
                std::fprintf(stderr, "%s: no media controls for the desktop (MPRIS): %s\n", kProgram,
                             qPrintable(busError));
            if (!demoUrl.isEmpty()) {
                // After the first appearance, so that the demo's row ends up selected.
                QApplication::processEvents();
                mainWnd.GetPanel().Subscribe(demoUrl);
                if (!options.strScreenshot.isEmpty())
                    WaitForDemo(demoUrl, 60000);
            }
            result = options.strScreenshot.isEmpty() ? QApplication::exec() : WriteScreenshot(*window, options.strScreenshot);
        }
        // The main window and the panel keep their layouts as they go down: one write of the
        // settings file for all of them.
        profile.BeginWriteBatch();
    }
    profile.EndWriteBatch();
    AfxSetProfile(nullptr);
    // The panel saved the archive as it went; when that save failed, the run's changes are
    // not on disk, which the caller learns from the status.
    if (result == 0 && PodcastArchiveSaveFailed())
        result = 1;
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CShellOptions options = ParseShellOptions(arguments);
    g_bVerbose = options.bVerbose;
    qInstallMessageHandler(FilterLibraryMessages);
    if (options.bHelp) {
        std::printf("%s", qPrintable(ShellUsage()));
        return 0;
    }
    if (options.bVersion) {
        std::printf("%s %s\n", kProgram, MEDIAHOST_VERSION);
        return 0;
    }
    if (!options.strError.isEmpty()) {
        std::fprintf(stderr, "%s: %s\nTry 'mediahost --help'.\n", kProgram, qPrintable(options.strError));
        return 2;
    }
    // The directory searches (the Add Podcast dialog's, --search) find the Podcast Index
    // secret in the secret service, else in the environment.
    SetPodcastIndexSecretLookup([](const QString& key) { return LookupPodcastIndexSecret(key); });
    if (options.bSetSyncPassword || options.bNextcloudLogin || options.bSetPodcastIndexSecret) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QString::fromLatin1(kProgram));
        return options.bSetSyncPassword         ? StoreSyncPasswordFromInput()
               : options.bSetPodcastIndexSecret ? StorePodcastIndexSecretFromInput()
                                                : NextcloudLogin();
    }
    if (options.IsArchiveCommand() || !options.strSearch.isEmpty()) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QString::fromLatin1(kProgram));
        return options.strSearch.isEmpty() ? RunArchiveCommand(options) : RunSearchCommand(options);
    }
    // A screenshot is rendered off screen unless the caller chose a platform.
    if (!options.strScreenshot.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    CPlayerWnd::SelectMediaBackend();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kProgram));
    const int result = RunWindow(options, app);
    // The archive is saved, the profile written and the instance lock given up. The podcast
    // records were left to the process's end and threads of theirs may still run, so the
    // process ends here, without running the destructors of what is left.
    std::fflush(nullptr);
    std::_Exit(result);
}
