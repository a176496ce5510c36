#include "panel/checktimer.h"

#include "panel/panelglobals.h"
#include "store/podcast.h"
#include "store/settings.h"
#include "views/podcastlist.h"

#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <atomic>

namespace {

constexpr qint64 kMinuteMs = 60000;
std::atomic<qint64> g_nTestMinuteMs{0};

qint64 MinuteMs()
{
    const qint64 test = g_nTestMinuteMs.load();
    return test > 0 ? test : kMinuteMs;
}

// The wall clock: a check that fell due while the computer slept is made up on waking.
qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

bool CheckRuns()
{
    const std::vector<CPodcast*> podcasts = g_pPodcastList->GetPodcasts();
    return std::any_of(podcasts.begin(), podcasts.end(), [](const CPodcast* p) { return p->m_bFetching != FALSE; });
}

} // namespace

CCheckTimer::CCheckTimer() : m_pTimer(std::make_unique<QTimer>())
{
    m_pTimer->setSingleShot(true);
    QObject::connect(m_pTimer.get(), &QTimer::timeout, [this] { OnTimer(); });
}

CCheckTimer::~CCheckTimer() = default;

void CCheckTimer::SetMinuteForTests(qint64 nMs) { g_nTestMinuteMs = nMs; }

void CCheckTimer::Start()
{
    m_nLastCheckMs = NowMs();
    Arm();
}

void CCheckTimer::Arm()
{
    const qint64 minute = MinuteMs();
    const qint64 now = NowMs();
    const qint64 due = NextCheckDue(m_nLastCheckMs, ReadCheckInterval() * minute, now);
    // Off, or far off: looked at again in a minute, in case the setting changes.
    const qint64 wait = due < 0 ? minute : std::min(due - now, minute);
    m_pTimer->start(static_cast<int>(std::max<qint64>(wait, 0)));
}

void CCheckTimer::OnTimer()
{
    const qint64 now = NowMs();
    const qint64 due = NextCheckDue(m_nLastCheckMs, ReadCheckInterval() * MinuteMs(), now);
    if (due >= 0 && due <= now && g_pPodcastList && g_pPodcastList->GetSafeHwnd()) {
        // A check that still runs is not doubled: the next one counts from now.
        if (!CheckRuns())
            g_pPodcastList->UpdateAll();
        m_nLastCheckMs = now;
    }
    Arm();
}
