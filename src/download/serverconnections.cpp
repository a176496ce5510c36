/*
 * Keeps a count per server under one mutex; a successful TryAcquire needs one matching Release, or
 * the slot stays taken.
 */
#include "download/serverconnections.h"

CServerConnections g_serverConnections;

bool CServerConnections::TryAcquire(const QString& server, unsigned limit)
{
    std::lock_guard lock(m_mutex);
    unsigned& count = m_counts[server];
    // Test and increment share one lock, so two threads cannot both take the last slot.
    if (count >= limit)
        return false;
    ++count;
    return true;
}

void CServerConnections::Release(const QString& server)
{
    std::lock_guard lock(m_mutex);
    unsigned& count = m_counts[server];
    if (count > 0)
        --count;
}

unsigned CServerConnections::Count(const QString& server) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_counts.find(server);
    return it == m_counts.end() ? 0 : it->second;
}
