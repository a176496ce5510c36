// A synchronisation server on 127.0.0.1 for tests, speaking both the gpodder.net API v2 and
// the Nextcloud GPodder Sync app's API for one account, with switches for the ways real
// servers differ. Its clock is this machine's; subscriptions of every device are shared
// (as oPodSync does).
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CFakeSyncServer {
public:
    enum class TimestampStyle { Plain, Zulu, Offset };
    struct Switches {
        bool bSinceInclusive = true;     // since <= t (mygpo, oPodSync) or since < t (Nextcloud)
        int nReplyCap = 0;               // > 0: at most this many actions a reply, answered with the
                                         // timestamp of the last one (mygpo)
        bool bOnlyPlayActions = false;   // other actions are dropped on upload (newer Nextcloud)
        bool bUppercaseActions = false;  // actions come back as "PLAY" (Nextcloud)
        TimestampStyle nTimestamps = TimestampStyle::Plain;
        int nSessionRequests = -1;       // a session cookie expires after this many requests
        bool bSessions = true;           // login.json exists
        std::map<QString, QString> updateUrls; // an uploaded address old is kept as new
        int nRequestsBeforeDown = -1;    // >= 0: after this many more requests, every request gets 503
        int nLoginPolls = 1;             // Nextcloud login flow: polls answered 404 before access is granted
    };

    CFakeSyncServer(QString user, QString password);
    ~CFakeSyncServer();
    CFakeSyncServer(const CFakeSyncServer&) = delete;
    CFakeSyncServer& operator=(const CFakeSyncServer&) = delete;

    QString Url() const; // http://127.0.0.1:PORT
    void SetSwitches(const Switches& switches);
    void Serve(const std::string& path, QByteArray body); // a feed or file beside the API

    // What the server holds.
    QStringList Subscriptions() const;
    QJsonArray Actions() const;
    QStringList Devices() const;
    // Adds a subscription as another client would upload it.
    void AddSubscription(const QString& url);
    // Adds an action as another client would upload it (for tests of what arrives late).
    void AddAction(const QJsonObject& action);
    // Requests so far whose method and path begin with prefix ("GET/api/2/episodes"); the
    // largest upload of actions; the logins that gave a session.
    int Requests(const std::string& prefix) const;
    int LargestActionUpload() const;
    int Logins() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
