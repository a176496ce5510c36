#include "fuzzprocess.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

QTemporaryDir* g_pFolder = nullptr;

} // namespace

void InitFuzzProcess(int* argc, char*** argv)
{
    // Dates are read as local time: one fixed zone (with daylight saving time) makes every
    // run of an input take the same path.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // The engine runs inside an application object, as in the tools. It is never destroyed:
    // libFuzzer may end the process from anywhere.
    new QCoreApplication(*argc, *argv);
    // Every input is written to a file: in memory where the system offers a folder there.
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    g_pFolder = shm.isDir() && shm.isWritable() ? new QTemporaryDir(shm.filePath() + QStringLiteral("/podcast-fuzz-XXXXXX"))
                                                : new QTemporaryDir();
    if (!g_pFolder->isValid()) {
        std::fputs("fuzz: cannot create a temporary folder\n", stderr);
        std::exit(1);
    }
    // Removed on a normal end; a crash leaves it behind with the input that did it.
    std::atexit([] { delete g_pFolder; });
    qputenv("MEDIAHOST_HOME", QFile::encodeName(g_pFolder->path()));
}

QString FuzzFilePath(const char* name) { return g_pFolder->filePath(QString::fromLatin1(name)); }

QString WriteFuzzInput(const char* name, const uint8_t* data, size_t size)
{
    const QString path = FuzzFilePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size)) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    return path;
}

void FuzzCheck(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz: check failed: %s\n", what);
    std::abort();
}
