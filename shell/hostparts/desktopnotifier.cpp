/*
 * Sums up new episodes per podcast and shows them through asynchronous Notify calls on D-Bus.
 * NotifyNewEpisodes adds to m_reports and calls Send, unless a call is still waiting for its
 * answer; then it only sets m_bChanged, and the answer's handler sends the new sum. One call at a
 * time matters because the id in the answer is what the next call needs to replace the
 * notification. A failed call or a closed notification clears the reports.
 */
#include "desktopnotifier.h"

#include "framework/core/profile.h"
#include "framework/core/resources.h"
#include "store/settings.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <algorithm>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kIcon = QStringLiteral("org.mediahost.MediaHost");

// Resource strings: "%1 new episodes of %2", "%1 new episode of %2" (one), and the sum of
// several podcasts "%1 new episodes in %2 podcasts".
constexpr unsigned IDS_NEW_EPISODES = 11730;
constexpr unsigned IDS_NEW_EPISODE = 11731;
constexpr unsigned IDS_NEW_EPISODES_IN = 11732;

} // namespace

bool CDesktopNotifier::IsEnabled()
{
    // Without a profile, or without the entry in it, notifications are on.
    IAppProfile* profile = AfxGetProfile();
    return !profile || profile->GetProfileInt(SECTION_SETTINGS, QLatin1String(kProfileEntry), 1) != 0;
}

void CDesktopNotifier::SetEnabled(bool enabled)
{
    if (IAppProfile* profile = AfxGetProfile())
        profile->WriteProfileInt(SECTION_SETTINGS, QLatin1String(kProfileEntry), enabled ? 1 : 0);
}

CDesktopNotifier::CDesktopNotifier(const QDBusConnection& connection, QObject* parent)
    : QObject(parent), m_connection(connection)
{
    // The slot is found by its text signature at run time, so its name and its two uint parameters
    // must stay in step with the header.
    if (m_connection.isConnected())
        m_connection.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                             SLOT(OnNotificationClosed(uint, uint)));
}

QString CDesktopNotifier::NewEpisodesText(const QString& podcast, int count)
{
    // The title goes in last, so a "%1" inside a podcast's name is not taken for a placeholder.
    return LoadResourceString(count == 1 ? IDS_NEW_EPISODE : IDS_NEW_EPISODES).arg(count).arg(podcast);
}

void CDesktopNotifier::NotifyNewEpisodes(const QString& podcast, int count)
{
    if (count < 1 || !IsEnabled() || !m_connection.isConnected())
        return;
    // Trimmed, so that names differing only in outer spaces add to one entry.
    const QString name = podcast.trimmed();
    auto it = std::find_if(m_reports.begin(), m_reports.end(), [&name](const CReport& r) { return r.strPodcast == name; });
    if (it == m_reports.end())
        m_reports.push_back({name, count});
    else
        it->nCount += count;
    // If 3 episodes of one podcast are on their way and 4 of another come in, they wait here; the
    // answer then triggers one call that says 7 in 2 podcasts.
    if (m_bInFlight) {
        // Sent when the service has answered, replacing the notification it shows.
        m_bChanged = true;
        return;
    }
    Send();
}

void CDesktopNotifier::Send()
{
    QString summary;
    QString body;
    if (m_reports.size() == 1) {
        summary = NewEpisodesText(m_reports.front().strPodcast, m_reports.front().nCount);
    } else {
        int total = 0;
        QStringList lines;
        for (const CReport& report : m_reports) {
            total += report.nCount;
            lines << NewEpisodesText(report.strPodcast, report.nCount);
        }
        summary = LoadResourceString(IDS_NEW_EPISODES_IN).arg(total).arg(m_reports.size());
        // The body is markup for some servers: the podcasts' titles are text.
        body = lines.join(u'\n').toHtmlEscaped();
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), kIcon}, {QStringLiteral("category"), QStringLiteral("transfer.complete")}};
    // The argument types form the D-Bus signature, so m_nId must stay unsigned and the timeout a
    // signed int. An id of 0 asks for a new notification; -1 leaves the display time to the
    // service.
    call << QLatin1String(kAppName) << m_nId << kIcon << summary << body << QStringList() << hints << -1;
    m_bInFlight = true;
    // The text above already holds every report so far; only later ones need another call.
    m_bChanged = false;
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    // The watcher is a child of this object, which is also the connection's context, so no answer
    // reaches a destroyed notifier.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // Deleted later, because the watcher is still emitting this signal.
        w->deleteLater();
        m_bInFlight = false;
        const QDBusPendingReply<uint> reply = *w;
        // No service answered: nothing is shown, and the next report starts anew.
        m_nId = reply.isError() ? 0 : reply.value();
        if (reply.isError())
            m_reports.clear();
        else if (m_bChanged)
            Send();
    });
}

void CDesktopNotifier::OnNotificationClosed(uint id, uint)
{
    // The signal can concern other programs' notifications. While m_nId is 0 nothing of ours is
    // known to be shown, so 0 must not match it.
    if (id == 0 || id != m_nId)
        return;
    m_nId = 0;
    m_reports.clear();
}
