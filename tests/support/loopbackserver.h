// An in-process HTTP (or HTTPS) server on 127.0.0.1 for network tests. Endpoints are
// scoped: the object returned by a Serve* call removes its endpoint when it goes out of
// scope. Every request's headers are kept, so a test can look at what a client sent.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CLoopbackServer {
public:
    // Holds the bodies of the endpoints that share it at a byte offset until a test opens
    // it, so a test decides when a transfer goes on instead of waiting for time to pass.
    class Gate {
    public:
        void Open();
        bool IsOpen() const;
        // Requests that have reached the gate so far.
        int Arrived() const;
        // Server side: counts the arrival and waits until the gate opens or the bound
        // (against a hang, not a timing) passes. Returns whether it opened.
        bool Pass(int limitMs = 30000);

    private:
        mutable std::mutex m_mutex;
        std::condition_variable m_cv;
        bool m_bOpen = false;
        int m_nArrived = 0;
    };
    using GatePtr = std::shared_ptr<Gate>;
    static GatePtr MakeGate() { return std::make_shared<Gate>(); }

    // How a body is sent.
    struct Options {
        bool withLength = true;   // Content-Length given (else chunked, no announced total)
        int chunkSize = 64 * 1024;
        int delayPerChunkMs = 0;  // slow delivery
        qint64 dropAfterBytes = -1; // close the connection after this many bytes (>= 0)
        std::string contentType = "application/octet-stream";
        GatePtr gate;             // when set, the body stops at gateAtBytes until it opens
        qint64 gateAtBytes = 0;
        int dropResponses = -1;   // with dropAfterBytes: only this many responses drop (-1: all)
        std::vector<std::pair<std::string, std::string>> headers; // extra response headers
        // Answer "Range: bytes=N-" with 206 and the rest, unless an If-Range names another
        // validator than the ETag or Last-Modified among headers (then 200 and all of it);
        // N at or past the end gives 416.
        bool ranges = false;
        // With ranges: a range request that would get 206 gets the body from this offset
        // instead (>= 0), with a Content-Range that says so: a server that sends another part
        // than the one asked for.
        qint64 rangeAnsweredFrom = -1;
        // Answer 304 when If-None-Match or If-Modified-Since names the ETag or Last-Modified
        // among headers.
        bool conditional = false;
    };

    // One answer of a sequence (ServeSequence): a status with headers, or with status 200
    // a body sent as options say.
    struct Answer {
        int status = 200;
        QByteArray body;
        Options options;
    };

    // What a handler (ServeHandler) sees of a request.
    struct Request {
        std::string path;
        std::vector<std::pair<std::string, std::string>> params;  // the query, decoded
        std::vector<std::pair<std::string, std::string>> headers;
        // The first value of a query parameter or header (any letter case); empty when none.
        std::string Param(const std::string& name) const;
        std::string Header(const std::string& name) const;
    };
    using Handler = std::function<Answer(const Request&)>;

    class Endpoint {
    public:
        Endpoint(CLoopbackServer* server, std::string path) : m_server(server), m_path(std::move(path)) {}
        ~Endpoint();
        Endpoint(const Endpoint&) = delete;
        Endpoint& operator=(const Endpoint&) = delete;
        const std::string& path() const { return m_path; }

    private:
        CLoopbackServer* m_server;
        std::string m_path;
    };
    using EndpointPtr = std::unique_ptr<Endpoint>;

    CLoopbackServer();
    // An HTTPS server with the certificate chain and key in these PEM files.
    CLoopbackServer(const QString& certificateFile, const QString& keyFile);
    ~CLoopbackServer();

    int port() const { return m_port; }
    // http://127.0.0.1:PORT + path (https:// for an HTTPS server)
    QString url(const std::string& path) const;

    EndpointPtr Serve(const std::string& path, QByteArray body, Options options);
    EndpointPtr Serve(const std::string& path, QByteArray body) { return Serve(path, std::move(body), Options{}); }
    EndpointPtr ServeStatus(const std::string& path, int status);
    EndpointPtr ServeRedirect(const std::string& path, const std::string& location, int status = 302);
    // The n-th request gets answers[n]; every request after the last gets the last one.
    EndpointPtr ServeSequence(const std::string& path, std::vector<Answer> answers);
    // Every request gets what handler answers for it (called on the server's threads).
    EndpointPtr ServeHandler(const std::string& path, Handler handler);

    // Number of requests the server has answered for a path (any endpoint at it).
    int RequestCount(const std::string& path) const;
    // A header of the n-th request for path (0 = the first); empty when it had none. A
    // request in absolute form (through a proxy) counts for its path.
    std::string RequestHeader(const std::string& path, int n, const std::string& name) const;
    // Body bytes sent for path over all responses (what the clients received at most).
    qint64 BytesSent(const std::string& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_port = 0;
    bool m_bTls = false;
    void Start();
    void Remove(const std::string& path);
};
