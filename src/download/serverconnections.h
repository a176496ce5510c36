// The process-wide count of running downloads per server key. All podcasts share it, so
// it has a lock of its own; a podcast's m_lock does not cover it. Lock order: a podcast's
// m_lock may be held while this table's lock is taken, never the other way round.
#pragma once

#include <QString>
#include <map>
#include <mutex>

class CServerConnections {
public:
    // Counts one more download against server when fewer than limit run there now.
    // An entry is made at 0 on first use and never removed.
    bool TryAcquire(const QString& server, unsigned limit);
    // Counts one download against server less (never below 0).
    void Release(const QString& server);
    unsigned Count(const QString& server) const;

private:
    mutable std::mutex m_mutex;
    std::map<QString, unsigned> m_counts;
};

extern CServerConnections g_serverConnections;
