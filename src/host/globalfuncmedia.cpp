// CGlobalFunc's media calls: probing with FFmpeg, tags with TagLib (FFmpeg's metadata where
// TagLib cannot read the file).
#include "host/globalfunc.h"

#include "host/avhandles.h"
#include "host/tagedit.h"

#include <QDir>
#include <algorithm>
#include <optional>

#include <taglib/tag.h>
#include <taglib/tpropertymap.h>

namespace {

// Stream durations count ticks of the stream's own time base: 441000 ticks of 1/44100 s give 10000
// ms. Without a usable one, the container's duration in AV_TIME_BASE units stands in, and 0 means
// that neither is known.
double MillisecondsOf(const AVFormatContext* input, const AVStream* stream)
{
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        return double(stream->duration) * av_q2d(stream->time_base) * 1000.0;
    if (input->duration > 0 && input->duration != AV_NOPTS_VALUE)
        return double(input->duration) * 1000.0 / AV_TIME_BASE;
    return 0;
}

// The order of the tests decides the kind. A bare MP3 with a cover is caught by the format test
// and stays ID3, while an M4A with a cover reaches the picture loop. The video index never refers
// to a cover, so a film with artwork is reported as PICTURE too.
int KindOf(const AVFormatContext* input, int audio, int video)
{
    if (audio < 0 && video < 0)
        return MEDIA_INFO_KIND_FILE;
    const QByteArray format(input->iformat->name);
    if (audio >= 0 && video < 0 && (format == "mp3" || format == "aac"))
        return MEDIA_INFO_KIND_ID3;
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (av::IsAttachedPicture(input->streams[i]))
            return MEDIA_INFO_KIND_PICTURE;
    return video >= 0 ? MEDIA_INFO_KIND_VIDEO : MEDIA_INFO_KIND_AUDIO;
}

// Fills the movie record; keeps the opened input for the caller.
long ProbeAV(const QString& path, BrellinMovieInfo* info, av::CInputContext& input)
{
    *info = BrellinMovieInfo();
    // The record is reset before this can fail, so a failed probe leaves default values rather
    // than those of an earlier file.
    if (av::OpenInput(QDir::fromNativeSeparators(path), input) < 0)
        return -1;
    AVFormatContext* ctx = input.get();
    const int audio = av::FindAudioStream(ctx);
    // A still picture gets no video index, so without audio it ends up as KIND_FILE with m_bUsable
    // 0, although the probe itself succeeds.
    const int video = av::IsStillPictureFormat(ctx->iformat) ? -1 : av::FindVideoStream(ctx);
    info->m_nKind = KindOf(ctx, audio, video);
    info->m_bUsable = audio >= 0 || video >= 0;
    // Clamping keeps a negative or oversized 64-bit rate from wrapping in the unsigned field; 0
    // stands for unknown.
    const auto containerRate = unsigned(std::clamp<int64_t>(ctx->bit_rate, 0, UINT_MAX));

    unsigned audioRate = 0;
    if (audio >= 0) {
        const AVStream* s = ctx->streams[audio];
        const AVCodecParameters* par = s->codecpar;
        info->m_bHasAudio = 1;
        info->m_strAudioCodec = avcodec_get_name(par->codec_id);
        info->m_nChannels = par->ch_layout.nb_channels;
        info->m_dAudioDuration = MillisecondsOf(ctx, s);
        // Declared outside this block because the video branch subtracts it from the container's
        // rate. It stays 0 when there is no audio or a film's audio stream states no rate.
        audioRate = unsigned(std::clamp<int64_t>(par->bit_rate, 0, UINT_MAX));
        // An audio-only file often states its rate for the whole container only.
        if (!audioRate && video < 0)
            audioRate = containerRate;
        info->m_nAudioBitrate = audioRate;
        info->m_nSampleRate = unsigned(std::max(0, par->sample_rate));
    }
    if (video >= 0) {
        AVStream* s = ctx->streams[video];
        const AVCodecParameters* par = s->codecpar;
        info->m_bHasVideo = 1;
        info->m_strVideoCodec = avcodec_get_name(par->codec_id);
        info->m_nWidth = par->width;
        info->m_nHeight = par->height;
        info->m_dVideoDuration = MillisecondsOf(ctx, s);
        unsigned rate = unsigned(std::clamp<int64_t>(par->bit_rate, 0, UINT_MAX));
        // A video stream without its own rate gets what the audio leaves over: 1500000 for the
        // container less 128000 for audio gives 1372000. The comparison also keeps the unsigned
        // subtraction from wrapping below zero.
        if (!rate && containerRate > audioRate)
            rate = containerRate - audioRate;
        info->m_nVideoBitrate = rate;
        // FFmpeg answers 0/1 when it cannot tell the rate; m_dFrameRate then keeps its default 0.
        const AVRational fps = av_guess_frame_rate(ctx, s, nullptr);
        if (fps.num > 0 && fps.den > 0)
            info->m_dFrameRate = av_q2d(fps);
    }
    return 0;
}

// An empty text becomes a null array, not an empty one. ChangeMediaMetaInfo treats the two
// differently, so a record read here and passed back unchanged leaves such tags alone instead of
// removing them.
QByteArray Utf8OrAbsent(const QString& text)
{
    return text.isEmpty() ? QByteArray() : text.toUtf8();
}

QByteArray Utf8OrAbsent(const TagLib::String& text)
{
    return Utf8OrAbsent(FromTagString(text));
}

// A property can hold several values; only the first is reported.
QByteArray Property(const TagLib::PropertyMap& properties, const char* key)
{
    const auto it = properties.find(key);
    if (it == properties.end() || it->second.isEmpty())
        return {};
    return Utf8OrAbsent(it->second.front());
}

// Returns false before touching the record, so ReadFFmpegMeta can then fill it from its defaults.
bool ReadTagLibMeta(const QString& path, BrellinMetaInfo* meta)
{
    TagLib::FileRef ref = OpenTagFile(path);
    if (ref.isNull())
        return false;
    const TagLib::Tag* tag = ref.tag();
    meta->m_strArtist = Utf8OrAbsent(tag->artist());
    meta->m_strTitle = Utf8OrAbsent(tag->title());
    meta->m_strAlbum = Utf8OrAbsent(tag->album());
    meta->m_strGenre = Utf8OrAbsent(tag->genre());
    meta->m_strComment = Utf8OrAbsent(tag->comment());
    // TagLib reports a missing year as 0, which must stay a null text rather than become "0".
    if (tag->year())
        meta->m_strYear = QByteArray::number(tag->year());
    // The limit is applied before narrowing: a track of 65537 becomes 65535, whereas the bare cast
    // would turn it into 1.
    meta->m_nTrack = quint16(std::min(tag->track(), 0xFFFFu));
    const TagLib::PropertyMap properties = ref.file()->properties();
    meta->m_strAlbumArtist = Property(properties, "ALBUMARTIST");
    meta->m_strComposer = Property(properties, "COMPOSER");
    meta->m_strCopyright = Property(properties, "COPYRIGHT");
    return true;
}

// For files TagLib does not know: FFmpeg's metadata of the container, then of the audio
// stream (Ogg keeps its comments there).
void ReadFFmpegMeta(AVFormatContext* input, BrellinMetaInfo* meta)
{
    const int audio = av::FindAudioStream(input);
    // The audio stream is asked only when the container lacks the key; an entry with an empty
    // value still ends the search and counts as absent. The returned array copies the text, so the
    // record stays valid after the input closes.
    auto get = [&](const char* key) -> QByteArray {
        const AVDictionaryEntry* e = av_dict_get(input->metadata, key, nullptr, 0);
        if (!e && audio >= 0)
            e = av_dict_get(input->streams[audio]->metadata, key, nullptr, 0);
        return e && e->value[0] ? QByteArray(e->value) : QByteArray();
    };
    meta->m_strArtist = get("artist");
    meta->m_strTitle = get("title");
    meta->m_strAlbum = get("album");
    meta->m_strGenre = get("genre");
    meta->m_strComment = get("comment");
    // A result of 0 leaves the year absent, as in the TagLib reader.
    if (const unsigned year = LeadingNumber(QString::fromUtf8(get("date"))))
        meta->m_strYear = QByteArray::number(year);
    meta->m_nTrack = quint16(std::min(LeadingNumber(QString::fromUtf8(get("track"))), 0xFFFFu));
    meta->m_strAlbumArtist = get("album_artist");
    meta->m_strComposer = get("composer");
    meta->m_strCopyright = get("copyright");
}

} // namespace

long CGlobalFunc::GetMediaAVInfo(const QString& path, BrellinMovieInfo* info)
{
    if (!info)
        return -1;
    av::CInputContext input;
    return ProbeAV(path, info, input);
}

long CGlobalFunc::GetMediaMetaInfo(const QString& path, BrellinMovieInfo* movie, BrellinMetaInfo* meta)
{
    if (!movie || !meta)
        return -1;
    *meta = BrellinMetaInfo();
    // Held here rather than inside ProbeAV so that the metadata fallback can read the same open
    // file without opening it again; it closes on return.
    av::CInputContext input;
    if (ProbeAV(path, movie, input) < 0)
        return -1;
    if (!ReadTagLibMeta(QDir::fromNativeSeparators(path), meta))
        ReadFFmpegMeta(input.get(), meta);
    return 0;
}

long CGlobalFunc::ChangeMediaMetaInfo(const QString& path, const BrellinMetaInfo& meta)
{
    // Keeps "absent" and "empty" apart: a null array gives nullopt, while QByteArray("") gives an
    // engaged, empty string that asks for the tag's removal.
    auto text = [](const QByteArray& utf8) -> std::optional<QString> {
        if (utf8.isNull())
            return std::nullopt;
        return QString::fromUtf8(utf8);
    };
    CTagEdit edit;
    edit.m_strArtist = text(meta.m_strArtist);
    edit.m_strTitle = text(meta.m_strTitle);
    edit.m_strAlbum = text(meta.m_strAlbum);
    edit.m_strGenre = text(meta.m_strGenre);
    edit.m_strComment = text(meta.m_strComment);
    // The test is for null, not for empty, so an empty year text still sets m_nYear, from whatever
    // LeadingNumber makes of it.
    if (!meta.m_strYear.isNull())
        edit.m_nYear = LeadingNumber(QString::fromUtf8(meta.m_strYear));
    if (meta.m_nTrack != 0)
        edit.m_nTrack = meta.m_nTrack;
    return ApplyTagEdit(QDir::fromNativeSeparators(path), edit) ? 0 : -1;
}
