// A real episode list for the command and drag tests: a shown top-level frame that is the
// host's main window (it passes every host message on to the scripted test host, which
// records and answers them), the list inside it, the scripted UI seam, the host's and the
// system's resources, and a podcast whose downloaded episodes have real files in a
// temporary folder.
#pragma once

#include "eventloop.h"
#include "ui/panelfixture.h"
#include "ui/scriptedseam.h"
#include "ui/testhost.h"
#include "ui/uitest.h"

#include "framework/core/resources.h"
#include "store/episode.h"
#include "store/globals.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"
#include "views/episodelist.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

// The host's main window as the user sees it: a frame on the screen. Host messages and the
// stop-playback command go on to the test host; everything else is the frame's own.
class CForwardingMainWnd : public uitest::CHostWnd {
public:
    explicit CForwardingMainWnd(CTestHost& host) : CHostWnd(800, 500), m_host(host), m_hPrevious(AfxGetMainWnd())
    {
        AfxSetMainWnd(GetSafeHwnd());
    }
    ~CForwardingMainWnd() override { AfxSetMainWnd(m_hPrevious); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        const bool bHostMessage = message >= WM_HOST_SEND_TO_PHONE && message <= WM_HOST_PLAY_REQUEST;
        const bool bStopCommand = message == WM_COMMAND && LOWORD(wParam) == ID_HOST_STOP_PLAYBACK;
        if (bHostMessage || bStopCommand)
            return ::SendMessage(m_host.GetSafeHwnd(), message, wParam, lParam);
        return CHostWnd::WindowProc(message, wParam, lParam);
    }

private:
    CTestHost& m_host;
    HWND m_hPrevious;
};

struct CEpisodeState {
    int nStatus = EPISODE_NONE;
    int nKind = MEDIA_AUDIO;
    bool bFile = false; // a file exists at the episode's local path
    int nPercent = 0;
};

class EpisodeCommandsTest : public ::testing::Test {
protected:
    static constexpr UINT nListID = 11501;

    void SetUp() override
    {
        static const bool bResources = [] {
            AfxAddResourceModule(QStringLiteral(":/host"));
            AfxAddResourceModule(QStringLiteral(":/podcast"));
            return true;
        }();
        (void)bResources;
        ASSERT_TRUE(m_dir.isValid());
        NewPodcast();
        ASSERT_TRUE(m_list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect{0, 0, 760, 400}, &m_wndMain, nListID));
    }

    void TearDown() override
    {
        m_list.ShowPodcast(nullptr);
        if (m_pPodcast)
            m_pPodcast->CancelDownloads(*m_pPodcast->m_pEpisodes);
        g_pPlayTarget = nullptr;
        g_pNowPlaying = nullptr;
    }

    // A fresh podcast for the next case of a table: the old one's rows, downloads and
    // records go, and the host and the seam forget what they saw.
    void Reset()
    {
        TearDown();
        NewPodcast();
        m_host.Clear();
        m_seam.m_prompts.clear();
        m_seam.m_answers.clear();
    }

    // Adds episodes in list order (all published at different times, newest first), shows
    // the podcast and selects the rows given.
    std::vector<CEpisode*> Show(const std::vector<CEpisodeState>& states, const std::vector<int>& selected)
    {
        std::vector<CEpisode*> episodes;
        for (size_t i = 0; i < states.size(); ++i) {
            const CEpisodeState& def = states[i];
            auto* e = new CEpisode(m_pPodcast.get());
            e->m_strTitle = QStringLiteral("Episode %1").arg(i + 1);
            e->m_strDescription = QStringLiteral("About episode %1").arg(i + 1);
            e->m_timePublished = 1700000000 - static_cast<CTimeValue>(i) * 86400;
            e->m_nStatus = def.nStatus;
            e->m_nKind = def.nKind;
            e->m_nPercent = def.nPercent;
            // Named per showing: the files of an earlier case of a table stay behind.
            e->m_strLocalPath = m_dir.filePath(QStringLiteral("show%1-episode%2.%3")
                                                   .arg(m_nShown)
                                                   .arg(i + 1)
                                                   .arg(def.nKind == MEDIA_VIDEO ? "mp4" : "mp3"));
            if (def.bFile) {
                QFile f(e->m_strLocalPath);
                EXPECT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("not really media");
            }
            m_pPodcast->m_pEpisodes->push_back(e);
            episodes.push_back(e);
        }
        ++m_nShown;
        m_list.ShowPodcast(m_pPodcast.get());
        Select(selected);
        return episodes;
    }

    void Select(const std::vector<int>& rows)
    {
        m_list.SetItemState(-1, 0, LVIS_SELECTED);
        for (int row : rows)
            m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }

    void Command(UINT nID) { m_list.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nID), 0), 0); }

    // Opens the context menu (choosing nothing unless told) and returns what was shown.
    const CTrackedMenu* ContextMenu(UINT nChoice = 0)
    {
        const size_t nBefore = m_seam.m_menus.size();
        m_seam.m_menuChoices.push_back(nChoice);
        m_list.SendMessage(WM_CONTEXTMENU, m_list.GetSafeHwnd(), PointToLParam(CPoint{100, 100}));
        m_seam.m_menuChoices.clear();
        return m_seam.m_menus.size() > nBefore ? &m_seam.m_menus.back() : nullptr;
    }

    QString Path(const CEpisode* e) const { return e->m_strLocalPath; }

    void NewPodcast()
    {
        m_pPodcast = std::make_unique<CPodcast>();
        m_pPodcast->m_strTitle = QStringLiteral("Morning Show");
        // A folder name with the characters a shell would act on.
        m_pPodcast->m_strFolder = m_dir.path() + QStringLiteral("/Morning Show, 1 & 2 $(touch x)/");
    }

    QTemporaryDir m_dir;
    CTestHost m_host;
    CScriptedUiSeam m_seam;
    CForwardingMainWnd m_wndMain{m_host};
    std::unique_ptr<CPodcast> m_pPodcast;
    CEpisodeList m_list;
    int m_nShown = 0;
};
