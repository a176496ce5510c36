// The shell asked to end by a signal (a logout, kill, Ctrl+C) ends its run from wherever its
// event loop is, a modal dialog's included: the main window goes down and the archive keeps
// the subscription the run made.
#include "mainwnd.h"
#include "quitonsignal.h"
#include "ui/panelfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include <csignal>
#include <functional>
#include <unistd.h>

namespace {

class QuitOnSignalTest : public ::testing::Test {
protected:
    void SetUp() override { QuitOnTerminationSignals(); }
    void TearDown() override
    {
        // The test process ends by these signals again.
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            std::signal(signal, SIG_DFL);
    }

    CPanelEnvironment m_env;
};

// Sends the signal once a modal window is up (a dialog of the framework or of Qt).
void SignalWhenModal(int signal)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, signal] {
        if (!QApplication::activeModalWidget())
            return;
        poll->deleteLater();
        ::kill(::getpid(), signal);
    });
    poll->start(10);
}

} // namespace

TEST_F(QuitOnSignalTest, ASignalEndsTheRunAlsoWhileAModalDialogIsOpen)
{
    struct Row {
        const char* name;
        int signal;
        std::function<void(CMainWnd&)> open;
    };
    const Row rows[] = {
        {"the subscribe dialog", SIGTERM, [](CMainWnd& w) { w.OnFileSubscribe(); }},
        {"the preferences", SIGINT, [](CMainWnd& w) { w.OnPreferences(); }},
        {"no dialog", SIGHUP, nullptr},
    };
    const QString feeds[] = {QStringLiteral(PODCAST_FIXTURES "/feeds/atom.xml"),
                             QStringLiteral(PODCAST_FIXTURES "/feeds/libsyn-revolutions.xml"),
                             QStringLiteral(PODCAST_FIXTURES "/feeds/libsyn-internetbox.xml")};
    size_t subscribed = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto mainWnd = std::make_unique<CMainWnd>();
        ASSERT_TRUE(mainWnd->CreateShell());
        mainWnd->GetMainWindow()->show();
        // A subscription of this run, read before the signal comes.
        mainWnd->GetPanel().Subscribe(feeds[subscribed]);
        ++subscribed;
        ASSERT_TRUE(PumpUntil([&] {
            const auto podcasts = g_pPodcastList->GetPodcasts();
            return podcasts.size() == subscribed && !podcasts.back()->m_bFetching;
        }));

        // The subscribe dialog stays open for the signal: its script does not end it.
        m_env.m_seam.m_dialogScripts.push_back([](CDialog&) {});
        bool opened = false;
        QTimer::singleShot(0, qApp, [&] {
            opened = true;
            if (!row.open) {
                ::kill(::getpid(), row.signal);
                return;
            }
            SignalWhenModal(row.signal);
            row.open(*mainWnd);
        });
        // A bound against a run that does not end: then the test ends it.
        bool ended = true;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            ended = false;
            while (QWidget* modal = QApplication::activeModalWidget())
                modal->hide();
            QApplication::exit(0);
        });
        watchdog.start(30000);
        QApplication::exec();
        watchdog.stop();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(ended);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

        // The main window goes as at any end of a run; the panel saves on its way.
        mainWnd.reset();
        const auto archive = ReadArchive();
        ASSERT_EQ(archive->m_arrPodcasts.size(), subscribed);
        EXPECT_EQ(archive->m_arrPodcasts.back()->m_strUrl, feeds[subscribed - 1]);
    }
}
