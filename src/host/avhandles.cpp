/*
 * Opens a local media file with FFmpeg, picks its audio and video streams and opens decoders for
 * them. OpenInput comes first: it leaves an opened context in the caller's owner, and the stream
 * finders then read the codec parameters found there. Failures come back as negative codes,
 * negative indexes or empty owners, never as a half-opened context.
 */
#include "host/avhandles.h"

#include <QFile>
#include <mutex>

namespace av {

void EnsureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

QString ErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

QByteArray FileName(const QString& path)
{
    // "file:" keeps names that look like another protocol ("x:y.mp3") or start with a
    // dash from being read as anything but a local path.
    return "file:" + QFile::encodeName(path);
}

int OpenInput(const QString& path, CInputContext& input)
{
    EnsureInitialised();
    // Closes any file the owner still holds before anything can fail, so every error return leaves
    // input empty.
    input.reset();
    if (path.isEmpty())
        return AVERROR(ENOENT);
    AVFormatContext* raw = nullptr;
    int err = avformat_open_input(&raw, FileName(path).constData(), nullptr, nullptr);
    if (err < 0)
        return err;
    // Ownership passes only here because avformat_open_input frees the context itself when it
    // fails.
    input.reset(raw);
    err = avformat_find_stream_info(raw, nullptr);
    if (err < 0) {
        input.reset();
        return err;
    }
    return 0;
}

bool IsAttachedPicture(const AVStream* stream)
{
    return (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

bool IsStillPictureFormat(const AVInputFormat* format)
{
    const QByteArray name(format->name);
    return name == "image2" || name == "tty" || name.endsWith("_pipe");
}

int FindAudioStream(AVFormatContext* input)
{
    int best = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (best < 0 || input->streams[best]->codecpar->codec_id == AV_CODEC_ID_NONE)
        return -1;
    return best;
}

int FindVideoStream(AVFormatContext* input)
{
    int best = -1;
    // Starting below zero lets a stream of unknown size (0 x 0) still win when it is the only one;
    // the strict comparison below keeps the first of equally large streams.
    qint64 bestArea = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO || par->codec_id == AV_CODEC_ID_NONE
            || IsAttachedPicture(stream))
            continue;
        qint64 area = qint64(par->width) * par->height;
        if (area > bestArea) {
            best = static_cast<int>(i);
            bestArea = area;
        }
    }
    return best;
}

CCodecContext OpenDecoder(const AVStream* stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return {};
    CCodecContext ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), stream->codecpar) < 0)
        return {};
    // The codec parameters carry no time base, so it is copied separately, before the decoder
    // opens, to let it interpret packet timestamps.
    ctx->pkt_timebase = stream->time_base;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return {};
    return ctx;
}

} // namespace av
