// A real panel showing one podcast of four episodes, with the recording fake player as the
// host's player. SetStates gives the episodes their states, in the podcast's episode order:
//   'D' downloaded audio with its file      'V' downloaded video with its file
//   'O' downloaded, neither audio nor video 'M' downloaded audio whose file is missing
//   'N' not downloaded                      'W' waiting    'X' downloading at 40 percent
#pragma once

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

    CEpisode* Episode(int i) const { return *std::next(m_pPodcast->m_pEpisodes->begin(), i); }
    int IndexOf(const CEpisode* e) const
    {
        int i = 0;
        for (const CEpisode* x : *m_pPodcast->m_pEpisodes) {
            if (x == e)
                return i;
            ++i;
        }
        return -1;
    }

    void SetStates(const std::string& states)
    {
        ASSERT_EQ(states.size(), static_cast<std::size_t>(nEpisodes));
        for (int i = 0; i < nEpisodes; ++i) {
            CEpisode* e = Episode(i);
            const char c = states[static_cast<std::size_t>(i)];
            e->m_strLocalPath = QStringLiteral("%1/episode%2.%3").arg(FilesFolder()).arg(i).arg(c == 'V' ? "mp4" : "mp3");
            QFile::remove(e->m_strLocalPath);
            e->m_nKind = c == 'V' ? MEDIA_VIDEO : c == 'O' ? MEDIA_DOCUMENT : MEDIA_AUDIO;
            e->m_nPercent = 0;
            switch (c) {
            case 'N': e->m_nStatus = EPISODE_NONE; break;
            case 'W': e->m_nStatus = EPISODE_WAITING; break;
            case 'X':
                e->m_nStatus = EPISODE_DOWNLOADING;
                e->m_nPercent = 40;
                break;
            default: e->m_nStatus = EPISODE_DOWNLOADED; break;
            }
            if (c == 'D' || c == 'V' || c == 'O') {
                QFile file(e->m_strLocalPath);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("media");
            }
        }
    }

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
        std::vector<std::string> calls{"IsPlaying"};
        if (wasPlaying)
            calls.push_back("MediaStop");
        calls.push_back("SetMediaFile " + Episode(i)->m_strLocalPath.toStdString() + " " + std::to_string(type));
        calls.push_back("SetCurrentPos 0");
        calls.push_back("MediaPlay");
        return calls;
    }

    CFakePlayWnd m_player;
    CPodcast* m_pPodcast = nullptr;
};
