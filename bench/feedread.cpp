// bench_feedread [--runs N] FEED...: the feed reader against `xmllint --noout`.
//
// For each feed file, measured in this one run, best of N (default 5):
//   xmllint   `xmllint --noout FEED` as a child process (its parse and tree, start-up included)
//   fresh     a first read in a process of its own that has read nothing before (this
//             program again, with --once): its heap grows as the records are made
//   first     a new podcast reads the feed through the real fetch path (StartFetch, fetch
//             thread, WM_PODCAST_FETCHED, TakeFetchResult) in a process that has read and
//             dropped the same feed before, as a running panel does
//   reread    the same podcast, already loaded, reads the feed again (every item merges)
// and prints first/xmllint (target <= 1.5), fresh/xmllint and reread/first (target <= 1.3).
#include "feed/fetchnow.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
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

// A first read in a fresh process: this program run with --once.
double TimeFreshRead(const QString& feed)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--once"), feed});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return -1;
    bool ok = false;
    const double ms = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? ms : -1;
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
    if (args.size() == 2 && args[0] == QLatin1String("--once")) {
        CPodcast podcast;
        podcast.m_strUrl = args[1];
        const double ms = TimeFetch(podcast);
        std::printf("%.3f\n", ms);
        return ms < 0 ? 1 : 0;
    }

    std::printf("%-16s %8s %10s %10s %10s %10s %14s %14s %13s\n", "feed", "episodes", "xmllint ms", "fresh ms",
                "first ms", "reread ms", "first/xmllint", "fresh/xmllint", "reread/first");
    bool allMet = true;
    for (const QString& feed : args) {
        double xmllint = 1e300, fresh = 1e300, first = 1e300, reread = 1e300;
        size_t episodes = 0;
        for (int run = 0; run < runs; ++run) {
            const double x = TimeXmllint(feed);
            const double c = TimeFreshRead(feed);
            auto podcast = std::make_unique<CPodcast>();
            podcast->m_strUrl = feed;
            const double f = TimeFetch(*podcast);
            const double r = TimeFetch(*podcast);
            if (x < 0 || c < 0 || f < 0 || r < 0) {
                std::fprintf(stderr, "bench_feedread: %s could not be read\n", qPrintable(feed));
                return 1;
            }
            episodes = podcast->m_pEpisodes->size();
            xmllint = std::min(xmllint, x);
            fresh = std::min(fresh, c);
            first = std::min(first, f);
            reread = std::min(reread, r);
        }
        const double firstRatio = first / xmllint;
        const double rereadRatio = reread / first;
        allMet = allMet && firstRatio <= 1.5 && rereadRatio <= 1.3;
        std::printf("%-16s %8zu %10.1f %10.1f %10.1f %10.1f %14.2f %14.2f %13.2f\n",
                    qPrintable(QFileInfo(feed).fileName()), episodes, xmllint, fresh, first, reread, firstRatio,
                    fresh / xmllint, rereadRatio);
    }
    std::printf("targets (first/xmllint <= 1.5, reread/first <= 1.3): %s\n", allMet ? "met" : "NOT met");
    return 0;
}
