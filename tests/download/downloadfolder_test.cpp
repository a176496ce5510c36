#include "download/downloadfolder.h"
#include "framework/core/profile.h"
#include "store/archivecontents.h"
#include "store/episode.h"
#include "store/localpaths.h"
#include "store/podcast.h"
#include "store/podcastarchive.h"
#include "store/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsDir(const QString& path) { return QFileInfo(path).isDir(); }

void Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(CreateDirectoryPath, CreatesMissingParentsAndOnlySlashSeparates)
{
    QTemporaryDir dir;
    const QString base = dir.path();
    struct Case {
        QString path;
        QString created;
    } cases[] = {
        {base + "/a/b/c", base + "/a/b/c"},
        {base + "/trailing/slash/", base + "/trailing/slash"},
        {base + "/back\\slash\\dirs", base + "/back\\slash\\dirs"}, // one name: a backslash separates nothing
        {base + "/a/b", base + "/a/b"}, // exists already: fine
        {base, base},
    };
    // The rows share one directory and run in order: the first makes a/b on its way to a/b/c, and
    // the fourth depends on finding it there.
    for (const Case& c : cases) {
        EXPECT_EQ(CreateDirectoryPath(c.path), TRUE) << c.path.toStdString();
        EXPECT_TRUE(IsDir(c.created)) << c.created.toStdString();
    }
    EXPECT_FALSE(IsDir(base + "/back"));
    // An empty path is a failure, not a folder that exists already.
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
        // Mode 0500 lets the owner list and enter the folder but not add to it, so creating x
        // inside must fail.
        ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0500), 0);
        EXPECT_EQ(CreateDirectoryPath(locked + "/x/y"), FALSE);
        // Write permission comes back so that the temporary directory can clear the folder at the
        // end.
        chmod(QFile::encodeName(locked).constData(), 0700);
    }
}

TEST(GetDownloadRoot, BelowTheApplicationFolderElseTheTemporaryFolder)
{
    const QByteArray saved = qgetenv("MEDIAHOST_HOME");
    QTemporaryDir home;
    qputenv("MEDIAHOST_HOME", QFile::encodeName(home.filePath("not/yet/there")));
    // Several levels are missing here, so the call has to create the whole chain. The root ends in
    // a slash, which lets a file name be appended directly.
    EXPECT_EQ(GetDownloadRoot(), home.filePath("not/yet/there") + "/Podcast/");
    EXPECT_TRUE(IsDir(home.filePath("not/yet/there/Podcast")));
    EXPECT_EQ(GetDownloadRoot(), home.filePath("not/yet/there") + "/Podcast/"); // exists now

    // The application folder is a file: the root cannot be made, the temporary folder serves.
    Touch(home.filePath("blocked"));
    // The variable changes between two calls in one process, so the root has to be worked out
    // afresh on each call and not remembered.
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
    CPodcast podcast;
    podcast.m_strTitle = QStringLiteral("Root Rules");
    EXPECT_EQ(PodcastDownloadFolder(podcast), home.filePath("episodes/Root Rules/"));
    // A new download folder applies to the podcasts that have their folder name already.
    profile.WriteProfileString(SECTION_SETTINGS, ENTRY_DOWNLOAD_FOLDER, home.filePath("moved"));
    EXPECT_EQ(PodcastDownloadFolder(podcast), home.filePath("moved/Root Rules/"));
    EXPECT_EQ(podcast.m_strFolder, home.filePath("moved/Root Rules/"));
    AfxSetProfile(nullptr);
    qputenv("MEDIAHOST_HOME", saved);
}

TEST(PodcastArchivePath, TheArchiveLivesInTheDownloadRoot)
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("MEDIAHOST_HOME");
    qputenv("MEDIAHOST_HOME", QFile::encodeName(home.path()));
    EXPECT_EQ(PodcastArchivePath(), home.path() + QStringLiteral("/Podcast/podcast.dat"));
    CArchiveContents contents;
    // The home folder starts out empty, so saving works only if the Podcast folder was made on the
    // way. The load then reads the file just written.
    EXPECT_EQ(SavePodcastArchive(PodcastArchivePath(), contents).nStatus, ARCHIVE_OK);
    EXPECT_EQ(LoadPodcastArchive(PodcastArchivePath(), contents).nStatus, ARCHIVE_OK);
    // qgetenv returns a null array for a variable that was not set. Such a variable has to be
    // removed again, as qputenv would leave it defined.
    if (saved.isNull())
        qunsetenv("MEDIAHOST_HOME");
    else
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
        // The query and the fragment are not part of the name.
        {"http://h/ep.mp3?id=2&x=y", "ep.mp3", "mp3", true},
        {"https://traffic.example/secure/ep.mp3?dest-id=79492", "ep.mp3", "mp3", true},
        {"http://h/ep.m4a#t=10", "ep.m4a", "m4a", true},
        {"http://h/ep.mp3?u=http://x/y.ogg#f", "ep.mp3", "mp3", true}, // a "/" in the query
        {"http://h/a#b?c.mp3", "a", "a", true},                       // "?" inside the fragment
        {"http://h/ep%3F.mp3", "ep%3F.mp3", "mp3", true},              // an escaped "?" is the name's
        {"http://h/?x=1.mp3", "", "", false},
        {"http://h/dl?file=/a/b.mp3", "dl", "dl", true},
        {"?#", "", "", false},
        {"no-slash.mp3", "no-slash.mp3", "mp3", true},
        {"http://h/dir/", "", "", false},
        {"http://h/.", ".", "", false},
        {"http://h/..", "..", "", false},
        {"http://h/...", "...", "", false},         // no hidden file: "_.."
        {"http://h/.hidden", ".hidden", "hidden", false}, // "_hidden"
        {"http://h/..\\..\\EVIL\\x.mp3", "..\\..\\EVIL\\x.mp3", "mp3", false},
        {"http://h/tab\tand\x1b[2Jesc.mp3", "tab\tand\x1b[2Jesc.mp3", "mp3", false},
    };
    for (const Case& c : cases) {
        const QString url = QString::fromUtf8(c.url);
        const QString name = EpisodeFileName(url);
        EXPECT_EQ(name, c.fileName) << c.url;
        EXPECT_EQ(EpisodeExtension(name), c.extension) << c.url;
        EXPECT_EQ(SafeFileName(name, url) == name, c.safeAsIs) << c.url;
    }
}

TEST(EpisodeNames, BackslashesAndControlCharactersBecomeUnderscores)
{
    struct Case {
        QString name;
        QString safe;
    } cases[] = {
        {"..\\..\\..\\EVIL\\sub\\x.mp3", "_._.._.._EVIL_sub_x.mp3"},
        // No name is hidden, nor reaches the hidden folder of partial files, nor names another
        // episode's partial file.
        {".a.mp3", "_a.mp3"},
        {".a.mp3.part", "_a.mp3.part"},
        {".partial", "_partial"},
        {"a\tb\nc\rd.mp3", "a_b_c_d.mp3"},
        {QString("nul") + QChar(0) + "x.mp3", "nul_x.mp3"},
        {QString("del") + QChar(0x7F) + QChar(0x85) + QChar(0x9B) + ".mp3", "del___.mp3"},
        {"\\", "_"},
        {"caf\u00e9 \u2013 \U0001F3A7.mp3", "caf\u00e9 \u2013 \U0001F3A7.mp3"}, // printable text stays
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeFileName(c.name, "http://h/" + c.name), c.safe) << c.name.toStdString();
}

TEST(EpisodeNames, LongAndUnsafeNamesBecomeShortDistinctNames)
{
    const QString longName = QString(251, u'x') + ".mp3";    // 255 bytes: allowed
    const QString tooLong = QString(252, u'x') + ".mp3";     // 256 bytes
    const QString wide = QString(100, QChar(0x00e9)) + ".mp3"; // 100 characters, 204 bytes
    // The limit counts UTF-8 bytes, not characters: 127 * 2 + 4 = 258 is too long although the
    // name has only 131 characters.
    const QString wider = QString(127, QChar(0x00e9)) + ".mp3"; // 258 bytes
    EXPECT_EQ(SafeFileName(longName, "http://h/" + longName), longName);
    EXPECT_EQ(SafeFileName(wide, "http://h/" + wide), wide);

    // One long name at two addresses must give two names, or both episodes would write to the same
    // file. The address therefore has to enter into the shortened name.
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
    // A short name such as "ep.mp3?id=2&x=y" keeps its query; this one is too long and is rebuilt,
    // and only then is the extension dropped.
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
    // Used as it is, ".." would point at the parent of the podcast's folder. Only the start of the
    // replacement is checked.
    EXPECT_TRUE(episode.m_strLocalPath.startsWith("/root/http___h/episode-"));
    EXPECT_EQ(episode.m_strFileName, ".."); // the file name keeps its value

    episode.m_strUrl.clear();
    episode.m_strFileName.clear();
    // The episode still holds the path from the step before, so this also shows that an old path
    // is cleared.
    AssignLocalPath(episode, "/root/http___h/");
    EXPECT_TRUE(episode.m_strLocalPath.isEmpty()); // nothing to download, no file
}

TEST(PartialDownloads, StartUpRemovesOnlyThoseNoEpisodeCanResumeAndNoDownloadWrites)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/http___host/";
    ASSERT_TRUE(QDir().mkpath(folder));
    CPodcast podcast;
    podcast.m_strFolder = folder;
    auto addEpisode = [&](const QString& path) {
        auto* e = new CEpisode(&podcast);
        e->m_strLocalPath = path;
        GetLocalPaths().Register(e, path);
        podcast.m_pEpisodes->push_back(e);
    };
    addEpisode(folder + "resume.mp3");
    addEpisode(folder + ".own.part");                 // an enclosure that is named so
    addEpisode(dir.path() + "/elsewhere/picked.mp3"); // a file the user pointed at
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/elsewhere"));

    const QString partials = folder + ".partial/";
    struct Case {
        QString path;
        bool kept;
    } cases[] = {
        {partials + "resume.mp3.part", true},
        {partials + "resume.mp3.part.state", true},
        {partials + "gone.mp3.part", false},
        {partials + "gone.mp3.part.state", false},
        {partials + "busy.mp3.part", true}, // a download writes it right now
        // Beside the files, where earlier versions kept them.
        {folder + ".resume.mp3.part", false},
        {folder + ".old.mp3.1f2e3d4c5b6a.part", false},
        {folder + ".own.part", true},
        {folder + "resume.mp3", true},
        {folder + ".notes", true},
        {dir.path() + "/elsewhere/.partial/stale.mp3.part", false},
        {dir.path() + "/elsewhere/.stale.mp3.part", false},
        {dir.path() + "/.partial/outside.mp3.part", true}, // no podcast's folder
    };
    for (const Case& c : cases)
        Touch(c.path);
    // Held as a running download holds it.
    const int busy = ::open(QFile::encodeName(partials + "busy.mp3.part").constData(), O_RDWR);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);

    RemoveStalePartialDownloads({&podcast});
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(c.path), c.kept) << c.path.toStdString();
    ::close(busy);

    // A folder of partial files that has become empty goes too.
    QFile::remove(partials + "busy.mp3.part");
    QFile::remove(partials + "resume.mp3.part");
    QFile::remove(partials + "resume.mp3.part.state");
    RemoveStalePartialDownloads({&podcast});
    EXPECT_FALSE(QFileInfo::exists(partials));
}

TEST(PodcastFolders, NamedAfterTheTitleSafeAndReadable)
{
    struct Case {
        QString title;
        QString url;
        QString name;
    } cases[] = {
        {"Morning Show: Week 1 & 2", "http://h/feed", "Morning Show: Week 1 & 2"},
        {"  ..Hidden Show.  ", "http://h/feed", "Hidden Show"},
        {"../../etc", "http://h/feed", "_.._etc"},
        {"a/b\\c\td", "http://h/feed", "a_b_c_d"},
        {"", "https://feeds.example.com:8443/x.xml", "feeds.example.com"},
        {"...", "/home/user/feed.xml", "Podcast"}, // a feed read from a file has no host
        {"", "", "Podcast"},
        {"podcast.dat", "http://h/feed", "_podcast.dat"}, // never the archive's names
        {"Podcast.DAT.tmp", "http://h/feed", "_Podcast.DAT.tmp"},
        {"caf\u00e9 \U0001F3A7", "http://h/feed", "caf\u00e9 \U0001F3A7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PodcastFolderBaseName(c.title, c.url), c.name) << c.title.toStdString();
    // Long titles leave room for a number, and are not cut inside a character.
    for (const QString& title : {QString(300, u'x'), QString(150, QChar(0x00e9)), QString::fromUtf8("\U0001F3A7").repeated(80)}) {
        const QString name = PodcastFolderBaseName(title, "http://h/feed");
        EXPECT_LE(name.toUtf8().size(), 200);
        EXPECT_GT(name.toUtf8().size(), 190);
        EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name);
    }
}

TEST(PodcastFolders, OneFolderPerPodcastKeptWhenTheTitleChanges)
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("MEDIAHOST_HOME");
    qputenv("MEDIAHOST_HOME", QFile::encodeName(home.path()));
    const QString root = GetEpisodeRoot();
    Touch(root + "Plain File Talk");                         // a file: no folder can take its name
    ASSERT_TRUE(QDir().mkpath(root + "Left Behind Show"));   // a folder no podcast has
    CPodcast loaded;                                           // as an archive stores it
    loaded.m_strTitle = "Stored Show";
    loaded.m_strFolderName = "stored show";
    ReservePodcastFolderNames({&loaded});

    struct Case {
        QString title;
        QString folder;
    } cases[] = {
        {"Twin Titles", "Twin Titles"},
        {"twin titles", "twin titles (2)"}, // compared case-insensitively
        {"Twin Titles", "Twin Titles (3)"},
        {"Plain File Talk", "Plain File Talk (2)"},
        {"Left Behind Show", "Left Behind Show"},
        {"Stored Show", "Stored Show (2)"},
    };
    std::vector<std::unique_ptr<CPodcast>> podcasts;
    for (const Case& c : cases) {
        podcasts.push_back(std::make_unique<CPodcast>());
        podcasts.back()->m_strTitle = c.title;
        EXPECT_EQ(PodcastDownloadFolder(*podcasts.back()), root + c.folder + u'/') << c.title.toStdString();
        EXPECT_EQ(podcasts.back()->m_strFolderName, c.folder);
    }
    EXPECT_EQ(PodcastDownloadFolder(loaded), root + "stored show/");
    // A later title does not move the folder.
    podcasts[0]->m_strTitle = "Renamed";
    EXPECT_EQ(PodcastDownloadFolder(*podcasts[0]), root + "Twin Titles/");
    qputenv("MEDIAHOST_HOME", saved);
}

// A file sent to the phone is named after its podcast and episode, safe as one name in the
// target folder whatever the feed's titles say.
TEST(SentFiles, NamedAfterPodcastAndEpisodeSafeInTheirFolder)
{
    const struct {
        QString podcast, episode, file, name;
    } cases[] = {
        {"Morning Show", "Week 1: Q&A", "audio.mp3", "Morning Show - Week 1: Q&A.mp3"},
        {"Morning Show", "Week 1", "episode-a1b2.M4A", "Morning Show - Week 1.m4a"},
        {"  Show  ", "  Talk  ", "talk.mp3", "Show - Talk.mp3"},
        {"Show", "", "talk.mp3", "Show.mp3"},
        {"", "Talk", "talk.mp3", "Talk.mp3"},
        {"", "", "talk.mp3", "talk.mp3"},                         // nothing to name it by
        {"../..", "../../etc/passwd", "x.mp3", "_.. - .._.._etc_passwd.mp3"},
        {"/", "/", "x.mp3", "_ - _.mp3"},
        {"..", "..", "x.mp3", "-.mp3"},
        {".hidden", "", "x.mp3", "hidden.mp3"},
        {"A\tB\nC\x7f", "D\u0085E\\F", "x.mp3", "A_B_C_ - D_E_F.mp3"},
        {"Show", "Talk", "noextension", "Show - Talk"},
        {"Show", "Talk", "x.mp3?id=1&a=/b", "Show - Talk"},      // no plain extension to keep
        {"...", "   ", "talk.mp3", "talk.mp3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SentFileName(c.podcast, c.episode, c.file), c.name) << c.podcast.toStdString() << " | " << c.episode.toStdString();
    // Very long titles leave room for a number and the extension, and are not cut inside a
    // character.
    for (const QString& title : {QString(600, u'x'), QString(300, QChar(0x00e9)), QString::fromUtf8("\U0001F3A7").repeated(200)}) {
        const QString name = SentFileName(title, title, QStringLiteral("talk.mp3"));
        EXPECT_TRUE(name.endsWith(QStringLiteral(".mp3")));
        EXPECT_LE(name.toUtf8().size(), 255 - 8);
        EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name);
        EXPECT_FALSE(name.contains(u'/'));
    }
}
