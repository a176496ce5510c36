/*
 * Checks the job queue with jobs that block until the test lets them go, so the counts taken
 * meanwhile do not depend on timing. A held job counts itself as started and running, wakes the
 * test and sleeps until released or aborted. The tests first wait for the expected number of
 * starts, then look at the queue, and end the jobs through Release, or through Stop, which reaches
 * each job's abort function.
 */
#include "framework/core/jobqueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Jobs that hold until the test lets them end, counting how many run at once in all and
// per key.
class CHeldJobs {
public:
    CJobQueue::CJob Job(const void* owner, const QString& key)
    {
        CJobQueue::CJob job;
        job.owner = owner;
        job.key = key;
        job.run = [this, key] {
            std::unique_lock lock(m_mutex);
            ++m_nRunning;
            ++m_perKey[key];
            m_nPeak = std::max(m_nPeak, m_nRunning);
            m_nPeakPerKey = std::max(m_nPeakPerKey, m_perKey[key]);
            ++m_nStarted;
            m_cv.notify_all();
            // The wait gives up the mutex while it sleeps; otherwise a second job could not enter
            // and the peaks would stay at 1.
            m_cv.wait(lock, [this] { return m_bRelease || m_bAbort; });
            --m_nRunning;
            --m_perKey[key];
        };
        job.abort = [this] {
            std::lock_guard lock(m_mutex);
            m_bAbort = true;
            m_cv.notify_all();
        };
        return job;
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_bRelease = true;
        m_cv.notify_all();
    }
    bool WaitStarted(int n)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_nStarted >= n; });
    }
    int Started()
    {
        std::lock_guard lock(m_mutex);
        return m_nStarted;
    }
    int Peak() { std::lock_guard lock(m_mutex); return m_nPeak; }
    int PeakPerKey() { std::lock_guard lock(m_mutex); return m_nPeakPerKey; }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<QString, int> m_perKey;
    int m_nRunning = 0;
    int m_nPeak = 0;
    int m_nPeakPerKey = 0;
    int m_nStarted = 0;
    bool m_bRelease = false;
    bool m_bAbort = false;
};

} // namespace

TEST(JobQueue, RunsAtMostTheLimitsAtOnceAndOneJobPerOwner)
{
    // Declared before the queue so that it is destroyed after it, because the queued jobs point
    // into it.
    CHeldJobs held;
    CJobQueue queue;
    int owners[12];
    // Six jobs get key "a" and six "b", with limits of 3 in all and 2 per key.
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(queue.Queue(held.Job(&owners[i], i % 2 ? "a" : "b"), 3, 2));
    EXPECT_FALSE(queue.Queue(held.Job(&owners[0], "b"), 3, 2)); // owner 0 has one already
    ASSERT_TRUE(held.WaitStarted(3));
    EXPECT_TRUE(queue.IsWaiting(&owners[11]));
    // The last waiting one goes without running; a running one would be waited for.
    queue.Withdraw(&owners[11]);
    EXPECT_FALSE(queue.Holds(&owners[11]));
    // The flag stays set, so jobs that start later run straight through.
    held.Release();
    for (int i = 0; i < 11; ++i)
        queue.Withdraw(&owners[i]);
    EXPECT_EQ(held.Started(), 11);
    EXPECT_EQ(held.Peak(), 3);
    EXPECT_LE(held.PeakPerKey(), 2);
    EXPECT_EQ(queue.PeakRunning(), 3u);
}

TEST(JobQueue, StopDropsTheWaitingAndAbortsTheRunning)
{
    CHeldJobs held;
    CJobQueue queue;
    int owners[6];
    // All six share one key; two start and four are still waiting when Stop comes.
    for (int& owner : owners)
        queue.Queue(held.Job(&owner, "k"), 2, 2);
    ASSERT_TRUE(held.WaitStarted(2));
    queue.Stop();
    EXPECT_EQ(held.Started(), 2);
    for (const int& owner : owners)
        EXPECT_FALSE(queue.Holds(&owner));
    // Afterwards it takes jobs again.
    std::atomic<bool> ran{false};
    CJobQueue::CJob job;
    job.owner = &owners[0];
    job.run = [&] { ran = true; };
    EXPECT_TRUE(queue.Queue(std::move(job), 2, 2));
    while (queue.Holds(&owners[0]))
        std::this_thread::yield();
    EXPECT_TRUE(ran.load());
}
