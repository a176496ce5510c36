// Replies of synchronisation servers, which their operators write: subscription changes,
// episode actions, upload replies, device lists and the login flow's answers, and the
// timestamps inside them. Actions
// read must write and read back unchanged, and a timestamp read must write and read back.
#include "fuzzprocess.h"

#include "sync/nextcloudlogin.h"
#include "sync/syncprotocol.h"

#include <QUrl>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitFuzzProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;

    CSubscriptionChanges changes;
    if (ParseSubscriptionChanges(bytes, &changes, &error)) {
        for (const QString& url : changes.arrAdd + changes.arrRemove)
            FuzzCheck(!url.isEmpty() && url.size() <= kMaxSyncTextLength, "addresses read are usable");
        FuzzCheck(changes.nTimestamp >= 0, "a timestamp read is not negative");
    }

    CEpisodeActions actions;
    if (ParseEpisodeActions(bytes, &actions, &error)) {
        for (const CSyncAction& action : actions.arrActions)
            FuzzCheck(action.tTimestamp >= 0 && action.tTimestamp <= kLatestSyncTime && !action.strPodcast.isEmpty() && !action.strEpisode.isEmpty(),
                      "an action read has its required fields");
        CEpisodeActions again;
        const QByteArray written = "{\"actions\":" + WriteEpisodeActions(actions.arrActions, {}) + ",\"timestamp\":0}";
        FuzzCheck(ParseEpisodeActions(written, &again, &error), "written actions read");
        FuzzCheck(again.arrActions.size() == actions.arrActions.size(), "written actions keep every action");
        for (size_t i = 0; i < again.arrActions.size(); ++i) {
            CSyncAction expected = actions.arrActions[i];
            expected.strDevice.clear();
            FuzzCheck(again.arrActions[i] == expected, "an action reads back as written");
        }
    }

    CUploadReply reply;
    ParseUploadReply(bytes, &reply, &error);
    QStringList devices;
    ParseDeviceList(bytes, &devices, &error);

    // Nextcloud's login flow: where it sends the token and the browser stays below the server.
    CLoginFlowStart start;
    if (ParseLoginFlowStart(bytes, QStringLiteral("https://cloud.example/nc"), &start, &error))
        FuzzCheck(start.strPollPath.startsWith(u'/') && QUrl(start.strLoginUrl).scheme().toLower() == QLatin1String("https") &&
                      QUrl(start.strLoginUrl).host() == QLatin1String("cloud.example"),
                  "login addresses lie on the server");
    CLoginFlowResult granted;
    ParseLoginFlowResult(bytes, &granted, &error);

    const CTimeValue t = ParseSyncTime(QString::fromUtf8(bytes.left(80)));
    if (t >= 0)
        FuzzCheck(ParseSyncTime(FormatSyncTime(t)) == t, "a timestamp reads back as written");
    return 0;
}
