// One mediahost per home (the data folder with podcast.dat): the first start holds a lock
// file in the home and listens on a local socket of that home; a later start on the same
// home finds the lock taken and asks the first one to bring its window forward, so two
// processes never write the same archive.
//
// The socket lives in the user's runtime folder ($XDG_RUNTIME_DIR, which no other user can
// enter), or in the home itself when there is none, never in the shared temporary folder
// where another user could take its name first. Each side checks that the other runs as the
// same user before it says anything.
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

class QLocalServer;
class QWidget;

class CSingleInstance {
public:
    // home: the data folder, ending in "/" (CGlobalFunc::GetAppPath()).
    explicit CSingleInstance(const QString& home);
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // The socket's path for that home.
    static QString SocketPath(const QString& home);

    // Takes the home for this process; false when another mediahost holds it (or the lock
    // cannot be made: *pError then says why).
    bool Claim(QString* pError = nullptr);
    // Asks the process that holds the home to show its window; true when it answered.
    bool AskToShow();
    // Answers those requests of later starts by bringing pWindow forward (on this thread's
    // event loop). Call after Claim succeeded; false when the socket cannot be made
    // (*pError says why): the home stays this process's, later starts cannot reach it.
    bool ServeShowRequests(QWidget* pWindow, QString* pError = nullptr);

private:
    QString m_strSocketPath;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_pServer;
};
