// What the player window asks of the host when the user presses its buttons or a medium
// ends, and what it tells it of the medium's position and the chosen speed. The main window
// forwards these to the podcast panel (OnPlay, OnNext, OnPrev, OnStop, OnPlayPosition,
// OnPlaySpeed); the results are the panel's and the player does not look at them.
#pragma once

#include <QString>

class IPlayerHost {
public:
    virtual ~IPlayerHost() = default;
    // Play, or resume the current medium.
    virtual int OnPlayerPlay() = 0;
    // The next or previous medium in a play mode (PLAY_REPEAT_ALL, PLAY_NORMAL,
    // PLAY_REPEAT_ONE, PLAY_SHUFFLE). A medium that ends asks for the next one.
    virtual int OnPlayerNext(int mode) = 0;
    virtual int OnPlayerPrev(int mode) = 0;
    // The user stopped playback.
    virtual int OnPlayerStop() = 0;
    // Where the medium file stands (milliseconds; a duration of 0: not known), and whether
    // it played to its end: reported while it plays (every few seconds), when it pauses,
    // stops, ends or is replaced, and when the host asks (ReportPosition) before it quits.
    virtual int OnPlayerPosition(const QString& file, qint64 positionMs, qint64 durationMs, bool ended)
    {
        (void)file, (void)positionMs, (void)durationMs, (void)ended;
        return 0;
    }
    // The listener chose a playback speed (per cent of normal speed).
    virtual int OnPlayerSpeed(int percent)
    {
        (void)percent;
        return 0;
    }
};
