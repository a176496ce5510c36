// libsecret (through GLib) first: its headers use names that Qt's keyword macros take.
#include <libsecret/secret.h>

#include "syncsecret.h"

#include "directory/directorysearch.h"
#include "sync/syncsettings.h"

#include <QByteArray>

namespace {

// The schema name takes part in finding a sync password again, because SyncPlace leaves
// bAttributesOnly false. With another name here, passwords kept earlier would no longer be found.
constexpr const char* kSyncSchema = "org.mediahost.MediaHost.Sync";
constexpr const char* kPodcastIndexSchema = "org.mediahost.MediaHost.PodcastIndex";
constexpr const char* kPodcastIndexService = "mediahost-podcastindex";

// The schema of a place, with its attribute names; it lives as long as the call it is
// made for.
struct CSchema {
    // libsecret reads the attribute list up to the entry with the null name. The values are held
    // as UTF-8 members because the calls take bare char pointers, which must stay valid until the
    // call returns.
    explicit CSchema(const CSecretPlace& place)
        : schema{place.pszSchema,
                 place.bAttributesOnly ? SECRET_SCHEMA_DONT_MATCH_NAME : SECRET_SCHEMA_NONE,
                 {{place.pszFirstName, SECRET_SCHEMA_ATTRIBUTE_STRING},
                  {place.pszSecondName, SECRET_SCHEMA_ATTRIBUTE_STRING},
                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
          first(place.strFirst.toUtf8()), second(place.strSecond.toUtf8())
    {
    }
    SecretSchema schema;
    QByteArray first;
    QByteArray second;
};

// Without a session bus libsecret would fail only after GLib tried to start one.
bool SessionBusKnown() { return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"); }

// Takes over the error and frees it, so the caller must not touch it afterwards. A null error
// gives "no answer".
QString ErrorText(GError* error)
{
    const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("no answer");
    if (error)
        g_error_free(error);
    return text;
}

CSecretPlace SyncPlace(const QString& server, const QString& user)
{
    return {kSyncSchema, "server", server, "user", user};
}

// The service value is fixed, so the key alone tells one Podcast Index secret from another. The
// closing true sets bAttributesOnly, which lets an entry stored under a different schema name
// match.
CSecretPlace PodcastIndexPlace(const QString& key)
{
    return {kPodcastIndexSchema, "service", QLatin1String(kPodcastIndexService), "account", key, true};
}

} // namespace

QString LookupSecret(const CSecretPlace& place, const char* pszVariable, QString* pWhere)
{
    // The reason starts as the missing bus and is replaced once the service has been asked, so the
    // end of the function can report whichever applied.
    QString why = QStringLiteral("no session bus");
    if (SessionBusKnown()) {
        const CSchema schema(place);
        GError* error = nullptr;
        gchar* kept = secret_password_lookup_sync(&schema.schema, nullptr, &error, place.pszFirstName,
                                                  schema.first.constData(), place.pszSecondName,
                                                  schema.second.constData(), nullptr);
        // A kept secret ends the lookup here, so the environment variable is not read when the
        // service has an entry.
        if (kept) {
            const QString secret = QString::fromUtf8(kept);
            // The text was allocated by libsecret and has to go back through its own free
            // function, which also wipes it; the QString copy is made first.
            secret_password_free(kept);
            if (pWhere)
                *pWhere = QLatin1String(SECRET_SERVICE_SOURCE);
            return secret;
        }
        // A null result without an error means that the service answered but holds no such entry.
        why = error ? ErrorText(error) : QStringLiteral("none kept");
    }
    // Reached without a bus, after an error and when nothing was kept. With no bus and the
    // variable unset, the result is empty and *pWhere reads "no session bus".
    const QString secret = qEnvironmentVariable(pszVariable);
    if (pWhere)
        *pWhere = secret.isEmpty() ? why : QLatin1String(pszVariable);
    return secret;
}

// Unlike pWhere in LookupSecret, pError is written without a null check, so callers must pass a
// valid pointer.
bool StoreSecret(const CSecretPlace& place, const QString& label, const QString& secret, const char* pszVariable,
                 QString* pError)
{
    if (!SessionBusKnown()) {
        *pError = QStringLiteral("no secret service runs (no session bus); set %1 instead").arg(QLatin1String(pszVariable));
        return false;
    }
    const CSchema schema(place);
    GError* error = nullptr;
    const QByteArray labelText = label.toUtf8();
    const QByteArray secretText = secret.toUtf8();
    // Storing under attributes that are already kept updates that entry, so a changed password
    // replaces the old one. The attribute names must match those in the schema, and the final
    // nullptr ends the argument list.
    if (!secret_password_store_sync(&schema.schema, SECRET_COLLECTION_DEFAULT, labelText.constData(),
                                    secretText.constData(), nullptr, &error, place.pszFirstName,
                                    schema.first.constData(), place.pszSecondName, schema.second.constData(), nullptr)) {
        *pError = QStringLiteral("the secret service did not keep it: %1").arg(ErrorText(error));
        return false;
    }
    return true;
}

bool ForgetSecret(const CSecretPlace& place, QString* pError)
{
    if (!SessionBusKnown())
        return true; // no secret service, so none keeps it
    const CSchema schema(place);
    GError* error = nullptr;
    // The return value is false both when nothing matched and when the call failed, so the error
    // alone decides the outcome.
    secret_password_clear_sync(&schema.schema, nullptr, &error, place.pszFirstName, schema.first.constData(),
                               place.pszSecondName, schema.second.constData(), nullptr);
    if (error) {
        *pError = QStringLiteral("the secret service did not forget it: %1").arg(ErrorText(error));
        return false;
    }
    return true;
}

QString LookupSyncPassword(const QString& server, const QString& user, QString* pWhere)
{
    return LookupSecret(SyncPlace(server, user), SYNC_PASSWORD_VARIABLE, pWhere);
}

// Uses the same SyncPlace as the lookup, so server and user must be spelled exactly as they will
// be when the password is read.
bool StoreSyncPassword(const QString& server, const QString& user, const QString& password, QString* pError)
{
    return StoreSecret(SyncPlace(server, user), QStringLiteral("Media Host sync password for %1 on %2").arg(user, server),
                       password, SYNC_PASSWORD_VARIABLE, pError);
}

QString LookupPodcastIndexSecret(const QString& key, QString* pWhere)
{
    return LookupSecret(PodcastIndexPlace(key), ENV_PODCAST_INDEX_SECRET, pWhere);
}

bool StorePodcastIndexSecret(const QString& key, const QString& secret, QString* pError)
{
    return StoreSecret(PodcastIndexPlace(key), QStringLiteral("Media Host Podcast Index secret for key %1").arg(key),
                       secret, ENV_PODCAST_INDEX_SECRET, pError);
}

bool ForgetPodcastIndexSecret(const QString& key, QString* pError)
{
    return ForgetSecret(PodcastIndexPlace(key), pError);
}
