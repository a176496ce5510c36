/*
 * Checks CGraph against generated media files: which streams and what duration it reports, which
 * files it must refuse, and how it builds a thumbnail. The usual order is SetFile, then Load or
 * GetMediaInfo, then the getters. The last test checks CheckAudioRenderer instead, by pointing the
 * process environment at a temporary runtime folder.
 */
#include "host/graph.h"

#include "hosttestutil.h"
#include "mediafixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

class GraphTest : public MediaFolderTest {
protected:
    // Gives the first bytes of a file, or all of it when it is shorter; used to make truncated
    // copies.
    static QByteArray Head(const QString& path, qint64 bytes) { return ReadAll(path).left(bytes); }
};

} // namespace

TEST_F(GraphTest, ReportsDurationAndStreamsAndACoverPictureIsNoVideo)
{
    struct Row {
        const char* what;
        std::function<QString()> make;
        int flags;
        double seconds;
    };
    // A cover picture must not set the video flag, and a video must keep it even when its sound is
    // missing or its name suggests audio.
    const Row rows[] = {
        {"wav", [&] { return Audio(FixtureFormat::Wav, "a.wav"); }, MEDIA_FLAG_AUDIO, 2.0},
        {"mp3", [&] { return Audio(FixtureFormat::Mp3, "a.mp3"); }, MEDIA_FLAG_AUDIO, 2.0},
        {"ogg", [&] { return Audio(FixtureFormat::Ogg, "a.ogg"); }, MEDIA_FLAG_AUDIO, 2.0},
        {"mp3 with cover", [&] { return WithCover(Audio(FixtureFormat::Mp3, "cover.mp3")); }, MEDIA_FLAG_AUDIO, 2.0},
        {"m4a with cover", [&] { return WithCover(Audio(FixtureFormat::M4a, "cover.m4a")); }, MEDIA_FLAG_AUDIO, 2.0},
        {"video with sound", [&] { return Video("v.mp4", true); }, MEDIA_FLAG_VIDEO | MEDIA_FLAG_AUDIO, 2.0},
        {"silent video", [&] { return Video("silent.mp4", false); }, MEDIA_FLAG_VIDEO, 2.0},
        {"video named like audio", [&] {
             // Only the name changes, so the expected flags show that the content decides and not
             // the extension.
             const QString p = Video("x.mp4", true);
             QFile::rename(p, m_dir.filePath("x.mp3"));
             return m_dir.filePath("x.mp3");
         },
         MEDIA_FLAG_VIDEO | MEDIA_FLAG_AUDIO, 2.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CGraph graph;
        graph.SetFile(row.make());
        ASSERT_GE(graph.Load(), 0);
        EXPECT_EQ(graph.GetMediaFlags(), row.flags);
        // Encoders pad to whole frames: within a tenth of a second.
        EXPECT_NEAR(graph.GetDuration(), row.seconds, 0.1);
    }
}

TEST_F(GraphTest, NonMediaAndTruncatedFilesCannotBeLoaded)
{
    const QString m4a = Audio(FixtureFormat::M4a, "full.m4a", 3.0);
    const QString wav = Audio(FixtureFormat::Wav, "full.wav", 1.0);
    const qint64 m4aSize = QFileInfo(m4a).size();
    const QString rows[] = {
        Bytes("noise.mp3", QByteArray(8192, '\x5a')),
        Bytes("notes.txt", QByteArray("Episode notes, nothing to play.\n").repeated(40)),
        Bytes("page.mp3", "<html><body>404 Not Found</body></html>"),
        Bytes("cover.jpg", MakeJpegPicture()),
        Bytes("empty.mp3", QByteArray()),
        // The index of an MP4 is written at its end: the first half is unusable.
        Bytes("half.m4a", Head(m4a, m4aSize / 2)),
        // A WAV header that promises data that is not there.
        Bytes("header.wav", Head(wav, 44)),
        m_dir.filePath("missing.mp3"),
        QString(),
    };
    for (const QString& path : rows) {
        SCOPED_TRACE(path.toStdString());
        CGraph graph;
        graph.SetFile(path);
        EXPECT_LT(graph.Load(), 0);
        // Asking for the info after a failed load must fail as well, and the flags must stay 0
        // instead of showing half-read streams.
        EXPECT_LT(graph.GetMediaInfo(), 0);
        EXPECT_EQ(graph.GetMediaFlags(), 0);
    }
}

TEST_F(GraphTest, ThumbnailIsTheAskedSizeWithTheFrameFittedInside)
{
    CGraph graph;
    graph.SetFile(Video("v.mp4", true));
    // The size is set before GetMediaInfo, the call that makes the picture.
    graph.SetThumbnailSize(50, 50);
    ASSERT_GE(graph.GetMediaInfo(), 0);
    ASSERT_EQ(graph.GetThumbnailWidth(), 50);
    ASSERT_EQ(graph.GetThumbnailHeight(), 50);
    const auto& px = graph.GetThumbnailPixels();
    ASSERT_EQ(px.size(), 2500u);
    for (std::uint32_t p : px)
        ASSERT_EQ(p >> 24, 0xFFu);  // opaque
    // 160 x 120 is 4:3: 50 x 38 of picture, with black bars of 6 rows above and below.
    EXPECT_EQ(px[0], 0xFF000000u);
    // Row 49, column 49 is index 2499, the last pixel, so both the top and the bottom bar are
    // checked.
    EXPECT_EQ(px[49 * 50 + 49], 0xFF000000u);
    // Counts along row 25, in the middle of the picture; up to nine dark pixels are tolerated,
    // since the frame's content may contain some.
    int nonBlack = 0;
    for (int x = 0; x < 50; ++x)
        nonBlack += px[25 * 50 + x] != 0xFF000000u;
    EXPECT_GT(nonBlack, 40);

    // Audio has no thumbnail, and that is no failure.
    CGraph audio;
    audio.SetFile(Audio(FixtureFormat::Mp3, "a.mp3"));
    audio.SetThumbnailSize(50, 50);
    EXPECT_GE(audio.GetMediaInfo(), 0);
    EXPECT_TRUE(audio.GetThumbnailPixels().empty());
    EXPECT_EQ(audio.GetThumbnailWidth(), 0);
}

TEST_F(GraphTest, AudioRendererIsFoundThroughASoundServerSocket)
{
    // The environment belongs to the whole process, so the old values are kept and put back at the
    // end.
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldPulse = qgetenv("PULSE_SERVER");
    const QByteArray oldPipe = qgetenv("PIPEWIRE_REMOTE");
    qunsetenv("PULSE_SERVER");
    qunsetenv("PIPEWIRE_REMOTE");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // Playback device nodes end in "p", and QDir lists device files only with the System filter.
    // On a machine that has one, the check may succeed without a sound server, so the failure is
    // expected only without it.
    const bool alsaPlayback = !QDir(QStringLiteral("/dev/snd")).entryList({QStringLiteral("pcmC*D*p")}, QDir::System).isEmpty();
    if (!alsaPlayback) {
        EXPECT_LT(CheckAudioRenderer(), 0);
    }
    ASSERT_TRUE(QDir(runtime.path()).mkpath(QStringLiteral("pulse")));
    // An ordinary empty file at this path is enough for success, so the check does not need a
    // server that answers.
    QFile socket(runtime.filePath(QStringLiteral("pulse/native")));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();
    EXPECT_EQ(CheckAudioRenderer(), 0);
    // A variable that was unset or empty before is left unset.
    if (oldRuntime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
    if (!oldPulse.isEmpty())
        qputenv("PULSE_SERVER", oldPulse);
    if (!oldPipe.isEmpty())
        qputenv("PIPEWIRE_REMOTE", oldPipe);
}
