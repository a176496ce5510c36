/*
 * Brings copies of files into one folder without replacing what is there. ReceiveFile tries the
 * wanted name and then numbered ones, stopping at a file with the same content or at a free name.
 * The data is first copied to a hidden temporary file in the same folder, then renamed to the free
 * name. Receive repeats this for a list of paths, and Summary turns the results into one line for
 * the user. Failures travel in the result's error text, and List leaves out files that carry the
 * temporary prefix.
 */
#include "targetfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

// Hidden names of copies in progress; List never shows them.
const QString kPartialPrefix = QStringLiteral(".incoming-");
// Number 1 is the plain name, so the last one tried ends in "(9999)".
constexpr int kMaxNumberedNames = 9999;
constexpr qint64 kChunk = 1 << 20;

// "talk.mp3" -> "talk (n).mp3"; a name without an extension just gets the number.
QString NumberedName(const QString& fileName, int n)
{
    if (n <= 1)
        return fileName;
    // The split is at the last dot: "a.tar.gz" with 2 becomes "a.tar (2).gz". "README" has no
    // suffix and ".profile" no base, so they become "README (2)" and ".profile (2)".
    const QFileInfo name(fileName);
    const QString base = name.completeBaseName();
    const QString suffix = name.suffix();
    const QString numbered = QStringLiteral("%1 (%2)").arg(base.isEmpty() ? fileName : base).arg(n);
    return suffix.isEmpty() || base.isEmpty() ? numbered : numbered + u'.' + suffix;
}

// A name that stays inside the folder: one plain name, not "." or "..", not hidden.
bool IsNameInFolder(const QString& name)
{
    // The leading dot test covers ".", ".." and hidden names, including the prefix that List
    // filters out. A null character would cut the path short in the system calls.
    return !name.isEmpty() && !name.contains(u'/') && !name.startsWith(u'.') && !name.contains(QChar(0));
}

bool SameContent(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    // Different sizes settle it without reading. A file that cannot be opened counts as different,
    // so the copy gets another name.
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        const QByteArray ca = fa.read(kChunk);
        // An empty read before the end means a read error; without this test the loop might not
        // end.
        if (ca.isEmpty() || ca != fb.read(ca.size()))
            return false;
    }
    return fb.atEnd();
}

// Copies source into a new hidden file in folder; its name on success, else empty with
// the reason.
QString CopyToTemporary(const QString& source, const QString& folder, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(source, in.errorString());
        return {};
    }
    // The file lies in the target folder so that the later rename stays on one file system. Until
    // auto-remove is switched off, each early return deletes it.
    QTemporaryFile out(QDir(folder).filePath(kPartialPrefix + QStringLiteral("XXXXXX")));
    if (!out.open()) {
        *error = QStringLiteral("cannot write into %1: %2").arg(folder, out.errorString());
        return {};
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty() && in.error() != QFile::NoError) {
            *error = QStringLiteral("cannot read %1: %2").arg(source, in.errorString());
            return {};
        }
        if (out.write(chunk) != chunk.size()) {
            *error = QStringLiteral("cannot write into %1: %2").arg(folder, out.errorString());
            return {};
        }
    }
    // Written data may still be buffered, so a full disk can show up only here.
    if (!out.flush()) {
        *error = QStringLiteral("cannot write into %1: %2").arg(folder, out.errorString());
        return {};
    }
    // QTemporaryFile creates its file for the owner alone; the finished copy should be readable by
    // others too.
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // From here on the caller owns the file and must rename or remove it.
    out.setAutoRemove(false);
    return out.fileName();
}

} // namespace

CTargetFolder::CTargetFolder(QString name, QString folder) : m_strName(std::move(name)), m_strFolder(std::move(folder))
{
}

CTransferResult CTargetFolder::ReceiveFile(const QString& path, const QString& name)
{
    CTransferResult result;
    result.m_strSource = path;
    const QFileInfo source(path);
    if (path.isEmpty() || !source.isFile()) {
        result.m_strError = QStringLiteral("%1 is not a file").arg(path.isEmpty() ? QStringLiteral("(empty path)") : path);
        return result;
    }
    if (!QDir().mkpath(m_strFolder)) {
        result.m_strError = QStringLiteral("cannot create the folder %1").arg(m_strFolder);
        return result;
    }
    const QDir folder(m_strFolder);
    const QString wanted = IsNameInFolder(name) ? name : source.fileName();
    // Canonical paths resolve links, so a source that already lies in the folder is recognised as
    // itself.
    const QString sourceCanonical = source.canonicalFilePath();
    QString temporary;
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const QString candidate = folder.filePath(NumberedName(wanted, n));
        const QFileInfo existing(candidate);
        if (existing.exists()) {
            // If "talk.mp3" differs and "talk (2).mp3" has the same content, the first is passed
            // over and the second is reported as AlreadyThere. A folder with the candidate's name
            // is passed over as well.
            if (existing.canonicalFilePath() == sourceCanonical || (existing.isFile() && SameContent(path, candidate))) {
                result.m_nOutcome = CTransferResult::AlreadyThere;
                result.m_strStored = candidate;
                break;
            }
            continue;
        }
        // The copy is made at the first free name and reused for later numbers, so a file already
        // present costs no copying.
        if (temporary.isEmpty()) {
            temporary = CopyToTemporary(path, m_strFolder, &result.m_strError);
            if (temporary.isEmpty())
                return result;
        }
        // rename never replaces an existing file: one that appeared meanwhile just moves
        // this copy on to the next number.
        if (QFile::rename(temporary, candidate)) {
            // An empty name tells the clean-up below that the temporary file has become the stored
            // one.
            temporary.clear();
            result.m_nOutcome = CTransferResult::Copied;
            result.m_strStored = candidate;
            break;
        }
        // The rename failed though the name is still free, so another number would not help.
        if (!QFileInfo::exists(candidate)) {
            result.m_strError = QStringLiteral("cannot store %1 in %2").arg(wanted, m_strFolder);
            break;
        }
    }
    // Still set after a failed store, or when a lost race led on to a file with the same content.
    if (!temporary.isEmpty())
        QFile::remove(temporary);
    if (result.m_strStored.isEmpty() && result.m_strError.isEmpty())
        result.m_strError = QStringLiteral("no free name for %1 in %2").arg(wanted, m_strFolder);
    return result;
}

// Gives one result per path in the same order; a failed file does not stop the rest.
std::vector<CTransferResult> CTargetFolder::Receive(const QStringList& paths, const CNameRule& nameOf)
{
    std::vector<CTransferResult> results;
    results.reserve(size_t(paths.size()));
    for (const QString& path : paths)
        results.push_back(ReceiveFile(path, nameOf ? nameOf(path) : QString()));
    return results;
}

std::vector<CTargetFolder::CEntry> CTargetFolder::List() const
{
    std::vector<CEntry> entries;
    // Hidden files are asked for too, which is why unfinished copies must be filtered out by
    // prefix.
    const QFileInfoList files =
        QDir(m_strFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        if (!file.fileName().startsWith(kPartialPrefix))
            entries.push_back({file.fileName(), file.size()});
    }
    return entries;
}

QString CTargetFolder::Summary(const QString& targetName, const std::vector<CTransferResult>& results)
{
    int copied = 0, present = 0, failed = 0;
    QString firstError;
    for (const CTransferResult& r : results) {
        switch (r.m_nOutcome) {
        case CTransferResult::Copied: ++copied; break;
        case CTransferResult::AlreadyThere: ++present; break;
        case CTransferResult::Failed:
            // The counter is still 0 at the first failure only, so later reasons do not overwrite
            // it.
            if (failed++ == 0)
                firstError = r.m_strError;
            break;
        }
    }
    if (results.empty())
        return QStringLiteral("No files to send to %1").arg(targetName);
    QStringList parts;
    if (copied > 0)
        parts << QStringLiteral("%1 %2 copied to %3").arg(copied).arg(copied == 1 ? QStringLiteral("file") : QStringLiteral("files"), targetName);
    if (present > 0)
        parts << QStringLiteral("%1 already on %2").arg(present).arg(targetName);
    if (failed > 0)
        parts << QStringLiteral("%1 failed (%2)").arg(failed).arg(firstError);
    // Two copies and one file already present give "2 files copied to Phone; 1 already on Phone".
    return parts.join(QStringLiteral("; "));
}
