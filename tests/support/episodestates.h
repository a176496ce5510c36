// Episodes in given download states, with files where a downloaded one has its file, and
// the player calls that hand an episode over. SetEpisodeStates gives a podcast's episodes
// their states, in the podcast's episode order:
//   'D' downloaded audio with its file      'V' downloaded video with its file
//   'O' downloaded, neither audio nor video 'M' downloaded audio whose file is missing
//   'N' not downloaded                      'W' waiting    'X' downloading at 40 percent
#pragma once

#include "store/episode.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <iterator>
#include <string>
#include <vector>

inline CEpisode* EpisodeAt(const CPodcast& podcast, int i) { return *std::next(podcast.m_pEpisodes->begin(), i); }

inline int IndexOfEpisode(const CPodcast& podcast, const CEpisode* episode)
{
    int i = 0;
    for (const CEpisode* x : *podcast.m_pEpisodes) {
        if (x == episode)
            return i;
        ++i;
    }
    return -1;
}

// The episodes' files are folder/episode<i>.mp3 (.mp4 for video); folder must exist.
inline void SetEpisodeStates(CPodcast& podcast, const QString& folder, const std::string& states)
{
    ASSERT_EQ(states.size(), podcast.m_pEpisodes->size());
    for (std::size_t i = 0; i < states.size(); ++i) {
        CEpisode* e = EpisodeAt(podcast, static_cast<int>(i));
        const char c = states[i];
        e->m_strLocalPath = QStringLiteral("%1/episode%2.%3").arg(folder).arg(i).arg(c == 'V' ? "mp4" : "mp3");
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

// The calls of the recording player (fakeplayer.h) that hand episode over, at its podcast's
// speed (normal when none was chosen) and from its stored position (milliseconds).
inline std::vector<std::string> PlayCallsOf(const CEpisode* episode, int type = 4, bool wasPlaying = false)
{
    std::vector<std::string> calls{"IsPlaying"};
    if (wasPlaying)
        calls.push_back("MediaStop");
    calls.push_back("SetMediaFile " + episode->m_strLocalPath.toStdString() + " " + std::to_string(type));
    const qint64 speed = episode->m_pPodcast ? episode->m_pPodcast->m_nPlaybackSpeed : 0;
    calls.push_back("SetPlaySpeed " + std::to_string(speed > 0 ? speed : 100));
    calls.push_back("SetCurrentPos " + std::to_string(episode->m_nPosition * 1000));
    calls.push_back("MediaPlay");
    return calls;
}
