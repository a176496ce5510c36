#include "store/episode.h"

#include "store/localpaths.h"
#include "store/podcast.h"

CEpisode::CEpisode(CPodcast* podcast) : m_pPodcast(podcast) {}

CEpisode::~CEpisode()
{
    // A worker that has not been joined yet may still claim a path for this record: join it
    // before the path is released, so the registry never keeps a destroyed record.
    m_hThread.Join();
    GetLocalPaths().Release(this);
}

QString CEpisode::MakeSummary(const QString& description)
{
    QString summary = description.left(200);
    if (description.size() > 200)
        summary += QStringLiteral("...");
    summary.remove(u'\r');
    summary.remove(u'\n');
    return summary;
}
