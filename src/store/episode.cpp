#include "store/episode.h"

#include "store/podcast.h"

CEpisode::CEpisode(CPodcast* podcast) : m_pPodcast(podcast) {}

CEpisode::~CEpisode() = default; // m_hThread joins a worker that has not been joined yet

QString CEpisode::MakeSummary(const QString& description)
{
    QString summary = description.left(200);
    if (description.size() > 200)
        summary += QStringLiteral("...");
    summary.remove(u'\r');
    summary.remove(u'\n');
    return summary;
}
