// The host's media player window, as the system calls it. The host implements it.
#pragma once

#include <QString>
#include <cstdint>

class CBrellinPlayWnd {
public:
    virtual ~CBrellinPlayWnd() = default;
    virtual int IsPlaying() = 0;
    virtual int MediaStop() = 0;
    // type 3: a video episode, 4: an audio episode
    virtual int SetMediaFile(const QString& path, int type) = 0;
    virtual int SetCurrentPos(std::int64_t position) = 0;
    virtual int MediaPlay() = 0;
    virtual int CleanMedia() = 0;
    // The speed the current medium plays at, in per cent of normal speed (100). A player
    // that has no speed control ignores it.
    virtual int SetPlaySpeed(int nPercent)
    {
        (void)nPercent;
        return 0;
    }
};
