#include "demofeedserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <map>
#include <utility>

namespace {

const QString kFeedName = QStringLiteral("feed.xml");
// A request head longer than this is no request of a client of the demo.
constexpr qsizetype kMaxRequestHead = 16 * 1024;

struct CRoute {
    QByteArray m_body;
    QByteArray m_type;
};

bool ReadFile(const QString& path, QByteArray* bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return file.error() == QFile::NoError;
}

QByteArray StatusLine(int status)
{
    switch (status) {
    case 200: return "HTTP/1.1 200 OK";
    case 400: return "HTTP/1.1 400 Bad Request";
    default: return "HTTP/1.1 404 Not Found";
    }
}

} // namespace

// The server and its connections live on a thread of their own, so that the demo is served
// while the UI thread waits for a transfer (a test's blocking fetch, say).
struct CDemoFeedServer::Impl {
    QThread thread;
    QTcpServer* server = nullptr; // lives on thread
    // Filled before the server listens and read-only while it runs.
    std::map<QByteArray, CRoute> routes;

    // The answer to one request head (the request line and the header lines); only the
    // request line matters.
    QByteArray Answer(const QByteArray& head) const
    {
        const QList<QByteArray> request = head.left(head.indexOf("\r\n")).trimmed().split(' ');
        if (request.size() != 3 || !request[2].startsWith("HTTP/"))
            return Response(400, "bad request", "text/plain", true);
        const bool headOnly = request[0] == "HEAD";
        if (request[0] != "GET" && !headOnly)
            return Response(404, "not found", "text/plain", true);
        QByteArray path = request[1];
        if (const qsizetype query = path.indexOf('?'); query >= 0)
            path.truncate(query);
        const auto it = routes.find(path);
        if (it == routes.end())
            return Response(404, "not found", "text/plain", !headOnly);
        // Always the whole file, for a range request too (as HTTP allows): the demo's files
        // carry no validator, so the downloads never ask for a part.
        const CRoute& route = it->second;
        return Response(200, route.m_body, route.m_type, !headOnly);
    }

    static QByteArray Response(int status, const QByteArray& body, const QByteArray& type, bool withBody)
    {
        QByteArray answer = StatusLine(status) + "\r\nContent-Type: " + type + "\r\nContent-Length: "
                            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
        if (withBody)
            answer += body;
        return answer;
    }

    // On the server's thread: reads the request head as it arrives, answers and closes.
    void Serve(QTcpSocket* socket)
    {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            if (socket->property("answered").toBool()) {
                socket->readAll();
                return;
            }
            QByteArray head = socket->property("head").toByteArray() + socket->readAll();
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0 && head.size() <= kMaxRequestHead) {
                socket->setProperty("head", head);
                return;
            }
            socket->setProperty("answered", true);
            socket->setProperty("head", QVariant());
            socket->write(end < 0 ? Response(400, "bad request", "text/plain", true) : Answer(head.first(end)));
            // Closes once everything written has gone out.
            socket->disconnectFromHost();
        });
    }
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

bool CDemoFeedServer::IsRunning() const { return m_impl && m_impl->thread.isRunning(); }

void CDemoFeedServer::StopServer(Impl& impl)
{
    // The server and its connections (its children) go on their own thread; a transfer in
    // progress is cut off.
    QTcpServer* server = std::exchange(impl.server, nullptr);
    QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    impl.thread.quit();
    impl.thread.wait();
}

QString CDemoFeedServer::Start(int preferredPort)
{
    if (IsRunning())
        return m_strFeedUrl;
    Stop();
    m_strError.clear();

    const QDir folder(m_strFolder);
    QByteArray feed;
    if (m_strFolder.isEmpty() || !ReadFile(folder.filePath(kFeedName), &feed)) {
        m_strError = QStringLiteral("The demo feed is missing: %1 cannot be read").arg(folder.filePath(kFeedName));
        return {};
    }

    auto impl = std::make_unique<Impl>();
    // Episode files, their chapters and transcripts are served under their own names only,
    // under /episodes/, and pictures (the artwork, the notes' picture) under /artwork/; the
    // names are checked so that no request path can reach anything else.
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*\\.(mp3|json|vtt|png)$"));
    const auto typeOf = [](const QString& name) -> QByteArray {
        if (name.endsWith(QLatin1String(".json")))
            return "application/json+chapters";
        if (name.endsWith(QLatin1String(".png")))
            return "image/png";
        return name.endsWith(QLatin1String(".vtt")) ? "text/vtt; charset=utf-8" : "audio/mpeg";
    };
    const QStringList served{QStringLiteral("*.mp3"), QStringLiteral("*.json"), QStringLiteral("*.vtt"),
                             QStringLiteral("*.png")};
    for (const QFileInfo& file : folder.entryInfoList(served, QDir::Files, QDir::Name)) {
        if (!safeName.match(file.fileName()).hasMatch())
            continue;
        const bool bPicture = file.suffix() == u"png";
        CRoute route{{}, typeOf(file.fileName())};
        if (!ReadFile(file.filePath(), &route.m_body)) {
            m_strError = QStringLiteral("The demo file %1 cannot be read").arg(file.filePath());
            return {};
        }
        impl->routes[(bPicture ? "/artwork/" : "/episodes/") + file.fileName().toUtf8()] = std::move(route);
    }

    Impl* raw = impl.get();
    raw->server = new QTcpServer;
    raw->server->moveToThread(&raw->thread);
    raw->thread.start();
    int port = 0;
    // On the server's thread, before it takes a connection: the port, then the feed that
    // names it. QTcpServer sets SO_REUSEADDR (a new run takes the port while the last run's
    // connections linger) and never SO_REUSEPORT, with which a second server would bind a
    // port in use and share its connections.
    QMetaObject::invokeMethod(
        raw->server,
        [raw, preferredPort, &feed, &port] {
            QTcpServer* server = raw->server;
            if (!(preferredPort > 0 && server->listen(QHostAddress::LocalHost, static_cast<quint16>(preferredPort))))
                server->listen(QHostAddress::LocalHost, 0);
            if (!server->isListening())
                return;
            port = server->serverPort();
            const QByteArray base = "http://127.0.0.1:" + QByteArray::number(port);
            feed.replace(QByteArray(kBaseToken), base);
            raw->routes["/feed.xml"] = CRoute{feed, "application/rss+xml; charset=utf-8"};
            QObject::connect(server, &QTcpServer::newConnection, server, [raw] {
                while (QTcpSocket* socket = raw->server->nextPendingConnection())
                    raw->Serve(socket);
            });
        },
        Qt::BlockingQueuedConnection);
    if (port <= 0) {
        StopServer(*raw);
        m_strError = QStringLiteral("No port on 127.0.0.1 is free for the demo feed");
        return {};
    }

    m_impl = std::move(impl);
    m_nPort = port;
    m_strFeedUrl = QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(port);
    return m_strFeedUrl;
}

void CDemoFeedServer::Stop()
{
    if (!m_impl)
        return;
    StopServer(*m_impl);
    m_impl.reset();
    m_nPort = 0;
    m_strFeedUrl.clear();
}
