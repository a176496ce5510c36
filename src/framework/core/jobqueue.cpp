/*
 * Runs queued jobs on reusable worker threads, with one mutex guarding the lists, counts and
 * limits. Queue adds a job and wakes or starts a worker; Work takes what NextRunnable picks, runs
 * it unlocked and then records its end. One condition variable serves both idle workers and
 * Withdraw, so wake-ups go to all of them.
 */
#include "framework/core/jobqueue.h"

#include <algorithm>

bool CJobQueue::Queue(CJob job, unsigned maxRunning, unsigned maxPerKey)
{
    std::lock_guard lock(m_mutex);
    if (m_bStopping)
        return false;
    const auto owned = [&](const auto& entry) { return entry.owner == job.owner; };
    if (std::any_of(m_waiting.begin(), m_waiting.end(), owned) || std::any_of(m_running.begin(), m_running.end(), owned))
        return false;
    m_nMaxRunning = std::max(1u, maxRunning);
    m_nMaxPerKey = std::max(1u, maxPerKey);
    m_waiting.push_back(std::move(job));
    if (m_nIdleWorkers > 0) {
        m_cv.notify_all();
        return true;
    }
    // Busy workers look for another job when theirs ends, so one of them will reach this job.
    if (m_nActiveWorkers >= m_nMaxRunning)
        return true;
    // A worker whose routine has ended (or is ending: it holds no lock any more) is started
    // again; Start joins the routine that ran before.
    auto slot = std::find_if(m_workers.begin(), m_workers.end(), [](const auto& w) { return !w->bActive; });
    if (slot == m_workers.end()) {
        m_workers.push_back(std::make_unique<CWorker>());
        slot = m_workers.end() - 1;
    }
    CWorker* worker = slot->get();
    // Set under the lock before the thread starts, so that another Queue call cannot pick the same
    // slot.
    worker->bActive = true;
    ++m_nActiveWorkers;
    worker->thread.Start([this, worker] { Work(worker); });
    return true;
}

// The caller holds m_mutex. With a per-key limit of 2 and two jobs of key A running, waiting A, A,
// B yields B; the A jobs keep their places.
std::deque<CJobQueue::CJob>::iterator CJobQueue::NextRunnable()
{
    if (m_running.size() >= m_nMaxRunning)
        return m_waiting.end();
    return std::find_if(m_waiting.begin(), m_waiting.end(), [this](const CJob& job) {
        const auto count = m_perKey.find(job.key);
        return count == m_perKey.end() || count->second < m_nMaxPerKey;
    });
}

void CJobQueue::Work(CWorker* worker)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto next = NextRunnable();
        if (next == m_waiting.end()) {
            // Nothing may start now: with jobs waiting for a busy key a worker stays for
            // them, unless there are more workers than jobs may run at once.
            if (m_waiting.empty() || m_bStopping || m_nActiveWorkers > m_nMaxRunning) {
                // Both changes happen under the lock that found nothing to run, so a later Queue
                // sees this slot as free. If the limit drops from 4 to 2 with four running, the
                // first two workers to finish end here.
                worker->bActive = false;
                --m_nActiveWorkers;
                return;
            }
            ++m_nIdleWorkers;
            m_cv.wait(lock);
            --m_nIdleWorkers;
            continue;
        }
        CJob job = std::move(*next);
        m_waiting.erase(next);
        // The entry keeps abort within reach of Stop, while owner and key stay in job for the
        // clean-up below.
        m_running.push_back({job.owner, job.key, std::move(job.abort)});
        ++m_perKey[job.key];
        m_nPeakRunning = std::max(m_nPeakRunning, static_cast<unsigned>(m_running.size()));
        lock.unlock();
        job.run();
        job.run = nullptr; // what the routine holds goes outside the lock
        lock.lock();
        // Searched afresh, because other workers may have changed the vector while the lock was
        // released.
        const auto ended = std::find_if(m_running.begin(), m_running.end(),
                                        [&](const CRunning& r) { return r.owner == job.owner; });
        if (ended != m_running.end())
            m_running.erase(ended);
        if (auto count = m_perKey.find(job.key); count != m_perKey.end() && count->second > 0)
            --count->second;
        m_cv.notify_all();
    }
}

bool CJobQueue::Holds(const void* owner) const
{
    std::lock_guard lock(m_mutex);
    const auto owned = [&](const auto& entry) { return entry.owner == owner; };
    return std::any_of(m_waiting.begin(), m_waiting.end(), owned) || std::any_of(m_running.begin(), m_running.end(), owned);
}

bool CJobQueue::IsWaiting(const void* owner) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_waiting.begin(), m_waiting.end(), [&](const CJob& job) { return job.owner == owner; });
}

void CJobQueue::Withdraw(const void* owner)
{
    std::unique_lock lock(m_mutex);
    const auto owned = [&](const auto& entry) { return entry.owner == owner; };
    // Destroyed before the lock object, as it is declared later; hence the explicit unlock at the
    // end.
    CJob dropped;
    if (const auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(), owned); waiting != m_waiting.end()) {
        dropped = std::move(*waiting);
        m_waiting.erase(waiting);
    }
    m_cv.wait(lock, [&] { return std::none_of(m_running.begin(), m_running.end(), owned); });
    lock.unlock(); // the dropped job's routine goes outside the lock
}

// The lock is released before waiting for the threads, since workers need it to finish. Abort
// routines run under it, so they must not call back into the queue.
void CJobQueue::Stop()
{
    std::deque<CJob> dropped;
    std::vector<CThread*> threads;
    {
        std::lock_guard lock(m_mutex);
        m_bStopping = true;
        dropped.swap(m_waiting);
        for (const CRunning& running : m_running)
            if (running.abort)
                running.abort();
        m_cv.notify_all();
        for (const auto& worker : m_workers)
            threads.push_back(&worker->thread);
    }
    dropped.clear();
    WaitForThreads(threads);
    std::lock_guard lock(m_mutex);
    m_bStopping = false;
}

unsigned CJobQueue::PeakRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_nPeakRunning;
}
