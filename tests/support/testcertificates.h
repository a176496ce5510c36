// A test certificate authority and server certificates, made with the openssl command in a
// folder of the test's own at test time (no key is kept in the repository).
#pragma once

#include <QString>

struct CTestCertificates {
    QString strCaFile;         // the authority's certificate (PEM): what a client trusts
    QString strServerCert;     // for 127.0.0.1, signed by the authority
    QString strServerKey;
    QString strWrongHostCert;  // signed by the authority, but for another host name
    QString strWrongHostKey;
    QString strError;          // why Make failed

    // Makes every file in folder. False (with strError) when openssl is missing or fails.
    bool Make(const QString& folder);
};
