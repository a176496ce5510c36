// Shared parts of the conversion tests: the host's resources, the scripted seam and test
// host, episodes pointing at generated media, and a source that holds the converter in the
// middle of a file until the test lets it go.
#pragma once

#include "eventloop.h"
#include "mediafixtures.h"
#include "ui/scriptedseam.h"
#include "ui/testhost.h"

#include "framework/core/resources.h"
#include "host/globalfunc.h"
#include "store/episode.h"
#include "store/podcast.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace convtest {

// The host's resource module: the compiled one when the test links it, else the committed
// folder it is made from.
inline QString HostResourceModule()
{
    if (QFileInfo::exists(QStringLiteral(":/host/strings.json")))
        return QStringLiteral(":/host");
    return QDir::cleanPath(QStringLiteral(PODCAST_FIXTURES "/../../shell/resources"));
}

// Writes a file with the given bytes; false when it cannot.
inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What kind of file a converter output is, by its first bytes: an MP4 file ("ftyp" box) or
// an ADTS stream (12-bit sync word).
inline bool IsMp4File(const QByteArray& bytes) { return bytes.size() > 8 && bytes.mid(4, 4) == "ftyp"; }
inline bool IsAdtsStream(const QByteArray& bytes)
{
    return bytes.size() > 2 && quint8(bytes[0]) == 0xFF && (quint8(bytes[1]) & 0xF6) == 0xF0;
}

// The files (hidden ones included: the converter's temporaries) in a folder.
inline QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

class CConversionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_strModule = HostResourceModule();
        AfxAddResourceModule(m_strModule);
        CGlobalFunc::SetRTLReading(false);
    }
    void TearDown() override
    {
        m_episodes.clear();
        AfxRemoveResourceModule(m_strModule);
        CGlobalFunc::SetRTLReading(false);
    }

    // A path in the test folder; its folder is made.
    QString PathOf(const QString& relative) const
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        return path;
    }
    QString MakeAudio(const QString& relative, FixtureFormat format, double seconds = 1.0)
    {
        const QString path = PathOf(relative);
        CAudioFixture options;
        options.m_dSeconds = seconds;
        QString error;
        EXPECT_TRUE(WriteAudioFixture(path, format, options, &error)) << qPrintable(error);
        return path;
    }
    // A downloaded episode whose local file is path.
    CEpisode* AddEpisode(const QString& path)
    {
        m_episodes.push_back(std::make_unique<CEpisode>(&m_podcast));
        CEpisode* episode = m_episodes.back().get();
        episode->m_strTitle = QFileInfo(path).fileName();
        episode->m_strLocalPath = path;
        episode->m_nStatus = 3;  // downloaded
        return episode;
    }
    std::vector<CEpisode*> Episodes() const
    {
        std::vector<CEpisode*> list;
        for (const auto& episode : m_episodes)
            list.push_back(episode.get());
        return list;
    }
    // The message boxes asked, as (text, type).
    std::vector<std::pair<QString, UINT>> Prompts() const
    {
        std::vector<std::pair<QString, UINT>> list;
        for (const CPromptRecord& prompt : m_seam.m_prompts)
            list.emplace_back(prompt.strText, prompt.nType);
        return list;
    }

    QTemporaryDir m_dir;
    QString m_strModule;
    CScriptedUiSeam m_seam;
    CTestHost m_host;
    CPodcast m_podcast;
    std::vector<std::unique_ptr<CEpisode>> m_episodes;
};

// A named pipe that stands in for a source file: it serves the first part of a WAV file and
// then keeps the reader waiting, so the converter is held inside that source, until the
// release condition holds; then it serves one more piece (a converter that has been
// cancelled stops at the next read) and closes, which ends the file for a reader that goes
// on. The condition is polled on the pipe's own thread, so the test's thread may be waiting
// for the converter meanwhile.
class CHeldSource {
public:
    CHeldSource(const QString& path, QByteArray wav, qsizetype nFirstBytes)
        : m_strPath(path), m_wav(std::move(wav)), m_nFirstBytes(nFirstBytes)
    {
        m_bCreated = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        if (m_bCreated)
            m_thread = std::thread([this] { Serve(); });
    }
    ~CHeldSource()
    {
        ReleaseWhen([] { return true; });
        if (!m_thread.joinable())
            return;
        if (m_bOpened) {
            m_thread.join();
            return;
        }
        // No reader came: open the reading end here so that the writer's open returns,
        // and let it see that nobody reads.
        m_bAbandoned = true;
        const int fd = ::open(QFile::encodeName(m_strPath).constData(), O_RDONLY | O_NONBLOCK);
        m_thread.join();
        if (fd >= 0)
            ::close(fd);
    }
    CHeldSource(const CHeldSource&) = delete;
    CHeldSource& operator=(const CHeldSource&) = delete;

    bool IsCreated() const { return m_bCreated; }
    // True once the reader has taken the first part; the reports it posted for it are queued.
    bool FirstPartTaken() const { return m_bFirstPartTaken; }
    void ReleaseWhen(std::function<bool()> condition)
    {
        std::lock_guard lock(m_mutex);
        m_release = std::move(condition);
    }

private:
    bool Released()
    {
        std::lock_guard lock(m_mutex);
        return m_release && m_release();
    }
    void Serve()
    {
        // A reader that closes early makes writes fail with EPIPE instead of a signal.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const int fd = ::open(QFile::encodeName(m_strPath).constData(), O_WRONLY);
        if (fd < 0)
            return;
        m_bOpened = true;
        if (m_bAbandoned) {
            ::close(fd);
            return;
        }
        if (WriteAll(fd, m_wav.constData(), m_nFirstBytes))
            m_bFirstPartTaken = true;
        while (!Released())
            ::usleep(1000);
        const qsizetype rest = std::min<qsizetype>(m_wav.size() - m_nFirstBytes, 64 * 1024);
        WriteAll(fd, m_wav.constData() + m_nFirstBytes, rest);
        ::close(fd);
    }
    static bool WriteAll(int fd, const char* data, qsizetype size)
    {
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size_t(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }

    const QString m_strPath;
    const QByteArray m_wav;
    const qsizetype m_nFirstBytes;
    bool m_bCreated = false;
    std::atomic<bool> m_bOpened{false};
    std::atomic<bool> m_bAbandoned{false};
    std::atomic<bool> m_bFirstPartTaken{false};
    std::mutex m_mutex;
    std::function<bool()> m_release;
    std::thread m_thread;
};

// A held source at path serving the first nSeconds of a 20-second stereo WAV (44.1 kHz,
// 16 bits) made in folder. Null, with a test failure, when it cannot be made.
inline std::unique_ptr<CHeldSource> MakeHeldSource(const QString& path, const QString& folder, int nSeconds)
{
    CAudioFixture options;
    options.m_dSeconds = 20;
    const QString wav = QDir(folder).filePath(QStringLiteral("held-template.wav"));
    QString error;
    if (!WriteAudioFixture(wav, FixtureFormat::Wav, options, &error)) {
        ADD_FAILURE() << qPrintable(error);
        return nullptr;
    }
    constexpr qsizetype kHeaderBytes = 44;
    constexpr qsizetype kBytesPerSecond = 44100 * 2 * 2;
    auto source = std::make_unique<CHeldSource>(path, ReadBytes(wav), kHeaderBytes + nSeconds * kBytesPerSecond);
    QFile::remove(wav);
    if (!source->IsCreated()) {
        ADD_FAILURE() << "no pipe at " << qPrintable(path);
        return nullptr;
    }
    return source;
}

} // namespace convtest
