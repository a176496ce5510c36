// A real podcast panel in an off-screen application, for the panel, view and shell tests:
// a temporary host folder (MEDIAHOST_HOME, so the archive and the downloads live there),
// an INI profile inside it, the resource chain of the host and of the panel, the scripted
// test host as the host main window, the scripted UI seam for prompts and menus, and a
// top-level window the panel lives in. Also helpers that write a prepared archive.
#pragma once

#include "eventloop.h"
#include "loopbackserver.h"
#include "mediafixtures.h"
#include "scriptedseam.h"
#include "testhost.h"
#include "uitest.h"

#include "download/downloadfolder.h"
#include "framework/core/profile.h"
#include "framework/core/resources.h"
#include "framework/core/timeutil.h"
#include "panel/panel.h"
#include "panel/panelglobals.h"
#include "store/archivecontents.h"
#include "store/episode.h"
#include "store/globals.h"
#include "store/podcast.h"
#include "store/podcastarchive.h"
#include "store/podcastdefs.h"
#include "store/settings.h"
#include "views/episodelist.h"
#include "views/podcastlist.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// How the loopback server sends a feed; with a gate, the body waits until the test opens it.
inline CLoopbackServer::Options FeedOptions(CLoopbackServer::GatePtr gate = nullptr)
{
    CLoopbackServer::Options options;
    options.contentType = "application/rss+xml";
    options.gate = std::move(gate);
    return options;
}

// The bytes of a second of tone as MP3, for enclosures the loopback server sends; empty
// when it cannot be made.
inline QByteArray ToneMp3()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.mp3"));
    QFile file(path);
    if (!WriteAudioFixture(path, FixtureFormat::Mp3) || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// What a podcast of a prepared archive holds.
struct CPreparedPodcast {
    QString strUrl;
    QString strTitle;
    QString strDescription;
    CTimeValue timePublished = 0;
    int nStatus = FETCH_OK;
    int nEpisodes = 0;
};

inline std::unique_ptr<CPodcast> MakePodcast(const CPreparedPodcast& def)
{
    auto podcast = std::make_unique<CPodcast>();
    podcast->m_strUrl = def.strUrl;
    podcast->m_strTitle = def.strTitle;
    podcast->m_strDescription = def.strDescription;
    podcast->m_timePublished = def.timePublished;
    podcast->m_nStatus = def.nStatus;
    podcast->m_bLoaded = TRUE;
    for (int i = 0; i < def.nEpisodes; ++i) {
        auto* episode = new CEpisode(podcast.get());
        episode->m_strTitle = QStringLiteral("%1 episode %2").arg(def.strTitle).arg(i + 1);
        episode->m_strUrl = QStringLiteral("%1/episode%2.mp3").arg(def.strUrl).arg(i + 1);
        episode->m_strFileName = QStringLiteral("episode%1.mp3").arg(i + 1);
        episode->m_strExtension = QStringLiteral("mp3");
        episode->m_nKind = MEDIA_AUDIO;
        episode->m_timePublished = def.timePublished + i * 86400;
        episode->m_strDuration.Set(QStringLiteral("00:0%1:00").arg(i % 10));
        podcast->m_pEpisodes->push_back(episode);
    }
    return podcast;
}

// Writes "podcast.dat" into the download root of the current MEDIAHOST_HOME.
inline void WritePreparedArchive(const std::vector<CPreparedPodcast>& podcasts, const QStringList& historyUrls = {})
{
    CArchiveContents contents;
    for (const CPreparedPodcast& def : podcasts)
        contents.m_arrPodcasts.push_back(MakePodcast(def));
    for (const QString& url : historyUrls) {
        auto item = std::make_unique<CHistoryItem>();
        item->m_strUrl = url;
        item->m_strTitle = url;
        item->m_timeAdded = 1700000000;
        contents.m_mapHistory[url] = std::move(item);
    }
    ASSERT_EQ(SavePodcastArchive(PodcastArchivePath(), contents).nStatus, ARCHIVE_OK);
}

// Reads "podcast.dat" back.
inline std::unique_ptr<CArchiveContents> ReadArchive()
{
    auto contents = std::make_unique<CArchiveContents>();
    LoadPodcastArchive(PodcastArchivePath(), *contents);
    return contents;
}

// The next modal dialog is ended as if the user pressed the button with this id.
inline void AnswerNextDialog(CScriptedUiSeam& seam, int nButton)
{
    seam.m_dialogScripts.push_back([nButton](CDialog& dlg) { ClickDlgButton(dlg, nButton); });
}

class CPanelEnvironment {
public:
    CPanelEnvironment()
    {
        qputenv("MEDIAHOST_HOME", m_home.path().toLocal8Bit());
        AfxAddResourceModule(QStringLiteral(":/host"));
        AfxAddResourceModule(QStringLiteral(":/podcast"));
        m_profile = std::make_unique<CIniProfile>(m_home.filePath(QStringLiteral("mediahost.ini")));
        AfxSetProfile(m_profile.get());
        // No scheduled update of every feed and no automatic download, unless a test asks.
        m_profile->WriteProfileString(SECTION_POD_STATUS, ENTRY_EPISODES_CHECK_TIME,
                                      FormatLocalTime(GetCurrentTime(), PROFILE_DATE_FORMAT));
        m_profile->WriteProfileInt(SECTION_POD_STATUS, ENTRY_EPISODES_DOWNLOAD, 2);
        // The first appearance is tested where a test says so.
        g_bFirstShowDone = true;
    }
    ~CPanelEnvironment()
    {
        AfxSetProfile(nullptr);
        qunsetenv("MEDIAHOST_HOME");
    }
    CPanelEnvironment(const CPanelEnvironment&) = delete;
    CPanelEnvironment& operator=(const CPanelEnvironment&) = delete;

    QString Home() const { return m_home.path(); }
    IAppProfile& Profile() { return *m_profile; }

    CTestHost m_host;
    CScriptedUiSeam m_seam;

private:
    QTemporaryDir m_home;
    std::unique_ptr<CIniProfile> m_profile;
};

// The panel fills the host window's client area.
class CPanelTest : public ::testing::Test {
protected:
    static constexpr int nHostWidth = 900;
    static constexpr int nHostHeight = 700;

    void TearDown() override { DestroyPanel(); }

    CPodcastPanel& CreatePanel(const CRect& rect = CRect{0, 0, nHostWidth, nHostHeight})
    {
        m_pPanel = std::make_unique<CPodcastPanel>();
        EXPECT_TRUE(m_pPanel->Create(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, &m_wndHost, 0));
        PumpEvents();
        return *m_pPanel;
    }
    // Destroys the panel the way the host does (its lists save the archive).
    void DestroyPanel()
    {
        m_pPanel.reset();
        PumpEvents();
    }

    CPodcastList& Podcasts() { return *g_pPodcastList; }
    CEpisodeList& Episodes() { return *g_pEpisodeList; }

    CPanelEnvironment m_env;
    uitest::CHostWnd m_wndHost{nHostWidth, nHostHeight};
    std::unique_ptr<CPodcastPanel> m_pPanel;
};
