#include "store/episode.h"

#include "store/localpaths.h"
#include "store/podcast.h"

CEpisode::CEpisode(CPodcast* podcast) : m_pPodcast(podcast) {}

CEpisode::~CEpisode()
{
    // A worker still running is told to stop before it is waited for (its transfer aborts at
    // the next callback), and joined before the path is released, so the registry never
    // keeps a destroyed record. Owners cancel through their podcast first, which also does
    // the queue's bookkeeping; this is the last guard.
    m_bCancel = 1;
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
