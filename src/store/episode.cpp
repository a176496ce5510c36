#include "store/episode.h"

#include "store/localpaths.h"
#include "store/podcast.h"

#include <QFileInfo>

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

BOOL CEpisode::HasUsableFile() const
{
    QString path;
    if (m_pPodcast) {
        // A starting worker may move the episode to another path under the podcast's lock.
        CSingleLock lock(m_pPodcast->m_lock);
        path = m_strLocalPath;
    } else {
        path = m_strLocalPath;
    }
    const QFileInfo file(path);
    return !path.isEmpty() && file.isFile() && file.size() > 0 ? 1 : 0;
}
