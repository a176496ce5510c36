#include "download/downloadfolder.h"

#include "framework/core/profile.h"
#include "framework/core/urldownload.h"
#include "host/globalfunc.h"
#include "store/archivesaver.h"
#include "store/episode.h"
#include "store/localpaths.h"
#include "store/podcast.h"
#include "store/podcastarchive.h"
#include "store/settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

namespace {

// NAME_MAX of the usual Linux file systems, in bytes of the UTF-8 name.
constexpr qsizetype kMaxFileNameBytes = 255;
// A derived name keeps the extension only when it is this short and plain.
constexpr qsizetype kMaxKeptExtension = 10;

int MakeDirectory(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    return ::mkdir(native.constData(), 0777) == 0 ? 0 : errno;
}

// Characters an enclosure-derived name must not carry: control characters (C0, DEL, C1),
// which terminals and file managers show as something else, and "\", which is an ordinary
// character here but a folder separator where the address was probably written.
bool IsUnsafeNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == u'\\';
}

// A folder's base name leaves room for " (n)" within the 255 bytes of a name.
constexpr qsizetype kMaxFolderBaseBytes = 200;

// Something is at path, a dangling link included.
bool NameIsTaken(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool IsPlainExtension(const QString& extension)
{
    if (extension.isEmpty() || extension.size() > kMaxKeptExtension)
        return false;
    for (QChar c : extension)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    return true;
}

} // namespace

QString GetDownloadRoot()
{
    const QString root = CGlobalFunc::GetAppPath() + QStringLiteral("Podcast/");
    if (QFileInfo(root).isDir())
        return root;
    if (CreateDirectoryPath(root))
        return root;
    return QDir::tempPath() + u'/';
}

QString GetEpisodeRoot()
{
    QString folder = AfxGetProfile()->GetProfileString(SECTION_SETTINGS, ENTRY_DOWNLOAD_FOLDER, QString());
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return GetDownloadRoot();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return QFileInfo(folder).isDir() || CreateDirectoryPath(folder) ? folder : GetDownloadRoot();
}

QString PodcastArchivePath() { return GetDownloadRoot() + QLatin1StringView(PODCAST_ARCHIVE_FILE); }

BOOL CreateDirectoryPath(const QString& path)
{
    if (path.isEmpty())
        return FALSE;
    // Only "/" separates folders: a "\" is part of a name.
    QString copy = path;
    if (copy.size() > 1 && copy.endsWith(u'/'))
        copy.chop(1);
    if (MakeDirectory(copy) == 0)
        return TRUE;
    // Create each prefix in turn; an existing one is fine, a missing parent is not.
    for (qsizetype i = 1; i <= copy.size(); ++i) {
        if (i < copy.size() && copy[i] != u'/')
            continue;
        const int error = MakeDirectory(copy.left(i));
        if (error == ENOENT) {
            std::printf("couldn't create directory %s\n", QFile::encodeName(path).constData());
            std::fflush(stdout);
            return FALSE;
        }
    }
    // Failures other than a missing parent (a file in the way, no permission) were passed
    // over above: whether the directory is there now is the answer.
    return QFileInfo(copy).isDir() ? TRUE : FALSE;
}

namespace {

// A text made readable and safe as one name in a folder: every "/", "\" and control
// character made "_"; not hidden, and no "." or "..": leading dots and spaces go, and so do
// trailing ones, which some file systems drop or refuse; at most kMaxFolderBaseBytes of
// UTF-8, which leaves room for a number and an extension. May come out empty.
QString ReadableName(QString name)
{
    for (QChar& c : name)
        if (IsUnsafeNameChar(c) || c == u'/')
            c = u'_';
    qsizetype from = 0;
    while (from < name.size() && (name[from] == u'.' || name[from].isSpace()))
        ++from;
    name.remove(0, from);
    while (!name.isEmpty() && (name.back() == u'.' || name.back().isSpace()))
        name.chop(1);
    while (name.toUtf8().size() > kMaxFolderBaseBytes)
        ChopCodePoint(name);
    while (!name.isEmpty() && (name.back() == u'.' || name.back().isSpace()))
        name.chop(1);
    return name;
}

} // namespace

QString PodcastFolderBaseName(const QString& title, const QString& url)
{
    QString name = ReadableName(title);
    if (name.isEmpty())
        name = ReadableName(QUrl(url).host());
    if (name.isEmpty())
        name = QStringLiteral("Podcast");
    // The archive and its companions live in the default root.
    if (name.startsWith(QLatin1StringView(PODCAST_ARCHIVE_FILE), Qt::CaseInsensitive))
        name.prepend(u'_');
    return name;
}

QString PodcastDownloadFolder(CPodcast& podcast)
{
    const QString root = GetEpisodeRoot();
    CSingleLock lock(podcast.m_lock);
    if (podcast.m_strFolderName.isEmpty()) {
        // A folder cannot take the name of a file (or a link) in the root. A folder that is
        // there and that no known podcast has may be used: no file in it is ever written
        // over, and it is most likely the folder of this podcast subscribed before.
        QSet<QString> onDisk;
        const QFileInfoList entries =
            QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries)
            if (!entry.isDir() || entry.isSymLink())
                onDisk.insert(entry.fileName().toCaseFolded());
        podcast.m_strFolderName =
            GetPodcastFolderNames().Claim(PodcastFolderBaseName(podcast.m_strTitle, podcast.m_strUrl), onDisk);
        NoteArchiveChanged();
    }
    // Written only when it changes (a new name or a new root): the UI thread reads it.
    const QString folder = root + podcast.m_strFolderName + u'/';
    if (podcast.m_strFolder != folder)
        podcast.m_strFolder = folder;
    return folder;
}

void ReservePodcastFolderNames(const std::vector<CPodcast*>& podcasts)
{
    for (CPodcast* podcast : podcasts) {
        CSingleLock lock(podcast->m_lock);
        GetPodcastFolderNames().Reserve(podcast->m_strFolderName);
    }
}

QString PrepareDownloadTarget(CEpisode& episode)
{
    CPodcast& podcast = *episode.m_pPodcast;
    CSingleLock lock(podcast.m_lock);
    const QString current = episode.m_strLocalPath;
    if (!current.isEmpty()) {
        // A partial file to resume, or the episode's own file as the application wrote it
        // (a complete download replaces it; until then it stays).
        const bool resumable = QFileInfo::exists(PartialDownloadStatePath(current)) && !NameIsTaken(current);
        const bool own = current == episode.m_strOwnFile && episode.OwnFileIsIntact();
        if ((resumable || own) && GetLocalPaths().ClaimIfFree(&episode, current))
            return current;
    }

    const QString folder = PodcastDownloadFolder(podcast);
    const QString name = SafeFileName(episode.m_strFileName, episode.m_strUrl);
    QString target = folder + name;
    for (int number = 2; NameIsTaken(target) || !GetLocalPaths().ClaimIfFree(&episode, target); ++number)
        target = folder + CLocalPaths::NumberedName(name, number);
    if (target != current) {
        episode.m_strLocalPath = target;
        NoteArchiveChanged();
    }
    return target;
}

QString EpisodeFileName(const QString& url)
{
    // The query and the fragment are not part of the file's name ("ep.mp3?dest-id=1"): they
    // would end up in its extension, and a "/" in a query would cut the name there.
    QStringView path(url);
    for (qsizetype i = 0; i < path.size(); ++i)
        if (path[i] == u'?' || path[i] == u'#') {
            path.truncate(i);
            break;
        }
    return path.sliced(path.lastIndexOf(u'/') + 1).toString();
}

QString EpisodeExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
}

QString SafeFileName(const QString& rawName, const QString& url)
{
    QString fileName = rawName;
    for (QChar& c : fileName)
        if (IsUnsafeNameChar(c))
            c = u'_';
    const bool usable = !fileName.isEmpty() && fileName != QLatin1String(".") && fileName != QLatin1String("..") &&
                        !fileName.contains(u'/') && fileName.toUtf8().size() <= kMaxFileNameBytes;
    if (usable) {
        if (fileName.startsWith(u'.'))
            fileName[0] = u'_';
        return fileName;
    }
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    QString safe = QStringLiteral("episode-") + QString::fromLatin1(hash);
    if (fileName.contains(u'.')) {
        const QString extension = EpisodeExtension(fileName);
        if (IsPlainExtension(extension))
            safe += u'.' + extension;
    }
    return safe;
}

QString SentFileName(const QString& podcastTitle, const QString& episodeTitle, const QString& fileName)
{
    const QString podcast = podcastTitle.trimmed();
    const QString episode = episodeTitle.trimmed();
    const QString title = podcast.isEmpty() || episode.isEmpty() ? podcast + episode
                                                                 : podcast + QStringLiteral(" - ") + episode;
    const QString base = ReadableName(title);
    const QString extension = fileName.contains(u'.') ? EpisodeExtension(fileName) : QString();
    if (base.isEmpty())
        return SafeFileName(fileName, fileName);
    return IsPlainExtension(extension) ? base + u'.' + extension : base;
}

void AssignLocalPath(CEpisode& episode, const QString& folder)
{
    if (episode.m_strUrl.isEmpty()) {
        GetLocalPaths().Release(&episode);
        episode.m_strLocalPath.clear();
        return;
    }
    // Another known episode may have this path already (equal names in one feed): then
    // this one gets a numbered name beside it.
    const QString path = GetLocalPaths().Claim(&episode, folder + SafeFileName(episode.m_strFileName, episode.m_strUrl));
    if (path != episode.m_strLocalPath) {
        episode.m_strLocalPath = path;
        NoteArchiveChanged();
    }
}

void RemoveStalePartialDownloads(const std::vector<CPodcast*>& podcasts)
{
    // Runs at every start over every known episode, so the walk stays cheap: the episodes of
    // a podcast share a folder (the folder is worked out once per new directory text), and
    // the partial files that known episodes would continue are listed only once a partial
    // file has been found (after a crash; most starts find none).
    QSet<QString> folders;
    QString lastDirectory;
    bool anyDirectory = false;
    for (CPodcast* podcast : podcasts) {
        CSingleLock lock(podcast->m_lock);
        if (!podcast->m_strFolder.isEmpty())
            folders.insert(QDir::cleanPath(podcast->m_strFolder));
        for (const CEpisode* episode : *podcast->m_pEpisodes) {
            const QString& path = episode->m_strLocalPath;
            if (path.isEmpty())
                continue;
            // In the directory of the episode before: no "/" after its directory text.
            const qsizetype known = lastDirectory.size();
            if (anyDirectory && QStringView(path).left(known) == lastDirectory && path.indexOf(u'/', known) < 0)
                continue;
            anyDirectory = true;
            lastDirectory = path.left(path.lastIndexOf(u'/') + 1);
            folders.insert(QFileInfo(path).absolutePath());
        }
    }

    std::optional<QSet<QString>> resumable; // the partial files a known episode would continue
    const auto isResumable = [&](const QString& partialPath) {
        if (!resumable) {
            resumable.emplace();
            for (CPodcast* podcast : podcasts) {
                CSingleLock lock(podcast->m_lock);
                for (const CEpisode* episode : *podcast->m_pEpisodes) {
                    if (episode->m_strLocalPath.isEmpty())
                        continue;
                    resumable->insert(QDir::cleanPath(PartialDownloadPath(episode->m_strLocalPath)));
                    resumable->insert(QDir::cleanPath(PartialDownloadStatePath(episode->m_strLocalPath)));
                }
            }
        }
        return resumable->contains(partialPath);
    };
    const auto removeStale = [&](const QDir& dir, bool (*isPartialName)(const QString&)) {
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!isPartialName(name))
                continue;
            const QString path = QDir::cleanPath(dir.filePath(name));
            // A file that is some episode's own file stays whatever its name.
            if (isResumable(path) || GetLocalPaths().Owners(path) > 0 || IsPartialDownloadInUse(path))
                continue;
            QFile::remove(path);
        }
    };
    for (const QString& folder : folders) {
        // Beside the files, where earlier versions kept them, and in the folder of partial files.
        removeStale(QDir(folder), IsLegacyPartialDownloadName);
        const QString partials = PartialDownloadFolderIn(folder);
        removeStale(QDir(partials), IsPartialDownloadName);
        QDir().rmdir(partials);
    }
}
