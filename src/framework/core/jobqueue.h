// A queue of jobs run by a small pool of threads: at most a number of jobs at a time in all
// and a number per key (a server), the others waiting in the order they came. The threads
// are made as jobs need them, at most one per job that may run, and end when nothing is
// left to run, so an idle queue holds no thread.
#pragma once

#include "framework/core/thread.h"

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CJobQueue {
public:
    struct CJob {
        const void* owner = nullptr; // at most one job per owner waits or runs
        QString key;                 // jobs of one key share the per-key limit
        std::function<void()> run;   // runs on a thread of the queue
        std::function<void()> abort; // asks the running job to end soon (Stop); may be empty
    };

    CJobQueue() = default;
    ~CJobQueue() { Stop(); }
    CJobQueue(const CJobQueue&) = delete;
    CJobQueue& operator=(const CJobQueue&) = delete;

    // Queues a job; false (nothing queued) when its owner has one waiting or running. The
    // limits (1 at least) apply from now on to every job that starts.
    bool Queue(CJob job, unsigned maxRunning, unsigned maxPerKey);
    // Whether owner has a job waiting or running.
    bool Holds(const void* owner) const;
    // Whether owner has a job waiting (not started yet).
    bool IsWaiting(const void* owner) const;
    // Drops owner's waiting job, or waits until its running one has ended (the caller
    // asks it to end first). Not from a job of the queue.
    void Withdraw(const void* owner);
    // Drops every waiting job, aborts the running ones and waits until every thread of the
    // queue has ended. The queue takes jobs again afterwards.
    void Stop();

    // For measurements: the most jobs that ran at once since the queue was made.
    unsigned PeakRunning() const;

private:
    struct CRunning {
        const void* owner;
        QString key;
        std::function<void()> abort;
    };
    struct CWorker {
        CThread thread;
        bool bActive = false; // its routine has not decided to end yet
    };

    void Work(CWorker* worker);
    // The first waiting job whose key is under its limit; end() when none may start.
    std::deque<CJob>::iterator NextRunnable();

    mutable std::mutex m_mutex;
    std::condition_variable m_cv; // a job ended, was queued, or the queue stops
    std::deque<CJob> m_waiting;
    std::vector<CRunning> m_running;
    std::map<QString, unsigned> m_perKey;
    std::vector<std::unique_ptr<CWorker>> m_workers;
    unsigned m_nActiveWorkers = 0;
    unsigned m_nIdleWorkers = 0; // active workers waiting for a job they may start
    unsigned m_nMaxRunning = 1;
    unsigned m_nMaxPerKey = 1;
    unsigned m_nPeakRunning = 0;
    bool m_bStopping = false;
};
