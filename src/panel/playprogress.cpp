/*
 * Turns a player position into heard or a resume second.
 */
#include "panel/playprogress.h"

#include <algorithm>

CPlayProgress PlayProgressAt(qint64 nPositionMs, qint64 nDurationMs, BOOL bEnded, int nThresholdSeconds)
{
    if (bEnded)
        return {TRUE, 0};
    qint64 nPosition = std::max<qint64>(0, nPositionMs);
    if (nDurationMs > 0) {
        nPosition = std::min(nPosition, nDurationMs);
        const qint64 nThresholdMs = std::max(0, nThresholdSeconds) * qint64(1000);
        // With a 60 s threshold, a 40 s clip resumes at 10 s but counts as heard from 20 s.
        if (nPosition * 2 >= nDurationMs && nDurationMs - nPosition <= nThresholdMs)
            return {TRUE, 0};
    }
    return {FALSE, nPosition / 1000};
}
