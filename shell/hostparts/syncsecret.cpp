// libsecret (through GLib) first: its headers use names that Qt's keyword macros take.
#include <libsecret/secret.h>

#include "syncsecret.h"

#include "sync/syncsettings.h"

#include <QByteArray>

namespace {

const SecretSchema* SyncSchema()
{
    static const SecretSchema schema = {
        "org.mediahost.MediaHost.Sync",
        SECRET_SCHEMA_NONE,
        {{"server", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Without a session bus libsecret would fail only after GLib tried to start one.
bool SessionBusKnown() { return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"); }

QString ErrorText(GError* error)
{
    const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("no answer");
    if (error)
        g_error_free(error);
    return text;
}

} // namespace

QString LookupSyncPassword(const QString& server, const QString& user, QString* pWhere)
{
    QString why = QStringLiteral("no session bus");
    if (SessionBusKnown()) {
        GError* error = nullptr;
        const QByteArray serverText = server.toUtf8();
        const QByteArray userText = user.toUtf8();
        gchar* secret = secret_password_lookup_sync(SyncSchema(), nullptr, &error, "server", serverText.constData(), "user",
                                                    userText.constData(), nullptr);
        if (secret) {
            const QString password = QString::fromUtf8(secret);
            secret_password_free(secret);
            if (pWhere)
                *pWhere = QStringLiteral("secret service");
            return password;
        }
        why = error ? ErrorText(error) : QStringLiteral("no password kept");
    }
    const QString password = qEnvironmentVariable(SYNC_PASSWORD_VARIABLE);
    if (pWhere)
        *pWhere = password.isEmpty() ? why : QLatin1String(SYNC_PASSWORD_VARIABLE);
    return password;
}

bool StoreSyncPassword(const QString& server, const QString& user, const QString& password, QString* pError)
{
    if (!SessionBusKnown()) {
        *pError = QStringLiteral("no secret service runs (no session bus); set %1 instead")
                      .arg(QLatin1String(SYNC_PASSWORD_VARIABLE));
        return false;
    }
    GError* error = nullptr;
    const QByteArray label = QStringLiteral("Media Host sync password for %1 on %2").arg(user, server).toUtf8();
    const QByteArray serverText = server.toUtf8();
    const QByteArray userText = user.toUtf8();
    const QByteArray secret = password.toUtf8();
    if (!secret_password_store_sync(SyncSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.constData(), nullptr,
                                    &error, "server", serverText.constData(), "user", userText.constData(), nullptr)) {
        *pError = QStringLiteral("the secret service did not keep the password: %1").arg(ErrorText(error));
        return false;
    }
    return true;
}
