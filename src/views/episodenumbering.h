// The numbering of an episode as the episode list shows it in front of the title: its
// season and number ("S2 E5", "E12", "S3") and a mark for episodes that are not full ones
// ("Trailer", "Bonus"), from what the feed told of it (CEpisodeFeedInfo).
#pragma once

#include <QString>

struct CEpisodeFeedInfo;

class CEpisodeNumbering {
public:
    // The texts from the host's string resources; empty ones leave their part out.
    CEpisodeNumbering();

    // The numbering of an episode; empty when the feed gives none. Values no feed reader
    // keeps (an archive written by hand: a season of ten or more digits, a number that is not
    // a short decimal, an unknown type) are left out rather than shown.
    QString Text(const CEpisodeFeedInfo& info) const;

private:
    QString m_strSeasonEpisode; // season %1, number %2
    QString m_strEpisode;       // number %1
    QString m_strSeason;        // season %1
    QString m_strTrailer;
    QString m_strBonus;
};
