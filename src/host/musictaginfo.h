// The host product's music-tag library: reads and writes the tags of audio files.
#pragma once

#include <QString>
#include <array>

// The tag record: nineteen texts at fixed positions.
struct MUSIC_TAG_INFO {
    enum Position {
        TAG_UNUSED0 = 0,
        TAG_TITLE = 1,
        TAG_PLAYTIME = 2,   // "HH:MM:SS"
        TAG_FILESIZE = 3,
        TAG_ARTIST = 4,
        TAG_ALBUM = 5,
        TAG_GENRE = 6,
        TAG_PATH = 7,
        TAG_FORMAT = 8,
        TAG_BITRATE = 9,
        TAG_SAMPLERATE = 10,
        TAG_CHANNELS = 11,
        TAG_SOURCE = 12,    // "ID3 V2", "ID3 V1" or "Meta tag"
        TAG_EXTRA13 = 13,   // stream format, e.g. "MPEG-1 Layer 3", "Vorbis"
        TAG_EXTRA14 = 14,   // the tag blocks found, e.g. "ID3v2.3, ID3v1"
        TAG_YEAR = 15,
        TAG_TRACK = 16,
        TAG_COMMENT = 17,
        TAG_UNUSED18 = 18,
        TAG_COUNT = 19
    };
    std::array<QString, TAG_COUNT> text;
    QString& operator[](int position) { return text[static_cast<size_t>(position)]; }
    const QString& operator[](int position) const { return text[static_cast<size_t>(position)]; }
};

// Reads any audio file TagLib knows (MP3 with ID3v2/APE/ID3v1, Ogg, M4A, WMA, WAV, FLAC...).
class CMusicTagInfo {
public:
    CMusicTagInfo();
    ~CMusicTagInfo();
    void SetFileName(const QString& path);
    // Clears the record, then fills every position from the file's tags and stream
    // properties (for an MP3, ID3v2 wins over APE and ID3v1 field by field). Option 1
    // measures the play time exactly (scanning a VBR file); option 0 estimates it from the
    // headers, which is quicker. Bit rate (position 9) is in kbit/s ("128"), sample rate
    // (10) in kHz ("44.1"), channels (11) "Stereo" or "Mono". Non-zero when the file was
    // read; 0 (record left empty) when it is no audio file TagLib can read.
    int GetBrellinMP3FileInfo(MUSIC_TAG_INFO* info, int option);
    // Writes title, artist, album, year, genre, comment and track (positions 1, 4, 5, 15,
    // 6, 17, 16) into the file: an MP3 gets ID3v2.3 and ID3v1 tags, which players and
    // phones read; every other frame is kept, and a field whose text equals what the file
    // already shows is not touched. Non-zero on success.
    int SaveBrellinMP3FileInfo(MUSIC_TAG_INFO* info);

private:
    QString m_strFileName;
};
