#include "store/episode.h"

#include "download/localpaths.h"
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
