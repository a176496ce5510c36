// Secrets kept in the desktop's secret service (libsecret), never in a file: the
// synchronisation password, under the server and user it belongs to, and the Podcast Index
// secret, under its key. Where no secret service answers (a session without one, a headless
// machine) an environment variable gives it: MEDIAHOST_SYNC_PASSWORD,
// MEDIAHOST_PODCASTINDEX_SECRET.
#pragma once

#include <QString>

// Where the secret service keeps one secret: the schema and the two attributes that name it.
// bAttributesOnly: the attributes alone name it, so that one kept by another tool
// (secret-tool) with the same attributes is found too.
struct CSecretPlace {
    const char* pszSchema;
    const char* pszFirstName;
    QString strFirst;
    const char* pszSecondName;
    QString strSecond;
    bool bAttributesOnly = false;
};

// The secret of the place: the secret service's, else the environment variable's; empty
// when neither has one. *pWhere, when given, says where it came from or, when it is empty,
// why the secret service could not be asked.
QString LookupSecret(const CSecretPlace& place, const char* pszVariable, QString* pWhere = nullptr);
// Keeps the secret in the secret service under the label; false with the reason (naming
// the variable to use instead) when none answers.
bool StoreSecret(const CSecretPlace& place, const QString& label, const QString& secret, const char* pszVariable,
                 QString* pError);
// Removes the place's secret from the secret service; true also when none was kept.
bool ForgetSecret(const CSecretPlace& place, QString* pError);

// The password for the sync account.
QString LookupSyncPassword(const QString& server, const QString& user, QString* pWhere = nullptr);
bool StoreSyncPassword(const QString& server, const QString& user, const QString& password, QString* pError);

// The Podcast Index secret of the key (service "mediahost-podcastindex", the key as account).
QString LookupPodcastIndexSecret(const QString& key, QString* pWhere = nullptr);
bool StorePodcastIndexSecret(const QString& key, const QString& secret, QString* pError);
bool ForgetPodcastIndexSecret(const QString& key, QString* pError);

// What *pWhere says of a secret the secret service gave.
inline constexpr const char* SECRET_SERVICE_SOURCE = "secret service";
