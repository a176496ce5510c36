// The check of a downloaded file on real media made by the tests: duration, kind and size,
// and the MP3 tags, read back by another reader (FFmpeg's).
#include "store/episode.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include "downloadtesthelpers.h"
#include "mediafixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdlib>
#include <ctime>

namespace {

// The container's tags as FFmpeg's reader (the one ffprobe uses) sees them, keys
// lower-cased. In process: a child process would blur what ThreadSanitizer sees.
QJsonObject ContainerTags(const QString& path)
{
    // avformat_open_input allocates the context when it is handed null, and on failure frees it
    // and leaves null, so the early return has nothing to close. The caller then gets an empty
    // object, the same as for a file without tags.
    AVFormatContext* context = nullptr;
    QJsonObject tags;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return tags;
    const AVDictionaryEntry* entry = nullptr;
    // Handing the previous entry back makes av_dict_get go on after it, and null ends the walk.
    // The strings belong to the context, so they are copied into the object before the context is
    // closed.
    while ((entry = av_dict_get(context->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)))
        tags.insert(QString::fromUtf8(entry->key).toLower(), QString::fromUtf8(entry->value));
    avformat_close_input(&context);
    return tags;
}

class MediaProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setenv alone changes just the environment; tzset makes the C library's time functions
        // take the zone over. Local times then do not depend on the zone of the machine that runs
        // the test.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        m_podcast.m_strTitle = QStringLiteral("The Weekly Show");
    }

    // Adds an episode to the podcast and points it at a path in the temporary folder. No file is
    // made here: the test writes one to m_strLocalPath, or leaves it out, before it probes.
    CEpisode* Episode(const QString& name)
    {
        auto* e = new CEpisode(&m_podcast);
        e->m_strFileName = name;
        // The text after the last dot: in "tone.mp3" the dot is at 4, so mid(5) gives "mp3".
        // Without a dot, lastIndexOf gives -1 and the whole name is taken.
        e->m_strExtension = name.mid(name.lastIndexOf(u'.') + 1).toLower();
        e->m_strLocalPath = m_dir.path() + u'/' + name;
        e->m_strTitle = QStringLiteral("Episode 12: Über alles");
        e->m_strSummary = QStringLiteral("What this episode is about...");
        e->m_timePublished = 1625140800; // 2021-07-01 12:00 UTC
        m_podcast.m_pEpisodes->push_back(e);
        return e;
    }

    // Declared before the podcast and so destroyed after it: the folder with the media files
    // outlives the episodes' podcast.
    QTemporaryDir m_dir;
    CPodcast m_podcast;
};

} // namespace

TEST_F(MediaProbeTest, MeasuresAudioAndVideo)
{
    struct Case {
        const char* name;
        // Read for audio cases alone; a video case goes to WriteVideoFixture, which takes no
        // format, so the Wav in the film's row has no effect.
        FixtureFormat format;
        bool video;
        double seconds;
        // Whole seconds, cut and not rounded: 2.5 seconds give "00:00:02" and 1.5 give "00:00:01".
        const char* duration;
        int kind;
    } cases[] = {
        {"tone.wav", FixtureFormat::Wav, false, 2.5, "00:00:02", MEDIA_AUDIO},
        {"tone.mp3", FixtureFormat::Mp3, false, 3.2, "00:00:03", MEDIA_AUDIO},
        {"tone.m4a", FixtureFormat::M4a, false, 1.5, "00:00:01", MEDIA_AUDIO},
        {"film.mp4", FixtureFormat::Wav, true, 2.0, "00:00:02", MEDIA_VIDEO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEpisode* e = Episode(QString::fromLatin1(c.name));
        QString error;
        CAudioFixture audio;
        audio.m_dSeconds = c.seconds;
        ASSERT_TRUE(c.video ? WriteVideoFixture(e->m_strLocalPath, c.seconds, 64, 48, true, &error)
                            : WriteAudioFixture(e->m_strLocalPath, c.format, audio, &error))
            << error.toStdString();
        // Kind and size start out wrong on purpose, so the values checked below can come from
        // nowhere but the probe.
        e->m_nKind = MEDIA_DOCUMENT;
        e->m_nSize = 1;
        EXPECT_EQ(e->ProbeMediaFile(), 1);
        EXPECT_EQ(e->m_strDuration.Get(), QString::fromLatin1(c.duration));
        EXPECT_EQ(e->m_nKind, c.kind);
        EXPECT_EQ(e->m_nSize, QFileInfo(e->m_strLocalPath).size());
    }
}

TEST_F(MediaProbeTest, WritesTheEpisodesTagsIntoMp3FilesOnly)
{
    struct Case {
        const char* name;
        FixtureFormat format;
        CTimeValue published;
        bool tagged;
        const char* year; // nullptr: no year written
    } cases[] = {
        {"dated.mp3", FixtureFormat::Mp3, 1625140800, true, "2021"},
        {"undated.mp3", FixtureFormat::Mp3, 0, true, nullptr}, // no date: no year rather than 1970
        {"other.m4a", FixtureFormat::M4a, 1625140800, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEpisode* e = Episode(QString::fromLatin1(c.name));
        e->m_timePublished = c.published;
        ASSERT_TRUE(WriteAudioFixture(e->m_strLocalPath, c.format));
        // The probe is the one call between writing the fixture and reading its tags, so tags that
        // match the episode were written by it. It must succeed first, or the checks below would
        // tell nothing.
        ASSERT_EQ(e->ProbeMediaFile(), 1);
        const QJsonObject tags = ContainerTags(e->m_strLocalPath);
        if (!c.tagged) {
            EXPECT_FALSE(tags.contains("title"));
            continue;
        }
        EXPECT_EQ(tags.value("title").toString(), e->m_strTitle);
        EXPECT_EQ(tags.value("album").toString(), m_podcast.m_strTitle);
        EXPECT_EQ(tags.value("genre").toString(), QStringLiteral("Podcast"));
        EXPECT_EQ(tags.value("comment").toString(), e->m_strSummary);
        if (c.year) {
            // The year alone is expected, not the day: 1625140800 lies in July 2021 and is read
            // back as "2021".
            EXPECT_EQ(tags.value("date").toString(), QString::fromLatin1(c.year));
        } else {
            EXPECT_FALSE(tags.contains("date"));
        }
        // The size is the tagged file's.
        EXPECT_EQ(e->m_nSize, QFileInfo(e->m_strLocalPath).size());
    }
}

TEST_F(MediaProbeTest, RejectsFilesThatAreNotMedia)
{
    // The three ways to fail are text under a media name, no file at all, and a WAV cut to 30
    // bytes, which is shorter than the 44 bytes of a plain WAV header.
    struct Case {
        const char* name;
        QByteArray content; // empty: no file
    } cases[] = {
        {"notes.mp3", "<html>this is an error page, not audio</html>"},
        {"missing.wav", QByteArray()},
        {"truncated.wav", MakeWav(1000).left(30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEpisode* e = Episode(QString::fromLatin1(c.name));
        if (!c.content.isEmpty()) {
            ASSERT_TRUE(WriteFile(e->m_strLocalPath, c.content));
        }
        // A duration set beforehand shows that a failed probe keeps the old value; with a blank
        // one, "kept" and "cleared" would look the same.
        e->m_strDuration = QStringLiteral("00:42:00");
        e->m_nKind = MEDIA_AUDIO;
        EXPECT_EQ(e->ProbeMediaFile(), 0);
        EXPECT_EQ(e->m_strDuration.Get(), QStringLiteral("00:42:00"));
        if (!c.content.isEmpty()) {
            EXPECT_EQ(ReadFile(e->m_strLocalPath), c.content); // a rejected file is left as it is
        }
    }
}
