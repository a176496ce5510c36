// One mediahost per home (the data folder with podcast.dat): the first start holds a lock
// file in the home and listens on a local socket named after the home; a later start on the
// same home finds the lock taken and asks the first one to bring its window forward, so two
// processes never write the same archive.
#pragma once

#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

class CSingleInstance {
public:
    // home: the data folder, ending in "/" (CGlobalFunc::GetAppPath()).
    explicit CSingleInstance(const QString& home);
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // Takes the home for this process; false when another mediahost holds it (or the lock
    // cannot be made: *pError then says why).
    bool Claim(QString* pError = nullptr);
    // Asks the process that holds the home to show its window; true when it answered.
    bool AskToShow();
    // Answers those requests of later starts by calling onShow (on this thread's event loop).
    // Call after Claim succeeded.
    void ServeShowRequests(std::function<void()> onShow);

private:
    QString m_strSocketName;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_pServer;
};
