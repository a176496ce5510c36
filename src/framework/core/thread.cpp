/*
 * Runs a routine on an owned std::thread, with one mutex serialising starts and joins and an
 * atomic flag telling whether the routine is still going.
 */
#include "framework/core/thread.h"

#include <chrono>

bool CThread::Start(std::function<void()> routine)
{
    std::lock_guard lock(m_joinMutex);
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            return false; // a routine cannot restart its own thread
        m_thread.join();
    }
    // Set before the thread exists: set afterwards, it could overwrite the false stored by a
    // routine that has already finished.
    m_running.store(true, std::memory_order_release);
    m_thread = std::thread([this, routine = std::move(routine)] {
        routine();
        m_running.store(false, std::memory_order_release);
    });
    return true;
}

void CThread::Join()
{
    std::lock_guard lock(m_joinMutex);
    // A thread cannot join itself, so a call from the routine returns without waiting.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void WaitForThreads(const std::vector<CThread*>& threads)
{
    for (CThread* t : threads)
        if (t)
            t->Join();
}

void Sleep(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
