/*
 * Builds small media files for tests by encoding made-up tones and moving pictures with FFmpeg,
 * and adds cover pictures with TagLib. Both file writers take the same path: OpenFile, then
 * OpenAudio or OpenVideo per stream, the header, frames until each stream's m_bDone is set, and
 * Finish. The streams have to exist before the header is written, and the encoders have to be
 * drained before the trailer. A CStreamOut carries a stream's encoder, reused frame and position
 * from call to call. The first failure ends the work with false and a text from Fail.
 */
#include "mediafixtures.h"

#include "host/avhandles.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
}

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <initializer_list>
#include <vector>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>

namespace {

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

const AVCodec* FindEncoder(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (const AVCodec* codec = avcodec_find_encoder_by_name(name))
            return codec;
    return nullptr;
}

// One encoded stream of the file being written.
struct CStreamOut {
    av::CCodecContext m_ctx;
    AVStream* m_stream = nullptr;
    av::CFrame m_frame;
    av::CSwrContext m_swr;  // interleaved float -> the encoder's sample format
    int64_t m_nNext = 0;     // next pts, in the encoder's time base
    int64_t m_nTotal = 0;    // samples or frames to write
    bool m_bDone = false;
    // Fixed seed: the same options give the same samples on each run.
    unsigned m_nNoise = 12345;
};

// Feeds one frame, or null to drain the encoder at the end, and writes the packets that are ready.
// A frame may yield none or several: EAGAIN means that the encoder wants more input, AVERROR_EOF
// that it is drained, and both are normal ends.
bool WritePackets(AVFormatContext* oc, CStreamOut& s, AVFrame* frame, QString* error)
{
    if (avcodec_send_frame(s.m_ctx.get(), frame) < 0)
        return Fail(error, QStringLiteral("encoder refused a frame"));
    av::CPacket packet(av_packet_alloc());
    for (;;) {
        const int err = avcodec_receive_packet(s.m_ctx.get(), packet.get());
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return true;
        if (err < 0)
            return Fail(error, QStringLiteral("encoding failed: ") + av::ErrorText(err));
        packet->stream_index = s.m_stream->index;
        // Encoder and stream time bases may differ, as writing the header can change the stream's:
        // a pts of 3 in 1/25 becomes 1536 in 1/12800.
        av_packet_rescale_ts(packet.get(), s.m_ctx->time_base, s.m_stream->time_base);
        if (av_interleaved_write_frame(oc, packet.get()) < 0)
            return Fail(error, QStringLiteral("writing failed"));
    }
}

bool OpenAudio(AVFormatContext* oc, const AVCodec* codec, const CAudioFixture& o, CStreamOut& s, QString* error)
{
    s.m_ctx.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = s.m_ctx.get();
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->sample_rate = o.m_nSampleRate;
    // Takes the supported rate nearest to the wanted one: for 44100 with 48000 and 24000 on offer,
    // 48000 wins, 3900 off against 20100. The list ends with 0.
    if (codec->supported_samplerates) {
        int best = codec->supported_samplerates[0];
        for (const int* r = codec->supported_samplerates; *r; ++r)
            if (std::abs(*r - o.m_nSampleRate) < std::abs(best - o.m_nSampleRate))
                best = *r;
        c->sample_rate = best;
    }
    av_channel_layout_default(&c->ch_layout, o.m_nChannels);
    c->bit_rate = int64_t(o.m_nBitrateKbps) * 1000;
    c->time_base = AVRational{1, c->sample_rate};
    // Containers such as MP4 keep the codec setup in the file header; the flag must be set before
    // avcodec_open2 to have an effect.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, codec, nullptr) < 0)
        return Fail(error, QStringLiteral("cannot open encoder ") + QLatin1String(codec->name));
    s.m_stream = avformat_new_stream(oc, nullptr);
    avcodec_parameters_from_context(s.m_stream->codecpar, c);
    s.m_stream->time_base = c->time_base;

    SwrContext* swr = nullptr;
    // Layout and rate are the same on both sides, so only the sample format changes and a call
    // gives as many samples as it takes.
    swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, c->sample_rate, &c->ch_layout, AV_SAMPLE_FMT_FLT,
                        c->sample_rate, 0, nullptr);
    s.m_swr.reset(swr);
    if (!swr || swr_init(swr) < 0)
        return Fail(error, QStringLiteral("cannot set up the sample conversion"));

    s.m_frame.reset(av_frame_alloc());
    s.m_frame->format = c->sample_fmt;
    s.m_frame->sample_rate = c->sample_rate;
    av_channel_layout_copy(&s.m_frame->ch_layout, &c->ch_layout);
    // A frame_size of 0, as with PCM, means that any size will do.
    s.m_frame->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
    if (av_frame_get_buffer(s.m_frame.get(), 0) < 0)
        return Fail(error, QStringLiteral("out of memory"));
    // 1.5 s at 44100 gives 66150 samples. The rate is the one chosen above, so the length holds
    // even when it isn't the wanted rate.
    s.m_nTotal = std::llround(o.m_dSeconds * c->sample_rate);
    return true;
}

bool WriteAudioFrame(AVFormatContext* oc, CStreamOut& s, QString* error)
{
    AVCodecContext* c = s.m_ctx.get();
    const int frameSize = s.m_frame->nb_samples;
    // 66150 samples in frames of 1024 make 64 full frames and a last one of 614; the call after
    // that finds n at 0 and drains the encoder.
    int n = int(std::min<int64_t>(frameSize, s.m_nTotal - s.m_nNext));
    if (n <= 0) {
        s.m_bDone = true;
        return WritePackets(oc, s, nullptr, error);
    }
    // Encoders with a fixed frame size get a last frame padded with silence.
    const bool smallLast = (c->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
                           || c->frame_size == 0;
    // An encoder that cannot take a short frame gets all 1024 samples, the last 410 of them zeros
    // from the vector's initial fill.
    const int samples = smallLast ? n : frameSize;
    const int channels = c->ch_layout.nb_channels;
    std::vector<float> interleaved(size_t(samples) * channels, 0.0f);
    for (int i = 0; i < n; ++i) {
        const double t = double(s.m_nNext + i) / c->sample_rate;
        for (int ch = 0; ch < channels; ++ch) {
            s.m_nNoise = s.m_nNoise * 1103515245u + 12345u;
            // The noise lies between -0.05 and 0.05, so with the sine's 0.3 the peak stays near
            // 0.35, well below clipping. Time runs on from m_nNext, which keeps the sine unbroken
            // across frames.
            const double noise = (double((s.m_nNoise >> 16) & 0x7FFF) / 16384.0 - 1.0) * 0.05;
            const double freq = ch == 0 ? 440.0 : 660.0;
            interleaved[size_t(i) * channels + ch] = float(0.3 * std::sin(2 * M_PI * freq * t) + noise);
        }
    }
    // The encoder may still hold the buffer of the last frame, which must not change under it.
    // This comes before nb_samples is shortened, so that a new buffer has the full size.
    if (av_frame_make_writable(s.m_frame.get()) < 0)
        return Fail(error, QStringLiteral("out of memory"));
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(interleaved.data())};
    s.m_frame->nb_samples = samples;
    if (swr_convert(s.m_swr.get(), s.m_frame->extended_data, samples, in, samples) != samples)
        return Fail(error, QStringLiteral("sample conversion failed"));
    s.m_frame->pts = s.m_nNext;
    s.m_nNext += n;
    const bool ok = WritePackets(oc, s, s.m_frame.get(), error);
    // Back to full size, since the next call reads its frame size from here.
    s.m_frame->nb_samples = frameSize;
    return ok;
}

bool OpenVideo(AVFormatContext* oc, double seconds, int width, int height, CStreamOut& s, QString* error)
{
    const AVCodec* codec = FindEncoder({"mpeg4"});
    if (!codec)
        return Fail(error, QStringLiteral("no mpeg4 encoder"));
    s.m_ctx.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = s.m_ctx.get();
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, 25};
    c->framerate = AVRational{25, 1};
    c->gop_size = 12;
    c->bit_rate = 400000;
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, codec, nullptr) < 0)
        return Fail(error, QStringLiteral("cannot open the mpeg4 encoder"));
    s.m_stream = avformat_new_stream(oc, nullptr);
    avcodec_parameters_from_context(s.m_stream->codecpar, c);
    s.m_stream->time_base = c->time_base;
    s.m_frame.reset(av_frame_alloc());
    s.m_frame->format = c->pix_fmt;
    s.m_frame->width = width;
    s.m_frame->height = height;
    if (av_frame_get_buffer(s.m_frame.get(), 0) < 0)
        return Fail(error, QStringLiteral("out of memory"));
    // 1.5 s gives 37.5, rounded to 38 frames.
    s.m_nTotal = std::llround(seconds * 25);
    return true;
}

bool WriteVideoFrame(AVFormatContext* oc, CStreamOut& s, QString* error)
{
    if (s.m_nNext >= s.m_nTotal) {
        s.m_bDone = true;
        return WritePackets(oc, s, nullptr, error);
    }
    AVFrame* f = s.m_frame.get();
    if (av_frame_make_writable(f) < 0)
        return Fail(error, QStringLiteral("out of memory"));
    const int i = int(s.m_nNext);
    // The pattern shifts with i, so successive frames differ; sums past 255 wrap (x 200, y 50,
    // frame 10: 280 becomes 24). Rows are linesize apart, which may be more than the width.
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x)
            f->data[0][y * f->linesize[0] + x] = uint8_t(x + y + i * 3);
    for (int y = 0; y < f->height / 2; ++y)
        for (int x = 0; x < f->width / 2; ++x) {
            f->data[1][y * f->linesize[1] + x] = uint8_t(128 + y + i * 2);
            f->data[2][y * f->linesize[2] + x] = uint8_t(64 + x + i * 5);
        }
    f->pts = s.m_nNext++;
    return WritePackets(oc, s, f, error);
}

bool OpenFile(const QString& path, const char* muxer, av::COutputContext& oc, QString* error)
{
    av::EnsureInitialised();
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, muxer, nullptr) < 0 || !raw)
        return Fail(error, QStringLiteral("no muxer ") + QLatin1String(muxer));
    oc.reset(raw);
    if (avio_open(&oc->pb, av::FileName(path).constData(), AVIO_FLAG_WRITE) < 0)
        return Fail(error, QStringLiteral("cannot create ") + path);
    return true;
}

bool Finish(av::COutputContext& oc, QString* error)
{
    // The trailer also writes out packets still held for interleaving, and for MP4 the index
    // without which the file cannot be played. Closing flushes the buffer, so a write error may
    // show only here.
    if (av_write_trailer(oc.get()) < 0 || avio_closep(&oc->pb) < 0)
        return Fail(error, QStringLiteral("cannot finish the file"));
    oc.reset();
    return true;
}

} // namespace

QString FixtureExtension(FixtureFormat format)
{
    switch (format) {
    case FixtureFormat::Wav: return QStringLiteral("wav");
    case FixtureFormat::Mp3: return QStringLiteral("mp3");
    case FixtureFormat::M4a: return QStringLiteral("m4a");
    case FixtureFormat::Aac: return QStringLiteral("aac");
    case FixtureFormat::Ogg: return QStringLiteral("ogg");
    case FixtureFormat::Wma: return QStringLiteral("wma");
    }
    return {};
}

bool WriteAudioFixture(const QString& path, FixtureFormat format, const CAudioFixture& options, QString* error)
{
    const char* muxer = nullptr;
    const AVCodec* codec = nullptr;
    switch (format) {
    case FixtureFormat::Wav: muxer = "wav"; codec = FindEncoder({"pcm_s16le"}); break;
    case FixtureFormat::Mp3: muxer = "mp3"; codec = FindEncoder({"libmp3lame", "libshine"}); break;
    case FixtureFormat::M4a: muxer = "ipod"; codec = FindEncoder({"aac"}); break;
    case FixtureFormat::Aac: muxer = "adts"; codec = FindEncoder({"aac"}); break;
    case FixtureFormat::Ogg: muxer = "ogg"; codec = FindEncoder({"libvorbis", "libopus"}); break;
    case FixtureFormat::Wma: muxer = "asf"; codec = FindEncoder({"wmav2"}); break;
    }
    // Checked before the file is created, so a missing encoder leaves nothing behind.
    if (!codec)
        return Fail(error, QStringLiteral("no encoder for ") + FixtureExtension(format));
    av::COutputContext oc;
    if (!OpenFile(path, muxer, oc, error))
        return false;
    CStreamOut audio;
    if (!OpenAudio(oc.get(), codec, options, audio, error))
        return false;
    av::CDictionary muxerOptions;
    if (format == FixtureFormat::Mp3)
        muxerOptions.Set("id3v2_version", "0");  // a bare stream: tests add the tags they want
    if (avformat_write_header(oc.get(), muxerOptions.Get()) < 0)
        return Fail(error, QStringLiteral("cannot write the header"));
    while (!audio.m_bDone)
        if (!WriteAudioFrame(oc.get(), audio, error))
            return false;
    return Finish(oc, error);
}

bool WriteVideoFixture(const QString& path, double seconds, int width, int height, bool withAudio, QString* error)
{
    av::COutputContext oc;
    if (!OpenFile(path, "mp4", oc, error))
        return false;
    CStreamOut video;
    if (!OpenVideo(oc.get(), seconds, width, height, video, error))
        return false;
    CStreamOut audio;
    CAudioFixture tone;
    tone.m_dSeconds = seconds;
    if (withAudio && !OpenAudio(oc.get(), FindEncoder({"aac"}), tone, audio, error))
        return false;
    // Without sound the audio stream counts as finished from the start; its m_ctx is empty, and
    // the test of m_bDone below keeps it from being used.
    audio.m_bDone = !withAudio;
    if (avformat_write_header(oc.get(), nullptr) < 0)
        return Fail(error, QStringLiteral("cannot write the header"));
    while (!video.m_bDone || !audio.m_bDone) {
        // Writes the stream that is behind, so that packets interleave: video at frame 3 is at
        // 0.12 s, audio at sample 5120 of 44100 per second at 0.116 s, so audio is next. On a tie
        // video goes first, and once one stream is done the other runs to its end.
        const bool videoFirst = audio.m_bDone
                                || (!video.m_bDone && av_compare_ts(video.m_nNext, video.m_ctx->time_base, audio.m_nNext,
                                                                    audio.m_ctx->time_base) <= 0);
        if (!(videoFirst ? WriteVideoFrame(oc.get(), video, error) : WriteAudioFrame(oc.get(), audio, error)))
            return false;
    }
    return Finish(oc, error);
}

// Encodes a single frame whose left half is dark and right half bright, with the same colour
// values throughout. An MJPEG packet is a whole JPEG image, so its bytes can be returned as they
// are; a failure gives an empty array.
QByteArray MakeJpegPicture(int width, int height)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return {};
    av::CCodecContext c(avcodec_alloc_context3(codec));
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUVJ420P;
    c->time_base = AVRational{1, 1};
    if (avcodec_open2(c.get(), codec, nullptr) < 0)
        return {};
    av::CFrame f(av_frame_alloc());
    f->format = c->pix_fmt;
    f->width = width;
    f->height = height;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return {};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            f->data[0][y * f->linesize[0] + x] = uint8_t(x < width / 2 ? 60 : 200);
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            f->data[1][y * f->linesize[1] + x] = 90;
            f->data[2][y * f->linesize[2] + x] = 200;
        }
    f->pts = 0;
    av::CPacket packet(av_packet_alloc());
    if (avcodec_send_frame(c.get(), f.get()) < 0 || avcodec_send_frame(c.get(), nullptr) < 0
        || avcodec_receive_packet(c.get(), packet.get()) < 0)
        return {};
    return QByteArray(reinterpret_cast<const char*>(packet->data), packet->size);
}

// The lower-cased extension picks the tag format; anything but mp3 and m4a gives false and leaves
// the file alone. For mp3 a second call adds another picture, while for m4a setItem replaces the
// covers.
bool AddCoverPicture(const QString& path)
{
    const QByteArray jpeg = MakeJpegPicture();
    if (jpeg.isEmpty())
        return false;
    const TagLib::ByteVector data(jpeg.constData(), unsigned(jpeg.size()));
    const QByteArray name = QFile::encodeName(path);
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("mp3")) {
        TagLib::MPEG::File file(name.constData(), false);
        if (!file.isValid())
            return false;
        // The tag takes over the frame in addFrame and deletes it later, so it must not be deleted
        // here.
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setMimeType("image/jpeg");
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        frame->setPicture(data);
        // Passing true creates the tag when the file has none, as with WriteAudioFixture's mp3
        // files.
        file.ID3v2Tag(true)->addFrame(frame);
        return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3);
    }
    if (extension == QLatin1String("m4a")) {
        TagLib::MP4::File file(name.constData(), false);
        if (!file.isValid() || !file.tag())
            return false;
        TagLib::MP4::CoverArtList covers;
        covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG, data));
        file.tag()->setItem("covr", TagLib::MP4::Item(covers));
        return file.save();
    }
    return false;
}
