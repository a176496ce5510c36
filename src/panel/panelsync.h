// Synchronisation inside the running window: one sync at a time on a worker thread, with
// the network requests there and every read or change of the records on the UI thread
// (the engine's WithRecords parts are handed over and waited for). A podcast the server
// adds is subscribed as the listener would (its first fetch runs as usual; the episode
// actions for it wait in the sync state until its episodes are there), one it removes
// leaves the list with its files kept. The last outcome stays in the host's status bar
// (WM_HOST_SHOW_SYNC_STATUS), from the sync state after a restart too. A failed sync is
// not repeated at once: the next check of podcasts, whoever starts it, tries it again.
#pragma once

#include "framework/core/export.h"
#include "framework/core/thread.h"
#include "framework/core/timeutil.h"
#include "framework/core/wnd.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CPodcastPanel;
class QEventLoop;
class QTimer;
class CSyncService;

class CPanelSync {
public:
    // The password of a server and user, from wherever the host keeps it; empty: none.
    using CPasswordLookup = std::function<QString(const QString& server, const QString& user)>;

    explicit CPanelSync(CPodcastPanel& panel);
    ~CPanelSync();
    CPanelSync(const CPanelSync&) = delete;
    CPanelSync& operator=(const CPanelSync&) = delete;

    void SetPasswordLookup(CPasswordLookup lookup) { m_lookup = std::move(lookup); }
    // The profile's [Sync] settings can be used, synchronisation is on and none runs.
    bool CanStart() const;
    // Starts one sync; false (with the reason in the status bar) when it cannot start.
    bool Start();
    bool IsRunning() const { return m_bRunning; }
    // Lets a running sync go on for at most nWaitMs while messages keep flowing, then stops
    // its requests and waits for its end. What it did not send goes next time.
    void Finish(int nWaitMs);
    // The listening state changed: a sync starts once no change has come for a while (one
    // that runs then is followed by another). Changes the sync itself makes do not count.
    void NoteListeningChanged();
    // Tests make the while this many milliseconds; 0 puts back the real one.
    static void SetListeningDelayForTests(int nMs);

    // A check of podcasts ended: one of all podcasts (the periodic one, Check All) is
    // followed by a sync; one of some podcasts only while the last sync failed, which is how
    // a failure is tried again.
    void CheckEnded(bool bAllPodcasts);
    // The last sync (in this run or, after a restart, an earlier one) failed.
    bool RetryDue() const { return m_tLastAttempt != 0 && !m_strLastFailure.isEmpty(); }
    // Puts the last outcome in the host's status bar, or clears it while synchronisation is
    // off or not set up. Called at the start and whenever the settings may have changed.
    PODCAST_API void ShowLastOutcome();
    // "Synchronised at 23:10", "Synchronisation failed at 23:10: HTTP 503" (with the date
    // when it is not today's); empty when when is 0.
    static QString OutcomeText(CTimeValue when, const QString& failure, CTimeValue now);

    // At quit: one more sync when one is set up and turned on (or the one that runs) gets
    // nWaitMs, then is stopped; its outcome is kept but not shown, the window is going.
    void SyncAtQuit(int nWaitMs);
    // The last outcome as the status bar showed it.
    const QString& LastStatus() const { return m_strLastStatus; }

private:
    // The sync that ran (or could not start) at when ended; failure empty: it succeeded.
    void Ended(CTimeValue when, const QString& failure);
    // Reads the last outcome from the sync state when the account is another than the one
    // read last.
    void LoadLastOutcome(const QString& accountKey);

    CPodcastPanel& m_panel;
    CPasswordLookup m_lookup;
    // Lives on the UI thread: the worker's outcome arrives there through it.
    CMessageWnd m_wndEnded;
    std::atomic<bool> m_bRunning{false};
    std::mutex m_serviceLock;
    CSyncService* m_pService = nullptr; // the running sync's, for Finish; under m_serviceLock
    bool m_bStopping = false;           // under m_serviceLock
    QString m_strLastStatus;
    QString m_strOutcomeAccount; // the account the outcome below belongs to
    CTimeValue m_tLastAttempt = 0;
    QString m_strLastFailure;
    bool m_bQuiet = false;    // the outcome is not shown (at quit)
    bool m_bApplying = false; // the sync's own record work runs (UI thread)
    std::unique_ptr<QTimer> m_pListeningTimer;
    QEventLoop* m_pFinishLoop = nullptr; // the wait of Finish, while it runs
    CThread m_thread;
};
