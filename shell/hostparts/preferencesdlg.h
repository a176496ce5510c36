// The host's preferences: the settings the podcast panel reads from the profile, shown and
// written in one dialog. What takes effect when:
//   downloads after a new subscription   at the next new subscription
//   check schedule                        at the next start (checked once per run)
//   checks while running                  within a minute
//   clean-up defaults                     at the next clean-up (after a check, at start)
//   connections per server                for downloads started from now on
//   download folder                       for podcasts checked from now on (downloaded
//                                         files stay where they are)
//   notification of new episodes          at the next check
//   network (user agent, proxy, feed time limit, low-speed rule)
//                                         for fetches and downloads started from now on
//   synchronisation (CSyncPage)           at the next sync
//   podcast directories (CSearchPage)     at the next search
#pragma once

#include <QDialog>
#include <QStringList>

// A text that goes into a request as it stands: a line break would start a header of its
// own.
bool HasControlCharacters(const QString& text);
// Empty (the default), or an address of one of the schemes (lower case) with a host and no
// blank or control character.
bool IsUsableAddress(const QString& text, const QStringList& schemes);

class QCheckBox;
class CSearchPage;
class CSyncPage;
class QComboBox;
class QLineEdit;
class QSpinBox;

class CPreferencesDlg : public QDialog {
public:
    explicit CPreferencesDlg(QWidget* parent = nullptr);

    // Checks the entries; a text the system cannot use is named in a message and nothing is
    // written. Otherwise writes them to the profile and applies the connection limit.
    void accept() override;

    // The connection limit of the profile, unless the system setting
    // (MAX_CONNECTIONS_PER_SERVER) gives one; the host calls it at start.
    static void ApplyConnectionLimit();
    // Whether the system setting fixes the connection limit.
    static bool ConnectionLimitFromSystem();

    // Object names of the fields, for tests and accessibility.
    static constexpr const char* kDownloadName = "download";
    static constexpr const char* kScheduleName = "schedule";
    static constexpr const char* kIntervalName = "checkInterval";
    static constexpr const char* kCleanupKeepName = "cleanupKeep";
    static constexpr const char* kCleanupDaysName = "cleanupPlayedDays";
    static constexpr const char* kConnectionsName = "connections";
    static constexpr const char* kFolderName = "folder";
    static constexpr const char* kNotifyName = "notifyNewEpisodes";
    static constexpr const char* kUserAgentName = "userAgent";
    static constexpr const char* kProxyName = "proxy";
    static constexpr const char* kFeedTimeoutName = "feedTimeout";
    static constexpr const char* kLowSpeedLimitName = "lowSpeedLimit";
    static constexpr const char* kLowSpeedTimeName = "lowSpeedTime";

private:
    void Load();
    // The reason the entries cannot be written; empty when they can.
    QString Problem() const;
    void Save();
    void ChooseFolder();

    QComboBox* m_pDownload;
    QComboBox* m_pSchedule;
    QComboBox* m_pInterval;
    QSpinBox* m_pCleanupKeep;
    QSpinBox* m_pCleanupDays;
    QSpinBox* m_pConnections;
    QLineEdit* m_pFolder;
    QCheckBox* m_pNotify;
    QLineEdit* m_pUserAgent;
    QLineEdit* m_pProxy;
    QSpinBox* m_pFeedTimeout;
    QSpinBox* m_pLowSpeedLimit;
    QSpinBox* m_pLowSpeedTime;
    CSyncPage* m_pSync;
    CSearchPage* m_pSearch;
};
