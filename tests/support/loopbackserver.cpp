/*
 * Serves test content over HTTP or HTTPS and can misbehave on request: cut a body short, hold it
 * at a gate, send it slowly or leave out its length. The Serve methods turn answers into steps
 * stored under a path, and Handle picks the step for each request, applies conditions and ranges,
 * and leaves the body to a provider that the library calls piece by piece. A route lasts as long
 * as the endpoint object returned for it. The mutex covers the tables but not the sending, so a
 * test can query or open a gate while a response is under way.
 */
#include "loopbackserver.h"

#include <httplib.h>

#include <chrono>
#include <strings.h>
#include <map>
#include <mutex>
#include <thread>

namespace {

// One prepared answer. Body and handler are shared, so a step can be copied cheaply under the lock
// and stays usable for a response still being sent after its route was removed.
struct Step {
    enum Kind { Body, Status, Redirect } kind = Body;
    std::shared_ptr<const QByteArray> body;
    CLoopbackServer::Options options;
    int status = 200;
    std::string location;
    std::shared_ptr<const CLoopbackServer::Handler> handler; // answers each request itself
};

// Only status 200 sends the answer's body. Any other status becomes a Status step, for which
// Handle sends its own short text along with the answer's headers.
Step StepOf(CLoopbackServer::Answer answer)
{
    Step step;
    step.kind = answer.status == 200 ? Step::Body : Step::Status;
    step.status = answer.status;
    step.body = std::make_shared<const QByteArray>(std::move(answer.body));
    step.options = std::move(answer.options);
    return step;
}

struct Route {
    std::vector<Step> steps;
    int answered = 0; // requests this endpoint has answered
};

// Names compare without regard to case and the first match wins. A missing name gives an empty
// string, the same as an empty value.
std::string HeaderOf(const std::vector<std::pair<std::string, std::string>>& headers, const char* name)
{
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name) == 0)
            return value;
    return {};
}

// The path of a request target, also of one in absolute form ("http://host/path"), which a
// client sends to a proxy.
std::string PathOf(const std::string& target)
{
    for (const char* scheme : {"http://", "https://"}) {
        if (target.rfind(scheme, 0) == 0) {
            // The search starts behind the scheme, whose own slashes would otherwise be found
            // first. An address with nothing after the host gives "/".
            const size_t slash = target.find('/', std::char_traits<char>::length(scheme));
            return slash == std::string::npos ? "/" : target.substr(slash);
        }
    }
    return target;
}

} // namespace

struct CLoopbackServer::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    mutable std::mutex mutex;
    std::map<std::string, Route> routes;
    std::map<std::string, int> counts;
    std::map<std::string, std::vector<httplib::Headers>> requests;
    // The counters are atomic and shared because the provider adds to them while sending, after
    // Handle has released the mutex.
    std::map<std::string, std::shared_ptr<std::atomic<qint64>>> sent;

    void Handle(const httplib::Request& req, httplib::Response& res)
    {
        const std::string path = PathOf(req.path);
        Step step;
        int responseIndex = 0;
        std::shared_ptr<std::atomic<qint64>> sentBytes;
        {
            // Held only while the answer is chosen. A handler called below may therefore query
            // this server, and a slow one does not block other requests.
            std::lock_guard lock(mutex);
            // Counted before the route is looked up, so requests answered with 404 are included.
            ++counts[path];
            requests[path].push_back(req.headers);
            auto& counter = sent[path];
            if (!counter)
                counter = std::make_shared<std::atomic<qint64>>(0);
            sentBytes = counter;
            auto it = routes.find(path);
            if (it == routes.end() || it->second.steps.empty()) {
                res.status = 404;
                return;
            }
            Route& route = it->second;
            // The last step repeats once the list is used up: with two steps, requests 0, 1, 2 and
            // 3 get steps 0, 1, 1 and 1.
            responseIndex = route.answered++;
            step = route.steps[std::min<size_t>(static_cast<size_t>(responseIndex), route.steps.size() - 1)];
        }
        if (step.handler) {
            CLoopbackServer::Request request;
            request.path = path;
            request.params.assign(req.params.begin(), req.params.end());
            request.headers.assign(req.headers.begin(), req.headers.end());
            step = StepOf((*step.handler)(request));
        }
        // Ranges are this server's to answer (as options say), not the library's.
        const_cast<httplib::Request&>(req).ranges.clear();
        const Options& opt = step.options;
        // Set before the kinds part ways, so error, redirect, 304 and 416 answers carry these
        // headers as well.
        for (const auto& [name, value] : opt.headers)
            res.set_header(name, value);
        switch (step.kind) {
        case Step::Status:
            res.status = step.status;
            res.set_content("error", "text/plain");
            return;
        case Step::Redirect:
            res.status = step.status;
            res.set_header("Location", step.location);
            return;
        case Step::Body:
            break;
        }
        const std::string etag = HeaderOf(opt.headers, "ETag");
        const std::string lastModified = HeaderOf(opt.headers, "Last-Modified");
        if (opt.conditional) {
            const std::string ifNoneMatch = req.get_header_value("If-None-Match");
            const std::string ifModifiedSince = req.get_header_value("If-Modified-Since");
            // Validators are compared as plain text, dates included. The checks for empty are
            // needed because a missing request header also reads as empty and would match a
            // missing validator, turning every plain request into a 304.
            if ((!etag.empty() && ifNoneMatch == etag) || (!lastModified.empty() && ifModifiedSince == lastModified)) {
                res.status = 304;
                return;
            }
        }
        auto body = step.body;
        const std::string range = req.get_header_value("Range");
        // Only the open form "bytes=N-" is handled; other ranges get the whole body with 200.
        if (opt.ranges && range.rfind("bytes=", 0) == 0 && range.back() == '-') {
            const std::string ifRange = req.get_header_value("If-Range");
            // A resumed download whose If-Range names another validator gets the whole body, since
            // its first part belongs to different content.
            const bool same = ifRange.empty() || ifRange == etag || ifRange == lastModified;
            const qint64 from = opt.rangeAnsweredFrom >= 0 ? opt.rangeAnsweredFrom : std::stoll(range.substr(6));
            const qint64 size = body->size();
            // A start at or behind the end leaves nothing to send. For a body of 10 bytes,
            // "bytes=10-" gives 416, while "bytes=4-" gives 206 with "bytes 4-9/10" and 6 bytes.
            if (same && from >= size) {
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(size));
                return;
            }
            if (same) {
                res.status = 206;
                res.set_header("Content-Range",
                               "bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" + std::to_string(size));
                // From here on offsets count from the start of the cut body, and so do
                // dropAfterBytes and gateAtBytes.
                body = std::make_shared<const QByteArray>(body->mid(from));
            }
        }
        // With dropResponses at 1, request 0 is cut off and request 1 onwards arrives whole; a
        // negative value cuts every response.
        Options sendOpt = opt;
        if (opt.dropResponses >= 0 && responseIndex >= opt.dropResponses)
            sendOpt.dropAfterBytes = -1;
        if (body->isEmpty() && opt.withLength) {
            // A content provider of length 0 is never asked and the response would hang
            // until the server's read time-out.
            res.set_content(std::string(), opt.contentType);
            return;
        }
        // Sends the next piece from offset; *written receives its size.
        auto provider = [body, opt = sendOpt, sentBytes](size_t offset, httplib::DataSink& sink, size_t* written) {
            *written = 0;
            if (opt.dropAfterBytes >= 0 && static_cast<qint64>(offset) >= opt.dropAfterBytes)
                return false; // closes the connection mid-body
            // IsOpen is asked first so that a response passing an open gate is not counted as
            // arrived. A gate that stays shut until the time limit ends the connection.
            if (opt.gate && static_cast<qint64>(offset) == opt.gateAtBytes && !opt.gate->IsOpen() && !opt.gate->Pass())
                return false;
            if (offset >= static_cast<size_t>(body->size())) {
                sink.done();
                return true;
            }
            if (opt.delayPerChunkMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(opt.delayPerChunkMs));
            // The piece is shortened to end exactly at the drop or gate position, because the gate
            // check above tests for equality. With chunkSize 16 and gateAtBytes 20 the pieces are
            // 16 and 4 bytes, and the next call stands at 20.
            size_t n = std::min<size_t>(opt.chunkSize, body->size() - offset);
            if (opt.dropAfterBytes >= 0)
                n = std::min<size_t>(n, static_cast<size_t>(opt.dropAfterBytes) - offset);
            if (opt.gate && static_cast<qint64>(offset) < opt.gateAtBytes)
                n = std::min<size_t>(n, static_cast<size_t>(opt.gateAtBytes) - offset);
            *sentBytes += static_cast<qint64>(n);
            *written = n;
            return sink.write(body->constData() + offset, n);
        };
        if (opt.withLength) {
            res.set_content_provider(
                static_cast<size_t>(body->size()), opt.contentType,
                [provider](size_t offset, size_t, httplib::DataSink& sink) {
                    size_t written = 0;
                    return provider(offset, sink, &written);
                });
        } else {
            // The chunked provider is not told an offset: it keeps its own.
            auto done = std::make_shared<size_t>(0);
            // The count lives behind a shared pointer so that the lambda, which cannot change its
            // own captures, can advance it and copies of it agree.
            res.set_chunked_content_provider(opt.contentType, [provider, done](size_t, httplib::DataSink& sink) {
                size_t written = 0;
                const bool ok = provider(*done, sink, &written);
                *done += written;
                return ok;
            });
        }
    }
};

CLoopbackServer::CLoopbackServer() : m_impl(std::make_unique<Impl>())
{
    m_impl->server = std::make_unique<httplib::Server>();
    Start();
}

CLoopbackServer::CLoopbackServer(const QString& certificateFile, const QString& keyFile)
    : m_impl(std::make_unique<Impl>()), m_bTls(true)
{
    m_impl->server = std::make_unique<httplib::SSLServer>(certificateFile.toLocal8Bit().constData(),
                                                          keyFile.toLocal8Bit().constData());
    Start();
}

void CLoopbackServer::Start()
{
    // One handler takes all paths and looks the route up for each request, so endpoints can come
    // and go while the server runs.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { m_impl->Handle(req, res); };
    m_impl->server->Get(".*", handler);
    m_impl->server->set_keep_alive_max_count(100);
    m_port = m_impl->server->bind_to_any_port("127.0.0.1");
    m_impl->thread = std::thread([this] { m_impl->server->listen_after_bind(); });
    while (!m_impl->server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

CLoopbackServer::~CLoopbackServer()
{
    m_impl->server->stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

QString CLoopbackServer::url(const std::string& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_bTls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_port)
        .arg(QString::fromStdString(path));
}

CLoopbackServer::EndpointPtr CLoopbackServer::Serve(const std::string& path, QByteArray body, Options options)
{
    return ServeSequence(path, {Answer{200, std::move(body), std::move(options)}});
}

CLoopbackServer::EndpointPtr CLoopbackServer::ServeStatus(const std::string& path, int status)
{
    Answer answer;
    answer.status = status;
    return ServeSequence(path, {answer});
}

CLoopbackServer::EndpointPtr CLoopbackServer::ServeRedirect(const std::string& path, const std::string& location, int status)
{
    // Built by hand, because StepOf makes only Body and Status steps.
    Step step;
    step.kind = Step::Redirect;
    step.status = status;
    step.location = location;
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[path] = Route{{step}};
    return std::make_unique<Endpoint>(this, path);
}

CLoopbackServer::EndpointPtr CLoopbackServer::ServeSequence(const std::string& path, std::vector<Answer> answers)
{
    Route route;
    for (Answer& answer : answers)
        route.steps.push_back(StepOf(std::move(answer)));
    std::lock_guard lock(m_impl->mutex);
    // Replaces an earlier route of the same path and starts its sequence again at the first
    // answer. An empty list is answered with 404.
    m_impl->routes[path] = std::move(route);
    return std::make_unique<Endpoint>(this, path);
}

CLoopbackServer::EndpointPtr CLoopbackServer::ServeHandler(const std::string& path, Handler handler)
{
    Step step;
    step.handler = std::make_shared<const Handler>(std::move(handler));
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[path] = Route{{step}};
    return std::make_unique<Endpoint>(this, path);
}

std::string CLoopbackServer::Request::Param(const std::string& name) const { return HeaderOf(params, name.c_str()); }

std::string CLoopbackServer::Request::Header(const std::string& name) const { return HeaderOf(headers, name.c_str()); }

int CLoopbackServer::RequestCount(const std::string& path) const
{
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->counts.find(path);
    return it == m_impl->counts.end() ? 0 : it->second;
}

// n counts from 0 in order of arrival. A request that did not happen and a header that was not
// sent both give an empty string.
std::string CLoopbackServer::RequestHeader(const std::string& path, int n, const std::string& name) const
{
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->requests.find(path);
    if (it == m_impl->requests.end() || n < 0 || static_cast<size_t>(n) >= it->second.size())
        return {};
    auto header = it->second[static_cast<size_t>(n)].find(name);
    return header == it->second[static_cast<size_t>(n)].end() ? std::string() : header->second;
}

// Adds up the body bytes of all responses for the path. The counter outlives the route, so it can
// still be read after the endpoint is gone.
qint64 CLoopbackServer::BytesSent(const std::string& path) const
{
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->sent.find(path);
    return it == m_impl->sent.end() ? 0 : it->second->load();
}

void CLoopbackServer::Remove(const std::string& path)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes.erase(path);
}

// The caller has to keep the endpoint, as discarding it removes the route at once, and must
// release it before the server. Removal goes by path alone, so release an old endpoint before
// serving its path again.
CLoopbackServer::Endpoint::~Endpoint() { m_server->Remove(m_path); }

void CLoopbackServer::Gate::Open()
{
    {
        // The flag changes under the mutex, so a response between its check and its wait cannot
        // miss the wake-up. The gate then stays open for later ones too.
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
    // Counted before waiting, so a test can use Arrived() to learn that a response is being held.
    // The wait returns at once if the gate is open, and false if it is still shut after limitMs.
    ++m_nArrived;
    return m_cv.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return m_bOpen; });
}
