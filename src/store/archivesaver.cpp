#include "store/archivesaver.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex g_handlerMutex;
ArchiveChangeHandler g_handler = nullptr;
void* g_handlerContext = nullptr;
std::atomic<bool> g_bSaveFailed{false};

} // namespace

void NoteArchiveChanged()
{
    std::lock_guard lock(g_handlerMutex);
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
void SetPodcastArchiveSaveFailed(bool failed) { g_bSaveFailed = failed; }
