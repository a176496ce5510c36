/*
 * Runs a child with its output and errors on two pipes and collects both in memory without a
 * thread of its own: the pipes are read when a caller waits, asks for the state or takes output.
 * Drain does the reading, and Reap takes the exit status once. waitForFinished alternates the two,
 * so a child that writes more than a pipe holds is not stuck while it is waited for.
 */
#include "spawnedprocess.h"

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

CSpawnedProcess::~CSpawnedProcess()
{
    if (m_pid > 0 && !m_bEnded) {
        ::kill(m_pid, SIGKILL);
        // Blocks until the killed child is collected, so that no zombie stays behind.
        Reap(true);
    }
    ClosePipes();
}

void CSpawnedProcess::start(const QString& program, const QStringList& arguments)
{
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        for (int fd : {out[0], out[1], err[0], err[1]})
            if (fd >= 0)
                ::close(fd);
        return;
    }
    std::vector<QByteArray> argumentBytes{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : argumentBytes)
        argv.push_back(argument.data());
    // posix_spawnp finds the end of the list by this null pointer. The others point into
    // argumentBytes, which is complete before the first is taken and outlives the call.
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes;
    if (m_bEnv)
        for (const QString& entry : m_env.toStringList())
            envBytes.push_back(entry.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& entry : envBytes)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 lack the close-on-exec flag, so 1 and 2 survive the exec while the
    // child's other pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    const int failed =
        ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), m_bEnv ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // The write ends are closed here in the parent; if one stayed open, read would never report
    // the end of the output.
    m_fdOut = out[0];
    m_fdErr = err[0];
    if (failed != 0) {
        ClosePipes();
        return;
    }
    m_pid = pid;
}

void CSpawnedProcess::Drain(int nWaitMs)
{
    // poll skips an entry with a negative descriptor, so one closed pipe does not disturb the
    // other.
    pollfd fds[2] = {{m_fdOut, POLLIN, 0}, {m_fdErr, POLLIN, 0}};
    if (m_fdOut < 0 && m_fdErr < 0)
        return;
    if (::poll(fds, 2, nWaitMs) <= 0)
        return;
    QByteArray* targets[2] = {&m_out, &m_err};
    int* descriptors[2] = {&m_fdOut, &m_fdErr};
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0)
            continue;
        char buffer[65536];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        // Zero means that every writer has closed its end. An interrupted read keeps the pipe for
        // the next call; another error closes it.
        if (n > 0) {
            targets[i]->append(buffer, n);
        } else if (n == 0 || errno != EINTR) {
            ::close(*descriptors[i]);
            *descriptors[i] = -1;
        }
    }
}

bool CSpawnedProcess::Reap(bool bBlock)
{
    if (m_bEnded)
        return true;
    if (m_pid <= 0)
        return false;
    int status = 0;
    const pid_t reaped = ::waitpid(m_pid, &status, bBlock ? 0 : WNOHANG);
    if (reaped != m_pid)
        return false;
    m_bEnded = true;
    // A child that exits with 3 gives exit code 3 and no crash; one ended by a signal gives -1 and
    // counts as crashed.
    m_bCrashed = !WIFEXITED(status);
    m_nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

bool CSpawnedProcess::waitForFinished(int nLimitMs)
{
    if (m_pid <= 0)
        return false;
    QElapsedTimer waited;
    waited.start();
    while (!Reap(false)) {
        if (waited.elapsed() > nLimitMs)
            return false;
        // This is also the pause between two looks at the child. With both pipes closed Drain
        // returns at once, and the sleep below keeps the loop from spinning.
        Drain(20);
        if (m_fdOut < 0 && m_fdErr < 0)
            ::usleep(10000);
    }
    // What the program wrote before it ended; a program of its own that it left running may
    // hold the pipes open, so this ends at a bound too.
    QElapsedTimer draining;
    draining.start();
    while ((m_fdOut >= 0 || m_fdErr >= 0) && draining.elapsed() < 5000)
        Drain(100);
    return true;
}

QProcess::ProcessState CSpawnedProcess::state()
{
    if (m_pid <= 0)
        return QProcess::NotRunning;
    Drain(0);
    return Reap(false) ? QProcess::NotRunning : QProcess::Running;
}

void CSpawnedProcess::terminate()
{
    // A child that has ended but is not yet reaped keeps its id, so the signal cannot reach
    // another process; after reaping, m_bEnded prevents it.
    if (m_pid > 0 && !m_bEnded)
        ::kill(m_pid, SIGTERM);
}

void CSpawnedProcess::kill()
{
    if (m_pid > 0 && !m_bEnded)
        ::kill(m_pid, SIGKILL);
}

QByteArray CSpawnedProcess::readAllStandardOutput()
{
    Drain(0);
    // Leaves the buffer empty, so each call returns what came since the one before.
    return std::exchange(m_out, {});
}

QByteArray CSpawnedProcess::readAllStandardError()
{
    Drain(0);
    return std::exchange(m_err, {});
}

void CSpawnedProcess::ClosePipes()
{
    for (int* fd : {&m_fdOut, &m_fdErr})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}
