// The synchronisation settings of the profile's [Sync] section: Service (gpodder or
// nextcloud), Server, User, Device and Enabled. The password is never among them (the
// host keeps it in the desktop's secret service).
#pragma once

#include "framework/core/export.h"
#include "sync/syncservice.h"

#include <QString>

// The profile's section and entries.
inline constexpr QLatin1StringView SECTION_SYNC{"Sync"};
inline constexpr QLatin1StringView ENTRY_SYNC_SERVICE{"Service"};
inline constexpr QLatin1StringView ENTRY_SYNC_SERVER{"Server"};
inline constexpr QLatin1StringView ENTRY_SYNC_USER{"User"};
inline constexpr QLatin1StringView ENTRY_SYNC_DEVICE{"Device"};
inline constexpr QLatin1StringView ENTRY_SYNC_ENABLED{"Enabled"};

struct CSyncSettings {
    CSyncServiceKind nService = CSyncServiceKind::Gpodder;
    QString strServer;
    QString strUser;
    QString strDevice;
    bool bEnabled = false;
    // Why the settings cannot be used; empty when they can.
    QString strProblem;

    // "gpodder https://server user device": what the sync state belongs to.
    QString AccountKey() const;
};

// From the current profile. An empty Device gives one made from this machine's name.
PODCAST_API CSyncSettings ReadSyncSettings();
// A device id from a machine's name: "mediahost-" and its letters and digits.
QString DefaultSyncDevice(const QString& hostName);

// The environment variable that gives the password where no secret service runs.
inline constexpr const char* SYNC_PASSWORD_VARIABLE = "MEDIAHOST_SYNC_PASSWORD";
