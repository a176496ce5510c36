// Threads and locks. Every thread has an owner that joins it; nothing is detached.
#pragma once

#include "framework/core/export.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Re-entrant critical section.
class CCriticalSection {
public:
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    std::recursive_mutex& native() { return m_mutex; }

private:
    std::recursive_mutex m_mutex;
};

class CSingleLock {
public:
    explicit CSingleLock(CCriticalSection& cs) : m_lock(cs.native()) {}

private:
    std::lock_guard<std::recursive_mutex> m_lock;
};

// A thread handle: starts a routine at once, tells whether it still runs, and is joined by
// its owner (at the latest by its destructor).
class PODCAST_API CThread {
public:
    CThread() = default;
    ~CThread() { Join(); }
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Joins an earlier routine first, then starts the new one. Refused (false) when called
    // from the thread's own routine.
    bool Start(std::function<void()> routine);
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
    void Join();

private:
    std::mutex m_joinMutex; // Start and Join may be called from different threads
    std::thread m_thread;
    std::atomic<bool> m_running{false};
};

// Waits until every thread in the list has ended.
void WaitForThreads(const std::vector<CThread*>& threads);

void Sleep(unsigned milliseconds);
