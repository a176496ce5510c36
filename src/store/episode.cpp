#include "store/episode.h"

#include "store/localpaths.h"
#include "store/podcast.h"

#include <QFileInfo>
#include <QList>
#include <QStringView>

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
    constexpr qsizetype kSummaryLength = 200;
    qsizetype cut = kSummaryLength;
    // Never half of a character outside the basic plane (an emoji): cut before it.
    if (description.size() > cut && description[cut - 1].isHighSurrogate() && description[cut].isLowSurrogate())
        --cut;
    QString summary = description.left(cut);
    if (description.size() > kSummaryLength)
        summary += QStringLiteral("...");
    summary.remove(u'\r');
    summary.remove(u'\n');
    return summary;
}

qint64 CEpisode::DurationSeconds(const QString& text)
{
    if (text.isEmpty())
        return -1;
    // The last three fields from the right: seconds, minutes, hours.
    qint64 total = 0;
    QStringView rest(text);
    for (const qint64 unit : {1, 60, 3600}) {
        const qsizetype colon = rest.lastIndexOf(u':');
        total += unit * DecimalToInt(rest.sliced(colon + 1));
        if (colon < 0)
            break;
        rest.truncate(colon);
    }
    return total < 0 ? -1 : total;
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
