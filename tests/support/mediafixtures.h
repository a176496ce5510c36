// Media files for tests, made with the FFmpeg libraries: a stereo tone (440 Hz left,
// 660 Hz right, with quiet noise so that encoders spend their full bit rate) in every
// format the system reads, a short video, and embedded cover pictures (TagLib).
// The files carry no tags unless a test adds them.
#pragma once

#include <QString>

enum class FixtureFormat {
    Wav,  // PCM 16-bit in RIFF/WAVE
    Mp3,  // libmp3lame, no ID3 tag
    M4a,  // AAC in MP4
    Aac,  // AAC in ADTS
    Ogg,  // Vorbis (Opus where libvorbis is missing)
    Wma,  // WMA v2 in ASF
};

// The usual extension of a format, without the dot: "wav", "mp3", ...
QString FixtureExtension(FixtureFormat format);

struct CAudioFixture {
    double m_dSeconds = 1.0;
    int m_nSampleRate = 44100;
    int m_nChannels = 2;
    int m_nBitrateKbps = 128;  // for the lossy formats
};

// Writes an audio file; false (with a reason in error) when it cannot.
bool WriteAudioFixture(const QString& path, FixtureFormat format, const CAudioFixture& options = {},
                       QString* error = nullptr);

// Writes an MPEG-4 part 2 video in MP4 (25 fps, a moving gradient), with an AAC tone track
// when withAudio is set.
bool WriteVideoFixture(const QString& path, double seconds, int width, int height, bool withAudio,
                       QString* error = nullptr);

// A small JPEG picture (solid colours), as embedded cover art uses.
QByteArray MakeJpegPicture(int width = 32, int height = 32);

// Embeds a front-cover JPEG into an MP3 (ID3v2.3 APIC frame) or an M4A (covr atom).
bool AddCoverPicture(const QString& path);
