// A real panel showing one podcast of four episodes, with the recording fake player as the
// host's player. SetStates gives the episodes their states (episodestates.h).
#pragma once

#include "episodestates.h"
#include "fakeplayer.h"
#include "ui/panelfixture.h"

#include <QDir>
#include <QFile>
#include <string>
#include <vector>

class CPlaybackTest : public CPanelTest {
protected:
    static constexpr int nEpisodes = 4;

    void SetUp() override
    {
        WritePreparedArchive({{QStringLiteral("http://feeds.test/play"), QStringLiteral("Play"), {}, 1715000000,
                               FETCH_OK, nEpisodes}});
        CreatePanel();
        m_pPodcast = Podcasts().GetPodcast(0);
        ASSERT_NE(m_pPodcast, nullptr);
        Episodes().ShowPodcast(m_pPodcast);
        m_pPanel->SetBrellinPlayer(&m_player);
        QDir().mkpath(FilesFolder());
    }
    void TearDown() override
    {
        CPanelTest::TearDown();
        g_pPlayer = nullptr;
        g_pNowPlaying = nullptr;
        g_pPlayTarget = nullptr;
    }

    QString FilesFolder() const { return m_env.Home() + QStringLiteral("/files"); }

    CEpisode* Episode(int i) const { return EpisodeAt(*m_pPodcast, i); }
    int IndexOf(const CEpisode* e) const { return IndexOfEpisode(*m_pPodcast, e); }
    void SetStates(const std::string& states) { SetEpisodeStates(*m_pPodcast, FilesFolder(), states); }

    // Selects exactly the episodes of these indexes (podcast order).
    void Select(const std::vector<int>& indexes)
    {
        Episodes().SetItemState(-1, 0, LVIS_SELECTED);
        for (int i : indexes) {
            for (int row = 0; row < Episodes().GetItemCount(); ++row)
                if (reinterpret_cast<CEpisode*>(Episodes().GetItemData(row)) == Episode(i))
                    Episodes().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        }
    }

    // The calls that hand episode i to the player from its start.
    std::vector<std::string> PlayCalls(int i, int type = 4, bool wasPlaying = false) const
    {
        return PlayCallsOf(Episode(i), type, wasPlaying);
    }

    CFakePlayWnd m_player;
    CPodcast* m_pPodcast = nullptr;
};
