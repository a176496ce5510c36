/*
 * Reads the sync account from the profile and checks it. ReadSyncSettings hands back the settings
 * even when they cannot be used; the first problem found goes into strProblem as text.
 */
#include "sync/syncsettings.h"

#include "framework/core/profile.h"

#include <QSysInfo>

// The password is not part of the key, so changing it keeps the key. One arg call fills in all
// four values, so a "%1" inside a user name is not replaced.
QString CSyncSettings::AccountKey() const
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(nService == CSyncServiceKind::Nextcloud ? QStringLiteral("nextcloud") : QStringLiteral("gpodder"), strServer,
             strUser, strDevice);
}

// "My-PC.local" gives "mediahost-mypclocal". The result has at most 10 + 40 = 50 characters,
// within the 64 that IsValidDeviceId allows.
QString DefaultSyncDevice(const QString& hostName)
{
    QString device = QStringLiteral("mediahost");
    QString name;
    for (QChar c : hostName)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            name += c.toLower();
    if (!name.isEmpty())
        device += u'-' + name.left(40);
    return device;
}

CSyncSettings ReadSyncSettings()
{
    IAppProfile* profile = AfxGetProfile();
    CSyncSettings settings;
    const QString service = profile->GetProfileString(SECTION_SYNC, ENTRY_SYNC_SERVICE, QStringLiteral("gpodder"));
    settings.strServer = profile->GetProfileString(SECTION_SYNC, ENTRY_SYNC_SERVER, {}).trimmed();
    // Without this, the same server written with and without a final slash would give two
    // different AccountKey values.
    while (settings.strServer.endsWith(u'/'))
        settings.strServer.chop(1);
    settings.strUser = profile->GetProfileString(SECTION_SYNC, ENTRY_SYNC_USER, {}).trimmed();
    settings.strDevice = profile->GetProfileString(SECTION_SYNC, ENTRY_SYNC_DEVICE, {}).trimmed();
    if (settings.strDevice.isEmpty())
        settings.strDevice = DefaultSyncDevice(QSysInfo::machineHostName());
    settings.bEnabled = profile->GetProfileInt(SECTION_SYNC, ENTRY_SYNC_ENABLED, 0) != 0;
    // This test comes first because it also sets nService, which the device test below depends on.
    if (!ParseSyncServiceName(service, &settings.nService))
        settings.strProblem = QStringLiteral("the sync service \"%1\" is neither gpodder nor nextcloud").arg(service);
    else if (settings.strServer.isEmpty())
        settings.strProblem = QStringLiteral("no sync server is set ([Sync] Server)");
    else if (settings.strUser.isEmpty())
        settings.strProblem = QStringLiteral("no sync user is set ([Sync] User)");
    else if (settings.nService == CSyncServiceKind::Gpodder && !IsValidDeviceId(settings.strDevice))
        settings.strProblem = QStringLiteral("the device name \"%1\" is not a device id (letters, digits, \".\", \"_\" "
                                             "and \"-\")").arg(settings.strDevice);
    else
        settings.strProblem = CheckSyncServerAddress(settings.strServer);
    return settings;
}
