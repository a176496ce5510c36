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
        TAG_SOURCE = 12,
        TAG_EXTRA13 = 13,
        TAG_EXTRA14 = 14,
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

class CMusicTagInfo {
public:
    CMusicTagInfo();
    ~CMusicTagInfo();
    void SetFileName(const QString& path);
    // Fills the record from the file's tags and stream properties; non-zero on success.
    int GetBrellinMP3FileInfo(MUSIC_TAG_INFO* info, int option);
    // Writes title, artist, album, year, genre, comment and track back; non-zero on success.
    int SaveBrellinMP3FileInfo(MUSIC_TAG_INFO* info);

private:
    QString m_strFileName;
};
