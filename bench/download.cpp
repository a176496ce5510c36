// Download benchmark: N files of M MB from a loopback HTTP server, fetched by the
// podcast's download queue (limit N) and by `curl --parallel --parallel-max N` on the same
// files from the same server, in the same run. Prints the wall-time and CPU-time ratios
// (engine / curl, medians over the rounds). Not a test: nothing here passes or fails.
//
// The server runs in a child process forked before any thread starts, so neither
// client's CPU time includes the serving. Both clients write into the same folder.
//
//   bench_download [--files 8] [--mb 64] [--rounds 3] [--dir FOLDER]
#include "framework/core/wnd.h"
#include "store/globals.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// posix_spawnp takes the environment as an argument, and POSIX leaves this declaration to the
// program.
extern char** environ;

namespace {

struct Options {
    int files = 8;
    int megabytes = 64;
    int rounds = 3;
    QString dir;
};

// ok starts as false, so a round that returns early counts as failed.
struct Sample {
    double wall = 0;
    double cpu = 0;
    bool ok = false;
};

double Seconds(const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; }

double CpuOf(const rusage& ru) { return Seconds(ru.ru_utime) + Seconds(ru.ru_stime); }

// A PCM WAV file of the given size, so the engine's file check accepts it as audio.
std::string MakeBody(size_t size)
{
    // The size must cover the 44-byte header; main passes at least 1 MiB.
    std::string body(size, '\0');
    // The fields are copied in the machine's byte order; RIFF is little-endian, so this fits
    // little-endian machines.
    auto put32 = [&body](size_t at, uint32_t v) { std::memcpy(&body[at], &v, 4); };
    auto put16 = [&body](size_t at, uint16_t v) { std::memcpy(&body[at], &v, 2); };
    std::memcpy(&body[0], "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes: a body of 67,108,864 bytes stores 67,108,856.
    put32(4, uint32_t(size - 8));
    std::memcpy(&body[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, 44100);
    // Bytes per second: two channels of 16-bit samples make 4 bytes a frame, so 44,100 * 4 =
    // 176,400.
    put32(28, 44100 * 4);
    put16(32, 4);
    put16(34, 16);
    std::memcpy(&body[36], "data", 4);
    put32(40, uint32_t(size - 44));
    // The xorshift generator needs a start value other than 0, as 0 would yield nothing but zeros.
    uint32_t x = 2463534242u;
    // The bound keeps the 4-byte copy inside the body; a remainder of up to 3 bytes stays zero.
    for (size_t i = 44; i + 4 <= size; i += 4) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        std::memcpy(&body[i], &x, 4);
    }
    return body;
}

// Runs in the forked child: serves /f<i>.wav from memory until killed.
[[noreturn]] void Serve(const std::string& body, int portPipe)
{
    httplib::Server server;
    // Up to 32 connections are served at once; with more files than that, the rest wait for a free
    // thread.
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server.Get(R"(/f\d+\.wav)", [&body](const httplib::Request&, httplib::Response& res) {
        // The body is shared by all responses, not copied into each. A call sends at most 1 MiB,
        // and the library calls again with the next offset until the full length is out. Capturing
        // by reference is valid because Serve never returns.
        res.set_content_provider(body.size(), "audio/wav",
                                 [&body](size_t offset, size_t length, httplib::DataSink& sink) {
                                     return sink.write(body.data() + offset, std::min<size_t>(length, 1 << 20));
                                 });
    });
    // The system picks a free port. The socket is bound before the number is sent, so the parent
    // never learns a port that is not yet taken. On failure the negative result goes through the
    // pipe and the parent rejects it.
    int port = server.bind_to_any_port("127.0.0.1");
    if (write(portPipe, &port, sizeof port) != sizeof port)
        _exit(1);
    close(portPipe);
    server.listen_after_bind();
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
    // otherwise run or be flushed twice.
    _exit(0);
}

QString Url(int port, int i) { return QStringLiteral("http://127.0.0.1:%1/f%2.wav").arg(port).arg(i); }

Sample RunEngine(int port, const Options& o, const QString& folder)
{
    QDir().mkpath(folder);
    QEventLoop loop;
    int handedOver = 0;
    // Stands in for the main window during the run. The message carries a heap-allocated list that
    // the receiver owns and deletes. The loop ends at the first such message, so all files must
    // arrive in that one list for the round to count.
    CMessageWnd host([&](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
        if (message == WM_HOST_NEW_FILES) {
            auto* files = reinterpret_cast<CStringList*>(lParam);
            handedOver = int(files->size());
            delete files;
            loop.quit();
        }
        return 0;
    });
    AfxSetMainWnd(host.GetSafeHwnd());

    CPodcast podcast;
    podcast.m_strUrl = QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(port);
    podcast.m_strServer = QStringLiteral("http://127.0.0.1:%1").arg(port);
    // The slash is needed because the local path is made by appending the file name directly.
    podcast.m_strFolder = folder + u'/';
    for (int i = 0; i < o.files; ++i) {
        auto* e = new CEpisode(&podcast);
        e->m_strUrl = Url(port, i);
        e->m_strFileName = QStringLiteral("f%1.wav").arg(i);
        e->m_strExtension = QStringLiteral("wav");
        e->m_strLocalPath = podcast.m_strFolder + e->m_strFileName;
        e->m_nStatus = EPISODE_WAITING;
        podcast.m_pEpisodes->push_back(e);
    }
    // Ends the wait after five minutes; handedOver is then still 0 and the round fails. With the
    // loop as context, a timer left from a finished round goes away with its loop.
    QTimer::singleShot(300000, &loop, &QEventLoop::quit); // a bound against a hang

    // RUSAGE_SELF covers the threads of this process but not the curl or server processes, so
    // neither adds to the engine's figure.
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer wall;
    wall.start();
    podcast.StartDownloads(*podcast.m_pEpisodes);
    loop.exec();
    Sample s;
    s.wall = double(wall.nsecsElapsed()) / 1e9;
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    s.cpu = CpuOf(after) - CpuOf(before);
    s.ok = handedOver == o.files;
    // Comes after both readings, so it does not count towards the result.
    podcast.CancelDownloads(*podcast.m_pEpisodes);
    // A file that arrived with the wrong length fails the round. The cast to qint64 comes first
    // because 2048 MB, or 2^31 bytes, would already overflow an int.
    for (CEpisode* e : *podcast.m_pEpisodes)
        s.ok = s.ok && QFileInfo(e->m_strLocalPath).size() == qint64(o.megabytes) * 1024 * 1024;
    // The window is unregistered before host is destroyed at the end of the function.
    AfxSetMainWnd(0);
    QDir(folder).removeRecursively();
    return s;
}

Sample RunCurl(int port, const Options& o, const QString& folder)
{
    QDir().mkpath(folder);
    // --fail turns an HTTP error into a non-zero exit code; otherwise curl would save the error
    // page and report success.
    std::vector<std::string> args = {"curl", "--silent", "--fail", "--parallel", "--parallel-max",
                                     std::to_string(o.files)};
    for (int i = 0; i < o.files; ++i) {
        args.push_back("-o");
        args.push_back(QStringLiteral("%1/f%2.wav").arg(folder).arg(i).toStdString());
        args.push_back(Url(port, i).toStdString());
    }
    // These pointers lead into the strings of args, which must therefore not change until the
    // spawn. The array has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    Sample s;
    QElapsedTimer wall;
    wall.start();
    // Its progress output is not part of the work measured.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Returns the error number directly, and looks for curl in PATH.
    int spawned = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return s;
    int status = 0;
    rusage ru {};
    // Reports the usage of this one child, so no difference to earlier rounds is needed. Unlike
    // the engine's figures, these include starting the process.
    wait4(pid, &status, 0, &ru);
    s.wall = double(wall.nsecsElapsed()) / 1e9;
    s.cpu = CpuOf(ru);
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    for (int i = 0; i < o.files; ++i)
        s.ok = s.ok && QFileInfo(QStringLiteral("%1/f%2.wav").arg(folder).arg(i)).size() == qint64(o.megabytes) * 1024 * 1024;
    QDir(folder).removeRecursively();
    return s;
}

// Averages the two middle values when the count is even: {1, 2, 3, 4} gives 2.5. It needs at least
// one value, which holds as rounds is at least 1.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--files")
            o.files = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--mb")
            o.megabytes = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--rounds")
            o.rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--dir")
            o.dir = QString::fromLocal8Bit(argv[i + 1]);
    }

    // Fork the server before any thread exists.
    const std::string body = MakeBody(size_t(o.megabytes) * 1024 * 1024);
    // Carries one int, the port, from the child to the parent.
    int fds[2];
    if (pipe(fds) != 0)
        return 1;
    // If the fork fails, no child writes the port; the read below then meets the end of the pipe
    // and the start is reported as failed.
    pid_t server = fork();
    if (server == 0) {
        close(fds[0]);
        Serve(body, fds[1]);
    }
    // The parent must close its writing end, or a child that died early would leave the read
    // waiting forever.
    close(fds[1]);
    int port = 0;
    if (read(fds[0], &port, sizeof port) != sizeof port || port <= 0) {
        std::fprintf(stderr, "the loopback server did not start\n");
        return 1;
    }
    close(fds[0]);

    // The engine reads its limit once, as from the system setting.
    setenv("MAX_CONNECTIONS_PER_SERVER", std::to_string(o.files).c_str(), 1);
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    const QString root = o.dir.isEmpty() ? temp.path() : o.dir;

    std::printf("download benchmark: %d files x %d MB from 127.0.0.1:%d, limit %d, into %s\n", o.files, o.megabytes,
                port, o.files, qPrintable(root));
    std::vector<double> engineWall, engineCpu, curlWall, curlCpu;
    bool ok = true;
    for (int round = 0; round < o.rounds; ++round) {
        // Alternate who goes first, so neither profits from the other's warm caches.
        Sample e, c;
        // Even rounds start with curl, odd ones with the engine; an even number of rounds gives
        // each the first place equally often.
        if (round % 2 == 0) {
            c = RunCurl(port, o, root + QStringLiteral("/curl"));
            e = RunEngine(port, o, root + QStringLiteral("/engine"));
        } else {
            e = RunEngine(port, o, root + QStringLiteral("/engine"));
            c = RunCurl(port, o, root + QStringLiteral("/curl"));
        }
        std::printf("round %d: engine wall %.3f s cpu %.3f s%s | curl wall %.3f s cpu %.3f s%s\n", round + 1, e.wall,
                    e.cpu, e.ok ? "" : " (FAILED)", c.wall, c.cpu, c.ok ? "" : " (FAILED)");
        ok = ok && e.ok && c.ok;
        engineWall.push_back(e.wall);
        engineCpu.push_back(e.cpu);
        curlWall.push_back(c.wall);
        curlCpu.push_back(c.cpu);
    }
    kill(server, SIGTERM);
    // Collects the ended server so that no zombie stays behind.
    waitpid(server, nullptr, 0);

    std::printf("wall-time ratio engine/curl (medians): %.3f (target <= 1.15)\n", Median(engineWall) / Median(curlWall));
    std::printf("cpu-time ratio  engine/curl (medians): %.3f (target <= 1.5)\n", Median(engineCpu) / Median(curlCpu));
    std::fflush(stdout);
    // The code reflects whether all transfers were complete; a missed target does not change it.
    return ok ? 0 : 1;
}
