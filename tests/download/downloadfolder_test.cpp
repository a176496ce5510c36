#include "download/downloadfolder.h"
#include "framework/core/profile.h"
#include "store/episode.h"
#include "store/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsDir(const QString& path) { return QFileInfo(path).isDir(); }

void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(CreateDirectoryPath, CreatesMissingParentsAndAcceptsBothSeparators)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    struct Case {
        QString path;
        QString created;
    } cases[] = {
        {base + "/a/b/c", base + "/a/b/c"},
        {base + "/trailing/slash/", base + "/trailing/slash"},
        {base + "/back\\slash\\dirs", base + "/back/slash/dirs"},
        {base + "/a/b", base + "/a/b"}, // exists already: fine
        {base, base},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CreateDirectoryPath(c.path), TRUE) << c.path.toStdString();
        EXPECT_TRUE(IsDir(c.created)) << c.created.toStdString();
    }
    EXPECT_EQ(CreateDirectoryPath(QString()), FALSE);
}

TEST(CreateDirectoryPath, FailsWhenTheDirectoryCannotExist)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("plain-file");
    Touch(file);
    // A file where a directory should be: every step fails but none for a missing part,
    // and the answer must still be a failure.
    EXPECT_EQ(CreateDirectoryPath(file), FALSE);
    EXPECT_EQ(CreateDirectoryPath(file + "/below"), FALSE);
    EXPECT_FALSE(IsDir(file + "/below"));

    if (geteuid() != 0) { // root may write anywhere
        const QString locked = dir.filePath("locked");
        ASSERT_TRUE(QDir().mkdir(locked));
        ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0500), 0);
        EXPECT_EQ(CreateDirectoryPath(locked + "/x/y"), FALSE);
        chmod(QFile::encodeName(locked).constData(), 0700);
    }
}

TEST(GetDownloadRoot, BelowTheApplicationFolderElseTheTemporaryFolder)
{
    const QByteArray saved = qgetenv("MEDIAHOST_HOME");
    QTemporaryDir home;
    qputenv("MEDIAHOST_HOME", QFile::encodeName(home.filePath("not/yet/there")));
    EXPECT_EQ(GetDownloadRoot(), home.filePath("not/yet/there") + "/Podcast/");
    EXPECT_TRUE(IsDir(home.filePath("not/yet/there/Podcast")));
    EXPECT_EQ(GetDownloadRoot(), home.filePath("not/yet/there") + "/Podcast/"); // exists now

    // The application folder is a file: the root cannot be made, the temporary folder serves.
    Touch(home.filePath("blocked"));
    qputenv("MEDIAHOST_HOME", QFile::encodeName(home.filePath("blocked")));
    EXPECT_EQ(GetDownloadRoot(), QDir::tempPath() + "/");
    qputenv("MEDIAHOST_HOME", saved);
}

// The podcasts' folders go below the download folder of the profile when it can be one;
// anything else keeps them in the download root.
TEST(GetEpisodeRoot, TheProfilesDownloadFolderWhenUsableElseTheDownloadRoot)
{
    const QByteArray saved = qgetenv("MEDIAHOST_HOME");
    QTemporaryDir home;
    qputenv("MEDIAHOST_HOME", QFile::encodeName(home.filePath("app")));
    CIniProfile profile(home.filePath("mediahost.ini"));
    AfxSetProfile(&profile);
    const QString root = GetDownloadRoot();
    Touch(home.filePath("a file"));
    const struct {
        QString folder;
        QString root;
    } cases[] = {
        {QString(), root},
        {QStringLiteral("relative/folder"), root},
        {home.filePath("episodes"), home.filePath("episodes") + "/"},
        {home.filePath("made/on/demand/"), home.filePath("made/on/demand/")},
        {home.filePath("a file"), root},
        {home.filePath("a file/below"), root},
    };
    for (const auto& c : cases) {
        profile.WriteProfileString(SECTION_SETTINGS, ENTRY_DOWNLOAD_FOLDER, c.folder);
        EXPECT_EQ(GetEpisodeRoot(), c.root) << c.folder.toStdString();
        EXPECT_TRUE(IsDir(c.root)) << c.folder.toStdString();
    }
    profile.WriteProfileString(SECTION_SETTINGS, ENTRY_DOWNLOAD_FOLDER, home.filePath("episodes"));
    EXPECT_EQ(PodcastFolder(QStringLiteral("feeds.test:8080")), home.filePath("episodes/feeds.test_8080/"));
    AfxSetProfile(nullptr);
    qputenv("MEDIAHOST_HOME", saved);
}

TEST(EpisodeNames, FileNameExtensionAndSafeName)
{
    struct Case {
        const char* url;
        const char* fileName;
        const char* extension;
        bool safeAsIs;
    } cases[] = {
        {"http://h/a/b/show.MP3", "show.MP3", "mp3", true},
        {"http://h/a/ep1", "ep1", "ep1", true},
        {"http://h/ep.mp3?id=2&x=y", "ep.mp3?id=2&x=y", "mp3?id=2&x=y", true},
        {"no-slash.mp3", "no-slash.mp3", "mp3", true},
        {"http://h/dir/", "", "", false},
        {"http://h/.", ".", "", false},
        {"http://h/..", "..", "", false},
        {"http://h/...", "...", "", true},
        {"http://h/.hidden", ".hidden", "hidden", true},
    };
    for (const Case& c : cases) {
        const QString url = QString::fromUtf8(c.url);
        const QString name = EpisodeFileName(url);
        EXPECT_EQ(name, c.fileName) << c.url;
        EXPECT_EQ(EpisodeExtension(name), c.extension) << c.url;
        EXPECT_EQ(SafeFileName(name, url) == name, c.safeAsIs) << c.url;
    }
}

TEST(EpisodeNames, LongAndUnsafeNamesBecomeShortDistinctNames)
{
    const QString longName = QString(251, u'x') + ".mp3";    // 255 bytes: allowed
    const QString tooLong = QString(252, u'x') + ".mp3";     // 256 bytes
    const QString wide = QString(100, QChar(0x00e9)) + ".mp3"; // 100 characters, 204 bytes
    const QString wider = QString(127, QChar(0x00e9)) + ".mp3"; // 258 bytes
    EXPECT_EQ(SafeFileName(longName, "http://h/" + longName), longName);
    EXPECT_EQ(SafeFileName(wide, "http://h/" + wide), wide);

    const QString a = SafeFileName(tooLong, "http://h/a/" + tooLong);
    const QString b = SafeFileName(tooLong, "http://h/b/" + tooLong);
    const QString c = SafeFileName(wider, "http://h/" + wider);
    for (const QString& safe : {a, b, c}) {
        EXPECT_LE(safe.toUtf8().size(), 255);
        EXPECT_TRUE(safe.endsWith(".mp3")) << safe.toStdString();
        EXPECT_FALSE(safe.contains(u'/'));
    }
    EXPECT_NE(a, b);
    EXPECT_EQ(a, SafeFileName(tooLong, "http://h/a/" + tooLong)); // stable for one address
    // An extension that is itself long or odd is not carried over.
    const QString oddExtension = SafeFileName(QString(300, u'y') + ".mp3?token=abc/def", "http://h/z");
    EXPECT_FALSE(oddExtension.contains(u'?'));
}

TEST(EpisodeNames, LocalPathIsFolderPlusSafeName)
{
    CEpisode episode(nullptr);
    episode.m_strUrl = "http://h/a/show.mp3";
    episode.m_strFileName = EpisodeFileName(episode.m_strUrl);
    AssignLocalPath(episode, "/root/http___h/");
    EXPECT_EQ(episode.m_strLocalPath, "/root/http___h/show.mp3");

    episode.m_strUrl = "http://h/..";
    episode.m_strFileName = "..";
    AssignLocalPath(episode, "/root/http___h/");
    EXPECT_TRUE(episode.m_strLocalPath.startsWith("/root/http___h/episode-"));
    EXPECT_EQ(episode.m_strFileName, ".."); // the file name keeps its value

    episode.m_strUrl.clear();
    episode.m_strFileName.clear();
    AssignLocalPath(episode, "/root/http___h/");
    EXPECT_TRUE(episode.m_strLocalPath.isEmpty()); // nothing to download, no file
}
