#include "loopbackserver.h"

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace {

struct Route {
    enum Kind { Body, Status, Redirect } kind = Body;
    std::shared_ptr<const QByteArray> body;
    CLoopbackServer::Options options;
    int status = 200;
    std::string location;
};

} // namespace

struct CLoopbackServer::Impl {
    httplib::Server server;
    std::thread thread;
    mutable std::mutex mutex;
    std::map<std::string, Route> routes;
    std::map<std::string, int> counts;

    void Handle(const httplib::Request& req, httplib::Response& res)
    {
        Route route;
        {
            std::lock_guard lock(mutex);
            ++counts[req.path];
            auto it = routes.find(req.path);
            if (it == routes.end()) {
                res.status = 404;
                return;
            }
            route = it->second;
        }
        switch (route.kind) {
        case Route::Status:
            res.status = route.status;
            res.set_content("error", "text/plain");
            return;
        case Route::Redirect:
            res.status = route.status;
            res.set_header("Location", route.location);
            return;
        case Route::Body:
            break;
        }
        auto body = route.body;
        auto opt = route.options;
        if (body->isEmpty() && opt.withLength) {
            // A content provider of length 0 is never asked and the response would hang
            // until the server's read time-out.
            res.set_content(std::string(), opt.contentType);
            return;
        }
        auto provider = [body, opt](size_t offset, httplib::DataSink& sink) {
            if (opt.dropAfterBytes >= 0 && static_cast<qint64>(offset) >= opt.dropAfterBytes)
                return false; // closes the connection mid-body
            if (opt.gate && static_cast<qint64>(offset) == opt.gateAtBytes && !opt.gate->IsOpen() && !opt.gate->Pass())
                return false;
            if (offset >= static_cast<size_t>(body->size())) {
                sink.done();
                return true;
            }
            if (opt.delayPerChunkMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(opt.delayPerChunkMs));
            size_t n = std::min<size_t>(opt.chunkSize, body->size() - offset);
            if (opt.dropAfterBytes >= 0)
                n = std::min<size_t>(n, static_cast<size_t>(opt.dropAfterBytes) - offset);
            if (opt.gate && static_cast<qint64>(offset) < opt.gateAtBytes)
                n = std::min<size_t>(n, static_cast<size_t>(opt.gateAtBytes) - offset);
            return sink.write(body->constData() + offset, n);
        };
        if (opt.withLength) {
            res.set_content_provider(
                static_cast<size_t>(body->size()), opt.contentType,
                [provider](size_t offset, size_t, httplib::DataSink& sink) { return provider(offset, sink); });
        } else {
            auto sent = std::make_shared<size_t>(0);
            res.set_chunked_content_provider(opt.contentType, [provider, sent, body, opt](size_t, httplib::DataSink& sink) {
                size_t before = *sent;
                if (before >= static_cast<size_t>(body->size())) {
                    sink.done();
                    return true;
                }
                if (opt.dropAfterBytes >= 0 && static_cast<qint64>(before) >= opt.dropAfterBytes)
                    return false;
                if (opt.gate && static_cast<qint64>(before) == opt.gateAtBytes && !opt.gate->IsOpen() && !opt.gate->Pass())
                    return false;
                size_t n = std::min<size_t>(opt.chunkSize, body->size() - before);
                if (opt.dropAfterBytes >= 0)
                    n = std::min<size_t>(n, static_cast<size_t>(opt.dropAfterBytes) - before);
                if (opt.gate && static_cast<qint64>(before) < opt.gateAtBytes)
                    n = std::min<size_t>(n, static_cast<size_t>(opt.gateAtBytes) - before);
                if (opt.delayPerChunkMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(opt.delayPerChunkMs));
                *sent += n;
                return sink.write(body->constData() + before, n);
            });
        }
    }
};

CLoopbackServer::CLoopbackServer() : m_impl(std::make_unique<Impl>())
{
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { m_impl->Handle(req, res); };
    m_impl->server.Get(".*", handler);
    m_impl->server.set_keep_alive_max_count(100);
    m_port = m_impl->server.bind_to_any_port("127.0.0.1");
    m_impl->thread = std::thread([this] { m_impl->server.listen_after_bind(); });
    while (!m_impl->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

CLoopbackServer::~CLoopbackServer()
{
    m_impl->server.stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

QString CLoopbackServer::url(const std::string& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QString::fromStdString(path));
}

CLoopbackServer::EndpointPtr CLoopbackServer::Serve(const std::string& path, QByteArray body, Options options)
{
    Route r;
    r.kind = Route::Body;
    r.body = std::make_shared<const QByteArray>(std::move(body));
    r.options = options;
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[path] = r;
    return std::make_unique<Endpoint>(this, path);
}

CLoopbackServer::EndpointPtr CLoopbackServer::ServeStatus(const std::string& path, int status)
{
    Route r;
    r.kind = Route::Status;
    r.status = status;
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[path] = r;
    return std::make_unique<Endpoint>(this, path);
}

CLoopbackServer::EndpointPtr CLoopbackServer::ServeRedirect(const std::string& path, const std::string& location, int status)
{
    Route r;
    r.kind = Route::Redirect;
    r.status = status;
    r.location = location;
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[path] = r;
    return std::make_unique<Endpoint>(this, path);
}

int CLoopbackServer::RequestCount(const std::string& path) const
{
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->counts.find(path);
    return it == m_impl->counts.end() ? 0 : it->second;
}

void CLoopbackServer::Remove(const std::string& path)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes.erase(path);
}

CLoopbackServer::Endpoint::~Endpoint() { m_server->Remove(m_path); }

void CLoopbackServer::Gate::Open()
{
    {
        std::lock_guard lock(m_mutex);
        m_bOpen = true;
    }
    m_cv.notify_all();
}

bool CLoopbackServer::Gate::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_bOpen;
}

int CLoopbackServer::Gate::Arrived() const
{
    std::lock_guard lock(m_mutex);
    return m_nArrived;
}

bool CLoopbackServer::Gate::Pass(int limitMs)
{
    std::unique_lock lock(m_mutex);
    ++m_nArrived;
    return m_cv.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return m_bOpen; });
}
