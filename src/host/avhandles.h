// Move-only owners for the FFmpeg contexts that the media graph, the media probe and the
// converter use, plus the few open/find steps they share. Nothing outside src/host and the
// test media generator includes FFmpeg headers.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QString>
#include <memory>

namespace av {

struct InputDeleter {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
// An output context also owns the file it writes (closed before the context is freed).
struct OutputDeleter {
    void operator()(AVFormatContext* p) const
    {
        if (p->pb && !(p->oformat->flags & AVFMT_NOFILE))
            avio_closep(&p->pb);
        avformat_free_context(p);
    }
};
struct CodecDeleter {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrDeleter {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); }
};

using CInputContext = std::unique_ptr<AVFormatContext, InputDeleter>;
using COutputContext = std::unique_ptr<AVFormatContext, OutputDeleter>;
using CCodecContext = std::unique_ptr<AVCodecContext, CodecDeleter>;
using CFrame = std::unique_ptr<AVFrame, FrameDeleter>;
using CPacket = std::unique_ptr<AVPacket, PacketDeleter>;
using CSwrContext = std::unique_ptr<SwrContext, SwrDeleter>;
using CSwsContext = std::unique_ptr<SwsContext, SwsDeleter>;
using CAudioFifo = std::unique_ptr<AVAudioFifo, FifoDeleter>;

// An AVDictionary owner; Get() hands out the address FFmpeg calls fill or consume.
class CDictionary {
public:
    CDictionary() = default;
    ~CDictionary() { av_dict_free(&m_dict); }
    CDictionary(CDictionary&& other) noexcept : m_dict(other.m_dict) { other.m_dict = nullptr; }
    CDictionary& operator=(CDictionary&& other) noexcept
    {
        std::swap(m_dict, other.m_dict);
        return *this;
    }
    CDictionary(const CDictionary&) = delete;
    CDictionary& operator=(const CDictionary&) = delete;

    void Set(const char* key, const char* value) { av_dict_set(&m_dict, key, value, 0); }
    AVDictionary** Get() { return &m_dict; }

private:
    AVDictionary* m_dict = nullptr;
};

// Quiets FFmpeg's own console output once per process: the system reports problems by
// return codes and its own messages.
void EnsureInitialised();

// FFmpeg's text for an error code.
QString ErrorText(int error);

// The file name in the form FFmpeg's file protocol wants (the platform's 8-bit encoding).
QByteArray FileName(const QString& path);

// Opens a file and reads its stream information. Negative FFmpeg error on failure.
int OpenInput(const QString& path, CInputContext& input);

// An embedded cover picture (ID3 APIC, MP4 covr, ...) is stored as a video stream with one
// frame; it is not a video.
bool IsAttachedPicture(const AVStream* stream);

// Demuxers that open still pictures or text art as a "video" stream of one frame: such a
// file is not a film.
bool IsStillPictureFormat(const AVInputFormat* format);

// Index of the best audio stream, or of the best real video stream (no cover pictures);
// negative when there is none. A stream whose codec FFmpeg does not know does not count.
int FindAudioStream(AVFormatContext* input);
int FindVideoStream(AVFormatContext* input);

// A decoder opened for a stream; empty when the codec is unknown or fails to open.
CCodecContext OpenDecoder(const AVStream* stream);

} // namespace av
