// A child program for tests, started with posix_spawn: the child runs nothing of this
// process between its creation and the exec of the program. QProcess creates its child
// with a vfork-like clone, which ThreadSanitizer takes for a fork of a multi-threaded
// process and then ends this process at its next new thread; here the sanitizer sees no
// fork at all. The calls are QProcess's, for what the tests use: standard output and error
// are kept apart, standard input is empty.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <sys/types.h>

class CSpawnedProcess {
public:
    CSpawnedProcess() = default;
    // A program that still runs is killed and waited for.
    ~CSpawnedProcess();
    CSpawnedProcess(const CSpawnedProcess&) = delete;
    CSpawnedProcess& operator=(const CSpawnedProcess&) = delete;

    void setProcessEnvironment(const QProcessEnvironment& env) { m_env = env; m_bEnv = true; }
    // Starts program (a path, or a name looked up in PATH) with the arguments.
    void start(const QString& program, const QStringList& arguments);
    // Whether the start succeeded (it does not wait for more).
    bool waitForStarted() const { return m_pid > 0 || m_bEnded; }
    // Waits until the program has ended, reading its output; false when it still runs after
    // nLimitMs (a bound against a hang) or never started.
    bool waitForFinished(int nLimitMs = 30000);
    QProcess::ProcessState state();
    void terminate();
    void kill();
    qint64 processId() const { return m_pid; }
    int exitCode() const { return m_nExitCode; }
    QProcess::ExitStatus exitStatus() const { return m_bCrashed ? QProcess::CrashExit : QProcess::NormalExit; }
    QByteArray readAllStandardOutput();
    QByteArray readAllStandardError();

private:
    // Reads what the pipes hold, waiting at most nWaitMs for something to come.
    void Drain(int nWaitMs);
    // Takes the program's end when it has ended.
    bool Reap(bool bBlock);
    void ClosePipes();

    QProcessEnvironment m_env;
    bool m_bEnv = false;
    pid_t m_pid = -1;
    bool m_bEnded = false;
    bool m_bCrashed = false;
    int m_nExitCode = -1;
    int m_fdOut = -1;
    int m_fdErr = -1;
    QByteArray m_out;
    QByteArray m_err;
};
