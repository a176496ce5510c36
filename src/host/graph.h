// The host product's media graph, as the system calls it: opens a file without any audio
// output, reports its duration and which streams it has, and makes a video thumbnail.
#pragma once

#include <QString>
#include <memory>
#include <string>

constexpr int MEDIA_FLAG_VIDEO = 0x1;
constexpr int MEDIA_FLAG_AUDIO = 0x2;

class CGraph {
public:
    CGraph();
    ~CGraph();
    CGraph(const CGraph&) = delete;
    CGraph& operator=(const CGraph&) = delete;

    void SetFile(const QString& path);
    // Thumbnail size wanted by GetMediaInfo (both 0: no thumbnail).
    void SetThumbnailSize(int width, int height);
    // Opens the file: negative when it is not usable media. An MP3's embedded cover
    // picture is not a video stream.
    int Load();
    // Load plus, for a video, the thumbnail: negative on failure.
    int GetMediaInfo();
    double GetDuration() const;  // seconds
    int GetMediaFlags() const;   // MEDIA_FLAG_VIDEO | MEDIA_FLAG_AUDIO
    // The thumbnail as 32-bit ARGB pixels, width x height (empty when none was made).
    const std::basic_string<unsigned char>& GetThumbnailPixels() const;
    int GetThumbnailWidth() const;
    int GetThumbnailHeight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Negative when the machine has no audio output device. The graph itself never needs
// one, so callers treat every load failure as "not usable media" either way.
int CheckAudioRenderer();
