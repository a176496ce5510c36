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
