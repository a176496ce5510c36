// Nextcloud's login flow v2: the server gives an address where the user logs in with a
// browser, and an endpoint that, polled with a token, answers with an app password once the
// user has granted access. The password is never typed into this program.
#pragma once

#include "framework/core/curlhandle.h"
#include "framework/core/export.h"
#include "sync/syncconnection.h"

#include <QByteArray>
#include <QString>
#include <functional>

struct CLoginFlowStart {
    QString strLoginUrl;  // to open in the browser
    QString strPollPath;  // the poll endpoint, below the server address
    QByteArray token;
};

struct CLoginFlowResult {
    QString strUser;
    QString strAppPassword;
};

// The reply of the flow's start. The server names where the browser goes and where the
// token is sent: both must lie below the server address the user gave (the token earns an
// app password, and a hostile reply must not send the browser to a file or script address).
PODCAST_API bool ParseLoginFlowStart(const QByteArray& json, const QString& server, CLoginFlowStart* pStart,
                                     QString* pError);
PODCAST_API bool ParseLoginFlowResult(const QByteArray& json, CLoginFlowResult* pResult, QString* pError);

class PODCAST_API CNextcloudLoginFlow {
public:
    CNextcloudLoginFlow(QString server, CNetworkSettings settings);
    // With the network settings of the profile.
    explicit CNextcloudLoginFlow(QString server);

    bool Start(CLoginFlowStart* pStart, QString* pError);
    enum class CPoll { Pending, Granted, Failed };
    // One poll: Pending until the user has logged in and granted access.
    CPoll Poll(const CLoginFlowStart& start, CLoginFlowResult* pResult, QString* pError);
    // Polls every nIntervalMs until access is granted, the flow fails or nMaxPolls polls
    // went by (Pending, with the reason), or stopped() says so (Pending). stopped is asked
    // between polls, and in the waits at least every tenth of a second.
    CPoll WaitForGrant(const CLoginFlowStart& start, int nIntervalMs, int nMaxPolls, const std::function<bool()>& stopped,
                       CLoginFlowResult* pResult, QString* pError);
    // From any thread: the request that runs ends at once, and so does the flow.
    void Abort() { m_connection.Abort(); }

private:
    QString m_strServer;
    CSyncConnection m_connection;
};
