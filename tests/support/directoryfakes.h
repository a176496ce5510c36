// Loopback fakes of the three podcast directories (iTunes Search with its lookup,
// gpodder.net, Podcast Index) on one CLoopbackServer, each below a base address of its own.
// They answer a search with the podcasts whose title holds the term (letter case aside, the
// term decoded as UTF-8), as the real directories' replies are written. Podcast Index checks
// the request's credentials as the real one does and refuses wrong ones with 401.
#pragma once

#include "loopbackserver.h"

#include <QString>
#include <mutex>
#include <vector>

class CFakeDirectories {
public:
    struct Podcast {
        QString title;
        QString author;
        QString feed;        // the feed address
        QString artwork;     // empty: none given
        int episodes = -1;   // -1: not given
        long itunesId = 0;
        bool feedInSearch = true; // iTunes: false gives the feed only through the lookup
    };
    // How a directory answers.
    enum class Mode { Answer, TooManyRequests, BrokenJson, NotFound };

    static constexpr const char* kPodcastIndexKey = "FAKEKEY123";
    static constexpr const char* kPodcastIndexSecret = "fake$secret^456";

    CFakeDirectories();

    QString ItunesUrl() const { return m_server.url("/itunes"); }
    QString GpodderUrl() const { return m_server.url("/gpodder"); }
    QString PodcastIndexUrl() const { return m_server.url("/podcastindex"); }

    // The podcasts every directory knows (each answers in its own format).
    void SetPodcasts(std::vector<Podcast> podcasts);
    void SetItunesMode(Mode mode);
    void SetGpodderMode(Mode mode);
    void SetPodcastIndexMode(Mode mode);

    // The term each directory was last asked for ("" before any search).
    std::string LastTerm(const std::string& directory) const;
    // Podcast Index requests refused for wrong or missing credentials.
    int RefusedCredentials() const;
    int Requests(const std::string& path) const { return m_server.RequestCount(path); }
    // The server the fakes run on, for what a test serves beside them (artwork).
    CLoopbackServer& Server() { return m_server; }
    // Holds iTunes' answers until the gate opens (null: answers at once).
    void SetItunesGate(CLoopbackServer::GatePtr gate);

private:
    CLoopbackServer::Answer Search(const std::string& directory, const CLoopbackServer::Request& request);
    CLoopbackServer::Answer Lookup(const CLoopbackServer::Request& request);

    mutable std::mutex m_mutex;
    std::vector<Podcast> m_podcasts;
    Mode m_itunesMode = Mode::Answer;
    Mode m_gpodderMode = Mode::Answer;
    Mode m_podcastIndexMode = Mode::Answer;
    std::vector<std::pair<std::string, std::string>> m_lastTerms;
    int m_nRefused = 0;
    CLoopbackServer::GatePtr m_itunesGate;
    CLoopbackServer m_server;
    std::vector<CLoopbackServer::EndpointPtr> m_endpoints;
};
