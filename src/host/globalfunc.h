// The host product's shared utility functions, as the system calls them.
#pragma once

#include "framework/core/export.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>

// Size of the text buffers the conversion functions fill: 256 characters (UTF-16 code
// units) for wide texts, 256 bytes for UTF-8 and 8-bit texts, the terminating zero included.
constexpr int TEXT_BUFFER_SIZE = 256;

// What GetMediaAVInfo found in a file (BrellinMovieInfo::m_nKind).
enum : int {
    MEDIA_INFO_KIND_NONE = 0,    // not probed
    MEDIA_INFO_KIND_AUDIO = 1,   // audio streams only, tags in the container's own metadata
    MEDIA_INFO_KIND_VIDEO = 2,   // a real video stream (with or without audio)
    // Opened, but no stream of a known audio or video codec: only the file's own facts
    // (path, name, size) can be shown.
    MEDIA_INFO_KIND_FILE = 3,
    // The file carries an embedded cover picture (for example an M4A with artwork). Audio
    // with a picture is best read by the music-tag library, which knows such tags; a film
    // with a picture is read like a film.
    MEDIA_INFO_KIND_PICTURE = 4,
    // A bare MPEG audio or ADTS AAC stream: its tags are ID3 tags, which the music-tag
    // library reads (with or without a cover picture).
    MEDIA_INFO_KIND_ID3 = 5,
};

// Technical facts of a media file. Durations in milliseconds, bit rates in bits per second.
struct BrellinMovieInfo {
    int m_bUsable = 0;  // the probe found an audio or video stream it can describe
    int m_nKind = MEDIA_INFO_KIND_NONE;
    int m_bHasVideo = 0;
    QByteArray m_strVideoCodec;  // 8-bit text, e.g. "h264"
    int m_nWidth = 0;
    int m_nHeight = 0;
    double m_dVideoDuration = 0;
    unsigned m_nVideoBitrate = 0;
    double m_dFrameRate = 0;
    int m_bHasAudio = 0;
    QByteArray m_strAudioCodec;  // 8-bit text, e.g. "mp3"
    int m_nChannels = 0;
    double m_dAudioDuration = 0;
    unsigned m_nAudioBitrate = 0;
    unsigned m_nSampleRate = 0;
};

// Tags of a media file as UTF-8 texts. A null text (QByteArray()) is absent: the reader
// found nothing, and ChangeMediaMetaInfo leaves that tag as it is; a non-null text, even
// an empty one, replaces the tag (empty removes it). The record owns its texts, so there
// is nothing for the caller to release.
struct BrellinMetaInfo {
    QByteArray m_strArtist;
    QByteArray m_strTitle;
    QByteArray m_strAlbum;
    QByteArray m_strYear;
    QByteArray m_strGenre;
    QByteArray m_strComment;
    // Further texts, read only: never written by ChangeMediaMetaInfo.
    QByteArray m_strAlbumArtist;
    QByteArray m_strComposer;
    QByteArray m_strCopyright;
    // 0 when the file has none; ChangeMediaMetaInfo leaves the track alone for 0.
    quint16 m_nTrack = 0;
};

class CGlobalFunc {
public:
    // The host's per-user data folder, ending in "/": $MEDIAHOST_HOME when set, else the
    // XDG data folder ~/.local/share/mediahost/.
    PODCAST_API static QString GetAppPath();

    // Non-zero when the host's user interface runs right to left. The UI side sets it from
    // the application's layout direction (host/gui: SyncRTLReading).
    static int IsRTLReading();
    PODCAST_API static void SetRTLReading(bool rightToLeft);

    // Text conversions into the callers' fixed buffers. A null source gives an empty text.
    // A text longer than the buffer is cut at the last whole character that fits (never
    // inside a UTF-16 surrogate pair or a UTF-8 sequence); the buffer is always
    // zero-terminated. Invalid input sequences become U+FFFD.
    // MBtoWC: 8-bit text in the platform's encoding (UTF-8 here) to UTF-16.
    static void MBtoWC(const char* text, char16_t (&buffer)[TEXT_BUFFER_SIZE]);
    static void Utf8ToUnicode(const char* text, char16_t (&buffer)[TEXT_BUFFER_SIZE]);
    static void UnicodeToUtf8(QStringView text, char (&buffer)[TEXT_BUFFER_SIZE]);

    // A short size text: "512 B", "1.5 KB", "3.2 MB", "1.1 GB" (binary units, one decimal,
    // a trailing ".0" dropped).
    static void GetSizeFromStr(quint64 bytes, QString& text);

    // The extension of the path's file name, without the dot, as written ("Talk.WMA" ->
    // "WMA"); empty when the file name has no dot. Dots in folder names do not count.
    static QString FindExtension(const QString& path);

    // Probes a media file with FFmpeg. 0 on success (m_bUsable tells whether an audio or
    // video stream was found), negative when the file cannot be opened as media.
    static long GetMediaAVInfo(const QString& path, BrellinMovieInfo* info);
    // GetMediaAVInfo plus the file's tags (TagLib; FFmpeg's metadata where TagLib cannot
    // read the file). 0 when both records are filled, non-zero when the file cannot be
    // probed.
    static long GetMediaMetaInfo(const QString& path, BrellinMovieInfo* movie, BrellinMetaInfo* meta);
    // Writes the present texts and a non-zero track into the file's tags, keeping every
    // other tag. 0 on success, negative when the file's tags cannot be written.
    static long ChangeMediaMetaInfo(const QString& path, const BrellinMetaInfo& meta);
};
