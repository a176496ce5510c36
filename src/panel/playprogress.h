// What a position that the player reports means for the listener's state of the episode
// that plays: heard (played, to start from the beginning next time), or a place to resume.
#pragma once

#include "framework/core/types.h"

#include <QtGlobal>

struct CPlayProgress {
    // Heard to the end, or to within the played threshold of it.
    BOOL bPlayed = FALSE;
    // Where the next play starts, in whole seconds (0 when bPlayed).
    qint64 nResumeSeconds = 0;
    bool operator==(const CPlayProgress&) const = default;
};

// nPositionMs and nDurationMs as the player has them (a duration of 0 or less: not known;
// a negative position counts as 0); bEnded: the medium played to its end. An episode also
// counts as heard when it stopped at most nThresholdSeconds before its end, but only past
// its middle, so that a clip shorter than twice the threshold is not heard the moment it
// starts. The resume position never lies beyond a known end.
CPlayProgress PlayProgressAt(qint64 nPositionMs, qint64 nDurationMs, BOOL bEnded, int nThresholdSeconds);
