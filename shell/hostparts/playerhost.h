// What the player window asks of the host when the user presses its buttons or a medium
// ends. The main window forwards these to the podcast panel (OnPlay, OnNext, OnPrev,
// OnStop); the results are the panel's and the player does not look at them.
#pragma once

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
};
