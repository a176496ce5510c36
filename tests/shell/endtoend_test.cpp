// The shell as a new user meets it: its main window subscribes through the menu to the
// demo feed on the loopback server, downloads an episode, plays it with the Space key,
// converts it and hands the result and the episode to the phone, with the menus enabled
// by the panel's update handlers on the way.
#include "mainwnd.h"
#include "ui/panelfixture.h"

#include "demofeedserver.h"
#include "hosttransfer.h"
#include "phoneview.h"
#include "playerwnd.h"
#include "sendtargets.h"
#include "spawnedprocess.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Runs the update handlers of the menu holding the action, as opening it does.
bool EnabledInMenu(QAction* action)
{
    auto* menu = qobject_cast<QMenu*>(action->parent());
    EXPECT_NE(menu, nullptr);
    if (menu)
        emit menu->aboutToShow();
    return action->isEnabled();
}

int RowOf(CEpisodeList& list, const CEpisode* episode)
{
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (reinterpret_cast<const CEpisode*>(list.GetItemData(row)) == episode)
            return row;
    return -1;
}

QStringList PhoneFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class EndToEndTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        g_pNowPlaying = nullptr;
        g_pPlayTarget = nullptr;
    }

    CPanelEnvironment m_env;
    CDemoFeedServer m_server;
};

TEST_F(EndToEndTest, SubscribeDownloadPlayConvertAndSendToThePhone)
{
    // Any free port: a demo started by the user may hold the usual one.
    const QString feedUrl = m_server.Start(0);
    ASSERT_FALSE(feedUrl.isEmpty()) << m_server.GetError().toStdString();

    CMainWnd mainWnd;
    ASSERT_TRUE(mainWnd.CreateShell());
    mainWnd.GetMainWindow()->show();
    PumpEvents();
    CEpisodeList& episodes = *g_pEpisodeList;
    CPodcastList& podcasts = *g_pPodcastList;
    EXPECT_FALSE(EnabledInMenu(mainWnd.FindAction(QStringLiteral("actionEditSelectAll"))));

    // Subscribe through the menu and the subscribe dialog.
    m_env.m_seam.m_dialogScripts.push_back([feedUrl](CDialog& dlg) {
        auto* combo = qobject_cast<QComboBox*>(dlg.GetDlgItem(11506)->GetWidget());
        ASSERT_NE(combo, nullptr);
        combo->setEditText(feedUrl);
        ClickDlgButton(dlg, IDOK);
    });
    mainWnd.FindAction(QStringLiteral("actionSubscribe"))->trigger();
    EXPECT_EQ(m_env.m_seam.m_dialogsShown, (std::vector<UINT>{11504}));
    ASSERT_EQ(podcasts.GetItemCount(), 1);
    CPodcast* podcast = podcasts.GetPodcast(0);
    ASSERT_TRUE(PumpUntil([&] { return !podcast->m_bFetching && podcast->m_bLoaded; }));
    ASSERT_EQ(podcast->m_nStatus, FETCH_OK);
    EXPECT_EQ(podcast->m_strTitle, QStringLiteral("Tone Talk (demo)"));
    ASSERT_EQ(episodes.m_pShownPodcast, podcast);
    ASSERT_GE(episodes.GetItemCount(), 3);

    // Download one episode with the panel's Get button.
    CEpisode* episode = nullptr;
    for (CEpisode* e : *podcast->m_pEpisodes)
        if (!episode && e->m_nStatus.load() == EPISODE_NONE)
            episode = e;
    ASSERT_NE(episode, nullptr);
    episodes.SetItemState(-1, 0, LVIS_SELECTED);
    episodes.SetItemState(RowOf(episodes, episode), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_FALSE(EnabledInMenu(mainWnd.FindAction(QStringLiteral("actionToPhone"))));
    mainWnd.GetPanel().SendMessage(WM_COMMAND, ID_PODCAST_GET);
    ASSERT_TRUE(PumpUntil([&] { return episode->m_nStatus.load() == EPISODE_DOWNLOADED; }));
    ASSERT_TRUE(PumpUntil([&] { return mainWnd.GetNewFileListCount() > 0; }));
    const QString localPath = episode->m_strLocalPath;
    EXPECT_GT(QFileInfo(localPath).size(), 0);
    EXPECT_TRUE(mainWnd.GetStatusText().contains(QFileInfo(localPath).fileName())) << mainWnd.GetStatusText().toStdString();
    EXPECT_TRUE(EnabledInMenu(mainWnd.FindAction(QStringLiteral("actionEditSound"))));
    EXPECT_TRUE(EnabledInMenu(mainWnd.FindAction(QStringLiteral("actionEditRemove"))));
    EXPECT_TRUE(EnabledInMenu(mainWnd.FindAction(QStringLiteral("actionToPhone"))));

    // Space plays it in the host's player; the menu's stop forgets it again.
    episodes.SetFocus();
    uitest::Key(episodes.GetWidget(), Qt::Key_Space);
    EXPECT_EQ(g_pNowPlaying, episode);
    EXPECT_EQ(mainWnd.GetPlayer()->GetMediaFile(), localPath);
    EXPECT_EQ(mainWnd.GetPlayer()->GetMediaType(), PLAYER_MEDIA_AUDIO);
    EXPECT_EQ(mainWnd.GetPanel().m_pPlayPodcast, podcast);
    mainWnd.FindAction(QStringLiteral("actionStop"))->trigger();
    EXPECT_EQ(g_pNowPlaying, nullptr);
    EXPECT_EQ(mainWnd.GetPanel().m_pPlayPodcast, nullptr);

    // Convert it (the first format and rate) and hand the result to the host: it lands on
    // the phone, the host's default target.
    const QString phoneFolder = mainWnd.GetSendTargets()->GetPhone().GetFolder();
    const QString converted = QFileInfo(localPath).completeBaseName() + QStringLiteral(".aac");
    m_env.m_seam.m_dialogScripts.push_back([](CDialog& dlg) { ClickDlgButton(dlg, IDOK); });
    m_env.m_seam.m_dialogScripts.push_back([](CDialog&) {});
    m_env.m_seam.m_answers.push_back(IDYES);
    episodes.SendMessage(WM_COMMAND, ID_EPISODE_CONVERT);
    EXPECT_EQ(m_env.m_seam.m_dialogsShown, (std::vector<UINT>{11504, 11574, 11575}));
    EXPECT_GT(QFileInfo(QFileInfo(localPath).dir().filePath(converted)).size(), 0);
    EXPECT_EQ(PhoneFiles(phoneFolder), QStringList{converted});

    // The phone command of the playback menu sends the episode itself, named after its
    // podcast and title.
    mainWnd.FindAction(QStringLiteral("actionToPhone"))->trigger();
    QStringList expected{converted, podcast->m_strTitle + QStringLiteral(" - ") + episode->m_strTitle + QStringLiteral(".mp3")};
    expected.sort();
    EXPECT_EQ(PhoneFiles(phoneFolder), expected);
    auto* phoneList = mainWnd.GetPhoneView()->findChild<QTreeWidget*>(QLatin1String(CPhoneView::kListName));
    ASSERT_NE(phoneList, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return phoneList->topLevelItemCount() == 2; }));
    EXPECT_TRUE(mainWnd.GetStatusText().contains(QStringLiteral("Phone"))) << mainWnd.GetStatusText().toStdString();
}

TEST_F(EndToEndTest, PlayerButtonsDriveThePanelsPlayOperations)
{
    CMainWnd mainWnd;
    ASSERT_TRUE(mainWnd.CreateShell());
    mainWnd.GetMainWindow()->show();
    PumpEvents();
    // Nothing selected: the panel has nothing to play and the player stays empty.
    EXPECT_EQ(mainWnd.OnPlayerPlay(), 0);
    EXPECT_EQ(mainWnd.OnPlayerNext(PLAY_NORMAL), 0);
    EXPECT_EQ(mainWnd.OnPlayerStop(), 0);
    EXPECT_TRUE(mainWnd.GetPlayer()->GetMediaFile().isEmpty());
    // The host's play request comes back as the panel's play operation.
    EXPECT_EQ(SendMessage(mainWnd.GetSafeHwnd(), WM_HOST_PLAY_REQUEST, 0, 0), 0);
    EXPECT_EQ(g_pNowPlaying, nullptr);
    // The play-mode menu sets the player's mode.
    mainWnd.FindAction(QStringLiteral("actionMode%1").arg(PLAY_SHUFFLE))->trigger();
    EXPECT_EQ(mainWnd.GetPlayer()->GetPlayMode(), PLAY_SHUFFLE);
}

// "mediahost --demo" as a program: a fresh user gets the sample podcast subscribed and its
// newest episode downloaded; a second start keeps the one subscription.
// A port on 127.0.0.1 that is free now (the kernel's choice for port 0).
static int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

TEST(EndToEndProgram, DemoSubscribesOnceAndDownloadsTheSamplePodcast)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MEDIAHOST_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A port of this test's own for both runs: other tests may hold the usual demo port.
    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    env.insert(QStringLiteral("MEDIAHOST_DEMO_PORT"), QString::number(port));
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        CSpawnedProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(MEDIAHOST_PATH),
                      {QStringLiteral("--demo"), QStringLiteral("--screenshot"), home.filePath(QStringLiteral("demo.png"))});
        // A bound against a hang, not a timing.
        ASSERT_TRUE(process.waitForFinished(180000));
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        EXPECT_TRUE(QImage(home.filePath(QStringLiteral("demo.png"))).width() > 0);

        qputenv("MEDIAHOST_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
        const auto archive = ReadArchive();
        qunsetenv("MEDIAHOST_HOME");
        ASSERT_EQ(archive->m_arrPodcasts.size(), 1u);
        const CPodcast& podcast = *archive->m_arrPodcasts[0];
        EXPECT_EQ(podcast.m_strTitle, QStringLiteral("Tone Talk (demo)"));
        EXPECT_TRUE(podcast.m_strUrl.startsWith(QStringLiteral("http://127.0.0.1:"))) << podcast.m_strUrl.toStdString();
        const auto downloaded = std::count_if(podcast.m_pEpisodes->begin(), podcast.m_pEpisodes->end(),
                                              [](const CEpisode* e) { return e->m_nStatus.load() == EPISODE_DOWNLOADED; });
        EXPECT_GE(downloaded, 1);
    }
}

TEST_F(EndToEndTest, MainWindowAnswersTheTransferMessagesWithItsPhoneView)
{
    CMainWnd mainWnd;
    ASSERT_TRUE(mainWnd.CreateShell());
    mainWnd.GetMainWindow()->show();
    PumpEvents();
    const HWND hMain = mainWnd.GetSafeHwnd();

    int flag = 1;
    EXPECT_EQ(SendMessage(hMain, WM_HOST_CAN_SEND, reinterpret_cast<WPARAM>(&flag), 0), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(SendMessage(hMain, WM_HOST_QUERY_PHONE, 0, 0), 1);
    CStringList targets;
    SendMessage(hMain, WM_HOST_GET_TARGETS, reinterpret_cast<WPARAM>(&targets), 1);
    EXPECT_EQ(targets, (CStringList{CSendTargets::Header(), CSendTargets::PhoneName(), CSendTargets::MusicName()}));

    // A drag over the phone view lands on the phone; elsewhere in the window on nothing.
    CPhoneView* phone = mainWnd.GetPhoneView();
    struct Case {
        const char* where;
        QPoint point;
        LRESULT answer;
    };
    const Case cases[] = {
        {"phone view", phone->mapToGlobal(QPoint(2, 2)), HOST_DROP_PHONE},
        {"panel", mainWnd.GetPanel().GetWidget()->mapToGlobal(QPoint(20, 20)), HOST_DROP_NONE},
    };
    for (const Case& c : cases) {
        const CPoint point{c.point.x(), c.point.y()};
        char16_t name[HOST_DROP_TARGET_CHARS] = {};
        EXPECT_EQ(SendMessage(hMain, WM_HOST_DROP_QUERY, reinterpret_cast<WPARAM>(&point), reinterpret_cast<LPARAM>(name)),
                  c.answer)
            << c.where;
    }

    // What a drop on the phone hands over arrives in the phone's folder.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dropped.mp3"));
    ASSERT_TRUE(WriteAudioFixture(file, FixtureFormat::Mp3));
    const CStringList paths{file};
    SendMessage(hMain, WM_HOST_SEND_FILES_TO, HOST_DROP_PHONE, reinterpret_cast<LPARAM>(&paths));
    EXPECT_EQ(PhoneFiles(mainWnd.GetSendTargets()->GetPhone().GetFolder()), QStringList{QStringLiteral("dropped.mp3")});
}
