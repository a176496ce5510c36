// bench_archivesave: the archive of a large library, for bench/scale.sh.
//
//   bench_archivesave make HOME [PODCASTS] [EPISODES]
//       writes HOME/Podcast/podcast.dat with PODCASTS x EPISODES episodes (default 200 x 500)
//   bench_archivesave save FILE
//       loads FILE, changes one episode so the save must write, and prints the time of
//       SavePodcastArchive in milliseconds
//   bench_archivesave stall FILE
//       loads FILE, changes one episode and saves it as the running panel does (a snapshot
//       taken on the event loop's thread in slices, written by the saver's thread) while a 1 ms timer
//       ticks on that loop; prints the event loop's longest stall and the time until the
//       new file was in place, in milliseconds
//   bench_archivesave write FILE
//       the reference: prints the time of writing FILE's bytes into a new file with one
//       write() and fdatasync() in milliseconds
// Each measurement runs in a process of its own, so none profits from another's heap.
#include "store/archivecontents.h"
#include "store/archivesaver.h"
#include "store/archivesnapshot.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const char* const kWords[] = {"podcast", "episode", "interview", "history", "science", "music", "story",
                              "guest", "listener", "question", "answer", "world", "city", "river", "caf\u00e9"};

// Uses the raw output of the generator with a remainder. The standard fixes the sequence of
// mt19937 but not the algorithm of its distributions, so this text does not depend on the library.
// The generator is passed by reference so that each call continues the sequence.
QString Sentence(std::mt19937& rng, int words)
{
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i)
            text += u' ';
        text += QString::fromUtf8(kWords[rng() % std::size(kWords)]);
    }
    return text;
}

// The fixed seed makes the same counts give the same texts, so archives made on different
// occasions can be compared.
int Make(const QString& home, int podcasts, int episodes)
{
    std::mt19937 rng(1);
    const QString root = home + "/Podcast/";
    CArchiveContents contents;
    for (int p = 0; p < podcasts; ++p) {
        auto podcast = std::make_unique<CPodcast>();
        const QString n = QString::number(p);
        podcast->m_strTitle = "Podcast " + n;
        podcast->m_strDescription = Sentence(rng, 40);
        podcast->m_strUrl = "http://h" + n + ".example/feed";
        podcast->m_strServer = "http://h" + n + ".example";
        podcast->m_strFolder = root + "p" + n + "/";
        podcast->m_timePublished = 1700000000;
        for (int e = 0; e < episodes; ++e) {
            // The episode is given the address of its podcast. Moving the unique_ptr into the
            // contents later does not move the podcast itself, so that address stays valid.
            auto* episode = new CEpisode(podcast.get());
            const QString m = QString::number(e);
            episode->m_strTitle = Sentence(rng, 6) + " #" + m;
            episode->m_strDescription = Sentence(rng, 60);
            episode->m_strSummary = Sentence(rng, 30);
            episode->m_strFileName = "e" + m + ".mp3";
            episode->m_strExtension = QStringLiteral("mp3");
            episode->m_strUrl = podcast->m_strServer + "/e" + m + ".mp3";
            episode->m_strGuid = "p" + n + "-" + m;
            episode->m_nKind = MEDIA_AUDIO;
            episode->m_nSize = 1000000 + e;
            episode->m_strLocalPath = podcast->m_strFolder + episode->m_strFileName;
            episode->m_strDuration = QStringLiteral("00:42:17");
            episode->m_timePublished = 1700000000 + e * 86400;
            podcast->m_pEpisodes->push_back(episode);
        }
        contents.m_arrPodcasts.push_back(std::move(podcast));
    }
    // The folder has to exist before the archive is saved into it.
    QDir().mkpath(root);
    const CArchiveResult result = SavePodcastArchive(root + PODCAST_ARCHIVE_FILE, contents);
    if (result.nStatus != ARCHIVE_OK)
        std::fprintf(stderr, "%s\n", qPrintable(result.strError));
    return result.nStatus == ARCHIVE_OK ? 0 : 1;
}

// Prints nothing but the number on success, and returns 1 without output on failure, so a script
// can read the result directly. FILE itself is overwritten with the changed archive.
int Save(const QString& file)
{
    CArchiveContents contents;
    // The check for no podcasts protects the call of back() that follows.
    if (LoadPodcastArchive(file, contents).nStatus != ARCHIVE_OK || contents.m_arrPodcasts.empty())
        return 1;
    CEpisode* changed = contents.m_arrPodcasts.back()->m_pEpisodes->back();
    // Whatever was loaded, the new status differs from it: EPISODE_NONE becomes EPISODE_FAILED,
    // and any other status becomes EPISODE_NONE. Repeated runs on one file therefore change it
    // each time.
    changed->m_nStatus = changed->m_nStatus == EPISODE_NONE ? EPISODE_FAILED : EPISODE_NONE;
    const auto start = Clock::now();
    const CArchiveResult result = SavePodcastArchive(file, contents);
    const double ms = Ms(Clock::now() - start);
    if (result.nStatus != ARCHIVE_OK)
        return 1;
    std::printf("%.1f\n", ms);
    return 0;
}

int Stall(const QString& file)
{
    CArchiveContents contents;
    const CArchiveResult loaded = LoadPodcastArchive(file, contents);
    if (loaded.nStatus != ARCHIVE_OK || contents.m_arrPodcasts.empty())
        return 1;
    CEpisode* changed = contents.m_arrPodcasts.back()->m_pEpisodes->back();
    CArchiveSaver saver(file, loaded.stamp, 0, 0);

    // Three saves in a row, as a running panel makes them: the first one and the later ones
    // find the heap in different states.
    constexpr int kSaves = 3;
    CArchiveFileStamp stamp = loaded.stamp;
    Clock::time_point last = Clock::now();
    Clock::time_point queued{};
    double longest[kSaves] = {};
    double written[kSaves] = {};
    int save = 0;
    int ticks = 0;
    // The podcast list's slice of work per turn of its event loop.
    constexpr int kSliceMs = 8;
    std::unique_ptr<CArchiveSnapshotBuilder> builder;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // From the start of one tick to the start of the next: the snapshot's tick counts.
        const Clock::time_point now = Clock::now();
        if (queued != Clock::time_point{})
            longest[save] = std::max(longest[save], Ms(now - last));
        last = now;
        if (queued == Clock::time_point{} && ++ticks % 50 == 0) {
            changed->m_nStatus = changed->m_nStatus == EPISODE_NONE ? EPISODE_FAILED : EPISODE_NONE;
            queued = Clock::now();
            builder = std::make_unique<CArchiveSnapshotBuilder>(contents, TRUE);
        }
        if (builder) {
            if (builder->Continue(kSliceMs)) {
                saver.Queue(builder->Take());
                builder.reset();
            }
        } else if (queued != Clock::time_point{}) {
            if (const CArchiveFileStamp found = CArchiveFileStamp::Of(file); !(found == stamp)) {
                written[save] = Ms(now - queued);
                stamp = found;
                queued = {};
                if (++save == kSaves)
                    QCoreApplication::quit();
            }
        }
    });
    timer.start(1);
    QCoreApplication::exec();
    for (int i = 0; i < kSaves; ++i)
        std::printf("%s%.1f %.1f", i ? " " : "", longest[i], written[i]);
    std::printf("\n");
    return 0;
}

int Write(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    // Read completely before the clock starts, so the time covers opening, writing, syncing and
    // closing the copy.
    const QByteArray bytes = in.readAll();
    // The copy lies beside FILE, so both are written in the same folder.
    const QByteArray out = QFile::encodeName(file + ".copy");
    const auto start = Clock::now();
    const int fd = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return 1;
    qsizetype done = 0;
    // write() may take fewer bytes than asked for; the loop goes on from the first byte not yet
    // written. An empty file skips it.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0)
            return 1;
        done += n;
    }
    // Without the sync, the time would mostly be that of copying into the page cache, not of
    // reaching the disk.
    if (::fdatasync(fd) != 0 || ::close(fd) != 0)
        return 1;
    // Taken before the copy is removed, so the removal is not counted.
    const double ms = Ms(Clock::now() - start);
    ::unlink(out.constData());
    std::printf("%.1f\n", ms);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == "make")
        return Make(args[2], args.size() > 3 ? args[3].toInt() : 200, args.size() > 4 ? args[4].toInt() : 500);
    if (args.size() == 3 && args[1] == "save")
        return Save(args[2]);
    if (args.size() == 3 && args[1] == "stall")
        return Stall(args[2]);
    if (args.size() == 3 && args[1] == "write")
        return Write(args[2]);
    std::fprintf(stderr, "usage: bench_archivesave make HOME [PODCASTS] [EPISODES] | save FILE | stall FILE | write FILE\n");
    return 2;
}
