#include "mainwnd.h"

#include "playerwnd.h"

#include "store/podcastdefs.h"

#include <QApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>

namespace {

// How long a status note stays, in milliseconds.
constexpr int nStatusNoteMs = 15000;

QSize InitialSize()
{
    QSize size(1000, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    return size;
}

} // namespace

BEGIN_MESSAGE_MAP(CMainWnd, CWnd)
    ON_MESSAGE(WM_HOST_NEW_FILES, OnHostNewFiles)
    ON_MESSAGE(WM_HOST_LIST_CREATED, OnHostListCreated)
    ON_COMMAND(ID_HOST_STOP_PLAYBACK, OnHostStopPlayback)
END_MESSAGE_MAP()

CMainWnd::CMainWnd() = default;

CMainWnd::~CMainWnd()
{
    // The panel goes first, while the player it plays through and this window still exist;
    // then this window, while this object is whole; then the Qt main window with the player.
    m_panel.DestroyWindow();
    m_panel.SetBrellinPlayer(nullptr);
    if (AfxGetMainWnd() == GetSafeHwnd())
        AfxSetMainWnd(0);
    DestroyWindow();
    m_pPlayer = nullptr;
    m_pMainWindow.reset();
}

BOOL CMainWnd::CreateShell()
{
    m_pMainWindow = std::make_unique<QMainWindow>();
    m_pMainWindow->setWindowTitle(QStringLiteral("Media Host"));
    m_pMainWindow->resize(InitialSize());
    if (!m_wndFrame.SubclassWidget(m_pMainWindow.get()))
        return FALSE;

    m_pPlayer = new CPlayerWnd;
    auto* dock = new QDockWidget(QStringLiteral("Player"), m_pMainWindow.get());
    dock->setObjectName(QStringLiteral("playerDock"));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setWidget(m_pPlayer);
    m_pMainWindow->addDockWidget(Qt::BottomDockWidgetArea, dock);

    CreateMenus();
    m_pMainWindow->statusBar()->showMessage(QString());

    // The host main window is known before the panel exists: its lists announce themselves
    // to it while they are created.
    const QSize size = m_pMainWindow->size();
    if (!CreateEx(0, QString(), WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect{0, 0, size.width(), size.height()},
                  &m_wndFrame, 0))
        return FALSE;
    m_pMainWindow->setCentralWidget(GetWidget());
    return m_panel.GetSafeHwnd() != 0;
}

int CMainWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    AfxSetMainWnd(GetSafeHwnd());
    m_panel.SetBrellinPlayer(m_pPlayer);
    CRect rcClient;
    GetClientRect(&rcClient);
    if (!m_panel.Create(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rcClient, this, 0))
        return -1;
    return 0;
}

void CMainWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    if (m_panel.GetSafeHwnd())
        m_panel.MoveWindow(0, 0, cx, cy, TRUE);
}

void CMainWnd::CreateMenus()
{
    QMenu* podcast = m_pMainWindow->menuBar()->addMenu(QStringLiteral("&Podcast"));
    QAction* subscribe = podcast->addAction(QStringLiteral("&Add Podcast..."));
    subscribe->setObjectName(QStringLiteral("actionSubscribe"));
    subscribe->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    QObject::connect(subscribe, &QAction::triggered, [this] { OnFileSubscribe(); });
    podcast->addSeparator();
    QAction* quit = podcast->addAction(QStringLiteral("&Quit"));
    quit->setObjectName(QStringLiteral("actionQuit"));
    quit->setShortcut(QKeySequence::Quit);
    QObject::connect(quit, &QAction::triggered, m_pMainWindow.get(), &QMainWindow::close);
}

void CMainWnd::OnFileSubscribe()
{
    if (m_panel.GetSafeHwnd())
        m_panel.SendMessage(WM_PODCAST_OPEN_SETTING, 0, 0);
}

LRESULT CMainWnd::OnHostNewFiles(WPARAM, LPARAM lParam)
{
    // The list and its strings are ours now.
    std::unique_ptr<CStringList> files(reinterpret_cast<CStringList*>(lParam));
    if (!files || files->isEmpty())
        return 0;
    const QString first = QFileInfo(files->first()).fileName();
    ShowStatus(files->size() == 1 ? QStringLiteral("New episode downloaded: %1").arg(first)
                                  : QStringLiteral("%1 new episodes downloaded (%2, ...)").arg(files->size()).arg(first));
    return 0;
}

LRESULT CMainWnd::OnHostListCreated(WPARAM, LPARAM) { return 0; }

void CMainWnd::OnHostStopPlayback()
{
    if (m_pPlayer)
        m_pPlayer->MediaStop();
}

void CMainWnd::ShowStatus(const QString& strText)
{
    if (m_pMainWindow)
        m_pMainWindow->statusBar()->showMessage(strText, nStatusNoteMs);
}

QString CMainWnd::GetStatusText() const
{
    return m_pMainWindow ? m_pMainWindow->statusBar()->currentMessage() : QString();
}
