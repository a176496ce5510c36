// bench_feedread [--runs N] FEED...: the feed reader against `xmllint --noout`.
//
// For each feed file, measured in this one run, best of N (default 5):
//   xmllint   `xmllint --noout FEED` as a child process (its parse and tree, start-up included)
//   first     a new podcast reads the feed through the real fetch path (StartFetch, fetch
//             thread, WM_PODCAST_FETCHED, TakeFetchResult)
//   reread    the same podcast, already loaded, reads the feed again (every item merges)
// and prints first/xmllint (target <= 1.5) and reread/first (target <= 1.3).
#include "feed/fetchnow.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double TimeXmllint(const QString& feed)
{
    const QByteArray path = QFile::encodeName(feed);
    char arg0[] = "xmllint";
    char arg1[] = "--noout";
    char* argv[] = {arg0, arg1, const_cast<char*>(path.constData()), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xmllint", nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = Clock::now();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Ms(end - start) : -1;
}

// One fetch through the system's path; returns its time, or -1 when it failed.
double TimeFetch(CPodcast& podcast)
{
    const auto start = Clock::now();
    const int status = FetchNow(podcast);
    const auto end = Clock::now();
    return status == FETCH_OK ? Ms(end - start) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 5;
    if (args.size() >= 2 && args[0] == QLatin1String("--runs")) {
        runs = std::max(1, args[1].toInt());
        args = args.mid(2);
    }
    if (args.isEmpty()) {
        std::fputs("usage: bench_feedread [--runs N] FEED...\n", stderr);
        return 2;
    }
    QTemporaryDir home;
    qputenv("MEDIAHOST_HOME", QFile::encodeName(home.path()));

    std::printf("%-28s %8s %10s %10s %10s %14s %14s\n", "feed", "episodes", "xmllint ms", "first ms",
                "reread ms", "first/xmllint", "reread/first");
    bool allMet = true;
    for (const QString& feed : args) {
        double xmllint = 1e300, first = 1e300, reread = 1e300;
        size_t episodes = 0;
        for (int run = 0; run < runs; ++run) {
            const double x = TimeXmllint(feed);
            auto podcast = std::make_unique<CPodcast>();
            podcast->m_strUrl = feed;
            const double f = TimeFetch(*podcast);
            const double r = TimeFetch(*podcast);
            if (x < 0 || f < 0 || r < 0) {
                std::fprintf(stderr, "bench_feedread: %s could not be read\n", qPrintable(feed));
                return 1;
            }
            episodes = podcast->m_pEpisodes->size();
            xmllint = std::min(xmllint, x);
            first = std::min(first, f);
            reread = std::min(reread, r);
        }
        const double firstRatio = first / xmllint;
        const double rereadRatio = reread / first;
        allMet = allMet && firstRatio <= 1.5 && rereadRatio <= 1.3;
        std::printf("%-28s %8zu %10.1f %10.1f %10.1f %14.2f %14.2f\n", qPrintable(QFileInfo(feed).fileName()), episodes,
                    xmllint, first, reread, firstRatio, rereadRatio);
    }
    std::printf("targets (first/xmllint <= 1.5, reread/first <= 1.3): %s\n", allMet ? "met" : "NOT met");
    return 0;
}
