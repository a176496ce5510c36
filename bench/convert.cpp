// Conversion benchmark: a ten-minute MP3 to M4A at 128 kbit/s with CWaveConverter, against
// the ffmpeg command line on the same file in the same run. Prints the wall-time and
// CPU-time ratios (converter / ffmpeg; the target for wall time is at most 1.2).
//
// bench_convert [--minutes N] [--runs N]
#include "host/waveconverter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

// Sums user and system time. With RUSAGE_CHILDREN the kernel counts children that have ended and
// been waited for, so a reading is complete only after RunTool has returned.
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits without a time limit. A program that cannot be started makes waitForFinished return false,
// so it is reported like a crash or a non-zero exit code.
bool RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        return false;
    }
    return true;
}

// ffprobe is asked for the bare number of seconds. If it fails, the empty output converts to 0,
// and the duration is printed as 0.000.
double Probe(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    p.waitForFinished(-1);
    return p.readAllStandardOutput().trimmed().toDouble();
}

// Sorts its own copy, so the caller's order is kept. With an even count it takes the upper middle
// value: {1.0, 1.4} gives 1.4. The vector must not be empty, which holds as runs is at least 1.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int minutes = 10;
    int runs = 3;
    const QStringList args = app.arguments();
    // Moves on by one argument, not by pairs, so an unknown argument does not hide an option
    // behind it.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--minutes"))
            minutes = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
    }
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.mp3"));
    const QString reference = dir.filePath(QStringLiteral("ref.m4a"));
    const QString output = dir.filePath(QStringLiteral("out.m4a"));

    // Pink noise over a tone, stereo, 44.1 kHz: a stand-in for speech and music.
    std::printf("making a %d-minute MP3 with ffmpeg...\n", minutes);
    const QString seconds = QString::number(minutes * 60);
    if (!RunTool(QStringLiteral("ffmpeg"),
                 {"-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                  "anoisesrc=d=" + seconds + ":c=pink:a=0.15:r=44100", "-f", "lavfi", "-i",
                  "sine=f=440:d=" + seconds + ":r=44100", "-filter_complex",
                  "[0][1]amix=inputs=2,aformat=channel_layouts=stereo", "-c:a", "libmp3lame", "-b:a", "128k", source}))
        return 1;

    std::vector<double> refWall, refCpu, ownWall, ownCpu;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        // The children's counter is cumulative and already holds the making of the MP3 and the
        // earlier runs; the difference leaves this run alone.
        double cpu = CpuSeconds(RUSAGE_CHILDREN);
        timer.start();
        // The -y is needed from the second run on: ref.m4a exists by then, and without a terminal
        // input ffmpeg would refuse to overwrite it.
        if (!RunTool(QStringLiteral("ffmpeg"),
                     {"-nostdin", "-y", "-v", "error", "-i", source, "-c:a", "aac", "-b:a", "128k", reference}))
            return 1;
        refWall.push_back(timer.nsecsElapsed() / 1e9);
        refCpu.push_back(CpuSeconds(RUSAGE_CHILDREN) - cpu);

        CWaveConverter converter;
        converter.SetToAACInfo(source, CONVERT_SOURCE_MP3, output, CONVERT_FORMAT_M4A, 0);
        // Matches the 128k given to ffmpeg; with different bitrates the ratio would compare
        // unequal work.
        converter.SetBitrate(128);
        // The converter is called in this process, so its time is read from RUSAGE_SELF, which
        // includes all threads. Setting it up comes before both readings and is not counted.
        cpu = CpuSeconds(RUSAGE_SELF);
        timer.restart();
        if (converter.Convert(0) != 0) {
            std::fprintf(stderr, "conversion failed\n");
            return 1;
        }
        ownWall.push_back(timer.nsecsElapsed() / 1e9);
        ownCpu.push_back(CpuSeconds(RUSAGE_SELF) - cpu);
        std::printf("run %d: ffmpeg %.2f s (cpu %.2f s), CWaveConverter %.2f s (cpu %.2f s)\n", run + 1,
                    refWall.back(), refCpu.back(), ownWall.back(), ownCpu.back());
    }
    // Shows whether both outputs cover the whole source; a shortened one would make its time
    // meaningless.
    std::printf("durations: source %.3f s, ffmpeg %.3f s, CWaveConverter %.3f s\n", Probe(source), Probe(reference),
                Probe(output));
    // Divides the medians, not the runs one by one: own times of 12, 11 and 13 s against 10, 10
    // and 11 s give 12 / 10 = 1.2.
    const double wallRatio = Median(ownWall) / Median(refWall);
    const double cpuRatio = Median(ownCpu) / Median(refCpu);
    std::printf("wall-time ratio (CWaveConverter / ffmpeg, medians of %d): %.3f (target <= 1.2)\n", runs, wallRatio);
    std::printf("cpu-time ratio: %.3f\n", cpuRatio);
    return 0;
}
