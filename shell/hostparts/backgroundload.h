// One blocking load at a time (a fetch, a file read) on a thread this object owns, its
// result handed to the receiver's thread by a queued call. A newer load, Cancel or the
// object's end aborts the running one (through the abort flag it is given) and drops its
// result.
#pragma once

#include "framework/core/tsanannotate.h"

#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

template <typename Result>
class CBackgroundLoad {
public:
    using CLoad = std::function<Result(const std::atomic<bool>* abort)>;
    using CDone = std::function<void(Result)>;

    explicit CBackgroundLoad(QObject* receiver) : m_pReceiver(receiver) {}
    ~CBackgroundLoad() { Cancel(); }
    CBackgroundLoad(const CBackgroundLoad&) = delete;
    CBackgroundLoad& operator=(const CBackgroundLoad&) = delete;

    // done runs on the receiver's thread, unless the load was cancelled or replaced.
    void Start(CLoad load, CDone done)
    {
        Cancel();
        m_abort.store(false);
        const quint64 generation = m_nGeneration;
        m_bRunning = true;
        m_thread = std::thread([this, load = std::move(load), done = std::move(done), generation] {
            auto result = std::make_shared<Result>(load(&m_abort));
            TSAN_RELEASE(result.get());
            QMetaObject::invokeMethod(
                m_pReceiver,
                [this, done, generation, result] {
                    TSAN_ACQUIRE(result.get());
                    if (generation != m_nGeneration)
                        return;
                    m_bRunning = false;
                    done(std::move(*result));
                },
                Qt::QueuedConnection);
        });
    }

    // Aborts the running load and waits for its thread; its result is dropped.
    void Cancel()
    {
        m_abort.store(true);
        if (m_thread.joinable())
            m_thread.join();
        ++m_nGeneration;
        m_bRunning = false;
    }

    // A load was started and its result has not been handed over yet.
    bool IsRunning() const { return m_bRunning; }

private:
    QObject* m_pReceiver;
    std::thread m_thread;
    std::atomic<bool> m_abort{false};
    quint64 m_nGeneration = 0; // touched on the receiver's thread only
    bool m_bRunning = false;
};
