/*
 * A single background thread polls the wake pipe, the listening socket and every accepted
 * connection, all kept in one vector, and discards whatever arrives. The constructor has the
 * sockets ready before it starts that thread; the destructor writes one byte to the pipe, joins
 * the thread and closes the descriptors after that. Only the thread changes the counters, which
 * are atomic because tests read them meanwhile.
 */
#include "silentserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

CSilentServer::CSilentServer()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address leaves the port at 0, so bind takes a free one and getsockname reads back which.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listen, 4096) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("silent server: no socket on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Run(); });
}

CSilentServer::~CSilentServer()
{
    const char stop = 0;
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &stop, 1);
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    ::close(m_listen);
}

void CSilentServer::Run()
{
    std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents)
            break;
        // The first two entries are the pipe and the listening socket, so connections start at
        // index 2.
        for (size_t i = 2; i < fds.size();) {
            char buffer[4096];
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && ::recv(fds[i].fd, buffer, sizeof buffer, 0) <= 0) {
                ::close(fds[i].fd);
                // The last entry takes the freed place, and i stays put so that this entry is
                // looked at too.
                fds[i] = fds.back();
                fds.pop_back();
                --m_open;
                continue;
            }
            fds[i].revents = 0;
            ++i;
        }
        // Closed connections are counted off first: a client that closed one and opened the
        // next is never seen with both open.
        if (fds[1].revents & POLLIN) {
            // Takes every waiting connection; the loop ends because accept4 on a non-blocking
            // socket fails once none is left.
            for (int client; (client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
                fds.push_back({client, POLLIN, 0});
                ++m_accepted;
                const int open = ++m_open;
                int peak = m_peak.load();
                while (open > peak && !m_peak.compare_exchange_weak(peak, open)) {
                }
            }
        }
    }
    for (size_t i = 2; i < fds.size(); ++i)
        ::close(fds[i].fd);
}
