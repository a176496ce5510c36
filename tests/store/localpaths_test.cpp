// Episodes whose enclosure addresses end in the same file name keep separate local files:
// the registry's naming rules, real feeds and downloads over the loopback server, re-reads,
// and archives that hold paths from before names were made unique.
#include "download/downloadfolder.h"
#include "feed/fetchnow.h"
#include "framework/core/userprompt.h"
#include "framework/core/wnd.h"
#include "store/archivecontents.h"
#include "store/feedresult.h"
#include "store/globals.h"
#include "store/localpaths.h"
#include "store/podcast.h"
#include "store/podcastarchive.h"
#include "store/podcastdefs.h"

#include "../download/downloadtesthelpers.h"
#include "eventloop.h"
#include "loopbackserver.h"
#include "mediafixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

QString FileNameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }
QString FolderOf(const QString& path) { return path.left(path.lastIndexOf(u'/') + 1); }

std::vector<CEpisode*> EpisodesOf(const CPodcast& podcast)
{
    return {podcast.m_pEpisodes->begin(), podcast.m_pEpisodes->end()};
}

class LocalPathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        qputenv("MEDIAHOST_HOME", QFile::encodeName(m_home.path()));
        m_savedLimit = g_nMaxConnections.exchange(2);
        AfxSetMainWnd(m_host.hwnd());
    }

    void TearDown() override
    {
        DropPodcasts();
        AfxSetMainWnd(0);
        g_nMaxConnections = m_savedLimit;
    }

    // As the application does: a podcast stops its downloads before it goes.
    void DropPodcasts()
    {
        for (auto& podcast : m_podcasts)
            podcast->CancelDownloads(*podcast->m_pEpisodes);
        m_podcasts.clear();
    }

    QString ServerKey() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.port()); }
    // The folder all podcasts of one server shared in earlier versions.
    QString ServerFolder() const { return GetDownloadRoot() + QStringLiteral("http___127.0.0.1_%1/").arg(m_server.port()); }
    static QString FolderOfPodcast(const CEpisode* episode)
    {
        CSingleLock lock(episode->m_pPodcast->m_lock);
        return episode->m_pPodcast->m_strFolder;
    }

    // A tagless MP3 enclosure; each sample rate gives frames no other body has.
    QByteArray Mp3Body(int sampleRate)
    {
        const QString path = m_home.filePath(QStringLiteral("body-%1.mp3").arg(sampleRate));
        CAudioFixture audio;
        audio.m_dSeconds = 0.5;
        audio.m_nSampleRate = sampleRate;
        QString error;
        EXPECT_TRUE(WriteAudioFixture(path, FixtureFormat::Mp3, audio, &error)) << error.toStdString();
        return ReadFile(path);
    }

    // An RSS feed with one audio item per enclosure path on the loopback server.
    QByteArray FeedXml(const std::vector<std::string>& enclosures) const
    {
        QByteArray xml = "<?xml version='1.0'?><rss version='2.0'><channel><title>Show</title>";
        int n = 0;
        for (const std::string& path : enclosures) {
            ++n;
            xml += "<item><title>Episode " + QByteArray::number(n) + "</title><pubDate>Mon, 0" +
                   QByteArray::number(n) + " Jan 2024 10:00:00 GMT</pubDate><enclosure url='" +
                   m_server.url(path).toUtf8() + "' length='1000' type='audio/mpeg'/></item>";
        }
        return xml + "</channel></rss>";
    }

    CPodcast* AddPodcast(const std::string& feedPath)
    {
        m_podcasts.push_back(std::make_unique<CPodcast>());
        m_podcasts.back()->m_strUrl = m_server.url(feedPath);
        return m_podcasts.back().get();
    }

    // Asks for every episode given and waits until each worker has ended, then takes what
    // the workers posted.
    void Download(const std::vector<CEpisode*>& episodes)
    {
        for (CEpisode* episode : episodes) {
            episode->m_nStatus = EPISODE_WAITING;
            episode->m_pPodcast->StartDownload(episode);
        }
        ASSERT_TRUE(PumpUntil([&] {
            for (CEpisode* episode : episodes) {
                const int status = episode->m_nStatus;
                if ((status != EPISODE_DOWNLOADED && status != EPISODE_FAILED) || episode->m_hThread.IsRunning())
                    return false;
            }
            return true;
        }));
        PumpEvents();
        for (CEpisode* episode : episodes)
            EXPECT_EQ(episode->m_nStatus, EPISODE_DOWNLOADED) << episode->m_strUrl.toStdString();
    }

    // An episode of podcast whose enclosure is at path on the loopback server.
    CEpisode* AddEpisode(CPodcast* podcast, const std::string& path)
    {
        auto* episode = new CEpisode(podcast);
        episode->m_strUrl = m_server.url(path);
        episode->m_strFileName = EpisodeFileName(episode->m_strUrl);
        episode->m_strExtension = EpisodeExtension(episode->m_strFileName);
        podcast->m_pEpisodes->push_back(episode);
        return episode;
    }

    QTemporaryDir m_home;
    CLoopbackServer m_server;
    CRecordingHost m_host;
    std::vector<std::unique_ptr<CPodcast>> m_podcasts;
    unsigned m_savedLimit = 0;
};

} // namespace

TEST(LocalPathNames, NumberedNameKeepsTheExtensionAndTheLengthLimit)
{
    const QString longStem = QString(250, u'n');
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xA7"); // 4 UTF-8 bytes, a surrogate pair
    struct Case {
        QString name;
        int number;
        QString expected; // empty: checked by the rules below only
    } cases[] = {
        {"audio.mp3", 2, "audio (2).mp3"},
        {"audio.mp3", 17, "audio (17).mp3"},
        {"a.b.m4a", 3, "a.b (3).m4a"},
        {"ep1", 2, "ep1 (2)"},
        {".hidden", 2, ".hidden (2)"},
        {"ep2.mp3?id=2&src=rss", 2, "ep2 (2).mp3?id=2&src=rss"},
        {"episode-0123456789abcdef.mp3", 2, "episode-0123456789abcdef (2).mp3"},
        {longStem + ".mp3", 2, QString(247, u'n') + " (2).mp3"},
        {emoji.repeated(62) + ".mp3", 10, emoji.repeated(61) + " (10).mp3"},
        {"a." + QString(252, u'x'), 2, {}},
    };
    for (const Case& c : cases) {
        const QString numbered = CLocalPaths::NumberedName(c.name, c.number);
        SCOPED_TRACE(c.name.toStdString());
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(numbered, c.expected);
        }
        EXPECT_LE(numbered.toUtf8().size(), 255);
        EXPECT_TRUE(QStringView(numbered).isValidUtf16());
        EXPECT_TRUE(numbered.contains(QStringLiteral(" (%1)").arg(c.number)));
        EXPECT_FALSE(numbered.contains(u'/'));
    }
}

TEST(LocalPathNames, AClaimAvoidsPathsOtherEpisodesHave)
{
    const QString folder = QStringLiteral("/registry/http___h/");
    CLocalPaths& paths = GetLocalPaths();
    auto a = std::make_unique<CEpisode>(nullptr);
    auto b = std::make_unique<CEpisode>(nullptr);
    auto c = std::make_unique<CEpisode>(nullptr);
    auto d = std::make_unique<CEpisode>(nullptr);

    EXPECT_EQ(paths.Claim(a.get(), folder + "audio.mp3"), folder + "audio.mp3");
    EXPECT_EQ(paths.Claim(a.get(), folder + "audio.mp3"), folder + "audio.mp3"); // its own path
    // The same file however the path is spelled.
    EXPECT_EQ(QDir::cleanPath(paths.Claim(b.get(), QStringLiteral("/registry//http___h/./audio.mp3"))),
              folder + "audio (2).mp3");
    // A name a feed uses itself is taken like any other.
    paths.Register(c.get(), folder + "audio (3).mp3");
    EXPECT_EQ(paths.Claim(d.get(), folder + "audio.mp3"), folder + "audio (4).mp3");
    EXPECT_EQ(paths.Owners(folder + "audio.mp3"), 1);
    EXPECT_EQ(paths.Owners(folder + "audio (4).mp3"), 1);

    // A destroyed record frees its path; moving an episode frees the old one.
    a.reset();
    EXPECT_EQ(paths.Owners(folder + "audio.mp3"), 0);
    EXPECT_EQ(paths.Claim(d.get(), folder + "audio.mp3"), folder + "audio.mp3");
    EXPECT_EQ(paths.Owners(folder + "audio (4).mp3"), 0);

    // Registering keeps a path as it stands, shared or not; a claim by one of the sharers
    // moves that one aside and leaves the other in place.
    paths.Register(b.get(), folder + "audio.mp3");
    EXPECT_EQ(paths.Owners(folder + "audio.mp3"), 2);
    const QString moved = paths.Claim(b.get(), folder + "audio.mp3");
    EXPECT_NE(moved, folder + "audio.mp3");
    EXPECT_EQ(FolderOf(moved), folder);
    EXPECT_TRUE(moved.endsWith(".mp3"));
    EXPECT_EQ(paths.Owners(folder + "audio.mp3"), 1);
    EXPECT_EQ(paths.Claim(d.get(), folder + "audio.mp3"), folder + "audio.mp3");

    // No path, no registration.
    EXPECT_EQ(paths.Claim(d.get(), QString()), QString());
    EXPECT_EQ(paths.Owners(folder + "audio.mp3"), 0);
}

// Registrations are indexed only when something asks; what is asked must be as if each had
// been indexed at once, in order, and a record that goes must never stay behind in the queue.
TEST(LocalPathNames, QueuedRegistrationsAnswerInTheOrderTheyCame)
{
    const QString folder = QStringLiteral("/queued/http___h/");
    CLocalPaths& paths = GetLocalPaths();
    auto a = std::make_unique<CEpisode>(nullptr);
    auto b = std::make_unique<CEpisode>(nullptr);

    paths.Register(a.get(), folder + "one.mp3");
    paths.Register(a.get(), folder + "two.mp3"); // moved before anything asked
    paths.Register(b.get(), folder + "two.mp3");
    paths.Register(b.get(), QString()); // released again
    EXPECT_EQ(paths.Owners(folder + "one.mp3"), 0);
    EXPECT_EQ(paths.Owners(folder + "two.mp3"), 1);
    EXPECT_EQ(paths.Claim(b.get(), folder + "two.mp3"), folder + "two (2).mp3");

    // A record destroyed while its registration waits takes it along.
    auto c = std::make_unique<CEpisode>(nullptr);
    paths.Register(c.get(), folder + "three.mp3");
    c.reset();
    EXPECT_EQ(paths.Owners(folder + "three.mp3"), 0);
}

// Stored paths are compared as the file system resolves them; the quick check for paths that
// are clean already must agree with the full clean-up on every spelling.
TEST(LocalPathNames, EverySpellingOfAPathIsTheSameFile)
{
    const std::vector<QString> spellings = {
        QStringLiteral("/p/a.mp3"),   QStringLiteral("/p//a.mp3"),     QStringLiteral("/p/./a.mp3"),
        QStringLiteral("/p/q/../a.mp3"), QStringLiteral("/p/a.mp3/"),  QStringLiteral("//p/a.mp3"),
        QStringLiteral("/p/.a.mp3"),  QStringLiteral("/p/..a.mp3"),    QStringLiteral("/p/a.mp3/."),
        QStringLiteral("p/a.mp3"),    QStringLiteral("./p/a.mp3"),     QStringLiteral("../p/a.mp3"),
        QStringLiteral("/"),          QStringLiteral("."),             QStringLiteral(".."),
        QStringLiteral("/p/a\\..\\b.mp3"), QStringLiteral(u"/p/\u00E9\U0001F600/./x"), QStringLiteral("/p/.../a"),
    };
    CLocalPaths& paths = GetLocalPaths();
    for (const QString& spelling : spellings) {
        auto episode = std::make_unique<CEpisode>(nullptr);
        paths.Register(episode.get(), spelling);
        EXPECT_EQ(paths.Owners(QDir::cleanPath(spelling)), 1) << spelling.toStdString();
        EXPECT_EQ(paths.Owners(spelling), 1) << spelling.toStdString();
    }
}

TEST_F(LocalPathsTest, EqualFileNamesOnOneServerDownloadToFilesOfTheirOwn)
{
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> feeds; // enclosure paths per podcast
        std::vector<const char*> localNames;         // in podcast, then item order
        std::string addedToFirstFeed;                // a new item for the re-read
        const char* addedLocalName;
    } cases[] = {
        {"two items of one feed",
         {{"/ep1/audio.mp3", "/ep2/audio.mp3"}},
         {"audio.mp3", "audio (2).mp3"},
         "/ep3/audio.mp3",
         "audio (3).mp3"},
        // Equal titles too: each podcast has a folder of its own.
        {"two podcasts of one server",
         {{"/a/episode.mp3"}, {"/b/episode.mp3"}},
         {"episode.mp3", "episode.mp3"},
         "/a/later/episode.mp3",
         "episode (2).mp3"},
    };
    const int sampleRates[] = {22050, 32000, 44100, 48000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CLoopbackServer::EndpointPtr> endpoints;
        std::vector<QByteArray> bodies;
        auto serveEnclosure = [&](const std::string& path) {
            bodies.push_back(Mp3Body(sampleRates[bodies.size()]));
            endpoints.push_back(m_server.Serve(path, bodies.back()));
        };
        std::vector<CLoopbackServer::EndpointPtr> feeds;
        for (size_t f = 0; f < c.feeds.size(); ++f) {
            for (const std::string& path : c.feeds[f])
                serveEnclosure(path);
            const std::string feedPath = "/feed" + std::to_string(f) + ".xml";
            feeds.push_back(m_server.Serve(feedPath, FeedXml(c.feeds[f])));
            CPodcast* podcast = AddPodcast(feedPath);
            ASSERT_EQ(FetchNow(*podcast), FETCH_OK);
        }

        std::vector<CEpisode*> episodes;
        for (auto& podcast : m_podcasts)
            for (CEpisode* episode : EpisodesOf(*podcast))
                episodes.push_back(episode);
        ASSERT_EQ(episodes.size(), c.localNames.size());
        for (size_t i = 0; i < episodes.size(); ++i) {
            // Only the local path differs: the file name and extension are the address's.
            EXPECT_EQ(episodes[i]->m_strFileName, FileNameOf(episodes[i]->m_strUrl));
            EXPECT_EQ(episodes[i]->m_strExtension, "mp3");
            EXPECT_EQ(episodes[i]->m_strLocalPath, FolderOfPodcast(episodes[i]) + c.localNames[i]);
        }
        QSet<QString> folders;
        for (auto& podcast : m_podcasts)
            folders.insert(podcast->m_strFolder);
        EXPECT_EQ(static_cast<size_t>(folders.size()), m_podcasts.size());

        Download(episodes);
        for (size_t i = 0; i < episodes.size(); ++i) {
            const QByteArray file = ReadFile(episodes[i]->m_strLocalPath);
            // The tags written after the download leave the audio frames as they came.
            for (size_t j = 0; j < bodies.size(); ++j)
                EXPECT_EQ(file.contains(bodies[j]), i == j) << "file " << i << ", body " << j;
        }
        ASSERT_EQ(m_host.m_newFiles.size(), m_podcasts.size());

        // Re-reading keeps every path; a new item with the same name gets a file of its own.
        serveEnclosure(c.addedToFirstFeed);
        std::vector<std::string> first = c.feeds[0];
        first.push_back(c.addedToFirstFeed);
        feeds[0].reset();
        feeds[0] = m_server.Serve("/feed0.xml", FeedXml(first));
        for (auto& podcast : m_podcasts)
            ASSERT_EQ(FetchNow(*podcast), FETCH_OK);
        for (size_t i = 0; i < episodes.size(); ++i) {
            EXPECT_EQ(episodes[i]->m_strLocalPath, FolderOfPodcast(episodes[i]) + c.localNames[i]);
            EXPECT_EQ(episodes[i]->m_nStatus, EPISODE_DOWNLOADED);
        }
        CEpisode* added = m_podcasts[0]->m_pEpisodes->back();
        ASSERT_EQ(added->m_strUrl, m_server.url(c.addedToFirstFeed));
        EXPECT_EQ(added->m_strLocalPath, FolderOfPodcast(added) + c.addedLocalName);
        Download({added});
        EXPECT_TRUE(ReadFile(added->m_strLocalPath).contains(bodies.back()));
        for (size_t i = 0; i < episodes.size(); ++i)
            EXPECT_TRUE(ReadFile(episodes[i]->m_strLocalPath).contains(bodies[i])) << i;

        DropPodcasts();
        m_host.m_newFiles.clear();
    }
}

TEST_F(LocalPathsTest, ALoadedArchiveKeepsItsPathsUntilADownloadMovesASharedOneAside)
{
    const QString folder = ServerFolder();
    const QString own = GetDownloadRoot() + "Show/"; // where the podcast's new files go
    const QString shared = folder + "audio.mp3";
    const QString archive = PodcastArchivePath();
    const QByteArray bodyA = Mp3Body(22050);
    const QByteArray bodyB = Mp3Body(32000);
    const QByteArray bodyC = Mp3Body(44100);
    auto a = m_server.Serve("/x/audio.mp3", bodyA);
    auto b = m_server.Serve("/y/audio.mp3", bodyB);
    auto c = m_server.Serve("/z/other.mp3", bodyC);

    // An archive as a system without unique names wrote it: two episodes, one file (the
    // first one's, downloaded), and a third of its own.
    {
        CArchiveContents old;
        auto podcast = std::make_unique<CPodcast>();
        podcast->m_strTitle = "Show";
        podcast->m_strUrl = m_server.url("/feed.xml");
        podcast->m_strServer = ServerKey();
        podcast->m_strFolder = folder;
        const std::pair<const char*, QString> items[] = {{"/x/audio.mp3", shared}, {"/y/audio.mp3", shared},
                                                         {"/z/other.mp3", folder + "other.mp3"}};
        for (const auto& [path, local] : items) {
            auto* episode = new CEpisode(podcast.get());
            episode->m_strUrl = m_server.url(path);
            episode->m_strFileName = FileNameOf(episode->m_strUrl);
            episode->m_strExtension = "mp3";
            episode->m_strTitle = episode->m_strFileName;
            episode->m_strLocalPath = local;
            episode->m_nKind = MEDIA_AUDIO;
            episode->m_nStatus = EPISODE_DOWNLOADED;
            podcast->m_pEpisodes->push_back(episode);
        }
        old.m_arrPodcasts.push_back(std::move(podcast));
        ASSERT_EQ(SavePodcastArchive(archive, old).nStatus, ARCHIVE_OK);
    }
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteFile(shared, bodyA));

    auto loaded = std::make_unique<CArchiveContents>();
    ASSERT_EQ(LoadPodcastArchive(archive, *loaded).nStatus, ARCHIVE_OK);
    ASSERT_EQ(loaded->m_arrPodcasts.size(), 1u);
    CPodcast* podcast = loaded->m_arrPodcasts[0].get();
    auto e = EpisodesOf(*podcast);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0]->m_strLocalPath, shared);
    EXPECT_EQ(e[1]->m_strLocalPath, shared);
    EXPECT_EQ(e[2]->m_strLocalPath, folder + "other.mp3");
    EXPECT_EQ(GetLocalPaths().Owners(shared), 2);

    // A re-read leaves the stored paths alone; a new item goes to the podcast's own folder.
    auto feed = m_server.Serve("/feed.xml", FeedXml({"/x/audio.mp3", "/y/audio.mp3", "/z/other.mp3", "/w/audio.mp3"}));
    ASSERT_EQ(FetchNow(*podcast), FETCH_OK);
    e = EpisodesOf(*podcast);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0]->m_strLocalPath, shared);
    EXPECT_EQ(e[1]->m_strLocalPath, shared);
    EXPECT_EQ(e[2]->m_strLocalPath, folder + "other.mp3");
    EXPECT_EQ(e[3]->m_strLocalPath, own + "audio.mp3");

    // Downloading the second sharer gives it a file of its own; the first one's file stays.
    Download({e[1]});
    EXPECT_EQ(e[1]->m_strLocalPath, own + "audio (2).mp3");
    EXPECT_EQ(e[1]->m_strFileName, "audio.mp3");
    EXPECT_TRUE(ReadFile(e[1]->m_strLocalPath).contains(bodyB));
    EXPECT_EQ(ReadFile(shared), bodyA);
    EXPECT_EQ(e[0]->m_strLocalPath, shared);
    EXPECT_EQ(GetLocalPaths().Owners(shared), 1);
    ASSERT_EQ(m_host.m_newFiles.size(), 1u);
    EXPECT_EQ(m_host.m_newFiles[0], QStringList{e[1]->m_strLocalPath});

    // Now the only owner, the first one downloads over its own file, as it was stored.
    Download({e[0]});
    EXPECT_EQ(e[0]->m_strLocalPath, shared);
    EXPECT_TRUE(ReadFile(shared).contains(bodyA));

    // The moved path is what the next save stores.
    ASSERT_EQ(SavePodcastArchive(archive, *loaded).nStatus, ARCHIVE_OK);
    loaded.reset();
    EXPECT_EQ(GetLocalPaths().Owners(shared), 0);
    CArchiveContents again;
    ASSERT_EQ(LoadPodcastArchive(archive, again).nStatus, ARCHIVE_OK);
    ASSERT_EQ(again.m_arrPodcasts.size(), 1u);
    e = EpisodesOf(*again.m_arrPodcasts[0]);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0]->m_strLocalPath, shared);
    EXPECT_EQ(e[1]->m_strLocalPath, own + "audio (2).mp3");
    EXPECT_EQ(e[3]->m_strLocalPath, own + "audio.mp3");
    EXPECT_EQ(again.m_arrPodcasts[0]->m_strFolderName, "Show");
}

// The missing-file prompt answered with No and a chosen file.
class CChoosingPrompt : public IUserPrompt {
public:
    explicit CChoosingPrompt(QString chosen) : m_strChosen(std::move(chosen)) {}
    int MessageBox(const QString&, UINT) override { return IDNO; }
    QString GetOpenFileName(const QString&) override { return m_strChosen; }

private:
    QString m_strChosen;
};

TEST_F(LocalPathsTest, FilesOnDiskAreTakenOnlyWhenNoKnownEpisodeHasThem)
{
    CPodcast* podcast = AddPodcast("/feed.xml");
    podcast->m_strServer = ServerKey();
    podcast->m_strFolder = ServerFolder();
    const QString folder = podcast->m_strFolder;
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(WriteFile(folder + "leftover.mp3", Mp3Body(22050)));
    ASSERT_TRUE(WriteFile(folder + "picked.mp3", Mp3Body(32000)));

    // A file that no known episode has (left by a removed podcast) is used as before.
    CEpisode* leftover = AddEpisode(podcast, "/x/leftover.mp3");
    AssignLocalPath(*leftover, folder);
    EXPECT_EQ(leftover->m_strLocalPath, folder + "leftover.mp3");

    // A file the user points an episode at belongs to that episode from then on.
    CEpisode* missing = AddEpisode(podcast, "/y/missing.mp3");
    AssignLocalPath(*missing, folder);
    CChoosingPrompt prompt(folder + "picked.mp3");
    AfxSetUserPrompt(&prompt);
    const BOOL located = missing->LocateFile();
    AfxSetUserPrompt(nullptr);
    EXPECT_EQ(located, 1);
    EXPECT_EQ(missing->m_strLocalPath, folder + "picked.mp3");
    CEpisode* later = AddEpisode(podcast, "/z/picked.mp3");
    AssignLocalPath(*later, folder);
    EXPECT_EQ(later->m_strLocalPath, folder + "picked (2).mp3");
    // The path the episode left is free again.
    CEpisode* again = AddEpisode(podcast, "/w/missing.mp3");
    AssignLocalPath(*again, folder);
    EXPECT_EQ(again->m_strLocalPath, folder + "missing.mp3");
}

TEST(LocalPathFeeds, RealFeedsWithRepeatedFileNamesGiveEveryEpisodeItsOwnPath)
{
    struct Case {
        const char* file;
        size_t episodes;  // 0: not checked
        size_t fileNames; // distinct file names in the feed; 0: fewer than its episodes
    } cases[] = {
        {"omny-freakonomics.xml", 565, 1}, // every address ends in "audio.mp3?utm_source=..."
        {"acast-thetipoff.xml", 0, 0},
        {"acast-mythesetlegendes.xml", 0, 0},
        {"podbean-thestandard.xml", 0, 0},
    };
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("MEDIAHOST_HOME");
    qputenv("MEDIAHOST_HOME", QFile::encodeName(home.path()));
    const QString folder = GetEpisodeRoot() + QStringLiteral("shared.example/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString source = QStringLiteral(PODCAST_FIXTURES "/feeds/") + c.file;
        // Two podcasts of the feed in one folder, as two subscriptions on one server had it
        // in earlier versions.
        CPodcast first;
        CPodcast second;
        QSet<QString> paths;
        size_t withUrl = 0;
        for (CPodcast* podcast : {&first, &second}) {
            podcast->m_strFolderName = QStringLiteral("shared.example");
            CFeedResult result;
            result.strUrl = source;
            ASSERT_EQ(podcast->LoadFeed(result), FETCH_OK);
            podcast->ApplyFetchResult(result);
            for (const CEpisode* episode : *podcast->m_pEpisodes) {
                if (episode->m_strUrl.isEmpty())
                    continue;
                ++withUrl;
                EXPECT_EQ(FolderOf(episode->m_strLocalPath), folder);
                EXPECT_EQ(episode->m_strFileName, EpisodeFileName(episode->m_strUrl));
                paths.insert(episode->m_strLocalPath);
            }
        }
        QSet<QString> fileNames;
        for (const CEpisode* episode : *first.m_pEpisodes)
            fileNames.insert(episode->m_strFileName);
        if (c.episodes != 0) {
            EXPECT_EQ(first.m_pEpisodes->size(), c.episodes);
        }
        if (c.fileNames != 0) {
            EXPECT_EQ(static_cast<size_t>(fileNames.size()), c.fileNames);
        } else {
            EXPECT_LT(static_cast<size_t>(fileNames.size()), first.m_pEpisodes->size());
        }
        EXPECT_EQ(static_cast<size_t>(paths.size()), withUrl);
        // The first episode with a name keeps the plain one.
        const CEpisode* head = first.m_pEpisodes->front();
        EXPECT_EQ(head->m_strLocalPath, folder + SafeFileName(head->m_strFileName, head->m_strUrl));

        // A re-read changes no path.
        std::vector<QString> before;
        for (const CEpisode* episode : *first.m_pEpisodes)
            before.push_back(episode->m_strLocalPath);
        CFeedResult again;
        again.strUrl = source;
        ASSERT_EQ(first.LoadFeed(again), FETCH_OK);
        first.ApplyFetchResult(again);
        ASSERT_EQ(first.m_pEpisodes->size(), before.size());
        size_t i = 0;
        for (const CEpisode* episode : *first.m_pEpisodes)
            EXPECT_EQ(episode->m_strLocalPath, before[i++]);
    }
    qputenv("MEDIAHOST_HOME", savedHome);
}
