// The podcast list keeps podcast.dat as the state changes: saved soon after a change while
// the panel runs, another program's file kept aside rather than overwritten, a damaged
// archive copied aside before anything replaces it, and a failed save reported.
#include "ui/panelfixture.h"

#include "store/archivesaver.h"
#include "store/feedresult.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files beside the archive whose names begin with its name and this reason.
QStringList KeptAside(const QString& reason)
{
    const QFileInfo archive(PodcastArchivePath());
    return archive.dir().entryList({archive.fileName() + u'.' + reason + QStringLiteral("-*")}, QDir::Files);
}

bool FailureShown(const CTestHost& host, const QString& part)
{
    for (const auto& message : host.Received(WM_HOST_SHOW_FAILURE))
        if (!message.strings.isEmpty() && message.strings.front().contains(part))
            return true;
    return false;
}

size_t StoredPodcasts() { return ReadArchive()->m_arrPodcasts.size(); }

} // namespace

class PodcastListArchiveTest : public CPanelTest {
protected:
    // A subscription made the way the panel makes one, without fetching it.
    void AddSubscription(const QString& url)
    {
        auto* podcast = new CPodcast;
        podcast->m_strUrl = url;
        Podcasts().AddPodcastRow(podcast);
    }
};

TEST_F(PodcastListArchiveTest, ChangesAreOnDiskSoonWhileThePanelRuns)
{
    CreatePanel();
    AddSubscription(QStringLiteral("http://feeds.test/a"));
    ASSERT_TRUE(PumpUntil([] { return StoredPodcasts() == 1; }, 10000));

    // A merge of a fetch result is a change too.
    CPodcast* podcast = Podcasts().GetPodcast(0);
    auto result = std::make_unique<CFeedResult>();
    result->nStatus = FETCH_OK;
    result->title = QStringLiteral("Renamed");
    {
        CSingleLock lock(podcast->m_lock);
        podcast->m_pFetchResult = std::move(result);
    }
    PostMessage(g_hPodcastListWnd.load(), WM_PODCAST_FETCHED, reinterpret_cast<WPARAM>(podcast), 0);
    ASSERT_TRUE(PumpUntil([] {
        auto contents = ReadArchive();
        return contents->m_arrPodcasts.size() == 1 && contents->m_arrPodcasts[0]->m_strTitle == "Renamed";
    }, 10000));
    EXPECT_TRUE(KeptAside(QStringLiteral("replaced")).isEmpty()); // its own file is not kept aside
    EXPECT_FALSE(PodcastArchiveSaveFailed());
}

// Another program changed the file since the panel loaded or last wrote it: its file is kept
// beside, the panel's state is saved, and the user is told.
TEST_F(PodcastListArchiveTest, AFileChangedByAnotherProgramIsKeptAside)
{
    struct Case {
        const char* name;
        bool bInPlace; // rewritten in place, else replaced by a new file
    };
    for (const Case& c : {Case{"replaced", false}, Case{"rewritten in place", true}}) {
        SCOPED_TRACE(c.name);
        WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, 1714996800, FETCH_OK, 2}});
        CreatePanel();
        ASSERT_EQ(Podcasts().GetItemCount(), 1);

        const QByteArray foreign = QByteArray("a backup of another day") + QByteArray(c.bInPlace ? 100 : 10, 'x');
        if (c.bInPlace) {
            QFile file(PodcastArchivePath());
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.resize(0));
            ASSERT_EQ(file.write(foreign), foreign.size());
        } else {
            const QString other = PodcastArchivePath() + QStringLiteral(".new");
            QFile file(other);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(foreign), foreign.size());
            file.close();
            ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(PodcastArchivePath()).constData()), 0);
        }

        AddSubscription(QStringLiteral("http://feeds.test/b"));
        ASSERT_TRUE(PumpUntil([] { return StoredPodcasts() == 2; }, 10000));
        const QStringList aside = KeptAside(QStringLiteral("replaced"));
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(FileBytes(QFileInfo(PodcastArchivePath()).dir().filePath(aside[0])), foreign);
        EXPECT_TRUE(PumpUntil([&] { return FailureShown(m_env.m_host, aside[0]); }, 5000));

        // From then on the file is the panel's own again: the next save keeps nothing aside.
        DestroyPanel();
        EXPECT_EQ(KeptAside(QStringLiteral("replaced")).size(), 1);
        QFile::remove(QFileInfo(PodcastArchivePath()).dir().filePath(aside[0]));
    }
}

TEST_F(PodcastListArchiveTest, ADamagedArchiveIsCopiedAsideBeforeItIsOverwritten)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, 1714996800, FETCH_OK, 2},
                          {QStringLiteral("http://feeds.test/b"), QStringLiteral("B"), {}, 1714996800, FETCH_OK, 2},
                          {QStringLiteral("http://feeds.test/c"), QStringLiteral("C"), {}, 1714996800, FETCH_OK, 2}});
    QByteArray damaged = FileBytes(PodcastArchivePath());
    damaged.truncate(damaged.size() * 2 / 3); // the third podcast is cut off
    {
        QFile file(PodcastArchivePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(damaged), damaged.size());
    }
    CreatePanel();
    const int loaded = Podcasts().GetItemCount();
    EXPECT_TRUE(loaded >= 1 && loaded < 3) << loaded;
    const QStringList aside = KeptAside(QStringLiteral("damaged"));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(FailureShown(m_env.m_host, aside[0]));

    DestroyPanel();
    EXPECT_EQ(StoredPodcasts(), static_cast<size_t>(loaded));
    EXPECT_EQ(FileBytes(QFileInfo(PodcastArchivePath()).dir().filePath(aside[0])), damaged);
    EXPECT_TRUE(KeptAside(QStringLiteral("replaced")).isEmpty());
}

// A full disk (a file size limit stands in for it): the file on disk stays the previous
// complete one, and the user is told.
TEST_F(PodcastListArchiveTest, AFailedSaveIsReportedAndKeepsThePreviousFile)
{
    WritePreparedArchive({{QStringLiteral("http://feeds.test/a"), QStringLiteral("A"), {}, 1714996800, FETCH_OK, 300}});
    const QByteArray previous = FileBytes(PodcastArchivePath());
    CreatePanel();

    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(previous.size() / 2);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    AddSubscription(QStringLiteral("http://feeds.test/b"));
    const bool reported = PumpUntil([&] { return m_env.m_host.Count(WM_HOST_SHOW_FAILURE) > 0; }, 10000);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(reported);
    EXPECT_TRUE(PodcastArchiveSaveFailed());
    EXPECT_EQ(FileBytes(PodcastArchivePath()), previous);
    DestroyPanel(); // the last save has room again
    EXPECT_FALSE(PodcastArchiveSaveFailed());
    EXPECT_EQ(StoredPodcasts(), 2u);
}
