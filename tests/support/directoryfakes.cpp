/*
 * Answers podcast searches on a loopback server in the formats of three directories, so that
 * client code can run without the network. The constructor ties each search path to Search and the
 * iTunes lookup path to Lookup. A search passes the optional gate, then the directory's mode, then
 * its request checks, and only then are the podcasts filtered by title and written as JSON. One
 * mutex guards the podcasts, modes, gate, search log and refusal count, and it is free while a
 * request waits at the gate.
 */
#include "directoryfakes.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

CLoopbackServer::Answer Json(const QJsonDocument& document)
{
    CLoopbackServer::Answer answer;
    answer.body = document.toJson(QJsonDocument::Compact);
    answer.options.contentType = "application/json; charset=utf-8";
    return answer;
}

// Search calls this only for modes other than Answer, whose case is there to complete the switch.
// BrokenJson leaves the status at its default, so only the body shows the failure.
CLoopbackServer::Answer Failure(CFakeDirectories::Mode mode)
{
    CLoopbackServer::Answer answer;
    switch (mode) {
    case CFakeDirectories::Mode::TooManyRequests:
        answer.status = 429;
        answer.options.headers = {{"Retry-After", "30"}};
        break;
    case CFakeDirectories::Mode::NotFound:
        answer.status = 404;
        break;
    case CFakeDirectories::Mode::BrokenJson:
        // The text ends inside a string value, so parsing itself fails rather than a key being
        // missing.
        answer.body = R"({"results": [{"collectionName": "cut off)";
        break;
    case CFakeDirectories::Mode::Answer:
        break;
    }
    return answer;
}

// Fields that were not given are left out instead of sent empty; an episode count of 0 is still
// sent, only a negative one is dropped. The search passes feedInSearch for withFeed, the lookup
// always true.
QJsonObject ItunesItem(const CFakeDirectories::Podcast& p, bool withFeed)
{
    QJsonObject item{{"wrapperType", "track"}, {"kind", "podcast"}, {"collectionId", static_cast<double>(p.itunesId)},
                     {"collectionName", p.title}, {"artistName", p.author}, {"primaryGenreName", "Comedy"}};
    if (withFeed)
        item.insert("feedUrl", p.feed);
    if (!p.artwork.isEmpty())
        item.insert("artworkUrl600", p.artwork);
    if (p.episodes >= 0)
        item.insert("trackCount", p.episodes);
    return item;
}

QJsonDocument ItunesReply(const QJsonArray& results)
{
    return QJsonDocument(QJsonObject{{"resultCount", results.size()}, {"results", results}});
}

} // namespace

CFakeDirectories::CFakeDirectories()
{
    // The handlers capture this, so the object must stay in place while the server runs. The
    // directory name is captured by copy because the loop variable is gone when a request arrives.
    for (const std::string directory : {"itunes", "gpodder", "podcastindex"}) {
        const std::string path = directory == "itunes"    ? "/itunes/search"
                                 : directory == "gpodder" ? "/gpodder/search.json"
                                                          : "/podcastindex/api/1.0/search/byterm";
        m_endpoints.push_back(m_server.ServeHandler(
            path, [this, directory](const CLoopbackServer::Request& request) { return Search(directory, request); }));
    }
    m_endpoints.push_back(
        m_server.ServeHandler("/itunes/lookup", [this](const CLoopbackServer::Request& request) { return Lookup(request); }));
}

void CFakeDirectories::SetPodcasts(std::vector<Podcast> podcasts)
{
    std::lock_guard lock(m_mutex);
    m_podcasts = std::move(podcasts);
}

void CFakeDirectories::SetItunesMode(Mode mode)
{
    std::lock_guard lock(m_mutex);
    m_itunesMode = mode;
}

void CFakeDirectories::SetGpodderMode(Mode mode)
{
    std::lock_guard lock(m_mutex);
    m_gpodderMode = mode;
}

void CFakeDirectories::SetPodcastIndexMode(Mode mode)
{
    std::lock_guard lock(m_mutex);
    m_podcastIndexMode = mode;
}

// A request already waiting keeps its own copy of the old gate, so a new one affects later
// requests only.
void CFakeDirectories::SetItunesGate(CLoopbackServer::GatePtr gate)
{
    std::lock_guard lock(m_mutex);
    m_itunesGate = std::move(gate);
}

// Walks the log from its end to find the newest entry for this directory.
std::string CFakeDirectories::LastTerm(const std::string& directory) const
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_lastTerms.rbegin(); it != m_lastTerms.rend(); ++it)
        if (it->first == directory)
            return it->second;
    return {};
}

int CFakeDirectories::RefusedCredentials() const
{
    std::lock_guard lock(m_mutex);
    return m_nRefused;
}

CLoopbackServer::Answer CFakeDirectories::Search(const std::string& directory, const CLoopbackServer::Request& request)
{
    CLoopbackServer::GatePtr gate;
    {
        // The gate is copied under the lock but passed without it; otherwise a held iTunes request
        // would block the setters and the other directories too. The mode and podcasts are read
        // after the gate, so changes made during the wait apply to the held request.
        std::lock_guard lock(m_mutex);
        gate = directory == "itunes" ? m_itunesGate : nullptr;
    }
    if (gate)
        gate->Pass();
    std::lock_guard lock(m_mutex);
    const std::string term = request.Param(directory == "itunes" ? "term" : "q");
    // Logged before the mode and credential checks, so LastTerm also reports searches that end in
    // an error.
    m_lastTerms.emplace_back(directory, term);
    const Mode mode = directory == "itunes" ? m_itunesMode : directory == "gpodder" ? m_gpodderMode : m_podcastIndexMode;
    if (mode != Mode::Answer)
        return Failure(mode);
    if (directory == "itunes" && request.Param("media") != "podcast")
        return Json(ItunesReply({}));
    if (directory == "podcastindex") {
        // As the service checks them: the key, a date within five minutes (not checked here:
        // no clock in tests), and the SHA-1 of key, secret and date.
        const std::string key = request.Header("X-Auth-Key");
        const std::string date = request.Header("X-Auth-Date");
        // The hash covers the three values joined without separators, and toHex gives lower-case
        // digits, so a header in upper case is refused.
        const QByteArray expected = QCryptographicHash::hash(QByteArray(kPodcastIndexKey) + kPodcastIndexSecret +
                                                                 QByteArray::fromStdString(date),
                                                             QCryptographicHash::Sha1)
                                        .toHex();
        // An empty date is refused even if the hash matches, and so is a request without a
        // User-Agent.
        if (key != kPodcastIndexKey || date.empty() || request.Header("Authorization") != expected.toStdString() ||
            request.Header("User-Agent").empty()) {
            ++m_nRefused;
            CLoopbackServer::Answer answer;
            answer.status = 401;
            return answer;
        }
    }
    const QString wanted = QString::fromStdString(term);
    QJsonArray list;
    for (const Podcast& p : m_podcasts) {
        // An empty term is contained in every title, so it lists all podcasts.
        if (!p.title.contains(wanted, Qt::CaseInsensitive))
            continue;
        if (directory == "itunes") {
            list.append(ItunesItem(p, p.feedInSearch));
        } else if (directory == "gpodder") {
            // Missing artwork becomes a JSON null here, whereas Podcast Index gets an empty string
            // and iTunes no key at all.
            list.append(QJsonObject{{"url", p.feed}, {"title", p.title}, {"author", p.author}, {"description", ""},
                                    {"subscribers", 12}, {"logo_url", p.artwork.isEmpty() ? QJsonValue() : p.artwork}});
        } else {
            list.append(QJsonObject{{"id", 920666}, {"title", p.title}, {"url", p.feed}, {"author", p.author},
                                    {"image", p.artwork}, {"episodeCount", p.episodes < 0 ? 0 : p.episodes}});
        }
    }
    if (directory == "itunes")
        return Json(ItunesReply(list));
    // This reply is a bare array; the other two wrap their list in an object with a count.
    if (directory == "gpodder")
        return Json(QJsonDocument(list));
    return Json(QJsonDocument(QJsonObject{{"status", "true"}, {"feeds", list}, {"count", list.size()},
                                          {"query", wanted}, {"description", "Found matching feeds."}}));
}

// Neither the gate nor the iTunes mode applies here, so lookups still succeed while searches are
// held or failing. Ids are compared as text, and results follow the order of the podcasts, not of
// the ids asked for.
CLoopbackServer::Answer CFakeDirectories::Lookup(const CLoopbackServer::Request& request)
{
    std::lock_guard lock(m_mutex);
    const QStringList ids = QString::fromStdString(request.Param("id")).split(QLatin1Char(','));
    QJsonArray list;
    for (const Podcast& p : m_podcasts)
        if (ids.contains(QString::number(p.itunesId)))
            list.append(ItunesItem(p, true));
    return Json(ItunesReply(list));
}
