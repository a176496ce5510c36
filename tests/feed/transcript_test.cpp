#include "feed/transcript.h"

#include "testfiles.h"

#include <gtest/gtest.h>

namespace {

const QString kTranscripts = QStringLiteral(PODCAST_FIXTURES "/transcripts/");

CTranscript ReadFixture(const char* name, const char* type)
{
    return ParseTranscript(ReadFile(kTranscripts + QLatin1String(name)), QString::fromUtf8(type));
}

} // namespace

TEST(Transcript, EachFormatReadsIntoCues)
{
    using Cues = QList<CTranscriptCue>;
    struct Case {
        const char* file;
        const char* type;
        bool timed;
        Cues cues;
    } cases[] = {
        // Header, NOTE and STYLE blocks skipped; a cue id, settings, voice tags with and
        // without a class, other tags and references, times with and without hours.
        {"episode.vtt", "text/vtt", true,
         Cues{{0, 4500, "Alice Example", "Welcome to the show & thanks\nfor listening."},
              {4500, 9000, "Bob", "Glad to be here."},
              {3601250, 3603000, "", "Past an hour <still> fine."}}},
        // CRLF lines, comma decimals, numbering; an end before the start is forgotten; a cue
        // with a broken time is skipped.
        {"episode.srt", "application/x-subrip", true,
         Cues{{0, 2500, "", "First line\nsecond line"}, {2500, 5000, "", "Italic words"}, {6000, -1, "", "End before start"}}},
        // Times as numbers or texts; an empty body is dropped.
        {"episode.json", "application/json", true,
         Cues{{500, 2250, "Alice", "Hello there."}, {2250, 4000, "Bob", "Hi, Alice."}, {5000, -1, "", "No speaker named."}}},
        // Word-level segments join into lines: one speaker, up to a sentence's end.
        {"words.json", "application/json", true,
         Cues{{0, 1200, "Alice", "Word by word."}, {1200, 1600, "Alice", "Again"}, {1600, 2400, "Bob", "Bob speaks"}}},
        // <cite> names the speaker, <time> the start; comments, the head and scripts are not text.
        {"episode.html", "text/html", true,
         Cues{{0, -1, "Alice", "Welcome to the show & thanks."}, {7000, -1, "Bob", "Glad to be here."}}},
        {"untimed.html", "text/html; charset=utf-8", false,
         Cues{{-1, -1, "", "Episode 12"}, {-1, -1, "", "First paragraph."}, {-1, -1, "", "Second"},
              {-1, -1, "", QStringLiteral("paragraph \u263A.")}}},
        {"episode.txt", "text/plain", false,
         Cues{{-1, -1, "", "First paragraph\nstill the first."}, {-1, -1, "", "Second paragraph."}}},
        // What was read before a document breaks off stays.
        {"truncated.vtt", "text/vtt", true, Cues{{0, 2000, "", "Complete cue"}}},
    };
    for (const Case& c : cases) {
        const CTranscript transcript = ReadFixture(c.file, c.type);
        EXPECT_EQ(transcript.bTimed, c.timed) << c.file;
        EXPECT_EQ(transcript.arrCues, c.cues) << c.file;
    }
}

TEST(Transcript, FormatIsTheDeclaredOneElseTheSniffedOne)
{
    struct Case {
        const char* type;
        CTranscriptFormat format;
    } types[] = {
        {"text/vtt", CTranscriptFormat::Vtt},        {"TEXT/VTT; charset=UTF-8", CTranscriptFormat::Vtt},
        {"application/x-subrip", CTranscriptFormat::Srt}, {"application/srt", CTranscriptFormat::Srt},
        {"text/srt", CTranscriptFormat::Srt},        {"application/json", CTranscriptFormat::Json},
        {"text/html", CTranscriptFormat::Html},      {"text/plain", CTranscriptFormat::Text},
        {"", CTranscriptFormat::Unknown},            {"audio/mpeg", CTranscriptFormat::Unknown},
    };
    for (const Case& c : types)
        EXPECT_EQ(TranscriptFormatOfType(QString::fromUtf8(c.type)), c.format) << c.type;

    // Without a type, or with a wrong one, the document's look decides.
    const QByteArray vtt = ReadFile(kTranscripts + "episode.vtt");
    for (const char* type : {"", "application/octet-stream", "application/json", "application/x-subrip"})
        EXPECT_EQ(ParseTranscript(vtt, QString::fromUtf8(type)).arrCues.size(), 3) << type;
    EXPECT_EQ(ParseTranscript(ReadFile(kTranscripts + "episode.srt"), u"text/html").arrCues.size(), 3);
    EXPECT_EQ(ParseTranscript(ReadFile(kTranscripts + "episode.json"), u"text/vtt").arrCues.size(), 3);
    EXPECT_EQ(SniffTranscriptFormat("\xEF\xBB\xBFWEBVTT\n"), CTranscriptFormat::Vtt);
    EXPECT_EQ(SniffTranscriptFormat("  <p>x</p>"), CTranscriptFormat::Html);
    EXPECT_EQ(SniffTranscriptFormat("1\n00:00:01,000 --> 00:00:02,000\nx"), CTranscriptFormat::Srt);
    EXPECT_EQ(SniffTranscriptFormat("just words"), CTranscriptFormat::Text);
}

TEST(Transcript, HostileDocumentsAreBounded)
{
    // Too many cues: the first kMaxTranscriptCues are kept.
    QByteArray many = "WEBVTT\n\n";
    for (int i = 0; i < kMaxTranscriptCues + 50; ++i)
        many += "00:00.000 --> 00:01.000\nx\n\n";
    EXPECT_EQ(ParseTranscript(many, u"text/vtt").arrCues.size(), kMaxTranscriptCues);
    // A cue far too long is cut; an unending tag hides the rest of its line only.
    const QByteArray longCue = "WEBVTT\n\n00:00.000 --> 00:01.000\n" + QByteArray(kMaxCueText * 3, 'a') + "\n";
    EXPECT_EQ(ParseTranscript(longCue, u"text/vtt").arrCues.front().strText.size(), kMaxCueText);
    const CTranscript tag = ParseTranscript("WEBVTT\n\n00:00.000 --> 00:01.000\nbefore <v never ends\nnext\n", u"text/vtt");
    EXPECT_EQ(tag.arrCues.front().strText, "before\nnext");
    // Broken references stay text; a reference to no character stays as written.
    const CTranscript refs = ParseTranscript("&#0; &#xD800; &#99999999; &bogus; &amp", u"text/plain");
    EXPECT_EQ(refs.arrCues.front().strText, "&#0; &#xD800; &#99999999; &bogus; &amp");
    // Times that are no times, wrong JSON types, nothing at all.
    EXPECT_TRUE(ParseTranscript("WEBVTT\n\n-1 --> 2\nx\n\n99:99 --> 1\ny\n", u"text/vtt").arrCues.isEmpty());
    EXPECT_TRUE(ParseTranscript("{\"segments\": [{\"startTime\": [], \"body\": 5}, 7]}", u"application/json").arrCues.isEmpty());
    const CTranscript mixed = ParseTranscript("{\"segments\": [{\"startTime\": \"x\", \"body\": \"untimed\"}]}", u"application/json");
    ASSERT_EQ(mixed.arrCues.size(), 1);
    EXPECT_FALSE(mixed.bTimed);
    EXPECT_TRUE(ParseTranscript("", u"").arrCues.isEmpty());
    EXPECT_TRUE(ParseTranscript("\xFF\xFE\x00garbage", u"text/html").arrCues.size() <= 1);
}

TEST(Transcript, CueAtFollowsPlayback)
{
    const CTranscript vtt = ReadFixture("episode.vtt", "text/vtt");
    EXPECT_EQ(CueAt(vtt, 0), 0);
    EXPECT_EQ(CueAt(vtt, 4499), 0);
    EXPECT_EQ(CueAt(vtt, 4500), 1);
    EXPECT_EQ(CueAt(vtt, 10'000'000), 2);
    EXPECT_EQ(CueAt(ReadFixture("episode.txt", "text/plain"), 1000), -1);
    // Cues given out of order are put in order.
    const CTranscript unordered = ParseTranscript("00:00:05,000 --> 00:00:06,000\nB\n\n00:00:01,000 --> 00:00:02,000\nA\n", u"");
    ASSERT_EQ(unordered.arrCues.size(), 2);
    EXPECT_EQ(unordered.arrCues.front().strText, "A");
}
