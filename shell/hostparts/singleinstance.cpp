#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace {

constexpr char kShowRequest[] = "show\n";
constexpr char kShown[] = "shown\n";
// A bound against a process that holds the home but does not answer.
constexpr int kAnswerLimitMs = 10000;
constexpr unsigned kRetryMs = 100;

// Names of the socket are per home (the same user may run another home beside it), short
// enough for a socket path.
QString SocketName(const QString& home)
{
    const QByteArray key = QCryptographicHash::hash(QDir(home).absolutePath().toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("mediahost-") + QString::fromLatin1(key.toHex().left(24));
}

} // namespace

CSingleInstance::CSingleInstance(const QString& home)
    : m_strSocketName(SocketName(home)), m_lock(home + QStringLiteral("mediahost.lock"))
{
    // The lock is held for the whole run, so it never goes stale by age; one whose process
    // has ended (a crash) is still taken over.
    m_lock.setStaleLockTime(0);
}

CSingleInstance::~CSingleInstance() = default;

bool CSingleInstance::Claim(QString* pError)
{
    if (m_lock.tryLock(0))
        return true;
    if (pError && m_lock.error() != QLockFile::LockFailedError)
        *pError = QStringLiteral("the lock file in the data folder cannot be made");
    return false;
}

bool CSingleInstance::AskToShow()
{
    // The holder listens once its window is up; until then its name is not there yet.
    QLocalSocket socket;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        socket.connectToServer(m_strSocketName);
        if (socket.waitForConnected(kAnswerLimitMs))
            break;
        if (waited.elapsed() > kAnswerLimitMs)
            return false;
        QThread::msleep(kRetryMs);
    }
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(kAnswerLimitMs))
        return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(kAnswerLimitMs))
            return false;
    return socket.readLine() == kShown;
}

void CSingleInstance::ServeShowRequests(std::function<void()> onShow)
{
    m_pServer = std::make_unique<QLocalServer>();
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a socket of that name is left over from a process that ended.
    QLocalServer::removeServer(m_strSocketName);
    if (!m_pServer->listen(m_strSocketName))
        return;
    QObject::connect(m_pServer.get(), &QLocalServer::newConnection, m_pServer.get(), [this, onShow] {
        while (QLocalSocket* socket = m_pServer->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, onShow] {
                if (!socket->canReadLine())
                    return;
                // Only the one request is understood; anything else closes the connection.
                if (socket->readLine(64) == kShowRequest) {
                    onShow();
                    socket->write(kShown);
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
}
