// The host product's media graph, as the system calls it: opens a file without any audio
// output, reports its duration and which streams it has, and makes a video thumbnail.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int MEDIA_FLAG_VIDEO = 0x1;
constexpr int MEDIA_FLAG_AUDIO = 0x2;

class CGraph {
public:
    CGraph();
    ~CGraph();
    CGraph(const CGraph&) = delete;
    CGraph& operator=(const CGraph&) = delete;

    void SetFile(const QString& path);
    // Thumbnail size wanted by GetMediaInfo (either 0: no thumbnail).
    void SetThumbnailSize(int width, int height);
    // Opens the file: negative when it is not usable media (it cannot be opened, it has no
    // audio or video stream, or none of them yields a decodable frame). An MP3's embedded
    // cover picture and a still picture file are not video. 0 on success.
    int Load();
    // Load plus, for a video with a thumbnail size set, the thumbnail of a frame taken a
    // little into the film: negative when loading or (for a video) the thumbnail fails.
    int GetMediaInfo();
    double GetDuration() const;  // seconds; 0 when unknown
    int GetMediaFlags() const;   // MEDIA_FLAG_VIDEO | MEDIA_FLAG_AUDIO
    // The thumbnail, row by row, as 32-bit pixels 0xAARRGGBB (opaque), exactly the size
    // set: the frame is scaled to fit with its aspect ratio kept and black bars around it.
    // Empty when none was made.
    const std::vector<std::uint32_t>& GetThumbnailPixels() const;
    int GetThumbnailWidth() const;
    int GetThumbnailHeight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Negative when the machine has no audio output device: no ALSA playback device
// (/dev/snd/pcmC*D*p), no PulseAudio server ($PULSE_SERVER or $XDG_RUNTIME_DIR/pulse/native)
// and no PipeWire socket ($PIPEWIRE_REMOTE or $XDG_RUNTIME_DIR/pipewire-0); 0 otherwise.
// The graph itself never needs one, so callers treat every load failure as "not usable
// media" either way.
int CheckAudioRenderer();
