/*
 * Runs podcast synchronisation for the panel: Start checks the settings and password, then gives
 * copies to a worker thread that loads the sync state, runs the engine and saves the state. The
 * engine reaches the podcast list through a library object that carries record work over to the UI
 * thread. The worker posts its outcome to a message window, where Ended stores it, shows it and
 * releases a waiting Finish. A sync can begin from a delay timer after listening changes, from a
 * finished podcast check or at quit, and m_bRunning keeps two from overlapping.
 */
#include "panel/panelsync.h"

#include "framework/core/timeutil.h"
#include "framework/core/wnd.h"
#include "framework/ui/wnd.h"
#include "host/globalfunc.h"
#include "panel/panel.h"
#include "panel/panelglobals.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "store/settings.h"
#include "sync/syncengine.h"
#include "sync/syncservice.h"
#include "sync/syncsettings.h"
#include "sync/syncstate.h"
#include "views/podcastlist.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

namespace {

constexpr UINT IDS_SYNC_DONE = 11816;
// A passing note: a sync asked for while synchronisation is off or not set up.
constexpr UINT IDS_SYNC_FAILED = 11817;
constexpr UINT IDS_SYNC_FAILED_AT = 11819;

// How long the listening state stays unchanged before it is synchronised: a play that is
// paused and resumed, or several episodes marked in a row, go in one sync.
constexpr int kListeningDelayMs = 20000;
int g_nTestListeningDelayMs = 0;

void ShowStatus(const QString& text)
{
    // SendMessage returns only once the message is handled, so a pointer to this local copy is
    // enough.
    QString shown = text;
    ::SendMessage(AfxGetMainWnd(), WM_HOST_SHOW_STATUS, reinterpret_cast<WPARAM>(&shown), 0);
}

void ShowSyncStatus(const QString& text)
{
    QString shown = text;
    ::SendMessage(AfxGetMainWnd(), WM_HOST_SHOW_SYNC_STATUS, reinterpret_cast<WPARAM>(&shown), 0);
}

QString StatePath() { return CGlobalFunc::GetAppPath() + QLatin1String(SYNC_STATE_FILE); }

// The podcast list as the engine sees it; every call comes inside WithRecords, on the UI
// thread.
class CWindowSyncLibrary : public ISyncLibrary {
public:
    CWindowSyncLibrary(CPodcastPanel& panel, bool& bApplying) : m_panel(panel), m_bApplying(bApplying) {}

    std::vector<CPodcast*> GetSyncPodcasts() override
    {
        return g_pPodcastList ? g_pPodcastList->GetPodcasts() : std::vector<CPodcast*>{};
    }
    CPodcast* AddSyncedPodcast(const QString& url) override
    {
        if (!g_pPodcastList)
            return nullptr;
        m_panel.Subscribe(url);
        // Looked up by address after subscribing; the result is null when the list has no such
        // feed.
        return g_pPodcastList->FindPodcastByFeed(url);
    }
    void RemoveSyncedPodcast(CPodcast* pPodcast) override
    {
        if (g_pPodcastList)
            g_pPodcastList->RemovePodcastKeepingFiles(pPodcast);
    }
    void WithRecords(const std::function<void()>& fn) override
    {
        // The UI thread keeps its messages flowing until the sync has ended (Finish), so
        // this wait always ends.
        RunOnUiThread([&] {
            // Record changes made by fn can come back through NoteListeningChanged; the flag keeps
            // them from scheduling another sync.
            m_bApplying = true;
            fn();
            m_bApplying = false;
        });
    }

private:
    CPodcastPanel& m_panel;
    bool& m_bApplying; // UI thread
};

// The worker's outcome, posted to the UI thread: lParam a heap CSyncEnded.
constexpr UINT WM_SYNC_ENDED = WM_USER + 1;
struct CSyncEnded {
    CTimeValue tWhen = 0;
    QString strFailure; // empty: the sync succeeded
};

} // namespace

CPanelSync::CPanelSync(CPodcastPanel& panel)
    : m_panel(panel), m_wndEnded([this](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
          if (message == WM_SYNC_ENDED) {
              // Takes over the object the worker released into the message, so it is freed here on
              // leaving the branch.
              const std::unique_ptr<CSyncEnded> ended(reinterpret_cast<CSyncEnded*>(lParam));
              Ended(ended->tWhen, ended->strFailure);
          }
          return 0;
      })
{
    m_pListeningTimer = std::make_unique<QTimer>();
    m_pListeningTimer->setSingleShot(true);
    QObject::connect(m_pListeningTimer.get(), &QTimer::timeout, [this] {
        // start() without an argument keeps the interval set last, so a change made during a sync
        // waits one more full delay.
        if (m_bRunning)
            m_pListeningTimer->start(); // after the one that runs
        else if (CanStart())
            Start();
    });
}

// The worker uses this object's members, so a running sync is stopped and joined before they are
// destroyed.
CPanelSync::~CPanelSync() { Finish(0); }

void CPanelSync::SetListeningDelayForTests(int nMs) { g_nTestListeningDelayMs = nMs; }

void CPanelSync::NoteListeningChanged()
{
    if (m_bApplying || m_bQuiet)
        return;
    // Starting an active timer begins its delay again: with 20 s, changes at 0 s and 15 s lead to
    // one sync at 35 s.
    m_pListeningTimer->start(g_nTestListeningDelayMs > 0 ? g_nTestListeningDelayMs : kListeningDelayMs);
}

bool CPanelSync::CanStart() const
{
    if (m_bRunning)
        return false;
    const CSyncSettings settings = ReadSyncSettings();
    return settings.strProblem.isEmpty() && settings.bEnabled;
}

bool CPanelSync::Start()
{
    if (m_bRunning)
        return false;
    const CSyncSettings settings = ReadSyncSettings();
    if (!settings.strProblem.isEmpty() || !settings.bEnabled) {
        // Nothing of an account to note: a passing note says why.
        m_strLastStatus = LoadResourceString(IDS_SYNC_FAILED)
                              .arg(settings.strProblem.isEmpty() ? QStringLiteral("synchronisation is turned off")
                                                                 : settings.strProblem);
        if (!m_bQuiet)
            ShowStatus(m_strLastStatus);
        return false;
    }
    const QString home = CGlobalFunc::GetAppPath();
    const QString accountKey = settings.AccountKey();
    // Ended fills in the outcome for this account, so LoadLastOutcome need not read it from the
    // file again.
    m_strOutcomeAccount = accountKey;
    // Without a lookup function the password is empty, which ends in the same recorded failure as
    // a password that is not kept.
    const QString password = m_lookup ? m_lookup(settings.strServer, settings.strUser) : QString();
    if (password.isEmpty()) {
        const CTimeValue now = GetCurrentTime();
        const QString reason = QStringLiteral("no password is kept for %1").arg(settings.strUser);
        // Kept with the account's state, so that the status bar says it after a restart too.
        QDir().mkpath(home);
        QString error;
        NoteSyncNotStarted(StatePath(), accountKey, now, reason, &error);
        Ended(now, reason);
        return false;
    }
    // Account, network settings and threshold are read before the thread starts and captured by
    // value, so a later settings change does not reach a running sync.
    const CSyncAccount account{settings.nService, settings.strServer, settings.strUser, settings.strDevice, password};
    const CNetworkSettings network = ReadNetworkSettings();
    const qint64 threshold = ReadPlayedThreshold();
    {
        std::lock_guard<std::mutex> lock(m_serviceLock);
        // An earlier Finish may have left this set, which would make the new worker skip its run.
        m_bStopping = false;
    }
    m_bRunning = true;
    m_thread.Start([this, account, network, threshold, home, accountKey] {
        QDir().mkpath(home);
        const QString statePath = home + QLatin1String(SYNC_STATE_FILE);
        QString warning;
        CSyncState state = LoadSyncState(statePath, accountKey, &warning);
        const std::unique_ptr<CSyncService> service = MakeSyncService(account, network);
        CSyncOutcome outcome;
        auto ended = std::make_unique<CSyncEnded>();
        // The outcome carries the time the sync began, not the time it finished.
        ended->tWhen = GetCurrentTime();
        bool bStopped = false;
        {
            // Checking the stop flag and publishing the service under one lock leaves no gap:
            // Finish either finds a service to abort, or the worker sees the flag and never runs
            // the engine.
            std::lock_guard<std::mutex> lock(m_serviceLock);
            bStopped = m_bStopping;
            if (!bStopped)
                m_pService = service.get();
        }
        if (!bStopped) {
            CWindowSyncLibrary library(m_panel, m_bApplying);
            CSyncEngine engine(*service, library, state, threshold);
            outcome = engine.Run(ended->tWhen);
            // The pointer is cleared under the lock while the service still exists, so Finish
            // cannot call Abort on a destroyed one.
            std::lock_guard<std::mutex> lock(m_serviceLock);
            m_pService = nullptr;
        }
        // What went through is kept even when a step failed.
        QString stateError;
        const bool bSaved = SaveSyncState(statePath, state, &stateError);
        // The text is made on the UI thread, where the strings are read.
        if (bStopped)
            ended->strFailure = QStringLiteral("stopped");
        else if (!outcome.bOk)
            ended->strFailure = outcome.strError;
        else if (!bSaved)
            ended->strFailure = stateError;
        PostMessage(m_wndEnded.GetSafeHwnd(), WM_SYNC_ENDED, 0, std::move(ended));
    });
    return true;
}

void CPanelSync::Ended(CTimeValue when, const QString& failure)
{
    // Cleared before the loop quits, because Finish reads it to tell an ended sync from a wait
    // that ran out.
    m_bRunning = false;
    m_tLastAttempt = when;
    m_strLastFailure = failure;
    m_strLastStatus = OutcomeText(when, failure, GetCurrentTime());
    if (!m_bQuiet)
        ShowSyncStatus(m_strLastStatus);
    if (m_pFinishLoop)
        m_pFinishLoop->quit();
}

QString CPanelSync::OutcomeText(CTimeValue when, const QString& failure, CTimeValue now)
{
    if (when == 0)
        return {};
    // The date is compared with that of now: a sync at 23:50 shows only its time that evening, but
    // its date as well when the text is made at 00:10.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(when);
    const QString time = at.toString(at.date() == QDateTime::fromSecsSinceEpoch(now).date()
                                         ? QStringLiteral("HH:mm")
                                         : QStringLiteral("yyyy-MM-dd HH:mm"));
    // One pass over the format: a "%1" in the reason stays as it is.
    return failure.isEmpty() ? LoadResourceString(IDS_SYNC_DONE).arg(time)
                             : LoadResourceString(IDS_SYNC_FAILED_AT).arg(time, failure);
}

void CPanelSync::LoadLastOutcome(const QString& accountKey)
{
    if (accountKey == m_strOutcomeAccount)
        return;
    QString warning;
    const CSyncState state = LoadSyncState(StatePath(), accountKey, &warning);
    m_strOutcomeAccount = accountKey;
    m_tLastAttempt = state.tLastAttempt;
    m_strLastFailure = state.strLastFailure;
}

void CPanelSync::ShowLastOutcome()
{
    const CSyncSettings settings = ReadSyncSettings();
    if (!settings.strProblem.isEmpty() || !settings.bEnabled) {
        ShowSyncStatus(QString());
        return;
    }
    LoadLastOutcome(settings.AccountKey());
    ShowSyncStatus(OutcomeText(m_tLastAttempt, m_strLastFailure, GetCurrentTime()));
}

void CPanelSync::CheckEnded(bool bAllPodcasts)
{
    if (!CanStart())
        return;
    if (!bAllPodcasts) {
        // RetryDue looks only at the members, which are still empty after a restart until the
        // saved outcome is loaded.
        LoadLastOutcome(ReadSyncSettings().AccountKey());
        if (!RetryDue())
            return;
    }
    Start();
}

void CPanelSync::SyncAtQuit(int nWaitMs)
{
    // Set before the timer stops, so that changes arriving during the wait cannot start it again.
    m_bQuiet = true;
    m_pListeningTimer->stop();
    // When a sync already runs, CanStart is false and Finish gives the waiting time to that one.
    if (CanStart())
        Start();
    Finish(nWaitMs);
}

void CPanelSync::Finish(int nWaitMs)
{
    if (!m_bRunning)
        return;
    // Ended, run from the event queue, ends the wait.
    QEventLoop loop;
    m_pFinishLoop = &loop;
    if (nWaitMs > 0) {
        // With the loop as its context, the timer's call is dropped if the loop is destroyed
        // first.
        QTimer::singleShot(nWaitMs, &loop, [&loop] { loop.quit(); });
        loop.exec();
    }
    if (m_bRunning) {
        {
            std::lock_guard<std::mutex> lock(m_serviceLock);
            m_bStopping = true;
            if (m_pService)
                m_pService->Abort();
        }
        // Messages must keep flowing here, since the worker may be waiting for record work on this
        // thread; only Ended quits this second wait.
        loop.exec();
    }
    m_pFinishLoop = nullptr;
    // The outcome is posted as the worker's last step, so little is left to wait for.
    m_thread.Join();
}
