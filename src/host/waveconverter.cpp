/*
 * Converts one audio file to AAC, either as a bare ADTS stream or as M4A, with FFmpeg.
 * SetToAACInfo and SetBitrate store the job and Convert runs it in the calling thread: it checks
 * the settings, lets a CConversion write a temporary file, then renames that over the output.
 * Progress and error texts go to the window as posted messages, while the return value tells
 * success, failure or cancellation. Cancel sets an atomic flag that the conversion polls between
 * packets.
 */
#include "host/waveconverter.h"

#include "framework/core/wnd.h"
#include "host/avhandles.h"
#include "store/podcastdefs.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// In kbit/s; SetBitrate falls back to it for a value out of range.
constexpr int kDefaultBitrate = 128;

// The type is checked but not passed on to CConversion, which opens the source by its path alone.
bool IsKnownSourceType(int type)
{
    switch (type) {
    case CONVERT_SOURCE_WAV:
    case CONVERT_SOURCE_MP3:
    case CONVERT_SOURCE_AAC:
    case CONVERT_SOURCE_M4A:
    case CONVERT_SOURCE_OGG:
    case CONVERT_SOURCE_WMA:
        return true;
    default:
        return false;
    }
}

bool IsKnownFormat(int format)
{
    return format == CONVERT_FORMAT_AAC || format == CONVERT_FORMAT_M4A;
}

// The encoder's sample rate nearest to the source's (AAC knows a fixed list).
int PickSampleRate(const AVCodec* codec, int wanted)
{
    // No list means that the encoder names no limits, so the source's rate is taken as it is.
    // Otherwise the list ends with 0, and on a tie the earlier entry wins. With 48000 and 44100 on
    // offer, 45000 gives 44100, being 900 away rather than 3000.
    if (!codec->supported_samplerates)
        return wanted;
    int best = codec->supported_samplerates[0];
    for (const int* r = codec->supported_samplerates; *r; ++r)
        if (std::abs(*r - wanted) < std::abs(best - wanted))
            best = *r;
    return best;
}

// Removes the file when it goes out of scope, unless released.
class CRemoveOnExit {
public:
    explicit CRemoveOnExit(QString path) : m_strPath(std::move(path)) {}
    ~CRemoveOnExit()
    {
        if (!m_strPath.isEmpty())
            QFile::remove(m_strPath);
    }
    // Not copyable, since the copy's destructor would remove the file while the first guard still
    // counts on it.
    CRemoveOnExit(const CRemoveOnExit&) = delete;
    CRemoveOnExit& operator=(const CRemoveOnExit&) = delete;
    // An empty path is the mark for "nothing to remove".
    void Release() { m_strPath.clear(); }

private:
    QString m_strPath;
};

// Failed comes with a text in the error argument; Cancelled comes with none, and Convert then
// posts no error.
enum class Outcome { Done, Failed, Cancelled };

// One conversion from start to end: decoder -> resampler -> FIFO of encoder-sized frames ->
// AAC encoder -> muxer.
class CConversion {
public:
    // Keeps a reference to the cancel flag, not a copy, so that a Cancel during Run is seen; the
    // flag must outlive this object.
    CConversion(const QString& source, const QString& temp, int format, int kbps, HWND window,
                const std::atomic<bool>& cancel)
        : m_strSource(source), m_strTemp(temp), m_nFormat(format), m_nBitrate(kbps), m_hWnd(window), m_cancel(cancel)
    {
    }
    // The layout is a plain FFmpeg struct that can own memory, so it is released by hand.
    ~CConversion() { av_channel_layout_uninit(&m_swrInLayout); }
    CConversion(const CConversion&) = delete;
    CConversion& operator=(const CConversion&) = delete;

    // Meant for one call per object: the sample counter, progress and contexts get their starting
    // values from the member initialisers alone.
    Outcome Run(QString& error);

private:
    bool OpenSource(QString& error);
    bool OpenOutput(QString& error);
    bool ConfigureResampler(const AVFrame* frame, QString& error);
    bool Resample(const AVFrame* frame, QString& error);   // nullptr flushes
    bool EncodeFromFifo(bool flushAll, QString& error);
    bool Encode(AVFrame* frame, QString& error);            // nullptr drains
    bool DecodePacket(const AVPacket* packet, QString& error);  // nullptr drains
    void ReportProgress(const AVFrame* decoded);
    // Relaxed order is enough, because the flag stands alone and publishes no other data.
    bool Cancelled() const { return m_cancel.load(std::memory_order_relaxed); }

    const QString m_strSource;
    const QString m_strTemp;
    const int m_nFormat;
    const int m_nBitrate;
    const HWND m_hWnd;
    const std::atomic<bool>& m_cancel;

    av::CInputContext m_input;
    int m_nAudioIndex = -1;
    av::CCodecContext m_decoder;
    av::COutputContext m_output;
    // Belongs to m_output and is freed with it.
    AVStream* m_outStream = nullptr;
    av::CCodecContext m_encoder;
    av::CSwrContext m_swr;
    // The input layout, rate and format that m_swr was set up for; ConfigureResampler compares
    // each decoded frame with them.
    AVChannelLayout m_swrInLayout{};
    int m_nSwrInRate = 0;
    int m_nSwrInFormat = -1;
    av::CAudioFifo m_fifo;
    av::CFrame m_decoded;
    av::CFrame m_encodeFrame;
    av::CPacket m_packet;
    av::CFrame m_convertBuffer;  // owns the planes of resampled audio
    // Samples per channel handed to the encoder so far. It serves as the next frame's timestamp,
    // and a 0 at the end tells Run that nothing could be decoded.
    int64_t m_nSamplesOut = 0;
    unsigned m_nLastUnits = 0;
};

bool CConversion::OpenSource(QString& error)
{
    int err = av::OpenInput(m_strSource, m_input);
    if (err < 0) {
        error = QStringLiteral("Cannot read \"%1\": %2").arg(QDir::toNativeSeparators(m_strSource), av::ErrorText(err));
        return false;
    }
    m_nAudioIndex = av::FindAudioStream(m_input.get());
    if (m_nAudioIndex < 0) {
        error = QStringLiteral("\"%1\" has no audio to convert.").arg(QDir::toNativeSeparators(m_strSource));
        return false;
    }
    // Only the audio stream is read; everything else (cover pictures, video) is skipped
    // by the demuxer without being handed to us.
    for (unsigned i = 0; i < m_input->nb_streams; ++i)
        if (int(i) != m_nAudioIndex)
            m_input->streams[i]->discard = AVDISCARD_ALL;
    m_decoder = av::OpenDecoder(m_input->streams[m_nAudioIndex]);
    if (!m_decoder) {
        error = QStringLiteral("The audio of \"%1\" cannot be decoded.").arg(QDir::toNativeSeparators(m_strSource));
        return false;
    }
    return true;
}

bool CConversion::OpenOutput(QString& error)
{
    // FFmpeg's own encoder is preferred by name; it takes the planar float samples that are set
    // below.
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        error = QStringLiteral("No AAC encoder is available.");
        return false;
    }
    AVFormatContext* raw = nullptr;
    // "adts" puts a small header before each AAC frame, and "ipod" is FFmpeg's MP4 variant for M4A
    // files.
    const char* muxer = m_nFormat == CONVERT_FORMAT_AAC ? "adts" : "ipod";
    int err = avformat_alloc_output_context2(&raw, nullptr, muxer, nullptr);
    if (err < 0 || !raw) {
        error = QStringLiteral("Cannot create the output: %1").arg(av::ErrorText(err));
        return false;
    }
    m_output.reset(raw);

    m_encoder.reset(avcodec_alloc_context3(codec));
    if (!m_encoder) {
        error = QStringLiteral("Out of memory.");
        return false;
    }
    // A 5.1 source with 6 channels gets 2, and the resampler mixes it down; a count of 0 becomes
    // 1.
    const int channels = std::clamp(m_decoder->ch_layout.nb_channels, 1, 2);  // phones play mono and stereo
    av_channel_layout_default(&m_encoder->ch_layout, channels);
    m_encoder->sample_rate = PickSampleRate(codec, m_decoder->sample_rate > 0 ? m_decoder->sample_rate : 44100);
    m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // FFmpeg counts in bit/s: 128 becomes 128000.
    m_encoder->bit_rate = int64_t(m_nBitrate) * 1000;
    // One tick is one sample, so EncodeFromFifo can use its sample count as the timestamp.
    m_encoder->time_base = AVRational{1, m_encoder->sample_rate};
    // MP4 keeps the codec setup in the file header instead of in the stream. The flag has to be
    // set before avcodec_open2, which produces that setup.
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
        m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    err = avcodec_open2(m_encoder.get(), codec, nullptr);
    if (err < 0) {
        error = QStringLiteral("Cannot start the AAC encoder: %1").arg(av::ErrorText(err));
        return false;
    }

    // The stream copies its parameters from the opened encoder; before avcodec_open2 the codec
    // setup and frame size would be missing.
    m_outStream = avformat_new_stream(m_output.get(), nullptr);
    if (!m_outStream || avcodec_parameters_from_context(m_outStream->codecpar, m_encoder.get()) < 0) {
        error = QStringLiteral("Cannot create the output stream.");
        return false;
    }
    m_outStream->time_base = m_encoder->time_base;
    if (m_nFormat == CONVERT_FORMAT_M4A) {
        // Titles and artists travel with the episode to the phone.
        av_dict_copy(&m_output->metadata, m_input->metadata, AV_DICT_DONT_OVERWRITE);
        // The container's tags went in first, so those of the stream fill just the keys still
        // absent. This must precede avformat_write_header.
        av_dict_copy(&m_output->metadata, m_input->streams[m_nAudioIndex]->metadata, AV_DICT_DONT_OVERWRITE);
        // A null value deletes the key, so the name of the source's encoder is not carried over.
        av_dict_set(&m_output->metadata, "encoder", nullptr, 0);
    }

    err = avio_open(&m_output->pb, av::FileName(m_strTemp).constData(), AVIO_FLAG_WRITE);
    if (err < 0) {
        error = QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(m_strTemp), av::ErrorText(err));
        return false;
    }
    err = avformat_write_header(m_output.get(), nullptr);
    if (err < 0) {
        error = QStringLiteral("Cannot write the output header: %1").arg(av::ErrorText(err));
        return false;
    }
    // Room for four encoder frames, 4096 samples at a frame size of 1024. This is a starting size:
    // av_audio_fifo_write enlarges the FIFO when needed.
    m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels, std::max(m_encoder->frame_size, 1024) * 4));
    m_decoded.reset(av_frame_alloc());
    m_encodeFrame.reset(av_frame_alloc());
    m_packet.reset(av_packet_alloc());
    m_convertBuffer.reset(av_frame_alloc());
    if (!m_fifo || !m_decoded || !m_encodeFrame || !m_packet || !m_convertBuffer) {
        error = QStringLiteral("Out of memory.");
        return false;
    }
    return true;
}

// (Re)configures the resampler for the decoded frames' format, which a stream may change
// in the middle (an MP3 joined from two recordings, for instance).
bool CConversion::ConfigureResampler(const AVFrame* frame, QString& error)
{
    // A frame that gives only a channel count gets the default layout for that count, so 2 becomes
    // stereo. inLayout may own memory, so each way out must release it or hand it over.
    AVChannelLayout inLayout{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&inLayout, std::max(frame->ch_layout.nb_channels, 1));
    else
        av_channel_layout_copy(&inLayout, &frame->ch_layout);
    if (m_swr && m_nSwrInRate == frame->sample_rate && m_nSwrInFormat == frame->format
        && av_channel_layout_compare(&inLayout, &m_swrInLayout) == 0) {
        av_channel_layout_uninit(&inLayout);
        return true;
    }
    // The old resampler's delayed samples enter the FIFO ahead of the new ones. The FIFO holds the
    // encoder's format, so audio from before and after the change joins without a break in layout.
    if (m_swr) {
        // Keep what the old configuration still holds.
        if (!Resample(nullptr, error)) {
            av_channel_layout_uninit(&inLayout);
            return false;
        }
    }
    SwrContext* raw = nullptr;
    // The output side comes first in the argument list and is fixed to the encoder's format; only
    // the input side follows the frame.
    int err = swr_alloc_set_opts2(&raw, &m_encoder->ch_layout, m_encoder->sample_fmt, m_encoder->sample_rate,
                                  &inLayout, AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
    m_swr.reset(raw);
    if (err >= 0)
        err = swr_init(m_swr.get());
    av_channel_layout_uninit(&m_swrInLayout);
    // This plain struct copy passes ownership to the member, so inLayout must not be released
    // after it, not even on the error path below.
    m_swrInLayout = inLayout;
    m_nSwrInRate = frame->sample_rate;
    m_nSwrInFormat = frame->format;
    if (err < 0) {
        m_swr.reset();
        error = QStringLiteral("Cannot convert the audio format: %1").arg(av::ErrorText(err));
        return false;
    }
    return true;
}

// Converts a frame to the encoder's format and appends the result to the FIFO. With nullptr it
// fetches the samples that the resampler still holds back.
bool CConversion::Resample(const AVFrame* frame, QString& error)
{
    // No decoded frame has arrived yet, so there is nothing to flush; Run then reports the empty
    // result itself.
    if (!m_swr)
        return true;
    const int inSamples = frame ? frame->nb_samples : 0;
    // An upper bound that includes samples held from earlier calls. Halving the rate from 192 to
    // 96 kHz, a 4096-sample frame needs room for about 2048 and those held.
    const int outMax = swr_get_out_samples(m_swr.get(), inSamples);
    if (outMax <= 0)
        return true;
    AVFrame* buffer = m_convertBuffer.get();
    // The buffer is reused and only grows. Its nb_samples is therefore the capacity, not the
    // amount filled, which is the return value of swr_convert. Unreferencing clears the format and
    // layout, so both are set again before allocating.
    if (buffer->nb_samples < outMax) {
        av_frame_unref(buffer);
        buffer->format = m_encoder->sample_fmt;
        buffer->nb_samples = outMax;
        av_channel_layout_copy(&buffer->ch_layout, &m_encoder->ch_layout);
        if (av_frame_get_buffer(buffer, 0) < 0) {
            error = QStringLiteral("Out of memory.");
            return false;
        }
    }
    const int got = swr_convert(m_swr.get(), buffer->extended_data, buffer->nb_samples,
                                frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
    if (got < 0) {
        error = QStringLiteral("Cannot convert the audio: %1").arg(av::ErrorText(got));
        return false;
    }
    if (got > 0 && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(buffer->extended_data), got) < got) {
        error = QStringLiteral("Out of memory.");
        return false;
    }
    return true;
}

// Sends one frame and writes whatever packets are ready, which may be none, as the encoder works
// with a delay. EAGAIN means that it wants more input, and EOF that it is drained. After nullptr
// it takes no more frames, so that call must come last.
bool CConversion::Encode(AVFrame* frame, QString& error)
{
    int err = avcodec_send_frame(m_encoder.get(), frame);
    if (err < 0) {
        error = QStringLiteral("Cannot encode the audio: %1").arg(av::ErrorText(err));
        return false;
    }
    for (;;) {
        err = avcodec_receive_packet(m_encoder.get(), m_packet.get());
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return true;
        if (err < 0) {
            error = QStringLiteral("Cannot encode the audio: %1").arg(av::ErrorText(err));
            return false;
        }
        m_packet->stream_index = m_outStream->index;
        // The muxer may pick another time base for the stream when it writes the header, so
        // timestamps are converted for each packet.
        av_packet_rescale_ts(m_packet.get(), m_encoder->time_base, m_outStream->time_base);
        // With a single stream there is nothing to interleave. av_write_frame leaves the packet to
        // the caller, hence the unref before the result is checked.
        err = av_write_frame(m_output.get(), m_packet.get());
        av_packet_unref(m_packet.get());
        if (err < 0) {
            error = QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(m_strTemp), av::ErrorText(err));
            return false;
        }
    }
}

// Cuts the FIFO into frames of the size the encoder wants. MP3 frames of 1152 samples leave 128
// over after one 1024-sample frame, then 256 and so on; the eighth brings the FIFO to 2048, enough
// for two. Only the last frame of a stream may be short, so flushAll belongs at the very end.
bool CConversion::EncodeFromFifo(bool flushAll, QString& error)
{
    const int frameSize = m_encoder->frame_size > 0 ? m_encoder->frame_size : 1024;
    while (av_audio_fifo_size(m_fifo.get()) >= frameSize || (flushAll && av_audio_fifo_size(m_fifo.get()) > 0)) {
        const int n = std::min(frameSize, av_audio_fifo_size(m_fifo.get()));
        AVFrame* f = m_encodeFrame.get();
        // The encoder may still hold a reference to the previous samples, so each frame gets a new
        // buffer instead of overwriting the old one.
        av_frame_unref(f);
        f->nb_samples = n;
        f->format = m_encoder->sample_fmt;
        f->sample_rate = m_encoder->sample_rate;
        av_channel_layout_copy(&f->ch_layout, &m_encoder->ch_layout);
        if (av_frame_get_buffer(f, 0) < 0) {
            error = QStringLiteral("Out of memory.");
            return false;
        }
        if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(f->extended_data), n) < n) {
            error = QStringLiteral("Out of memory.");
            return false;
        }
        // Timestamps come from the count of samples, not from the source, so they run on without
        // gaps even where a damaged packet was skipped.
        f->pts = m_nSamplesOut;
        m_nSamplesOut += n;
        if (!Encode(f, error))
            return false;
    }
    return true;
}

// Feeds one packet to the decoder and takes each finished frame through resampler, FIFO and
// encoder before asking for the next.
bool CConversion::DecodePacket(const AVPacket* packet, QString& error)
{
    int err = avcodec_send_packet(m_decoder.get(), packet);
    // A damaged packet in the middle of a long file is skipped, as players do.
    if (err < 0 && err != AVERROR_INVALIDDATA && err != AVERROR_EOF) {
        error = QStringLiteral("Cannot decode \"%1\": %2").arg(QDir::toNativeSeparators(m_strSource), av::ErrorText(err));
        return false;
    }
    for (;;) {
        err = avcodec_receive_frame(m_decoder.get(), m_decoded.get());
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return true;
        if (err < 0) {
            error = QStringLiteral("Cannot decode \"%1\": %2").arg(QDir::toNativeSeparators(m_strSource), av::ErrorText(err));
            return false;
        }
        // The result is kept until the frame has been released, so the failure path frees it too.
        const bool ok = ConfigureResampler(m_decoded.get(), error) && Resample(m_decoded.get(), error)
                        && EncodeFromFifo(false, error);
        ReportProgress(m_decoded.get());
        av_frame_unref(m_decoded.get());
        if (!ok)
            return false;
    }
}

// Works out the share done from the frame's timestamp, or from the read position in the file when
// no time is known. A frame 30 s into a 120 s stream gives 0.25, a quarter of
// CONVERT_PROGRESS_UNITS.
void CConversion::ReportProgress(const AVFrame* decoded)
{
    const AVStream* stream = m_input->streams[m_nAudioIndex];
    double fraction = -1;
    const int64_t pts = decoded ? decoded->best_effort_timestamp : AV_NOPTS_VALUE;
    if (pts != AV_NOPTS_VALUE) {
        // A stream need not start at 0, so its start time is taken off. Timestamp, start and total
        // are all in the stream's time base; the container's duration is in microseconds and is
        // rescaled to it.
        const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        double total = 0;
        if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
            total = double(stream->duration);
        else if (m_input->duration > 0)
            total = double(av_rescale_q(m_input->duration, AV_TIME_BASE_Q, stream->time_base));
        if (total > 0)
            fraction = double(pts - start) / total;
    }
    // Also reached when the timestamp lies before the start and the share came out negative. A
    // source of unknown size leaves it negative, and nothing is posted.
    if (fraction < 0 && m_input->pb) {
        const int64_t size = avio_size(m_input->pb);
        if (size > 0)
            fraction = double(avio_tell(m_input->pb)) / double(size);
    }
    if (fraction < 0)
        return;
    // The last unit is posted only when the output is complete.
    const auto units = unsigned(std::clamp(fraction * CONVERT_PROGRESS_UNITS, 1.0, double(CONVERT_PROGRESS_UNITS - 1)));
    // Posts only on a step forward: the bar never moves back when timestamps do, and the window
    // gets at most one message per unit.
    if (units > m_nLastUnits) {
        m_nLastUnits = units;
        PostMessage(m_hWnd, WM_CONVERT_PROGRESS, CONVERT_PROGRESS_UNITS, LPARAM(units));
    }
}

Outcome CConversion::Run(QString& error)
{
    if (!OpenSource(error))
        return Outcome::Failed;
    if (Cancelled())
        return Outcome::Cancelled;
    if (!OpenOutput(error))
        return Outcome::Failed;
    // Matches the message posted next, so ReportProgress does not send unit 1 again.
    m_nLastUnits = 1;
    PostMessage(m_hWnd, WM_CONVERT_PROGRESS, CONVERT_PROGRESS_UNITS, 1);

    // A packet of its own for reading, because Encode uses m_packet while this one is still being
    // worked on.
    av::CPacket packet(av_packet_alloc());
    if (!packet) {
        error = QStringLiteral("Out of memory.");
        return Outcome::Failed;
    }
    for (;;) {
        // Polled once per packet, so a cancel takes effect after the current packet; the final
        // flush below is not interrupted.
        if (Cancelled())
            return Outcome::Cancelled;
        const int err = av_read_frame(m_input.get(), packet.get());
        if (err == AVERROR_EOF)
            break;
        if (err < 0) {
            // A read error before the end: the output would silently miss the rest.
            if (avio_feof(m_input->pb) && !m_input->pb->error)
                break;
            error = QStringLiteral("Cannot read \"%1\": %2").arg(QDir::toNativeSeparators(m_strSource), av::ErrorText(err));
            return Outcome::Failed;
        }
        // Discarding streams is a request to the demuxer, so a packet of another stream is still
        // passed over here.
        const bool ok = packet->stream_index != m_nAudioIndex || DecodePacket(packet.get(), error);
        av_packet_unref(packet.get());
        if (!ok)
            return Outcome::Failed;
    }
    // Each stage is emptied into the next: decoder, resampler, FIFO, encoder. In another order the
    // tail of the audio would be lost or reach an encoder that is already drained.
    if (!DecodePacket(nullptr, error) || !Resample(nullptr, error) || !EncodeFromFifo(true, error)
        || !Encode(nullptr, error))
        return Outcome::Failed;
    if (m_nSamplesOut == 0) {
        error = QStringLiteral("\"%1\" holds no audio that can be decoded.").arg(QDir::toNativeSeparators(m_strSource));
        return Outcome::Failed;
    }
    // The trailer completes the file; an M4A gets its index here. Writes are buffered, so an
    // earlier disk error may show only in pb->error, which has to be read before avio_closep
    // clears the pointer. Closing flushes the rest and can itself fail.
    int err = av_write_trailer(m_output.get());
    if (err >= 0 && m_output->pb->error < 0)
        err = m_output->pb->error;
    if (err >= 0)
        err = avio_closep(&m_output->pb);
    if (err < 0) {
        error = QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(m_strTemp), av::ErrorText(err));
        return Outcome::Failed;
    }
    return Outcome::Done;
}

} // namespace

CWaveConverter::CWaveConverter() = default;
CWaveConverter::~CWaveConverter() = default;

// Stores the values even when it returns -1 for an unknown type or format; Convert checks both
// again and posts the error text.
int CWaveConverter::SetToAACInfo(const QString& source, int sourceType, const QString& output, int format, HWND window)
{
    m_strSource = QDir::fromNativeSeparators(source);
    m_strOutput = QDir::fromNativeSeparators(output);
    m_nSourceType = sourceType;
    m_nFormat = format;
    m_hWnd = window;
    return IsKnownSourceType(sourceType) && IsKnownFormat(format) ? 0 : -1;
}

// A value outside 8 to 512 is replaced, not clamped: 600 gives 128, not 512. The result is 0
// either way.
int CWaveConverter::SetBitrate(int kbps)
{
    m_nBitrate = kbps >= 8 && kbps <= 512 ? kbps : kDefaultBitrate;
    return 0;
}

// May be called from another thread while Convert runs. None of the methods here clears the flag,
// so a later Convert returns E_ABORT at once.
void CWaveConverter::Cancel()
{
    m_bCancel.store(true, std::memory_order_relaxed);
}

// Returns 0 on success, -1 after trying to post an error text, and E_ABORT without a message when
// cancelled. The argument is ignored.
int CWaveConverter::Convert(int /*flags*/)
{
    // The text travels as a heap pointer that belongs to the receiver of WM_CONVERT_ERROR, which
    // has to delete it. If the message cannot be posted, it is deleted here.
    auto fail = [this](const QString& text) {
        auto* heapText = new QString(text);
        if (!PostMessage(m_hWnd, WM_CONVERT_ERROR, reinterpret_cast<WPARAM>(heapText), 0))
            delete heapText;
        return -1;
    };
    if (m_bCancel.load(std::memory_order_relaxed))
        return E_ABORT;
    if (!IsKnownSourceType(m_nSourceType))
        return fail(QStringLiteral("Unknown source type %1 for \"%2\".").arg(m_nSourceType).arg(QDir::toNativeSeparators(m_strSource)));
    if (!IsKnownFormat(m_nFormat))
        return fail(QStringLiteral("Unknown output format %1.").arg(m_nFormat));
    if (m_strOutput.isEmpty())
        return fail(QStringLiteral("No output file was given."));

    // The output is made under a temporary name beside it: a failed or cancelled run never
    // leaves half a file, and a source that is also the output stays readable to the end.
    const QFileInfo outInfo(m_strOutput);
    // For "/music/talk.m4a" the name is "/music/.talk.m4a.XXXXXX.part" with the X's replaced by
    // random characters. Being in the same folder keeps the later rename within one file system.
    QTemporaryFile reserve(outInfo.absolutePath() + QStringLiteral("/.") + outInfo.fileName() + QStringLiteral(".XXXXXX.part"));
    // Removal is left to removeTemp below, which can be called off once the rename has succeeded.
    reserve.setAutoRemove(false);
    if (!reserve.open())
        return fail(QStringLiteral("Cannot write to the folder of \"%1\": %2").arg(QDir::toNativeSeparators(m_strOutput), reserve.errorString()));
    const QString temp = reserve.fileName();
    reserve.close();
    CRemoveOnExit removeTemp(temp);

    QString error;
    Outcome outcome;
    {
        // The inner block destroys the job, and with it the open contexts, before the file is
        // renamed or removed.
        CConversion job(m_strSource, temp, m_nFormat, m_nBitrate, m_hWnd, m_bCancel);
        outcome = job.Run(error);
    }
    if (outcome == Outcome::Cancelled)
        return E_ABORT;
    if (outcome == Outcome::Failed)
        return fail(error);
    // A new file gets the usual rw-r--r--; a replaced one keeps its own permissions.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
                                     | QFile::ReadGroup | QFile::ReadOther;
    if (outInfo.exists())
        permissions = QFile::permissions(m_strOutput);
    // QTemporaryFile creates its file for the owner alone. The permissions are set before the
    // rename, so the output does not appear under its final name with the wrong ones.
    QFile::setPermissions(temp, permissions);
    // rename(2) replaces an existing output (or the source itself) in one step.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(m_strOutput).constData()) != 0)
        return fail(QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(m_strOutput), QString::fromLocal8Bit(std::strerror(errno))));
    removeTemp.Release();
    // The last unit is posted after the rename, so a window that receives it finds the finished
    // file in place.
    PostMessage(m_hWnd, WM_CONVERT_PROGRESS, CONVERT_PROGRESS_UNITS, CONVERT_PROGRESS_UNITS);
    return 0;
}
