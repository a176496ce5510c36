// The shell's main window as a user keeps it: failures named in the status bar, the menus
// with their keys, the remembered layout and the preferences.
#include "mainwnd.h"
#include "ui/panelfixture.h"

#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QRegularExpression>
#include <QStatusBar>

namespace {

class ShellWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_mainWnd.CreateShell());
        m_mainWnd.GetMainWindow()->show();
        PumpEvents();
    }

    CPanelEnvironment m_env;
    CMainWnd m_mainWnd;
};

} // namespace

TEST_F(ShellWindowTest, AFailedFetchIsNamedWithItsReasonInTheStatusBar)
{
    CLoopbackServer server;
    auto missing = server.ServeStatus("/missing.xml", 404);
    const QString url = server.url("/missing.xml");
    m_mainWnd.GetPanel().Subscribe(url);
    CPodcast* podcast = g_pPodcastList->GetPodcast(0);
    ASSERT_TRUE(PumpUntil([&] { return !m_mainWnd.GetStatusText().isEmpty(); }));
    EXPECT_EQ(m_mainWnd.GetStatusText(), url + QStringLiteral(": ") + CPodcastList::GetFailureText(*podcast));
}

// One name for the application everywhere, and the phone view named once.
TEST_F(ShellWindowTest, OneApplicationNameAndThePhoneNamedOnce)
{
    QMainWindow* window = m_mainWnd.GetMainWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Media Host"));
    // Captions of message boxes and dialogs that have none of their own.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), window->windowTitle());
    int phones = 0;
    for (const QDockWidget* dock : window->findChildren<QDockWidget*>())
        phones += dock->isVisible() && dock->windowTitle().contains(QStringLiteral("Phone"));
    // A heading of its own besides the dock's title (the folder path below names it too,
    // as a path).
    for (const QLabel* label : window->findChildren<QLabel*>())
        phones += label->isVisible() && label->text().remove(QRegularExpression(QStringLiteral("<[^>]*>"))) == QStringLiteral("Phone");
    EXPECT_EQ(phones, 1);
}
