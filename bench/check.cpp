// bench_check PODCASTS TIMEOUT [QUIT_AFTER_MS]: a check of PODCASTS subscriptions, all on one
// loopback server that accepts every connection and never answers, with a feed time limit of
// TIMEOUT seconds, through the real fetch path (StartFetch, WM_PODCAST_FETCHED,
// TakeFetchResult). Samples the process's open descriptors and threads every 10 ms and prints
// how long the check took against the time limit, the peaks, and the server's most
// connections at once. With QUIT_AFTER_MS the check is stopped that long after it began, as
// the podcast list does at exit, and the time the stop took is printed instead.
// Run it under `ulimit -n 1024` (bench/checkbench.sh does).
#include "framework/core/profile.h"
#include "framework/core/wnd.h"
#include "store/globals.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "store/settings.h"

#include "silentserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

int OpenDescriptors() { return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files | QDir::Dirs).size()); }

int Threads()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line; !(line = status.readLine()).isEmpty();)
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: bench_check PODCASTS TIMEOUT [QUIT_AFTER_MS]\n", stderr);
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const int timeout = std::atoi(argv[2]);
    const int quitAfterMs = argc > 3 ? std::atoi(argv[3]) : -1;

    QTemporaryDir home;
    qputenv("MEDIAHOST_HOME", QFile::encodeName(home.path()));
    CIniProfile profile(home.filePath(QStringLiteral("profile.ini")));
    AfxSetProfile(&profile);
    profile.WriteProfileInt(SECTION_NETWORK, ENTRY_FEED_TIMEOUT, timeout);

    CSilentServer server;
    int fetched = 0;
    CMessageWnd list([&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message == WM_PODCAST_FETCHED && reinterpret_cast<CPodcast*>(wParam)->TakeFetchResult())
            ++fetched;
        return 0;
    });
    g_hPodcastListWnd = list.GetSafeHwnd();
    std::vector<std::unique_ptr<CPodcast>> podcasts;
    for (int i = 0; i < count; ++i) {
        podcasts.push_back(std::make_unique<CPodcast>());
        podcasts.back()->m_strUrl = QStringLiteral("http://127.0.0.1:%1/feed%2.xml").arg(server.port()).arg(i);
    }

    const int startDescriptors = OpenDescriptors();
    const int startThreads = Threads();
    int peakDescriptors = startDescriptors;
    int peakThreads = startThreads;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        peakDescriptors = std::max(peakDescriptors, OpenDescriptors());
        peakThreads = std::max(peakThreads, Threads());
    });
    sampler.start(10);

    QElapsedTimer check;
    check.start();
    for (auto& podcast : podcasts)
        podcast->StartFetch();
    double stopMs = -1;
    if (quitAfterMs >= 0) {
        while (check.elapsed() < quitAfterMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QElapsedTimer stop;
        stop.start();
        g_feedFetches.Stop();
        stopMs = static_cast<double>(stop.nsecsElapsed()) / 1e6;
    } else {
        while (fetched < count)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    const double seconds = static_cast<double>(check.nsecsElapsed()) / 1e9;
    sampler.stop();
    int failed = 0;
    for (const auto& podcast : podcasts)
        failed += podcast->m_nStatus == FETCH_FAILED;

    std::printf("podcasts %d, feed time limit %d s, descriptor limit %ld\n", count, timeout,
                static_cast<long>(sysconf(_SC_OPEN_MAX)));
    if (stopMs >= 0)
        std::printf("stopped after %d ms: the stop took %.1f ms; %d fetches had ended\n", quitAfterMs, stopMs, fetched);
    else
        std::printf("check took %.2f s (%.2f x the time limit), %d of %d failed\n", seconds, seconds / timeout, failed, count);
    std::printf("descriptors: %d at start, %d at the peak; threads: %d at start, %d at the peak\n", startDescriptors,
                peakDescriptors, startThreads, peakThreads);
    std::printf("server: %d connections at most at once, %d in all\n", server.PeakOpen(), server.Accepted());
    g_hPodcastListWnd = 0;
    podcasts.clear();
    AfxSetProfile(nullptr);
    return 0;
}
