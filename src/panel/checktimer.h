// The check of all podcasts every few minutes while the application runs (the profile's
// CheckInterval, besides the update schedule at start). A check is due an interval after
// the last one (NextCheckDue); while one still runs (a podcast is being fetched) none
// starts, and the next is due an interval later. The setting is read again at least once a
// minute, so a change applies without a restart.
#pragma once

#include <QtGlobal>
#include <memory>

class QTimer;

class CCheckTimer {
public:
    CCheckTimer();
    ~CCheckTimer();
    CCheckTimer(const CCheckTimer&) = delete;
    CCheckTimer& operator=(const CCheckTimer&) = delete;

    // Counts the interval from now (the panel's first appearance, with or without the check
    // at start).
    void Start();
    // Tests make a minute of the setting this many milliseconds long (and the wall clock
    // stands as it is); 0 puts back the real minute.
    static void SetMinuteForTests(qint64 nMs);

private:
    void Arm();
    void OnTimer();

    std::unique_ptr<QTimer> m_pTimer;
    qint64 m_nLastCheckMs = 0;
};
