/*
 * Passes change notes from any thread to one registered handler, and writes archive snapshots one
 * at a time. Queue leaves a snapshot in a single slot and wakes Run, which hands it to Write;
 * SaveNow empties that slot and calls Write on its caller's thread. Both take m_writeMutex before
 * m_mutex, and keeping that order is what prevents a deadlock between them.
 */
#include "store/archivesaver.h"

#include "framework/core/wnd.h"
#include "store/archivesnapshot.h"

#include <atomic>

namespace {

std::mutex g_handlerMutex;
ArchiveChangeHandler g_handler = nullptr;
void* g_handlerContext = nullptr;
std::atomic<bool> g_bSaveFailed{false};

} // namespace

void NoteArchiveChanged()
{
    std::lock_guard lock(g_handlerMutex);
    // Called with g_handlerMutex held, so once SetArchiveChangeHandler returns, no call with the
    // old context is still running. A handler that notes a change itself would lock the mutex
    // twice.
    if (g_handler)
        g_handler(g_handlerContext);
}

void SetArchiveChangeHandler(ArchiveChangeHandler handler, void* context)
{
    std::lock_guard lock(g_handlerMutex);
    g_handler = handler;
    g_handlerContext = context;
}

bool PodcastArchiveSaveFailed() { return g_bSaveFailed.load(); }

CArchiveSaver::CArchiveSaver(QString path, const CArchiveFileStamp& stamp, HWND hNotify, UINT nMessage)
    : m_strPath(std::move(path)), m_hNotify(hNotify), m_nMessage(nMessage), m_stamp(stamp)
{
    m_thread = std::thread([this] { Run(); });
}

CArchiveSaver::~CArchiveSaver()
{
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CArchiveSaver::Queue(std::unique_ptr<CArchiveSnapshot> snapshot)
{
    {
        std::lock_guard lock(m_mutex);
        m_pPending = std::move(snapshot);
    }
    m_wake.notify_all();
}

CArchiveResult CArchiveSaver::SaveNow(std::unique_ptr<CArchiveSnapshot> snapshot)
{
    std::lock_guard write(m_writeMutex);
    {
        std::lock_guard lock(m_mutex);
        m_pPending.reset();
    }
    return Write(*snapshot);
}

CArchiveResult CArchiveSaver::Write(const CArchiveSnapshot& snapshot)
{
    CArchiveResult result = WriteArchiveSnapshot(m_strPath, snapshot, &m_stamp);
    // The stamp moves on only after a successful write; after a failure the next save is checked
    // against the same stamp as this one.
    if (result.nStatus == ARCHIVE_OK)
        m_stamp = result.stamp;
    g_bSaveFailed = result.nStatus != ARCHIVE_OK;
    return result;
}

void CArchiveSaver::Run()
{
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_bStop || m_pPending; });
        if (m_bStop)
            return;
        // Taken under the write lock, so that SaveNow cannot start between taking it and
        // writing it and be overtaken by this older snapshot.
        lock.unlock();
        std::lock_guard write(m_writeMutex);
        lock.lock();
        std::unique_ptr<CArchiveSnapshot> snapshot = std::move(m_pPending);
        lock.unlock();
        // The slot can be empty by now: SaveNow may have held the write lock and dropped the
        // snapshot that ended the wait.
        if (!snapshot)
            continue;
        auto result = std::make_unique<CArchiveResult>(Write(*snapshot));
        snapshot.reset(); // freed here, not on the thread that took it
        ::PostMessage(m_hNotify, m_nMessage, 0, std::move(result));
    }
}
