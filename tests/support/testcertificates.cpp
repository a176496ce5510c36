/*
 * Builds a small certificate hierarchy with the openssl command: a self-signed authority first,
 * then two server certificates signed by it. The order matters, since MakeSigned reads ca.pem and
 * ca.key from the same folder, and the first step that fails ends the work. The path members are
 * set after all steps have succeeded.
 */
#include "testcertificates.h"

#include "spawnedprocess.h"

#include <QFile>
#include <QStringList>

namespace {

bool Run(const QStringList& arguments, QString* error)
{
    CSpawnedProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    // waitForFinished is false for a program that never started too, so a missing openssl ends up
    // here, with nothing after the colon.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl %1: %2").arg(arguments.join(u' '),
                                                       QString::fromLocal8Bit(openssl.readAllStandardError() +
                                                                              openssl.readAllStandardOutput()));
        return false;
    }
    return true;
}

// A key and a certificate for subject/alternative names, signed by the authority in dir.
bool MakeSigned(const QString& dir, const QString& name, const QString& subject, const QString& altNames, QString* error)
{
    // For the name "server" the folder ends up with server.key, server.csr, server.ext and
    // server.pem.
    const QString key = dir + u'/' + name + QStringLiteral(".key");
    const QString request = dir + u'/' + name + QStringLiteral(".csr");
    const QString extensions = dir + u'/' + name + QStringLiteral(".ext");
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly) || ext.write(("subjectAltName=" + altNames + "\n").toUtf8()) <= 0) {
        *error = QStringLiteral("cannot write %1").arg(extensions);
        return false;
    }
    // Closing flushes the line to disk before openssl, another process, reads it.
    ext.close();
    // The request creates the key, and -nodes leaves it without a passphrase. The alternative
    // names go in at the signing step through the extension file, as the request does not carry
    // them.
    return Run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-subj", subject, "-out", request}, error) &&
           Run({"x509", "-req", "-in", request, "-CA", dir + "/ca.pem", "-CAkey", dir + "/ca.key", "-CAcreateserial",
                "-days", "2", "-sha256", "-extfile", extensions, "-out", dir + u'/' + name + QStringLiteral(".pem")},
               error);
}

} // namespace

bool CTestCertificates::Make(const QString& folder)
{
    strError.clear();
    if (!Run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", folder + "/ca.key", "-out", folder + "/ca.pem",
              "-days", "2", "-subj", "/CN=mediahost test authority", "-addext", "basicConstraints=critical,CA:TRUE",
              "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
             &strError) ||
        !MakeSigned(folder, "server", "/CN=127.0.0.1", "IP:127.0.0.1", &strError) ||
        !MakeSigned(folder, "wronghost", "/CN=feeds.example.org", "DNS:feeds.example.org", &strError))
        return false;
    strCaFile = folder + "/ca.pem";
    strServerCert = folder + "/server.pem";
    strServerKey = folder + "/server.key";
    strWrongHostCert = folder + "/wronghost.pem";
    strWrongHostKey = folder + "/wronghost.key";
    return true;
}
