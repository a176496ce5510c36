// The shell's main window as a user keeps it: failures named in the status bar, the menus
// with their keys, the remembered layout and the preferences.
#include "mainwnd.h"
#include "ui/panelfixture.h"

#include <QMainWindow>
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
