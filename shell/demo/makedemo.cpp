// Makes the sample podcast of "mediahost --demo" at build time: a few short episodes of
// speech-like sound (voiced syllables on a wandering pitch, with formants and pauses), as
// MP3 with ID3 tags, their chapters (a chapters document, or chapter marks in the feed)
// and transcripts (WebVTT), the artwork of the podcast and its episodes, a picture for the
// episodes' notes, and the feed that lists them. The feed's addresses start with the
// placeholder that the demo server replaces by its real address.
//
//   makedemo OUTPUT_FOLDER
#include "host/avhandles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QColor>
#include <QImage>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>
#include <vector>

namespace {

// Used for the synthesis, the encoder and its time base alike, so a sample's index is also its
// timestamp.
constexpr int kSampleRate = 22050;
constexpr int kBitrate = 64000;
// No slash at the end: each use appends a path that starts with one.
constexpr const char* kBase = "@DEMO_BASE@";

// One row of the table below. The texts go to different places with different quoting: the title
// is escaped for the feed and written as it stands into the ID3 tag, while description and notes
// are HTML placed in CDATA sections.
struct CDemoEpisode {
    // Also the stem of the chapters and transcript names: BaseName drops ".mp3", and ".json" or
    // ".vtt" is added.
    const char* m_szFile;
    const char* m_szTitle;
    // Written unescaped inside CDATA, so it must not contain "]]>", which would end the section
    // early. The same holds for the notes.
    const char* m_szDescription;
    // The notes as written (content:encoded; "@ART@" stands for the picture's address), or
    // nullptr for an episode whose description is all there is.
    const char* m_szNotes;
    const char* m_szDate; // RFC 822
    // Sets the number of samples made, and chapter starts, cue times and the feed's duration are
    // all computed from it rather than measured from the finished MP3.
    double m_dSeconds;
    double m_dPitch;      // mean voice pitch in Hz
    // Seeds the random generator in Synthesise, so a rebuild with the same standard library gives
    // the same sound, and each episode has a different one.
    unsigned m_nSeed;
};

// Oldest first. The position matters: it gives the track number, the guid, the artwork's file name
// and hue, and kMarkedEpisode is an index into this table. The last entry's date also becomes the
// channel's date. A new episode therefore belongs at the end; inserted earlier, it would give the
// later ones new guids.
const CDemoEpisode kEpisodes[] = {
    {"tone-talk-01-welcome.mp3", "Welcome to Tone Talk",
     "<p>Our first show: two voices introduce the podcast made entirely of <b>tones</b>.</p>", nullptr,
     "Mon, 04 Mar 2024 09:00:00 +0000", 5.0, 120.0, 11},
    {"tone-talk-02-scales.mp3", "A Walk Through the Scales",
     "<p>A slow walk up and down, with a guest who speaks in a higher register.</p>",
     "<h3>A Walk Through the Scales</h3>"
     "<p>A slow walk up and down, with a guest who speaks in a <i>higher register</i>.</p>"
     "<p><img src=\"@ART@\" alt=\"One period of the tone\"></p>"
     "<p>In this episode:</p><ul><li>00:00 Up the major scale</li><li>00:03 Down again, "
     "<b>slowly</b></li></ul>"
     "<p>More about scales: <a href=\"https://en.wikipedia.org/wiki/Scale_(music)\">Scale (music)</a>. "
     "Write to us: <a href=\"mailto:tones@example.org\">tones@example.org</a></p>"
     "<script>document.title = 'never run';</script>",
     "Mon, 11 Mar 2024 09:00:00 +0000", 6.0, 190.0, 23},
    {"tone-talk-03-interview.mp3", "Interview with a Sine Wave",
     "<p>Questions &amp; answers: what it is like to be perfectly periodic.</p>", nullptr,
     "Mon, 18 Mar 2024 09:00:00 +0000", 5.5, 150.0, 37},
    {"tone-talk-04-questions.mp3", "Listener Questions",
     "<p>We answer your letters, briefly.</p>", nullptr,
     "Mon, 25 Mar 2024 09:00:00 +0000", 4.5, 135.0, 41},
};

constexpr const char* kPodcastTitle = "Tone Talk (demo)";
constexpr const char* kPodcastAuthor = "The Mediahost Demo Team";

// Vowel formants (F1, F2) in Hz.
constexpr double kVowels[][2] = {{800, 1200}, {500, 1900}, {300, 2300}, {500, 900}, {330, 850}};

// A voiced source (harmonics of a pitch that glides) shaped by two formants, in syllables
// with attack and decay, short gaps between words and longer ones between phrases.
std::vector<float> Synthesise(const CDemoEpisode& demo)
{
    // All random choices draw from this one generator in a fixed order, so adding or moving a draw
    // changes everything that follows it in the episode.
    std::mt19937 random(demo.m_nSeed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const size_t total = size_t(demo.m_dSeconds * kSampleRate);
    std::vector<float> samples(total, 0.0f);

    // A two-note chime opens the show.
    const size_t chime = size_t(0.6 * kSampleRate);
    // Two notes of 0.3 s each, 880 Hz and then 660 Hz. The second bound cuts the chime off if an
    // episode is shorter than it.
    for (size_t i = 0; i < chime && i < total; ++i) {
        const double t = double(i) / kSampleRate;
        const double f = t < 0.3 ? 880.0 : 660.0;
        // Time since the current note began. It starts again at 0.3 s, so the second note gets its
        // own attack (full after 5 ms) and its own decay.
        const double local = std::fmod(t, 0.3);
        // A few milliseconds of attack keep the note changes free of clicks.
        samples[i] = float(0.35 * std::sin(2 * M_PI * f * t) * std::min(1.0, local * 200.0) * std::exp(-6.0 * local));
    }

    // Speech begins 0.2 s after the chime, about 0.8 s into the episode.
    size_t at = chime + size_t(0.2 * kSampleRate);
    // Carried on from sample to sample and never reset. Computing the angle from the time and a
    // changing pitch instead would make the wave jump while the pitch glides.
    double phase = 0;
    int wordsInPhrase = 0;
    while (at < total) {
        // Between 0.12 and 0.34 s per syllable.
        const size_t length = size_t((0.12 + 0.22 * unit(random)) * kSampleRate);
        // The remainder keeps the index in range even if rounding lets the distribution return
        // 1.0. Both fives are the number of rows in kVowels and must change with it.
        const double* vowel = kVowels[size_t(unit(random) * 5) % 5];
        // Each syllable starts at 0.9 to 1.15 times the mean pitch and glides to 0.85 to 1.05
        // times its own start. With a mean of 120 Hz the start lies between 108 and 138 Hz.
        const double startPitch = demo.m_dPitch * (0.9 + 0.25 * unit(random));
        const double endPitch = startPitch * (0.85 + 0.2 * unit(random));
        for (size_t i = 0; i < length && at + i < total; ++i) {
            const double x = double(i) / double(length);
            const double pitch = startPitch + (endPitch - startPitch) * x;
            phase += 2 * M_PI * pitch / kSampleRate;
            // Rises over the first twelfth of the syllable and falls to zero at its end, so
            // neighbouring syllables meet the gaps without a click.
            const double envelope = std::min(1.0, x * 12.0) * std::pow(1.0 - x, 1.5);
            double value = 0;
            // Harmonics stop below half the sample rate (11025 Hz), since higher ones would fold
            // back as false tones, and at 60 at the latest. At 120 Hz the cap decides, with the
            // 60th at 7200 Hz; at 190 Hz the frequency limit does, after the 58th.
            for (int k = 1; k * pitch < kSampleRate / 2.0 && k <= 60; ++k) {
                const double f = k * pitch;
                // A harmonic is loud near either formant, the second one weaker. The last term,
                // falling with k, keeps harmonics far from both from vanishing.
                const double w = std::exp(-std::pow((f - vowel[0]) / 180.0, 2)) +
                                 0.6 * std::exp(-std::pow((f - vowel[1]) / 260.0, 2)) + 0.08 / k;
                value += w * std::sin(k * phase);
            }
            samples[at + i] += float(0.18 * envelope * value);
        }
        at += length;
        // A phrase has three to six syllables. The limit is drawn anew after each one: the third
        // ends the phrase in one case of four, the sixth always does.
        if (++wordsInPhrase >= 3 + int(unit(random) * 4)) {
            wordsInPhrase = 0;
            // 0.3 to 0.5 s between phrases, against 0.04 to 0.12 s between words.
            at += size_t((0.30 + 0.2 * unit(random)) * kSampleRate);
        } else {
            at += size_t((0.04 + 0.08 * unit(random)) * kSampleRate);
        }
    }
    // Summed harmonics can exceed full scale. The limit also keeps the later conversion to 16 bits
    // in range: 0.95 * 32767 is about 31129.
    for (float& s : samples)
        s = std::clamp(s, -0.95f, 0.95f);
    return samples;
}

// Prefers two encoders by name and falls back to whatever FFmpeg registers for MP3. Returns
// nullptr if there is none, which WriteMp3 reports.
const AVCodec* FindMp3Encoder()
{
    for (const char* name : {"libmp3lame", "libshine"}) {
        if (const AVCodec* codec = avcodec_find_encoder_by_name(name))
            return codec;
    }
    return avcodec_find_encoder(AV_CODEC_ID_MP3);
}

// Searches the codec's list, which ends with AV_SAMPLE_FMT_NONE. A codec without a list counts as
// taking interleaved 16-bit samples only, so WriteMp3, which asks for planar formats, turns it
// down.
bool Supports(const AVCodec* codec, AVSampleFormat format)
{
    if (!codec->sample_fmts)
        return format == AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == format)
            return true;
    }
    return false;
}

// Always returns false, so a caller can report and give up in one return statement.
bool Fail(const QString& text)
{
    std::fprintf(stderr, "makedemo: %s\n", qPrintable(text));
    return false;
}

// Sends one frame, then writes out every packet the encoder has ready. A null frame starts the
// flush, after which the encoder accepts no more frames. Emptying it each time means the next send
// does not find it full.
bool Drain(AVFormatContext* oc, AVCodecContext* c, AVStream* stream, AVFrame* frame)
{
    if (avcodec_send_frame(c, frame) < 0)
        return Fail(QStringLiteral("the encoder refused a frame"));
    av::CPacket packet(av_packet_alloc());
    for (;;) {
        const int err = avcodec_receive_packet(c, packet.get());
        // EAGAIN means the encoder wants more input, EOF that the flush is complete; both are the
        // normal way out of the loop.
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return true;
        if (err < 0)
            return Fail(QStringLiteral("encoding failed: ") + av::ErrorText(err));
        // The muxer may have chosen another time base for the stream when the header was written,
        // so the encoder's timestamps are converted packet by packet.
        av_packet_rescale_ts(packet.get(), c->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Takes over the packet's data and leaves the packet blank, so the same one can be filled
        // again in the next round.
        if (av_interleaved_write_frame(oc, packet.get()) < 0)
            return Fail(QStringLiteral("writing failed"));
    }
}

// Writes the samples as an MP3 with the episode's ID3 tags (v2.3 and v1).
bool WriteMp3(const QString& path, const std::vector<float>& samples, const CDemoEpisode& demo, int track)
{
    const AVCodec* codec = FindMp3Encoder();
    if (!codec)
        return Fail(QStringLiteral("FFmpeg has no MP3 encoder"));
    // Float is preferred because it takes the samples as they are. Either choice is planar, and
    // with one channel all samples lie in data[0].
    const AVSampleFormat format = Supports(codec, AV_SAMPLE_FMT_FLTP) ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16P;
    if (!Supports(codec, format))
        return Fail(QStringLiteral("the MP3 encoder takes no planar samples"));

    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "mp3", nullptr) < 0 || !raw)
        return Fail(QStringLiteral("no MP3 muxer"));
    av::COutputContext oc(raw);
    AVStream* stream = avformat_new_stream(oc.get(), nullptr);
    av::CCodecContext c(avcodec_alloc_context3(codec));
    if (!stream || !c)
        return Fail(QStringLiteral("out of memory"));
    c->sample_fmt = format;
    c->sample_rate = kSampleRate;
    c->bit_rate = kBitrate;
    av_channel_layout_default(&c->ch_layout, 1);
    // One tick per sample, which lets the loop below use the sample's position as the timestamp.
    c->time_base = AVRational{1, kSampleRate};
    // The parameters are copied only after opening, because opening fills in some of them.
    if (avcodec_open2(c.get(), codec, nullptr) < 0 || avcodec_parameters_from_context(stream->codecpar, c.get()) < 0)
        return Fail(QStringLiteral("cannot open the MP3 encoder"));
    stream->time_base = c->time_base;

    // Tags must be set before the header is written, since the ID3v2 tag stands at the start of
    // the file.
    av_dict_set(&oc->metadata, "title", demo.m_szTitle, 0);
    av_dict_set(&oc->metadata, "artist", kPodcastAuthor, 0);
    av_dict_set(&oc->metadata, "album", kPodcastTitle, 0);
    av_dict_set(&oc->metadata, "date", "2024", 0);
    av_dict_set(&oc->metadata, "genre", "Podcast", 0);
    av_dict_set(&oc->metadata, "track", QByteArray::number(track).constData(), 0);
    av_dict_set(&oc->metadata, "comment", "Made by the mediahost demo generator", 0);

    // Written under a temporary name and renamed at the end, so an interrupted build never
    // leaves a truncated episode that looks finished.
    const QString partial = path + QStringLiteral(".part");
    if (avio_open(&oc->pb, av::FileName(partial).constData(), AVIO_FLAG_WRITE) < 0)
        return Fail(QStringLiteral("cannot write ") + partial);
    av::CDictionary options;
    options.Set("id3v2_version", "3");
    options.Set("write_id3v1", "1");
    if (avformat_write_header(oc.get(), options.Get()) < 0)
        return Fail(QStringLiteral("cannot write the MP3 header"));

    // Known only once the encoder is open; zero means it accepts any size, and then the fallback
    // applies.
    const int frameSize = c->frame_size > 0 ? c->frame_size : 1152;
    av::CFrame frame(av_frame_alloc());
    size_t at = 0;
    while (at < samples.size()) {
        // The last frame may be shorter. With 1152 samples a frame, the 110250 samples of a 5 s
        // episode make 95 full frames and one of 810.
        const int n = int(std::min<size_t>(size_t(frameSize), samples.size() - at));
        frame->nb_samples = n;
        frame->format = c->sample_fmt;
        frame->sample_rate = kSampleRate;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        // Allocates from the sample count, format and channel layout, so those must be set first.
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return Fail(QStringLiteral("out of memory"));
        for (int i = 0; i < n; ++i) {
            const float s = samples[at + size_t(i)];
            if (format == AV_SAMPLE_FMT_FLTP)
                reinterpret_cast<float*>(frame->data[0])[i] = s;
            else
                reinterpret_cast<int16_t*>(frame->data[0])[i] = int16_t(std::lrint(s * 32767.0f));
        }
        frame->pts = qint64(at);
        if (!Drain(oc.get(), c.get(), stream, frame.get()))
            return false;
        // Drops the buffer and resets the fields, which is why they are all set again each round.
        // The encoder may still hold its own reference to the old buffer, so it must not be
        // written over.
        av_frame_unref(frame.get());
        at += size_t(n);
    }
    // The null frame brings out the packets the encoder still holds; they must be written before
    // the trailer.
    if (!Drain(oc.get(), c.get(), stream, nullptr) || av_write_trailer(oc.get()) < 0)
        return Fail(QStringLiteral("cannot finish ") + partial);
    // Closing writes out what is still buffered, so it comes before the rename.
    avio_closep(&oc->pb);
    // QFile::rename does not replace an existing file, so an episode from an earlier build has to
    // go first.
    QFile::remove(path);
    if (!QFile::rename(partial, path))
        return Fail(QStringLiteral("cannot rename ") + partial);
    return true;
}

// The picture of the notes: one period of a tone on a light ground.
constexpr const char* kArtFile = "tone-talk-wave.png";
constexpr int kArtWidth = 240;
constexpr int kArtHeight = 96;

bool WriteArt(const QString& folder)
{
    QImage image(kArtWidth, kArtHeight, QImage::Format_RGB32);
    for (int y = 0; y < kArtHeight; ++y)
        for (int x = 0; x < kArtWidth; ++x) {
            // Rows count downwards, so the sine is subtracted to make the wave rise first. Its
            // crest is at row 9.6 for x = 60 and its trough at 86.4 for x = 180, inside the 96
            // rows.
            const double wave = (kArtHeight / 2.0) * (1.0 - 0.8 * std::sin(2 * M_PI * x / kArtWidth));
            const bool onWave = std::abs(y - wave) < 2.0;
            image.setPixel(x, y, onWave ? qRgb(40, 110, 200) : qRgb(235, 242, 250));
        }
    if (!image.save(QDir(folder).filePath(QString::fromLatin1(kArtFile)), "PNG"))
        return Fail(QStringLiteral("cannot write the picture into ") + folder);
    return true;
}

// For text placed directly in an element. Descriptions and notes do not pass through here, as
// CDATA keeps their markup.
QString Escape(const char* text)
{
    return QString::fromUtf8(text).toHtmlEscaped();
}

// The picture of the podcast (hue -1: its own colours) or of an episode: rings spreading
// from the centre, like a tone in water, on a dark ground; side x side pixels.
QImage Artwork(int side, int hue)
{
    QImage image(side, side, QImage::Format_RGB32);
    // The middle between the outermost pixels, 149.5 for a side of 300, which keeps the rings
    // symmetrical. It is also the divisor below, so the side must be greater than 1.
    const double centre = (side - 1) / 2.0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double r = std::hypot(x - centre, y - centre) / centre; // 0 .. 1.41
            // One ring for every 0.35 of the radius, which makes about four out to the corners.
            const double wave = 0.5 + 0.5 * std::cos(r * 18.0);
            // Full brightness up to r = 0.2, then falling to nothing at 1.2, so the corners show
            // only the dark ground.
            const double fade = std::clamp(1.2 - r, 0.0, 1.0);
            const int h = hue < 0 ? int(200 + 60 * r) % 360 : hue;
            // The brightness runs from 40 to 240 and so stays within the 0 to 255 that fromHsv
            // accepts.
            const QColor c = QColor::fromHsv(h, 170, int(40 + 200 * wave * fade));
            image.setPixel(x, y, c.rgb());
        }
    return image;
}

bool WriteArtwork(const QString& folder)
{
    if (!Artwork(300, -1).save(QDir(folder).filePath(QStringLiteral("cover.png")), "PNG"))
        return Fail(QStringLiteral("cannot write the podcast's artwork into ") + folder);
    // Files are numbered from 1, as WriteFeed names them. The hues are 20, 110, 200 and 290 for
    // the four episodes.
    for (size_t i = 0; i < std::size(kEpisodes); ++i)
        if (!Artwork(200, int(20 + 90 * i) % 360).save(QDir(folder).filePath(QStringLiteral("episode%1.png").arg(i + 1)), "PNG"))
            return Fail(QStringLiteral("cannot write an episode's artwork into ") + folder);
    return true;
}

// Rounds to whole seconds, halves upwards: 5.5 gives "0:06" and 4.5 gives "0:05". There is no
// hours field, so an hour would read "60:00".
QString Duration(double seconds)
{
    const int s = int(std::lround(seconds));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

// The demo's chapters and transcript lines: spread over each episode's length.
constexpr const char* kChapterTitles[] = {"Opening", "The main part", "Goodbye"};
// Each line becomes one cue of equal length, so adding a line shortens them all. The text goes
// into the WebVTT unescaped, and "<v Name>" is that format's mark for the speaker.
constexpr const char* kTranscriptLines[] = {
    "<v Host>Hello and welcome to Tone Talk.",
    "<v Guest>Thanks for having me, it is good to be here.",
    "<v Host>Today we listen to tones that sound almost like speech.",
    "<v Guest>And we say goodbye before you know it.",
};
// The episodes whose chapters are marks in the feed rather than a document of their own.
constexpr size_t kMarkedEpisode = 1;

QString BaseName(const CDemoEpisode& demo) { return QFileInfo(QString::fromLatin1(demo.m_szFile)).completeBaseName(); }

// Rounds to milliseconds once and splits the whole number afterwards, so a carry reaches the
// seconds correctly. A third of 5.5 s gives "00:01.833".
QString CueTime(double seconds)
{
    const int ms = int(std::lround(seconds * 1000));
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000, 2, 10, QChar(u'0'))
        .arg(ms / 1000 % 60, 2, 10, QChar(u'0'))
        .arg(ms % 1000, 3, 10, QChar(u'0'));
}

// QSaveFile replaces the target only on commit, so a failed write leaves an earlier file as it
// was.
bool WriteText(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return Fail(QStringLiteral("cannot write ") + path);
    return true;
}

bool WriteDocuments(const QString& folder, const CDemoEpisode& demo)
{
    const double part = demo.m_dSeconds / std::size(kChapterTitles);
    QString chapters = QStringLiteral("{\"version\": \"1.2.0\", \"chapters\": [");
    // The titles are put between quotes without escaping, so they must hold no quote or backslash.
    // The start times are written with a decimal point in any locale, as JSON requires: for 5 s
    // they are 0, 1.66667 and 3.33333.
    for (size_t i = 0; i < std::size(kChapterTitles); ++i)
        chapters += QStringLiteral("%1{\"startTime\": %2, \"title\": \"%3\"}")
                        .arg(i ? QStringLiteral(", ") : QString())
                        .arg(double(i) * part)
                        .arg(QString::fromLatin1(kChapterTitles[i]));
    chapters += QStringLiteral("]}\n");
    const double line = demo.m_dSeconds / std::size(kTranscriptLines);
    QString vtt = QStringLiteral("WEBVTT\n");
    // Each cue ends where the next one starts; a 5 s episode has cues of 1.25 s, the first running
    // from 00:00.000 to 00:01.250.
    for (size_t i = 0; i < std::size(kTranscriptLines); ++i)
        vtt += QStringLiteral("\n%1 --> %2\n%3\n")
                   .arg(CueTime(double(i) * line), CueTime(double(i + 1) * line), QString::fromLatin1(kTranscriptLines[i]));
    const QDir dir(folder);
    return WriteText(dir.filePath(BaseName(demo) + QStringLiteral(".json")), chapters) &&
           WriteText(dir.filePath(BaseName(demo) + QStringLiteral(".vtt")), vtt);
}

// Needs the MP3 files already in the folder, because it reads their sizes. The feed takes its name
// only on commit, so a failure on the way leaves no partial feed.xml.
bool WriteFeed(const QString& folder)
{
    QSaveFile file(QDir(folder).filePath(QStringLiteral("feed.xml")));
    if (!file.open(QIODevice::WriteOnly))
        return Fail(QStringLiteral("cannot write the feed into ") + folder);
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    const QString base = QString::fromLatin1(kBase);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<rss version=\"2.0\" xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"\n"
        << "     xmlns:content=\"http://purl.org/rss/1.0/modules/content/\"\n"
        << "     xmlns:podcast=\"https://podcastindex.org/namespace/1.0\" xmlns:psc=\"http://podlove.org/simple-chapters\">\n"
        << "<channel>\n"
        << "  <title>" << Escape(kPodcastTitle) << "</title>\n"
        << "  <link>" << base << "/</link>\n"
        << "  <language>en</language>\n"
        << "  <description>A sample podcast served from this computer, so everything works "
           "without the internet: subscribe, download, play, convert and send to the phone."
           "</description>\n"
        << "  <itunes:author>" << Escape(kPodcastAuthor) << "</itunes:author>\n"
        << "  <itunes:summary>Short shows made of synthetic speech-like tones.</itunes:summary>\n"
        << "  <itunes:image href=\"" << base << "/artwork/cover.png\"/>\n"
        << "  <pubDate>" << kEpisodes[std::size(kEpisodes) - 1].m_szDate << "</pubDate>\n";
    // Newest first, as feeds usually list their items.
    for (size_t i = std::size(kEpisodes); i-- > 0;) {
        const CDemoEpisode& demo = kEpisodes[i];
        const QString url = base + QStringLiteral("/episodes/") + QString::fromLatin1(demo.m_szFile);
        // The enclosure's length in bytes, taken from the finished file since the encoded size is
        // not known beforehand.
        const qint64 size = QFileInfo(QDir(folder).filePath(QString::fromLatin1(demo.m_szFile))).size();
        out << "  <item>\n"
            << "    <title>" << Escape(demo.m_szTitle) << "</title>\n"
            << "    <description><![CDATA[" << demo.m_szDescription << "]]></description>\n";
        // The picture's address is filled in here because it begins with the base, which is itself
        // still a placeholder in the written feed.
        if (demo.m_szNotes)
            out << "    <content:encoded><![CDATA["
                << QString::fromUtf8(demo.m_szNotes).replace(QStringLiteral("@ART@"), base + QStringLiteral("/artwork/") + QString::fromLatin1(kArtFile))
                << "]]></content:encoded>\n";
        out
            << "    <pubDate>" << demo.m_szDate << "</pubDate>\n"
            << "    <guid isPermaLink=\"false\">tone-talk-" << (i + 1) << "</guid>\n"
            << "    <enclosure url=\"" << url << "\" length=\"" << size << "\" type=\"audio/mpeg\"/>\n"
            << "    <itunes:duration>" << Duration(demo.m_dSeconds) << "</itunes:duration>\n"
            << "    <itunes:image href=\"" << base << "/artwork/episode" << (i + 1) << ".png\"/>\n";
        const QString documents = base + QStringLiteral("/episodes/") + BaseName(demo);
        // These starts divide the episode as WriteDocuments does, but in the clock form of
        // CueTime: for the 6 s episode 00:00.000, 00:02.000 and 00:04.000.
        if (i == kMarkedEpisode) {
            out << "    <psc:chapters version=\"1.2\">\n";
            for (size_t c = 0; c < std::size(kChapterTitles); ++c)
                out << "      <psc:chapter start=\"" << CueTime(double(c) * demo.m_dSeconds / std::size(kChapterTitles))
                    << "\" title=\"" << kChapterTitles[c] << "\"/>\n";
            out << "    </psc:chapters>\n";
        } else {
            out << "    <podcast:chapters url=\"" << documents << ".json\" type=\"application/json+chapters\"/>\n";
        }
        out << "    <podcast:transcript url=\"" << documents << ".vtt\" type=\"text/vtt\"/>\n"
            << "  </item>\n";
    }
    out << "</channel>\n</rss>\n";
    // The text stream has its own buffer, which must reach the file before the commit. The status
    // then shows whether any write failed.
    out.flush();
    if (out.status() != QTextStream::Ok || !file.commit())
        return Fail(QStringLiteral("cannot write the feed into ") + folder);
    return true;
}

} // namespace

// Exits with 2 for wrong usage, 1 for a failed step and 0 once everything is written. Files
// finished before a failure stay in the folder.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makedemo OUTPUT_FOLDER\n");
        return 2;
    }
    av::EnsureInitialised();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Fail returns false, so this prints the message and exits with 1.
    if (!QDir().mkpath(folder))
        return Fail(QStringLiteral("cannot create ") + folder) ? 0 : 1;
    int track = 0;
    for (const CDemoEpisode& demo : kEpisodes) {
        // The track number is raised before use, so it starts at 1 and agrees with the guid and
        // artwork numbers in the feed.
        if (!WriteMp3(QDir(folder).filePath(QString::fromLatin1(demo.m_szFile)), Synthesise(demo), demo, ++track) ||
            !WriteDocuments(folder, demo))
            return 1;
    }
    // The feed comes last: it needs the MP3 sizes, and this way it is written only when everything
    // it points to has been made.
    return WriteArtwork(folder) && WriteArt(folder) && WriteFeed(folder) ? 0 : 1;
}
