// bench_network FEED: the network behaviour of fetches and downloads on a loopback server.
//
// 1. Re-checking 200 podcasts whose feed (FEED, served 200 times under different paths) has
//    not changed, through the real fetch path (FetchNow): once without validators, as a
//    reference, and once with the validators of the first read. Prints the bytes received
//    (status line, headers and body, as the server sent them) and the wall time of each, and
//    their ratios (targets: at least 20 times fewer bytes, at least 5 times faster).
// 2. A 200 MB download whose connection drops at 50 %, resumed by the retry: bytes sent in
//    all divided by the file size (target at most 1.05).
#include "feed/fetchnow.h"
#include "framework/core/urldownload.h"
#include "store/podcast.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kPodcasts = 200;
constexpr qint64 kFileBytes = 200LL * 1024 * 1024;

std::atomic<qint64> g_bytes{0};

// What a response put on the wire: its status line, headers and body.
qint64 WireBytes(const httplib::Response& res, qint64 body)
{
    qint64 n = 17 + 2; // "HTTP/1.1 200 OK\r\n" and the blank line
    for (const auto& [name, value] : res.headers)
        n += static_cast<qint64>(name.size() + value.size() + 4);
    return n + body;
}

struct CRun {
    qint64 bytes;
    double ms;
};

CRun Recheck(std::vector<std::unique_ptr<CPodcast>>& podcasts, bool validators)
{
    g_bytes = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto& podcast : podcasts) {
        if (!validators) {
            podcast->m_strETag.clear();
            podcast->m_strLastModified.clear();
        }
        if (FetchNow(*podcast) != 0)
            std::fprintf(stderr, "bench_network: a fetch failed: %s\n", qPrintable(podcast->m_strError));
    }
    return {g_bytes.load(), static_cast<double>(timer.nsecsElapsed()) / 1e6};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: bench_network FEED\n", stderr);
        return 2;
    }
    QFile feedFile(QString::fromLocal8Bit(argv[1]));
    if (!feedFile.open(QIODevice::ReadOnly))
        return 1;
    const std::string feed = feedFile.readAll().toStdString();
    const std::string etag = "\"feed-1\"";
    QTemporaryDir home;
    qputenv("MEDIAHOST_HOME", QFile::encodeName(home.path()));

    QByteArray file(static_cast<qsizetype>(kFileBytes), Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = static_cast<char>((i * 131) >> 7);
    std::atomic<int> fileResponses{0};

    httplib::Server server;
    server.Get(R"(/feed\d+\.xml)", [&](const httplib::Request& req, httplib::Response& res) {
        res.set_header("ETag", etag);
        if (req.get_header_value("If-None-Match") == etag) {
            res.status = 304;
            g_bytes += WireBytes(res, 0);
            return;
        }
        res.set_content(feed, "application/rss+xml");
        g_bytes += WireBytes(res, static_cast<qint64>(feed.size()));
    });
    server.Get("/episode.bin", [&](const httplib::Request& req, httplib::Response& res) {
        const_cast<httplib::Request&>(req).ranges.clear();
        res.set_header("ETag", "\"file-1\"");
        qint64 from = 0;
        const std::string range = req.get_header_value("Range");
        if (range.rfind("bytes=", 0) == 0 && req.get_header_value("If-Range") == "\"file-1\"") {
            from = std::stoll(range.substr(6));
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(kFileBytes - 1) + "/" +
                                                std::to_string(kFileBytes));
        }
        const bool drop = fileResponses++ == 0;
        res.set_content_provider(static_cast<size_t>(kFileBytes - from), "application/octet-stream",
                                 [&, from, drop](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (drop && static_cast<qint64>(offset) >= kFileBytes / 2)
                                         return false; // the connection breaks at half
                                     const size_t n = std::min<size_t>(256 * 1024, kFileBytes - from - offset);
                                     g_bytes += static_cast<qint64>(n);
                                     return sink.write(file.constData() + from + offset, n);
                                 });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    std::vector<std::unique_ptr<CPodcast>> podcasts;
    for (int i = 0; i < kPodcasts; ++i) {
        auto podcast = std::make_unique<CPodcast>();
        podcast->m_strUrl = base + QStringLiteral("/feed%1.xml").arg(i);
        podcasts.push_back(std::move(podcast));
    }
    Recheck(podcasts, true); // the first read of each: episodes and validators
    const CRun plain = Recheck(podcasts, false);
    Recheck(podcasts, false); // the validators of a full read again
    const CRun conditional = Recheck(podcasts, true);
    std::printf("== re-check of %d unchanged podcasts (%zu-byte feed)\n", kPodcasts, feed.size());
    std::printf("without validators: %lld bytes, %.1f ms\n", static_cast<long long>(plain.bytes), plain.ms);
    std::printf("with validators:    %lld bytes, %.1f ms\n", static_cast<long long>(conditional.bytes), conditional.ms);
    const double bytesRatio = static_cast<double>(plain.bytes) / static_cast<double>(std::max<qint64>(conditional.bytes, 1));
    const double timeRatio = plain.ms / conditional.ms;
    std::printf("bytes %.1f times fewer (target >= 20: %s), %.1f times faster (target >= 5: %s)\n", bytesRatio,
                bytesRatio >= 20 ? "met" : "NOT met", timeRatio, timeRatio >= 5 ? "met" : "NOT met");

    g_bytes = 0;
    CNetworkSettings settings;
    settings.nRetryDelayMs = 10;
    CDownloadInfo info;
    QElapsedTimer timer;
    timer.start();
    const HRESULT hr = URLDownloadToFile(base + "/episode.bin", home.filePath("episode.bin"), nullptr,
                                         CUrlPolicy::NetworkOnly, settings, &info);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const bool same = hr == S_OK && QFileInfo(home.filePath("episode.bin")).size() == kFileBytes;
    const double sentRatio = static_cast<double>(g_bytes.load()) / static_cast<double>(kFileBytes);
    std::printf("== %lld MB download dropped at 50 %%, resumed: %s in %d tries, %.0f ms\n",
                static_cast<long long>(kFileBytes >> 20), same ? "complete" : "FAILED", info.nTries, ms);
    std::printf("bytes sent / file size %.3f (target <= 1.05: %s)\n", sentRatio, sentRatio <= 1.05 && same ? "met" : "NOT met");

    server.stop();
    listener.join();
    return 0;
}
