// A folder of the host that receives copies of files: the phone's storage, the music
// folder. A copy takes the name it is given (an episode's "<podcast> - <title>.mp3"), or
// the source's own name; a name that would not be one plain file in the folder (holding a
// "/", ".", "..", hidden) is not taken. A received file never replaces a different file of the same name: the copy gets
// a numbered name ("talk (2).mp3"); a file that is already there with the same content is
// not copied twice. Copies are written to a hidden temporary file first and renamed into
// place only when complete, so a full disk or a failing source leaves nothing half-written.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct CTransferResult {
    enum EOutcome { Copied, AlreadyThere, Failed };
    QString m_strSource;
    QString m_strStored; // the file in the folder; empty when it failed
    EOutcome m_nOutcome = Failed;
    QString m_strError;  // why it failed
};

class CTargetFolder {
public:
    struct CEntry {
        QString m_strName;
        qint64 m_nSize = 0;
    };

    // folder: the path of the folder (created when the first file arrives).
    CTargetFolder(QString name, QString folder);

    const QString& GetName() const { return m_strName; }
    const QString& GetFolder() const { return m_strFolder; }

    // The name a file is to have in the folder (empty: its own).
    using CNameRule = std::function<QString(const QString& path)>;

    CTransferResult ReceiveFile(const QString& path, const QString& name = QString());
    std::vector<CTransferResult> Receive(const QStringList& paths, const CNameRule& nameOf = nullptr);

    // The files in the folder, by name (no sub-folders, no unfinished copies).
    std::vector<CEntry> List() const;

    // A short report of a transfer for the user: "2 files copied to Phone", with the first
    // failure's reason.
    static QString Summary(const QString& targetName, const std::vector<CTransferResult>& results);

private:
    QString m_strName;
    QString m_strFolder;
};
