// Enclosure addresses written by a hostile feed, read and downloaded over http: nothing is
// created outside the download root, and the files land in the podcast's folder.
#include "download/downloadfolder.h"
#include "feed/fetchnow.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include "downloadtesthelpers.h"
#include "eventloop.h"
#include "loopbackserver.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray Fixture(const char* name)
{
    return ReadFile(QStringLiteral(PODCAST_FIXTURES "/hostile/") + QLatin1String(name));
}

// Every directory below root, as paths relative to it.
QStringList DirectoriesBelow(const QString& root)
{
    QStringList dirs;
    QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        dirs << QDir(root).relativeFilePath(it.next());
    dirs.sort();
    return dirs;
}

bool Settled(CEpisode* e)
{
    CSingleLock lock(e->m_pPodcast->m_lock);
    return !e->m_bWorkerActive && e->m_nStatus != EPISODE_WAITING && e->m_nStatus != EPISODE_DOWNLOADING;
}

} // namespace

TEST(HostileEnclosure, BackslashesAndControlCharactersStayInsideThePodcastFolder)
{
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    // Deep enough that the ten "..\" steps of the feed, taken as folders, would still land
    // inside this temporary folder rather than at the file system's root.
    const QString nest = QStringLiteral("n1/n2/n3/n4/n5/n6/n7/n8");
    const QString home = top.filePath(nest + "/home");
    const QByteArray savedHome = qgetenv("MEDIAHOST_HOME");
    qputenv("MEDIAHOST_HOME", QFile::encodeName(home));

    CLoopbackServer server;
    const QString base = server.url("");
    QByteArray feed = Fixture("backslash-enclosure.xml");
    ASSERT_FALSE(feed.isEmpty());
    feed.replace("@SERVER@", base.toUtf8());
    auto feedEndpoint = server.Serve("/feed.xml", feed);
    const QByteArray wav = MakeWav(300);
    auto climb = server.Serve("/..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\EVIL\\sub\\x.mp3", wav);

    CPodcast podcast;
    podcast.m_strUrl = server.url("/feed.xml");
    ASSERT_EQ(FetchNow(podcast), FETCH_OK);
    ASSERT_EQ(podcast.m_pEpisodes->size(), 2u);
    const QString folder = podcast.m_strFolder;
    for (CEpisode* e : *podcast.m_pEpisodes) {
        e->m_nStatus = EPISODE_WAITING;
        podcast.StartDownload(e);
    }
    for (CEpisode* e : *podcast.m_pEpisodes)
        ASSERT_TRUE(PumpUntil([&] { return Settled(e); }));

    const CEpisode* first = podcast.m_pEpisodes->front();
    const CEpisode* second = podcast.m_pEpisodes->back();
    EXPECT_EQ(first->m_strLocalPath, folder + "_._.._.._.._.._.._.._.._.._.._EVIL_sub_x.mp3");
    EXPECT_EQ(second->m_strLocalPath, folder + "ep_one_2J.mp3");
    EXPECT_EQ(first->m_nStatus, EPISODE_DOWNLOADED);
    EXPECT_EQ(ReadFile(first->m_strLocalPath), wav);
    // The server has no such file: that download fails, inside the folder as well.
    EXPECT_EQ(second->m_nStatus, EPISODE_FAILED);
    // The only directories are the way down to the podcast folder and that folder.
    QStringList expected;
    QString step;
    for (const QString& part : QString(nest + "/home/Podcast/" + QDir(folder).dirName()).split(u'/')) {
        step = step.isEmpty() ? part : step + u'/' + part;
        expected << step;
    }
    expected.sort();
    EXPECT_EQ(DirectoriesBelow(top.path()), expected);
    qputenv("MEDIAHOST_HOME", savedHome);
}

// A feed read from a local file (no server of its own), without a title, whose enclosures
// are named like the archive, like another episode's partial file and like a file that is
// already in the folder: every download gets a file of its own in the podcast's folder, and
// nothing that was there is touched.
TEST(HostileEnclosure, CollidingNamesNeverTakeOrReplaceAFileTheDownloadDidNotWrite)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray savedHome = qgetenv("MEDIAHOST_HOME");
    qputenv("MEDIAHOST_HOME", QFile::encodeName(home.path()));
    const QString root = GetEpisodeRoot();
    const QByteArray archive = "the archive's own bytes";
    ASSERT_TRUE(WriteFile(root + "podcast.dat", archive));

    CLoopbackServer server;
    QByteArray feed = Fixture("colliding-enclosures.xml");
    ASSERT_FALSE(feed.isEmpty());
    feed.replace("@SERVER@", server.url("").toUtf8());
    const QString feedPath = home.filePath("feed.xml");
    ASSERT_TRUE(WriteFile(feedPath, feed));
    std::vector<QByteArray> bodies;
    std::vector<CLoopbackServer::EndpointPtr> endpoints;
    for (const char* path : {"/podcast.dat", "/a.mp3", "/.a.mp3.part", "/stray.mp3"}) {
        bodies.push_back(MakeWav(200 + 100 * static_cast<int>(bodies.size())));
        endpoints.push_back(server.Serve(path, bodies.back()));
    }

    CPodcast podcast;
    podcast.m_strUrl = feedPath;
    ASSERT_EQ(FetchNow(podcast), FETCH_OK);
    ASSERT_EQ(podcast.m_pEpisodes->size(), 4u);
    const QString folder = podcast.m_strFolder;
    EXPECT_EQ(folder, root + "Podcast/"); // no title, no host: never the root itself
    // A file nobody downloaded, where the last enclosure's name points.
    const QByteArray stray = "15 stray bytes.";
    ASSERT_TRUE(WriteFile(folder + "stray.mp3", stray));

    for (CEpisode* e : *podcast.m_pEpisodes) {
        e->m_nStatus = EPISODE_WAITING;
        podcast.StartDownload(e);
    }
    for (CEpisode* e : *podcast.m_pEpisodes)
        ASSERT_TRUE(PumpUntil([&] { return Settled(e); }));

    EXPECT_EQ(ReadFile(root + "podcast.dat"), archive);
    EXPECT_EQ(ReadFile(folder + "stray.mp3"), stray);
    QStringList names;
    size_t i = 0;
    for (const CEpisode* e : *podcast.m_pEpisodes) {
        SCOPED_TRACE(e->m_strTitle.toStdString());
        EXPECT_EQ(e->m_nStatus, EPISODE_DOWNLOADED);
        EXPECT_EQ(QFileInfo(e->m_strLocalPath).absolutePath() + u'/', folder);
        EXPECT_EQ(ReadFile(e->m_strLocalPath), bodies[i++]);
        names << QFileInfo(e->m_strLocalPath).fileName();
    }
    EXPECT_EQ(names, (QStringList{"podcast.dat", "a.mp3", "_a.mp3.part", "stray (2).mp3"}));
    names << "stray.mp3";
    names.sort();
    EXPECT_EQ(FolderEntries(folder), names);
    qputenv("MEDIAHOST_HOME", savedHome);
}
