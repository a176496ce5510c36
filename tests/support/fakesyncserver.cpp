/*
 * Keeps one account's subscriptions, episode actions and devices in memory and serves them over
 * HTTP from a background thread. Two sets of routes, one for each API, lead to the same four
 * methods for reading and uploading subscriptions and actions, so both see the same data. The
 * switches are consulted while a request is answered, which lets a test change the behaviour
 * between two requests. One mutex guards the shared state: the routes take it around the whole
 * handler, and the public methods take it for their own access. Times are whole seconds since
 * 1970.
 */
#include "fakesyncserver.h"

#include <httplib.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// An address that was unsubscribed keeps its entry with bSubscribed false, because a later request
// for changes has to report it under "remove".
struct CSubscription {
    QString strUrl;
    bool bSubscribed = true;
    qint64 tChanged = 0;
};

// The object stays as it was uploaded. tTimestamp is its "timestamp" text in seconds, used for
// filtering and sorting, or -1 when that text could not be read.
struct CStoredAction {
    QJsonObject object;
    qint64 tTimestamp = 0;
};

qint64 Now() { return static_cast<qint64>(std::time(nullptr)); }

// Returns -1 for text that is not an ISO date. Text without a zone counts as UTC, so
// "1970-01-01T01:00:00" gives 3600 on a machine in whatever time zone.
qint64 ParseTime(const QString& text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        return -1;
    // Qt reads a text without a zone as local time. setTimeSpec keeps the date and clock reading
    // and changes only the zone, where a conversion would shift the hour.
    if (t.timeSpec() == Qt::LocalTime)
        t.setTimeSpec(Qt::UTC);
    return t.toSecsSinceEpoch();
}

QString WriteTime(qint64 t, CFakeSyncServer::TimestampStyle style)
{
    switch (style) {
    case CFakeSyncServer::TimestampStyle::Plain:
        return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    case CFakeSyncServer::TimestampStyle::Zulu:
        return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    case CFakeSyncServer::TimestampStyle::Offset:
        // The clock reading is moved on by the same two hours that the suffix names, so the
        // instant stays the same: t = 0 becomes "1970-01-01T02:00:00+02:00", which ParseTime turns
        // back into 0.
        return QDateTime::fromSecsSinceEpoch(t + 2 * 3600, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
               QStringLiteral("+02:00");
    }
    return {};
}

void Json(httplib::Response& res, const QJsonDocument& document)
{
    res.set_content(document.toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

} // namespace

struct CFakeSyncServer::Impl {
    QString strUser;
    QString strPassword;
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex; // guards everything below
    Switches switches;
    std::vector<CSubscription> subscriptions;
    std::vector<CStoredAction> actions;
    QStringList devices;
    std::map<QString, int> sessions; // cookie value -> requests left (-1: no end)
    int nSessionCounter = 0;
    int nLogins = 0;
    std::map<std::string, int> requests;
    int nLargestUpload = 0;
    std::map<std::string, QByteArray> files;

    // Each call uses up one of the remaining requests, so call it once per request. With
    // nRequestsBeforeDown at 2, two calls return false and the later ones true; a negative value
    // switches the countdown off.
    bool Down()
    {
        if (switches.nRequestsBeforeDown < 0)
            return false;
        if (switches.nRequestsBeforeDown == 0)
            return true;
        --switches.nRequestsBeforeDown;
        return false;
    }

    // Compares the decoded bytes with user, colon and password in UTF-8, so names and passwords
    // outside ASCII work too.
    bool BasicOk(const httplib::Request& req) const
    {
        const std::string header = req.get_header_value("Authorization");
        if (header.rfind("Basic ", 0) != 0)
            return false;
        const QByteArray pair = QByteArray::fromBase64(QByteArray::fromStdString(header.substr(6)));
        return pair == (strUser + u':' + strPassword).toUtf8();
    }

    // The Cookie header has to begin with the session cookie, and everything after the prefix is
    // taken as its id. Each success uses up one request of the session: one that starts at 2 is
    // accepted twice and then refused, its entry staying at 0. A negative count is not touched and
    // so does not run out.
    bool SessionOk(const httplib::Request& req)
    {
        const std::string cookie = req.get_header_value("Cookie");
        const std::string prefix = "sessionid=";
        if (cookie.rfind(prefix, 0) != 0)
            return false;
        const auto it = sessions.find(QString::fromStdString(cookie.substr(prefix.size())));
        if (it == sessions.end() || it->second == 0)
            return false;
        if (it->second > 0)
            --it->second;
        return true;
    }

    // Answers 401 or 503 itself when the request cannot go on.
    bool Admit(const httplib::Request& req, httplib::Response& res, const char* what, bool bCookie)
    {
        // Counted before the checks, so Requests() includes those answered with 503 or 401.
        ++requests[std::string(what) + req.path];
        if (Down()) {
            res.status = 503;
            return false;
        }
        // Basic credentials are tried first, and when they are right SessionOk is not called, so
        // such a request takes nothing from a session's allowance. A route without sessions passes
        // bCookie false, and its cookie is ignored.
        if (!BasicOk(req) && !(bCookie && SessionOk(req))) {
            res.status = 401;
            return false;
        }
        return true;
    }

    bool UserIs(const std::string& user) const { return QString::fromStdString(user) == strUser; }

    // Lists what changed at or after since; without that parameter, everything. A change made in
    // the same second as since is reported again rather than lost: one made at 100 is in the reply
    // for since=100 and not for since=101. The reply's timestamp is meant as the client's next
    // since.
    void SubscriptionChanges(const httplib::Request& req, httplib::Response& res)
    {
        const qint64 since = req.has_param("since") ? std::stoll(req.get_param_value("since")) : 0;
        QJsonArray add, remove;
        for (const CSubscription& s : subscriptions) {
            if (s.tChanged < since)
                continue;
            (s.bSubscribed ? add : remove).append(s.strUrl);
        }
        Json(res, QJsonDocument(QJsonObject{{"add", add}, {"remove", remove}, {"timestamp", Now()}}));
    }

    void UploadSubscriptions(const httplib::Request& req, httplib::Response& res, bool bUpdateUrls)
    {
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        QStringList add, remove;
        for (const QJsonValue& v : body.value("add").toArray())
            add << v.toString();
        for (const QJsonValue& v : body.value("remove").toArray())
            remove << v.toString();
        // An address both added and removed refuses the whole upload. The check runs before the
        // first change, so a 400 leaves the subscriptions as they were.
        for (const QString& url : add) {
            if (remove.contains(url)) {
                res.status = 400;
                return;
            }
        }
        QJsonArray updates;
        const qint64 now = Now();
        // Takes the address by value because it may replace it. If updateUrls maps old to new, an
        // upload of old adds the pair [old, new] to the reply and stores the change under new.
        // Removals are mapped as well, so removing old unsubscribes new.
        auto change = [&](QString url, bool bSubscribed) {
            const auto moved = switches.updateUrls.find(url);
            if (bUpdateUrls && moved != switches.updateUrls.end()) {
                updates.append(QJsonArray{url, moved->second});
                url = moved->second;
            }
            // An address already known gets its entry overwritten, which moves its change time to
            // now and keeps it from being listed under both "add" and "remove". Removing an
            // unknown address stores an unsubscribed entry.
            auto it = std::find_if(subscriptions.begin(), subscriptions.end(),
                                   [&](const CSubscription& s) { return s.strUrl == url; });
            if (it == subscriptions.end())
                subscriptions.push_back({url, bSubscribed, now});
            else
                *it = {url, bSubscribed, now};
        };
        for (const QString& url : add)
            change(url, true);
        for (const QString& url : remove)
            change(url, false);
        Json(res, QJsonDocument(QJsonObject{{"timestamp", now}, {"update_urls", updates}}));
    }

    void EpisodeActions(const httplib::Request& req, httplib::Response& res)
    {
        const qint64 since = req.has_param("since") ? std::stoll(req.get_param_value("since")) : 0;
        // The pointers lead into actions, which holds still because the caller has the mutex and
        // nothing is stored during this call.
        std::vector<const CStoredAction*> chosen;
        for (const CStoredAction& a : actions)
            if (switches.bSinceInclusive ? a.tTimestamp >= since : a.tTimestamp > since)
                chosen.push_back(&a);
        // Actions are stored in the order they arrived, which may differ from their times. The cap
        // below has to keep the oldest, so they are sorted first; stable sorting leaves actions of
        // the same second in order of arrival.
        std::stable_sort(chosen.begin(), chosen.end(),
                         [](const CStoredAction* a, const CStoredAction* b) { return a->tTimestamp < b->tTimestamp; });
        qint64 timestamp = Now();
        // A shortened reply carries the time of its last action instead of now, so the client's
        // next request goes on from there. With a cap of 2 and actions at 10, 20 and 30, the reply
        // holds 10 and 20 with timestamp 20; since=20 then brings 30, and 20 again if since is
        // inclusive.
        if (switches.nReplyCap > 0 && chosen.size() > static_cast<size_t>(switches.nReplyCap)) {
            chosen.resize(static_cast<size_t>(switches.nReplyCap));
            timestamp = chosen.back()->tTimestamp;
        }
        QJsonArray list;
        for (const CStoredAction* a : chosen) {
            // Works on a copy: the letter case and time style of a reply must not reach the stored
            // object, which Actions() shows as uploaded.
            QJsonObject object = a->object;
            QString name = object.value("action").toString();
            object.insert("action", switches.bUppercaseActions ? name.toUpper() : name.toLower());
            object.insert("timestamp", WriteTime(a->tTimestamp, switches.nTimestamps));
            list.append(object);
        }
        Json(res, QJsonDocument(QJsonObject{{"actions", list}, {"timestamp", timestamp}}));
    }

    // Shared by UploadActions and AddAction, both of which hold the mutex. The lower-case name
    // serves only the comparison, so "PLAY" passes the filter and is stored in capitals. An action
    // with an unreadable time is stored at -1 and is left out of replies even for since=0.
    void Store(const QJsonObject& object)
    {
        const QString name = object.value("action").toString().toLower();
        if (switches.bOnlyPlayActions && name != QLatin1String("play"))
            return;
        actions.push_back({object, ParseTime(object.value("timestamp").toString())});
    }

    void UploadActions(const httplib::Request& req, httplib::Response& res)
    {
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
        // The body has to be a bare array. Broken JSON gives a null document, which is no array
        // either, so it also ends here with 400 and nothing stored.
        if (!document.isArray()) {
            res.status = 400;
            return;
        }
        const QJsonArray array = document.array();
        // Measures what the client sent in one request, including actions that Store then drops.
        nLargestUpload = std::max(nLargestUpload, static_cast<int>(array.size()));
        for (const QJsonValue& v : array)
            Store(v.toObject());
        Json(res, QJsonDocument(QJsonObject{{"timestamp", Now()}, {"update_urls", QJsonArray{}}}));
    }

    void Route()
    {
        using Req = const httplib::Request&;
        using Res = httplib::Response&;
        // The library runs handlers on its own threads. This wrapper holds the mutex from start to
        // end of a handler, so the handlers and the methods they call, such as Admit and Store,
        // must not lock it again.
        auto locked = [this](auto handler) {
            return [this, handler](Req req, Res res) {
                std::lock_guard lock(mutex);
                handler(req, res);
            };
        };
        // gpodder.net API v2
        server.Post(R"(/api/2/auth/([^/]+)/login\.json)", locked([this](Req req, Res res) {
                        ++requests["POST" + req.path];
                        // Without sessions the answer is 404 and Down() is not even asked, so the
                        // countdown stays as it is. With sessions, only Down() can lead here,
                        // hence 503.
                        if (!switches.bSessions || Down()) {
                            res.status = switches.bSessions ? 503 : 404;
                            return;
                        }
                        // Only name and password open a session; an existing cookie does not renew
                        // itself.
                        if (!UserIs(req.matches[1]) || !BasicOk(req)) {
                            res.status = 401;
                            return;
                        }
                        ++nLogins;
                        // Ids run s1, s2 and so on. Every login opens a further session with a
                        // full allowance and leaves earlier ones valid for what they have left.
                        const QString id = QStringLiteral("s%1").arg(++nSessionCounter);
                        sessions[id] = switches.nSessionRequests;
                        res.set_header("Set-Cookie", ("sessionid=" + id.toStdString() + "; Path=/; HttpOnly").c_str());
                    }));
        server.Get(R"(/api/2/devices/([^/]+)\.json)", locked([this](Req req, Res res) {
                       if (!Admit(req, res, "GET", true) || !UserIs(req.matches[1]))
                           return;
                       QJsonArray list;
                       for (const QString& id : devices)
                           list.append(QJsonObject{{"id", id}, {"caption", id}, {"type", "desktop"}, {"subscriptions", 0}});
                       Json(res, QJsonDocument(list));
                   }));
        server.Post(R"(/api/2/devices/([^/]+)/([A-Za-z0-9._-]+)\.json)", locked([this](Req req, Res res) {
                        if (!Admit(req, res, "POST", true) || !UserIs(req.matches[1]))
                            return;
                        const QString id = QString::fromStdString(req.matches[2]);
                        // Posting a known device again changes nothing, so the list holds each id
                        // once. The body is not read.
                        if (!devices.contains(id))
                            devices << id;
                    }));
        // Subscription requests need a device that was posted before; otherwise they get 404. It
        // reads the second capture of the route, so it suits only routes with both user and device
        // in the path.
        auto knownDevice = [this](Req req, Res res) {
            if (devices.contains(QString::fromStdString(req.matches[2])))
                return true;
            res.status = 404;
            return false;
        };
        server.Get(R"(/api/2/subscriptions/([^/]+)/([^/]+)\.json)", locked([this, knownDevice](Req req, Res res) {
                       if (Admit(req, res, "GET", true) && UserIs(req.matches[1]) && knownDevice(req, res))
                           SubscriptionChanges(req, res);
                   }));
        server.Post(R"(/api/2/subscriptions/([^/]+)/([^/]+)\.json)", locked([this, knownDevice](Req req, Res res) {
                        if (Admit(req, res, "POST", true) && UserIs(req.matches[1]) && knownDevice(req, res))
                            UploadSubscriptions(req, res, true);
                    }));
        server.Get(R"(/api/2/episodes/([^/]+)\.json)", locked([this](Req req, Res res) {
                       if (Admit(req, res, "GET", true) && UserIs(req.matches[1]))
                           EpisodeActions(req, res);
                   }));
        server.Post(R"(/api/2/episodes/([^/]+)\.json)", locked([this](Req req, Res res) {
                        if (Admit(req, res, "POST", true) && UserIs(req.matches[1]))
                            UploadActions(req, res);
                    }));
        // Nextcloud GPodder Sync
        const std::string base = "/index.php/apps/gpoddersync/";
        // These paths name neither user nor device. The account comes from the Basic credentials
        // alone, and no device has to be registered first.
        server.Get(base + "subscriptions", locked([this](Req req, Res res) {
                       if (Admit(req, res, "GET", false))
                           SubscriptionChanges(req, res);
                   }));
        server.Post(base + "subscription_change/create", locked([this](Req req, Res res) {
                        // The last argument is false because addresses are not rewritten in this
                        // API; update_urls stays an empty list.
                        if (Admit(req, res, "POST", false))
                            UploadSubscriptions(req, res, false);
                    }));
        server.Get(base + "episode_action", locked([this](Req req, Res res) {
                       if (Admit(req, res, "GET", false))
                           EpisodeActions(req, res);
                   }));
        server.Post(base + "episode_action/create", locked([this](Req req, Res res) {
                        if (Admit(req, res, "POST", false))
                            UploadActions(req, res);
                    }));
        // Nextcloud's login flow v2: access is granted after a few polls, with the account's
        // password as the app password.
        server.Post("/index.php/login/v2", locked([this](Req req, Res res) {
                        // The login flow starts without credentials, since getting them is its
                        // purpose. It does not go through Admit, so it counts its requests itself
                        // and is not affected by the countdown.
                        ++requests["POST" + req.path];
                        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
                        Json(res, QJsonDocument(QJsonObject{
                                      {"poll", QJsonObject{{"token", "tok-1"}, {"endpoint", base + "/login/v2/poll"}}},
                                      {"login", base + "/login/v2/flow/abc"}}));
                    }));
        server.Post("/login/v2/poll", locked([this](Req req, Res res) {
                        ++requests["POST" + req.path];
                        // A wrong token is refused before the counter is touched, so it uses up no
                        // poll. With nLoginPolls at 1 the first poll gets 404 and the second the
                        // credentials; later polls get them too.
                        if (req.get_param_value("token") != "tok-1" || switches.nLoginPolls-- > 0) {
                            res.status = 404;
                            return;
                        }
                        Json(res, QJsonDocument(QJsonObject{{"server", QStringLiteral("http://127.0.0.1:%1").arg(port)},
                                                            {"loginName", strUser},
                                                            {"appPassword", strPassword}}));
                    }));
        // Feeds and media beside the API.
        server.Get(R"(/files/.*)", locked([this](Req req, Res res) {
                       // The key is the full request path, so a path given to Serve has to begin
                       // with /files/ to be reached.
                       const auto it = files.find(req.path);
                       if (it == files.end()) {
                           res.status = 404;
                           return;
                       }
                       res.set_content(it->second.toStdString(), "application/rss+xml");
                   }));
    }
};

CFakeSyncServer::CFakeSyncServer(QString user, QString password) : m_impl(std::make_unique<Impl>())
{
    m_impl->strUser = std::move(user);
    m_impl->strPassword = std::move(password);
    // The order matters: routes are registered before the server listens, and binding comes before
    // the thread starts, so that port is final when Url() or a handler reads it. The loop returns
    // control only once the server is running.
    m_impl->Route();
    m_impl->port = m_impl->server.bind_to_any_port("127.0.0.1");
    m_impl->thread = std::thread([this] { m_impl->server.listen_after_bind(); });
    while (!m_impl->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

CFakeSyncServer::~CFakeSyncServer()
{
    // Stopping makes listen_after_bind return, which ends the thread. It must be joined before
    // m_impl goes, because it uses the server in there.
    m_impl->server.stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

QString CFakeSyncServer::Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_impl->port); }

// Replaces all switches at once, including nRequestsBeforeDown and nLoginPolls, which count down
// in place. Setting them again therefore starts both counts afresh.
void CFakeSyncServer::SetSwitches(const Switches& switches)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->switches = switches;
}

void CFakeSyncServer::Serve(const std::string& path, QByteArray body)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->files[path] = std::move(body);
}

QStringList CFakeSyncServer::Subscriptions() const
{
    std::lock_guard lock(m_impl->mutex);
    QStringList list;
    for (const CSubscription& s : m_impl->subscriptions)
        if (s.bSubscribed)
            list << s.strUrl;
    return list;
}

QJsonArray CFakeSyncServer::Actions() const
{
    std::lock_guard lock(m_impl->mutex);
    QJsonArray list;
    for (const CStoredAction& a : m_impl->actions)
        list.append(a.object);
    return list;
}

QStringList CFakeSyncServer::Devices() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->devices;
}

void CFakeSyncServer::AddSubscription(const QString& url)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->subscriptions.push_back({url, true, Now()});
}

// Goes through the same filter as an upload. An action with an old time is found only by an
// earlier since: one stamped 50 does not appear for since=60, however late it was added.
void CFakeSyncServer::AddAction(const QJsonObject& action)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->Store(action);
}

// Keys are method and path without the query, so one prefix can add up several endpoints, and an
// empty prefix gives the total.
int CFakeSyncServer::Requests(const std::string& prefix) const
{
    std::lock_guard lock(m_impl->mutex);
    int n = 0;
    for (const auto& [path, count] : m_impl->requests)
        if (path.rfind(prefix, 0) == 0)
            n += count;
    return n;
}

int CFakeSyncServer::LargestActionUpload() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->nLargestUpload;
}

int CFakeSyncServer::Logins() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->nLogins;
}
