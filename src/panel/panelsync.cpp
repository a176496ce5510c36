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
constexpr UINT IDS_SYNC_FAILED = 11817;

// How long the listening state stays unchanged before it is synchronised: a play that is
// paused and resumed, or several episodes marked in a row, go in one sync.
constexpr int kListeningDelayMs = 20000;
int g_nTestListeningDelayMs = 0;

void ShowStatus(const QString& text)
{
    QString shown = text;
    ::SendMessage(AfxGetMainWnd(), WM_HOST_SHOW_STATUS, reinterpret_cast<WPARAM>(&shown), 0);
}

QString FailedText(const QString& reason) { return LoadResourceString(IDS_SYNC_FAILED).arg(reason); }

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
            m_bApplying = true;
            fn();
            m_bApplying = false;
        });
    }

private:
    CPodcastPanel& m_panel;
    bool& m_bApplying; // UI thread
};

// The worker's outcome, posted to the UI thread: lParam a heap QString, the reason of a
// failure; empty when the sync succeeded.
constexpr UINT WM_SYNC_ENDED = WM_USER + 1;

} // namespace

CPanelSync::CPanelSync(CPodcastPanel& panel)
    : m_panel(panel), m_wndEnded([this](UINT message, WPARAM, LPARAM lParam) -> LRESULT {
          if (message == WM_SYNC_ENDED) {
              const std::unique_ptr<QString> reason(reinterpret_cast<QString*>(lParam));
              Ended(reason->isEmpty() ? LoadResourceString(IDS_SYNC_DONE).arg(
                                            QTime::currentTime().toString(QStringLiteral("HH:mm")))
                                      : FailedText(*reason));
          }
          return 0;
      })
{
    m_pListeningTimer = std::make_unique<QTimer>();
    m_pListeningTimer->setSingleShot(true);
    QObject::connect(m_pListeningTimer.get(), &QTimer::timeout, [this] {
        if (m_bRunning)
            m_pListeningTimer->start(); // after the one that runs
        else if (CanStart())
            Start();
    });
}

CPanelSync::~CPanelSync() { Finish(0); }

void CPanelSync::SetListeningDelayForTests(int nMs) { g_nTestListeningDelayMs = nMs; }

void CPanelSync::NoteListeningChanged()
{
    if (m_bApplying || m_bQuiet)
        return;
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
        Ended(FailedText(settings.strProblem.isEmpty() ? QStringLiteral("synchronisation is turned off")
                                                       : settings.strProblem));
        return false;
    }
    const QString password = m_lookup ? m_lookup(settings.strServer, settings.strUser) : QString();
    if (password.isEmpty()) {
        Ended(FailedText(QStringLiteral("no password is kept for %1").arg(settings.strUser)));
        return false;
    }
    const CSyncAccount account{settings.nService, settings.strServer, settings.strUser, settings.strDevice, password};
    const CNetworkSettings network = ReadNetworkSettings();
    const qint64 threshold = ReadPlayedThreshold();
    const QString home = CGlobalFunc::GetAppPath();
    const QString accountKey = settings.AccountKey();
    {
        std::lock_guard<std::mutex> lock(m_serviceLock);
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
        bool bStopped = false;
        {
            std::lock_guard<std::mutex> lock(m_serviceLock);
            bStopped = m_bStopping;
            if (!bStopped)
                m_pService = service.get();
        }
        if (!bStopped) {
            CWindowSyncLibrary library(m_panel, m_bApplying);
            CSyncEngine engine(*service, library, state, threshold);
            outcome = engine.Run(GetCurrentTime());
            std::lock_guard<std::mutex> lock(m_serviceLock);
            m_pService = nullptr;
        }
        // What went through is kept even when a step failed.
        QString stateError;
        const bool bSaved = SaveSyncState(statePath, state, &stateError);
        // The text is made on the UI thread, where the strings are read.
        auto reason = std::make_unique<QString>();
        if (bStopped)
            *reason = QStringLiteral("stopped");
        else if (!outcome.bOk)
            *reason = outcome.strError;
        else if (!bSaved)
            *reason = stateError;
        PostMessage(m_wndEnded.GetSafeHwnd(), WM_SYNC_ENDED, 0, std::move(reason));
    });
    return true;
}

void CPanelSync::Ended(const QString& status)
{
    m_bRunning = false;
    m_strLastStatus = status;
    if (!m_bQuiet)
        ShowStatus(status);
    if (m_pFinishLoop)
        m_pFinishLoop->quit();
}

void CPanelSync::SyncAtQuit(int nWaitMs)
{
    m_bQuiet = true;
    m_pListeningTimer->stop();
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
        loop.exec();
    }
    m_pFinishLoop = nullptr;
    m_thread.Join();
}
