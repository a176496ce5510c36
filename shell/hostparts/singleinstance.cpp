#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kShowRequest[] = "show\n";
constexpr char kShown[] = "shown\n";
// A bound against a process that holds the home but does not answer.
constexpr int kAnswerLimitMs = 10000;
constexpr unsigned kRetryMs = 100;

// The runtime folder when it is one of this user's (as the folder's rules require), else
// empty.
QString RuntimeFolder()
{
    const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    struct stat info = {};
    if (folder.isEmpty() || !folder.startsWith('/') || ::stat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid())
        return {};
    return QFile::decodeName(folder);
}

// The process at the other end of a connected local socket runs as this user.
bool PeerIsThisUser(qintptr descriptor)
{
    struct ucred peer = {};
    socklen_t size = sizeof peer;
    return descriptor >= 0
           && ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
           && size == sizeof peer && peer.uid == ::geteuid();
}

void BringForward(QWidget* window)
{
    window->showNormal();
    window->raise();
    window->activateWindow();
}

} // namespace

QString CSingleInstance::SocketPath(const QString& home)
{
    const QString absoluteHome = QDir(home).absolutePath();
    const QString runtime = RuntimeFolder();
    if (runtime.isEmpty())
        return absoluteHome + QStringLiteral("/mediahost.socket");
    // The same user may run another home beside this one: the name is per home, short enough
    // for a socket path.
    const QByteArray key = QCryptographicHash::hash(absoluteHome.toUtf8(), QCryptographicHash::Sha256);
    return runtime + QStringLiteral("/mediahost-") + QString::fromLatin1(key.toHex().left(24));
}

CSingleInstance::CSingleInstance(const QString& home)
    : m_strSocketPath(SocketPath(home)), m_lock(home + QStringLiteral("mediahost.lock"))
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
    // The holder listens once its window is up; until then its socket is not there yet, or
    // is one that a crashed run left and nobody answers.
    QLocalSocket socket;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        socket.connectToServer(m_strSocketPath);
        if (socket.waitForConnected(kAnswerLimitMs))
            break;
        if (waited.elapsed() > kAnswerLimitMs)
            return false;
        QThread::msleep(kRetryMs);
    }
    // A socket of another user's is nobody to talk to.
    if (!PeerIsThisUser(socket.socketDescriptor()))
        return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(kAnswerLimitMs))
        return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(kAnswerLimitMs))
            return false;
    return socket.readLine() == kShown;
}

bool CSingleInstance::ServeShowRequests(QWidget* pWindow, QString* pError)
{
    m_pServer = std::make_unique<QLocalServer>();
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours, so a socket at that path is left over from a run that ended without
    // removing it (a crash): nothing answers there, and it is replaced.
    QLocalServer::removeServer(m_strSocketPath);
    if (!m_pServer->listen(m_strSocketPath)) {
        if (pError)
            *pError = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_strSocketPath), m_pServer->errorString());
        m_pServer.reset();
        return false;
    }
    const QPointer<QWidget> window(pWindow);
    QObject::connect(m_pServer.get(), &QLocalServer::newConnection, m_pServer.get(), [this, window] {
        while (QLocalSocket* socket = m_pServer->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!PeerIsThisUser(socket->socketDescriptor())) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, window] {
                if (!socket->canReadLine())
                    return;
                // Only the one request is understood; anything else closes the connection.
                if (socket->readLine(64) == kShowRequest && window) {
                    BringForward(window);
                    socket->write(kShown);
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}
