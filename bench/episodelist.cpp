// bench_episodelist [--runs R]: the episode list's filling and painting on a real list
// window (off screen unless a display is set), best of R runs (default 9) each, the two sizes of a pair in turn:
//   fill   ShowPodcast of a podcast with 1,000 and with 10,000 episodes into the empty
//          list (sorted by date and filled); target: linear, fill(10,000) / fill(1,000) <= 12
//   paint  one full paint of the list (into an image, buffered as on screen) showing 100
//          and 10,000 episodes; target: paint(10,000) / paint(100) <= 1.2, as only the
//          visible rows are painted
// The smaller case of each pair is the reference measured in the same run.
#include "framework/core/resources.h"
#include "framework/core/wnd.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "views/episodelist.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The time of one run of work; prepare runs before it, untimed.
double Time(const std::function<void()>& work, const std::function<void()>& prepare)
{
    prepare();
    const auto start = Clock::now();
    work();
    return Ms(Clock::now() - start);
}

const char* const kWords[] = {"news", "science", "interview", "history", "music", "story",
                              "guest", "season", "journey", "review", "future", "city"};

// Episodes like a long-running feed's: dated a day apart in shuffled order, all statuses,
// a few running downloads, durations and sizes. Fixed seed: the same every run.
std::unique_ptr<CPodcast> MakePodcast(int episodes)
{
    auto podcast = std::make_unique<CPodcast>();
    podcast->m_strTitle = QStringLiteral("Benchmark");
    std::mt19937 rng(42);
    std::vector<int> days(static_cast<size_t>(episodes));
    for (int i = 0; i < episodes; ++i)
        days[static_cast<size_t>(i)] = i;
    std::shuffle(days.begin(), days.end(), rng);
    for (int i = 0; i < episodes; ++i) {
        auto* e = new CEpisode(podcast.get());
        e->m_strTitle = QStringLiteral("%1 %2 and %3 #%4")
                            .arg(kWords[rng() % 12], kWords[rng() % 12], kWords[rng() % 12])
                            .arg(i);
        e->m_timePublished = 1'500'000'000 + qint64(days[static_cast<size_t>(i)]) * 86400;
        e->m_nStatus = static_cast<int>(rng() % 5);
        e->m_nResult = e->m_nStatus.load() == EPISODE_FAILED ? -1 : 0;
        e->m_nPercent = static_cast<int>(rng() % 101);
        e->m_nSize = static_cast<qint64>(rng() % 200'000'000);
        e->m_strDuration = QString::asprintf("%02u:%02u:%02u", unsigned(rng() % 3), unsigned(rng() % 60),
                                             unsigned(rng() % 60));
        e->m_strSummary = QStringLiteral("A summary of episode %1 about %2.").arg(i).arg(kWords[rng() % 12]);
        podcast->m_pEpisodes->push_back(e);
    }
    return podcast;
}

// A shown top-level window holding the list, as the panel holds it.
class CBenchHost : public CWnd {
public:
    CBenchHost() { CreateEx(0, QStringLiteral("bench"), WS_VISIBLE, CRect{0, 0, 800, 480}, nullptr, 0); }
};

} // namespace

int main(int argc, char** argv)
{
    int runs = 9;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AfxAddResourceModule(QStringLiteral(":/host"));
    AfxAddResourceModule(QStringLiteral(":/podcast"));

    CBenchHost host;
    CEpisodeList list;
    if (!list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect{0, 0, 800, 480}, &host, 11501)) {
        std::fprintf(stderr, "cannot create the episode list\n");
        return 1;
    }
    list.SetFocus();

    // The two sizes of each pair take turns, so that both meet the same machine load.
    auto pair = [&](const std::function<void(CPodcast&)>& prepare, const std::function<void(CPodcast&)>& work,
                    CPodcast& reference, CPodcast& measured) {
        double best[2] = {1e300, 1e300};
        CPodcast* podcasts[2] = {&reference, &measured};
        for (int i = 0; i < runs; ++i)
            for (int k = 0; k < 2; ++k)
                best[k] = std::min(best[k], Time([&] { work(*podcasts[k]); }, [&] { prepare(*podcasts[k]); }));
        return std::pair{best[0], best[1]};
    };
    auto emptyList = [&](CPodcast&) { list.ShowPodcast(nullptr); };
    auto fill = [&](CPodcast& podcast) { list.ShowPodcast(&podcast); };
    QImage image(list.GetWidget()->size(), QImage::Format_RGB32);
    auto show = [&](CPodcast& podcast) {
        list.ShowPodcast(&podcast);
        // Some selected rows and a focused one, as a user leaves them.
        for (int i = 1; i < 6; i += 2)
            list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
        list.SetItemState(4, LVIS_FOCUSED, LVIS_FOCUSED);
    };
    auto paint = [&](CPodcast&) { list.GetWidget()->render(&image); };

    auto small = MakePodcast(1000);
    auto large = MakePodcast(10000);
    auto page = MakePodcast(100);
    const auto [fillSmall, fillLarge] = pair(emptyList, fill, *small, *large);
    const auto [paintPage, paintLarge] = pair(show, paint, *page, *large);
    list.ShowPodcast(nullptr);

    std::printf("fill   1,000 episodes  %9.3f ms (reference)\n", fillSmall);
    std::printf("fill  10,000 episodes  %9.3f ms  ratio %.2f (target <= 12)\n", fillLarge, fillLarge / fillSmall);
    std::printf("paint    100 episodes  %9.3f ms (reference)\n", paintPage);
    std::printf("paint 10,000 episodes  %9.3f ms  ratio %.2f (target <= 1.2)\n", paintLarge, paintLarge / paintPage);
    return 0;
}
