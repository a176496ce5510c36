// Desktop notifications (the freedesktop Notifications service on the session bus) for what
// a check of the podcasts brought: "3 new episodes of <podcast>". One notification at a
// time: each report replaces the one shown (replaces_id), and while it is shown it sums up
// every podcast reported since it appeared ("7 new episodes in 2 podcasts", the podcasts in
// its body). A closed notification starts the sum anew. Off when the profile says so
// ([Settings] NotifyNewEpisodes = 0); without a session bus or a notification service it
// does nothing.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <vector>

class CDesktopNotifier : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kProfileEntry = "NotifyNewEpisodes";
    static constexpr const char* kAppName = "mediahost";
    // Whether the profile lets new episodes be announced (default: yes), and the switch.
    static bool IsEnabled();
    static void SetEnabled(bool enabled);

    explicit CDesktopNotifier(const QDBusConnection& connection = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // A check found count new episodes of the podcast (count < 1: nothing to say).
    void NotifyNewEpisodes(const QString& podcast, int count);

    // The text of one podcast's report, from the resource strings.
    static QString NewEpisodesText(const QString& podcast, int count);

    // The id the service gave the notification shown now; 0 when none is.
    uint GetNotificationId() const { return m_nId; }

private slots:
    void OnNotificationClosed(uint id, uint reason);

private:
    struct CReport {
        QString strPodcast;
        int nCount = 0;
    };
    void Send();

    QDBusConnection m_connection;
    std::vector<CReport> m_reports; // since the notification shown now appeared
    uint m_nId = 0;
    bool m_bInFlight = false; // a Notify call waits for its answer
    bool m_bChanged = false;  // reports came while it waited
};
