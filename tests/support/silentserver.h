// A TCP server on 127.0.0.1 that accepts every connection and never answers: it reads and
// drops what clients send, and closes a connection only when the client does. It counts
// the connections open at once, so a test can see how many transfers a client runs
// against one server.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class CSilentServer {
public:
    CSilentServer();
    ~CSilentServer();
    CSilentServer(const CSilentServer&) = delete;
    CSilentServer& operator=(const CSilentServer&) = delete;

    int port() const { return m_port; }
    int Open() const { return m_open.load(); }
    int PeakOpen() const { return m_peak.load(); }
    int Accepted() const { return m_accepted.load(); }

private:
    void Run();

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::atomic<int> m_open{0};
    std::atomic<int> m_peak{0};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};
