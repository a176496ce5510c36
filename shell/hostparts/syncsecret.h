// The synchronisation password, kept in the desktop's secret service (libsecret) under the
// server and user it belongs to, never in a file. Where no secret service answers (a
// session without one, a headless machine) the environment variable
// MEDIAHOST_SYNC_PASSWORD gives it.
#pragma once

#include <QString>

// The password for the account: the secret service's, else the environment variable's;
// empty when neither has one. *pWhere, when given, says where it came from or, when it is
// empty, why the secret service could not be asked.
QString LookupSyncPassword(const QString& server, const QString& user, QString* pWhere = nullptr);
// Keeps the password in the secret service; false with the reason when none answers.
bool StoreSyncPassword(const QString& server, const QString& user, const QString& password, QString* pError);
