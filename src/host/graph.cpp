/*
 * Probes a media file with FFmpeg by decoding rather than trusting its header, and can turn one
 * video frame into a bordered thumbnail. Load and GetMediaInfo both run Open, which resets the
 * earlier results, picks the streams and demands one decoded frame. GetMediaInfo then lets
 * MakeThumbnail seek and decode again on the same open input. Both close the input before a
 * successful return, so the getters read only values kept in Impl. A path, and a size if a
 * thumbnail is wanted, must be set before either call.
 */
#include "host/graph.h"

#include "host/avhandles.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

// A generous bound on how far into the file Load looks for its first decodable frame.
constexpr int kMaxProbePackets = 500;

// Feeds packets of the given streams to their decoders until one of them yields a frame.
// When wantVideoAt is set, keeps decoding the video stream until a frame at or after that
// time (in the stream's time base) arrives, and returns that frame in out.
bool DecodeFirstFrame(AVFormatContext* input, int audioIndex, av::CCodecContext* audio,
                      int videoIndex, av::CCodecContext* video, qint64 wantVideoAt, av::CFrame* out)
{
    av::CPacket packet(av_packet_alloc());
    av::CFrame frame(av_frame_alloc());
    if (!packet || !frame)
        return false;
    // A null out selects the probe: a frame from either decoder is enough. A non-null out selects
    // the search, in which audio packets are skipped.
    const bool wantVideo = out != nullptr;
    auto receive = [&](AVCodecContext* ctx, bool isVideo) {
        // Takes out every frame the decoder has ready, because one packet can give none or
        // several.
        while (avcodec_receive_frame(ctx, frame.get()) >= 0) {
            if (!wantVideo)
                return true;
            if (isVideo) {
                const qint64 pts = frame->best_effort_timestamp;
                // Keep the latest frame in case the stream ends before the wanted time.
                out->reset(av_frame_clone(frame.get()));
                // A frame without a timestamp cannot be compared with the wanted time, so it is
                // accepted at once.
                if (pts == AV_NOPTS_VALUE || pts >= wantVideoAt)
                    return true;
            }
            av_frame_unref(frame.get());
        }
        return false;
    };
    // The bound counts packets of all streams, including those that reach no decoder, so a file
    // with many other packets uses it up sooner.
    for (int n = 0; n < kMaxProbePackets; ++n) {
        const int err = av_read_frame(input, packet.get());
        if (err < 0)
            break;
        AVCodecContext* ctx = nullptr;
        bool isVideo = false;
        if (audio && *audio && packet->stream_index == audioIndex && !wantVideo)
            ctx = audio->get();
        else if (video && *video && packet->stream_index == videoIndex) {
            ctx = video->get();
            isVideo = true;
        }
        // A packet the decoder refuses is skipped and reading goes on, so damage at the start does
        // not rule out the whole file.
        if (ctx && avcodec_send_packet(ctx, packet.get()) >= 0 && receive(ctx, isVideo)) {
            av_packet_unref(packet.get());
            return true;
        }
        av_packet_unref(packet.get());
    }
    // End of file (or of the bound): drain what the decoders hold.
    for (auto [ctx, isVideo] : {std::pair{audio, false}, std::pair{video, true}}) {
        if (!ctx || !*ctx || (wantVideo && !isVideo))
            continue;
        // A null packet starts draining, which brings out frames held back for reordering; a very
        // short clip may give its first frame only here. The decoder takes no further packets
        // afterwards.
        avcodec_send_packet(ctx->get(), nullptr);
        if (receive(ctx->get(), isVideo))
            return true;
    }
    // In a search that ran out of data, the last frame decoded before the wanted time still counts
    // as success.
    return wantVideo && *out;
}

} // namespace

struct CGraph::Impl {
    QString m_strPath;
    // The box asked for; 0 in either direction means no thumbnail. The size actually made is kept
    // apart in m_nMadeWidth and m_nMadeHeight.
    int m_nThumbWidth = 0;
    int m_nThumbHeight = 0;
    double m_dDuration = 0;
    int m_nFlags = 0;
    std::vector<std::uint32_t> m_thumbnail;
    int m_nMadeWidth = 0;
    int m_nMadeHeight = 0;

    // Left open by a successful Open, because MakeThumbnail reads from it; the caller of Open has
    // to reset it.
    av::CInputContext m_input;
    // Indexes into the input's streams, or -1 when there is no such stream or no decoder opened
    // for it.
    int m_nAudioIndex = -1;
    int m_nVideoIndex = -1;

    int Open();
    bool MakeThumbnail();
};

int CGraph::Impl::Open()
{
    // Cleared before anything can fail, so a failed load never shows the results of the file
    // before it.
    m_dDuration = 0;
    m_nFlags = 0;
    m_thumbnail.clear();
    m_nMadeWidth = m_nMadeHeight = 0;
    m_nAudioIndex = m_nVideoIndex = -1;
    if (av::OpenInput(m_strPath, m_input) < 0)
        return -1;
    AVFormatContext* input = m_input.get();
    m_nAudioIndex = av::FindAudioStream(input);
    if (!av::IsStillPictureFormat(input->iformat))
        m_nVideoIndex = av::FindVideoStream(input);

    // These decoders serve the probe only and go away on return; MakeThumbnail opens its own.
    av::CCodecContext audio = m_nAudioIndex >= 0 ? av::OpenDecoder(input->streams[m_nAudioIndex])
                                                  : av::CCodecContext();
    av::CCodecContext video = m_nVideoIndex >= 0 ? av::OpenDecoder(input->streams[m_nVideoIndex])
                                                  : av::CCodecContext();
    if (!audio)
        m_nAudioIndex = -1;
    if (!video)
        m_nVideoIndex = -1;
    if (m_nAudioIndex < 0 && m_nVideoIndex < 0) {
        // Opened (a picture, a subtitle file, text art), but nothing to play.
        m_input.reset();
        return -1;
    }
    // A file whose header looks right but whose data is missing or broken is not media.
    if (!DecodeFirstFrame(input, m_nAudioIndex, &audio, m_nVideoIndex, &video, 0, nullptr)) {
        m_input.reset();
        return -1;
    }
    if (m_nAudioIndex >= 0)
        m_nFlags |= MEDIA_FLAG_AUDIO;
    if (m_nVideoIndex >= 0)
        m_nFlags |= MEDIA_FLAG_VIDEO;

    // The container's duration counts in AV_TIME_BASE units, so 90500000 gives 90.5 seconds.
    // Without one, the video stream's duration is used, or the audio stream's if there is no
    // video, in that stream's time base: 900000 at 1/90000 gives 10 seconds.
    if (input->duration > 0 && input->duration != AV_NOPTS_VALUE) {
        m_dDuration = double(input->duration) / AV_TIME_BASE;
    } else {
        const int index = m_nVideoIndex >= 0 ? m_nVideoIndex : m_nAudioIndex;
        const AVStream* stream = input->streams[index];
        if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
            m_dDuration = stream->duration * av_q2d(stream->time_base);
    }
    return 0;
}

// Needs the input left open by Open, a valid video index and a box of at least 1 x 1. The probe
// has already consumed packets, so each path seeks before decoding.
bool CGraph::Impl::MakeThumbnail()
{
    AVFormatContext* input = m_input.get();
    AVStream* stream = input->streams[m_nVideoIndex];
    av::CCodecContext video = av::OpenDecoder(stream);
    if (!video)
        return false;

    // A frame a little into the film: the very first one is often black.
    const double at = std::min(m_dDuration * 0.1, 10.0);
    qint64 target = 0;
    // A 40 second film is sampled at 4 seconds and a 300 second one at 10; an unknown duration
    // gives 0 and the search begins at the start.
    if (at > 0) {
        target = av_rescale_q(qint64(at * AV_TIME_BASE), AV_TIME_BASE_Q, stream->time_base);
        // Stream timestamps need not begin at 0, so the offset is counted from the stream's own
        // start.
        if (stream->start_time != AV_NOPTS_VALUE)
            target += stream->start_time;
        // The backward flag lands on a key frame at or before the target, from which decoding runs
        // forward to it. If that seek fails, the search starts from the beginning with the same
        // target.
        if (av_seek_frame(input, m_nVideoIndex, target, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(input, -1, 0, AVSEEK_FLAG_BACKWARD);
    } else {
        av_seek_frame(input, -1, 0, AVSEEK_FLAG_BACKWARD);
    }
    av::CFrame frame;
    if (!DecodeFirstFrame(input, -1, nullptr, m_nVideoIndex, &video, target, &frame) || !frame
        || frame->width <= 0 || frame->height <= 0)
        return false;

    // Fit the frame into the asked box, aspect ratio kept (with the pixel aspect ratio).
    double frameAspect = double(frame->width) / frame->height;
    // Non-square pixels change the shape shown: 720 x 576 with 16:15 pixels becomes 1.25 * 16 /
    // 15, or 4:3.
    if (frame->sample_aspect_ratio.num > 0 && frame->sample_aspect_ratio.den > 0)
        frameAspect *= av_q2d(frame->sample_aspect_ratio);
    int w = m_nThumbWidth;
    // Full width is tried first. In a 50 x 50 box, 1920 x 1080 gives 50 x 28; 1080 x 1920 would
    // give a height of 89, so it is refitted to 28 x 50.
    int h = int(w / frameAspect + 0.5);
    if (h > m_nThumbHeight) {
        h = m_nThumbHeight;
        w = int(h * frameAspect + 0.5);
    }
    // A very flat or narrow frame can round to 0: 2000 x 10 in a 50 x 50 box gives height 0,
    // raised here to 1.
    w = std::clamp(w, 1, m_nThumbWidth);
    h = std::clamp(h, 1, m_nThumbHeight);

    av::CSwsContext sws(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), w, h,
                                       AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws)
        return false;
    std::vector<std::uint32_t> scaled(size_t(w) * h);
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(scaled.data()), nullptr, nullptr, nullptr};
    int dstStride[4] = {w * 4, 0, 0, 0};
    if (sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride) != h)
        return false;

    // Starts as opaque black, which leaves the bars around the centred picture; 50 x 28 in 50 x 50
    // begins at row 11.
    m_thumbnail.assign(size_t(m_nThumbWidth) * m_nThumbHeight, 0xFF000000u);
    const int left = (m_nThumbWidth - w) / 2;
    const int top = (m_nThumbHeight - h) / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m_thumbnail[size_t(top + y) * m_nThumbWidth + left + x] = scaled[size_t(y) * w + x] | 0xFF000000u;
    // Set only after success, so after a failure the size stays 0 along with the empty pixels.
    m_nMadeWidth = m_nThumbWidth;
    m_nMadeHeight = m_nThumbHeight;
    return true;
}

CGraph::CGraph() : m_impl(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
CGraph::~CGraph() = default;

void CGraph::SetFile(const QString& path)
{
    m_impl->m_strPath = QDir::fromNativeSeparators(path);
}

void CGraph::SetThumbnailSize(int width, int height)
{
    m_impl->m_nThumbWidth = std::max(0, width);
    m_impl->m_nThumbHeight = std::max(0, height);
}

int CGraph::Load()
{
    const int result = m_impl->Open();
    m_impl->m_input.reset();
    return result;
}

int CGraph::GetMediaInfo()
{
    if (m_impl->Open() < 0)
        return -1;
    int result = 0;
    // A failed thumbnail turns the result negative, yet duration and flags stay filled in. A sound
    // file returns 0 without a thumbnail even when a size is set.
    if ((m_impl->m_nFlags & MEDIA_FLAG_VIDEO) && m_impl->m_nThumbWidth > 0 && m_impl->m_nThumbHeight > 0
        && !m_impl->MakeThumbnail())
        result = -1;
    m_impl->m_input.reset();
    return result;
}

double CGraph::GetDuration() const { return m_impl->m_dDuration; }
int CGraph::GetMediaFlags() const { return m_impl->m_nFlags; }
const std::vector<std::uint32_t>& CGraph::GetThumbnailPixels() const { return m_impl->m_thumbnail; }
int CGraph::GetThumbnailWidth() const { return m_impl->m_nMadeWidth; }
int CGraph::GetThumbnailHeight() const { return m_impl->m_nMadeHeight; }

int CheckAudioRenderer()
{
    // QDir::System is needed because device nodes are not regular files and would otherwise be
    // left out. The final p in the pattern selects playback devices.
    if (!QDir(QStringLiteral("/dev/snd")).entryList({QStringLiteral("pcmC*D*p")}, QDir::System).isEmpty())
        return 0;
    // A set variable is enough; no connection to the server is tried.
    if (!qEnvironmentVariable("PULSE_SERVER").isEmpty() || !qEnvironmentVariable("PIPEWIRE_REMOTE").isEmpty())
        return 0;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()
        && (QFileInfo::exists(runtime + QStringLiteral("/pulse/native"))
            || QFileInfo::exists(runtime + QStringLiteral("/pipewire-0"))))
        return 0;
    return -1;
}
