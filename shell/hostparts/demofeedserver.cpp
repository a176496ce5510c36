#include "demofeedserver.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace {

const QString kFeedName = QStringLiteral("feed.xml");

// A complete response held in memory. Files changed after Start are not seen until the server is
// started again.
struct CRoute {
    std::string m_body;
    std::string m_type;
};

bool ReadFile(const QString& path, std::string* bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    bytes->assign(data.constData(), size_t(data.size()));
    return file.error() == QFile::NoError;
}

} // namespace

struct CDemoFeedServer::Impl {
    httplib::Server server;
    std::thread thread;
    // Set by the server thread when listening ends for whatever reason. A finished thread stays
    // joinable until it is joined, so IsRunning needs this flag too.
    std::atomic<bool> listenEnded{false};
    // Filled before the server thread starts and read-only while it runs.
    std::map<std::string, CRoute> routes;
};

CDemoFeedServer::CDemoFeedServer(QString folder) : m_strFolder(std::move(folder)) {}

// A std::thread destroyed while joinable ends the program, so the thread has to be joined first.
CDemoFeedServer::~CDemoFeedServer()
{
    Stop();
}

QString CDemoFeedServer::DefaultFolder()
{
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable("MEDIAHOST_DEMO_DIR");
    if (!fromEnvironment.isEmpty())
        candidates << fromEnvironment;
    // The program's folder is known only while an application object exists.
    if (QCoreApplication::instance()) {
        const QString programDir = QCoreApplication::applicationDirPath();
        candidates << programDir + QStringLiteral("/demo") << programDir + QStringLiteral("/../share/mediahost/demo");
    }
#ifdef PODCAST_DEMO_BUILD_DIR
    candidates << QStringLiteral(PODCAST_DEMO_BUILD_DIR);
#endif
    for (const QString& folder : candidates) {
        if (QFileInfo(QDir(folder).filePath(kFeedName)).isFile())
            return QDir(folder).absolutePath();
    }
    // With no feed found, the first candidate is still returned, so that the error from Start can
    // name a folder.
    return candidates.isEmpty() ? QString() : candidates.first();
}

bool CDemoFeedServer::IsRunning() const
{
    return m_impl && m_impl->thread.joinable() && !m_impl->listenEnded.load();
}

QString CDemoFeedServer::Start(int preferredPort)
{
    if (IsRunning())
        return m_strFeedUrl;
    // Clears away a server whose thread has ended by itself; does nothing if there is none.
    Stop();
    m_strError.clear();

    const QDir folder(m_strFolder);
    std::string feed;
    if (m_strFolder.isEmpty() || !ReadFile(folder.filePath(kFeedName), &feed)) {
        m_strError = QStringLiteral("The demo feed is missing: %1 cannot be read").arg(folder.filePath(kFeedName));
        return {};
    }

    auto impl = std::make_unique<Impl>();
    // Episode files are served under their own names only; the names are checked so that
    // no request path can reach anything else.
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*\\.mp3$"));
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.mp3")}, QDir::Files, QDir::Name)) {
        if (!safeName.match(file.fileName()).hasMatch())
            continue;
        CRoute route{{}, "audio/mpeg"};
        if (!ReadFile(file.filePath(), &route.m_body)) {
            m_strError = QStringLiteral("The demo episode %1 cannot be read").arg(file.filePath());
            return {};
        }
        impl->routes["/episodes/" + file.fileName().toStdString()] = std::move(route);
    }

    // httplib's default also sets SO_REUSEPORT, with which a second server binds a port that
    // is in use and the kernel shares the connections between them. SO_REUSEADDR alone
    // still lets a new run take the port while the last run's connections linger.
    impl->server.set_socket_options([](socket_t socket) {
        int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    // A preferred port of 0, or one that cannot be bound, gives 0 here and leads to the choice of
    // a free port below.
    int port = preferredPort > 0 && impl->server.bind_to_port("127.0.0.1", preferredPort) ? preferredPort : 0;
    if (port == 0)
        port = impl->server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        m_strError = QStringLiteral("No port on 127.0.0.1 is free for the demo feed");
        return {};
    }
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const std::string token = kBaseToken;
    for (size_t at = feed.find(token); at != std::string::npos; at = feed.find(token, at + base.size()))
        feed.replace(at, token.size(), base);
    impl->routes["/feed.xml"] = CRoute{std::move(feed), "application/rss+xml; charset=utf-8"};

    // Stays valid when impl is moved into m_impl below, as only the pointer moves and not the
    // object.
    Impl* raw = impl.get();
    raw->server.Get(".*", [raw](const httplib::Request& request, httplib::Response& response) {
        // Paths are looked up in the map and never turned into file names, so a request can reach
        // only what Start loaded.
        const auto it = raw->routes.find(request.path);
        if (it == raw->routes.end()) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
        }
        response.set_content(it->second.m_body, it->second.m_type.c_str());
    });
    raw->thread = std::thread([raw] {
        raw->server.listen_after_bind();
        raw->listenEnded = true;
    });
    // Ready once the accept loop runs (or has ended: the socket went away).
    while (!raw->server.is_running() && !raw->listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The thread has to be joined here, before the local Impl is destroyed on return.
    if (raw->listenEnded) {
        raw->thread.join();
        m_strError = QStringLiteral("The demo feed server did not start");
        return {};
    }

    m_impl = std::move(impl);
    m_nPort = port;
    m_strFeedUrl = QString::fromStdString(base) + QStringLiteral("/feed.xml");
    return m_strFeedUrl;
}

// May be called repeatedly or without a Start. The error text is kept for GetError.
void CDemoFeedServer::Stop()
{
    if (!m_impl)
        return;
    m_impl->server.stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
    m_impl.reset();
    m_nPort = 0;
    m_strFeedUrl.clear();
}
