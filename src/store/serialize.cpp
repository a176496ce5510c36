// Archive form of the records: the field order and encodings of "podcast.dat".
#include "framework/core/archive.h"
#include "store/archiveextension.h"
#include "store/archivesnapshot.h"
#include "store/episode.h"
#include "store/historyitem.h"
#include "store/localpaths.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include <memory>

void CPodcast::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        WritePodcastRecord(ar, TakePodcastSnapshot(*this));
        return;
    }
    ar >> m_strTitle >> m_strDescription >> m_strUrl >> m_strServer >> m_strFolder >> m_nStatus
        >> m_timePublished;
    const quint32 count = ar.ReadCount32();
    for (quint32 i = 0; i < count; ++i) {
        // Owned here until read whole: an episode cut off by an error is not kept.
        auto episode = std::make_unique<CEpisode>(this);
        episode->Serialize(ar);
        m_pEpisodes->push_back(episode.release());
    }
}

void CEpisode::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        WriteEpisodeRecord(ar, TakeEpisodeSnapshot(*this));
        return;
    }
    qint32 kind = 0;
    qint64 size = 0;
    qint32 status = 0;
    QString duration;
    qint32 result = 0;
    ar >> m_strTitle >> m_strDescription >> m_strFileName >> m_strExtension >> m_strUrl >> kind
        >> m_strReserved >> size >> status >> m_strLocalPath >> duration >> result;
    // Files of version 1 have no summary field: it is rebuilt from the description.
    if (ar.GetFileVersion() >= 2)
        ar >> m_strSummary;
    else
        m_strSummary = MakeSummary(m_strDescription);
    ar >> m_timePublished;
    m_nKind = kind;
    m_nSize = size;
    m_nStatus = status;
    m_strDuration = duration;
    m_nResult = result;
    // A stored path stays as it is, even one that an older archive gave two episodes; the
    // registry keeps new episodes off it, and a download of either moves that one aside.
    GetLocalPaths().Register(this, m_strLocalPath);
    // A downloaded episode's file is its own: a later download of it may replace it, and a
    // cancelled one gives it back.
    if (m_nStatus.load() == EPISODE_DOWNLOADED) {
        m_strOwnFile = m_strLocalPath;
        m_bOwnFileGood = true;
    }
}

CEpisodeSnapshot TakeEpisodeSnapshot(const CEpisode& episode)
{
    CEpisodeSnapshot snapshot{episode.m_strTitle,  episode.m_strDescription, episode.m_strFileName,
                              episode.m_strExtension, episode.m_strUrl,       episode.m_nKind.load(),
                              episode.m_strReserved,  episode.m_nSize.load(), episode.m_nStatus.load(),
                              episode.m_strLocalPath, episode.m_strDuration.Get(), episode.m_nResult.load(),
                              episode.m_strSummary,   episode.m_timePublished, {}};
    TakeArchiveProperties(episode, EpisodeArchiveProperties(), snapshot.arrProperties);
    return snapshot;
}

CPodcastSnapshot TakePodcastSnapshot(CPodcast& podcast)
{
    CPodcastSnapshot snapshot{podcast.m_strTitle, podcast.m_strDescription, podcast.m_strUrl, podcast.m_strServer,
                              podcast.m_strFolder, podcast.m_nStatus, podcast.m_timePublished, {}, {}};
    TakeArchiveProperties(podcast, PodcastArchiveProperties(), snapshot.arrProperties);
    CSingleLock lock(podcast.m_lock);
    snapshot.arrEpisodes.reserve(podcast.m_pEpisodes->size());
    for (const CEpisode* episode : *podcast.m_pEpisodes)
        snapshot.arrEpisodes.push_back(TakeEpisodeSnapshot(*episode));
    return snapshot;
}

void WritePodcastRecord(CArchive& ar, const CPodcastSnapshot& podcast)
{
    ar << podcast.strTitle << podcast.strDescription << podcast.strUrl << podcast.strServer << podcast.strFolder
       << podcast.nStatus << podcast.timePublished;
    ar << static_cast<quint32>(podcast.arrEpisodes.size());
    for (const CEpisodeSnapshot& episode : podcast.arrEpisodes)
        WriteEpisodeRecord(ar, episode);
}

void WriteEpisodeRecord(CArchive& ar, const CEpisodeSnapshot& episode)
{
    ar << episode.strTitle << episode.strDescription << episode.strFileName << episode.strExtension << episode.strUrl
       << episode.nKind << episode.strReserved << episode.nSize << episode.nStatus << episode.strLocalPath
       << episode.strDuration << episode.nResult << episode.strSummary << episode.timePublished;
}

void CHistoryItem::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << m_strUrl << m_strTitle << m_strDescription << m_timeAdded;
    else
        ar >> m_strUrl >> m_strTitle >> m_strDescription >> m_timeAdded;
}

const CRuntimeClass* CHistoryItem::GetThisClass()
{
    static const CRuntimeClass runtimeClass{
        kClassName, kSchema, +[]() -> std::unique_ptr<CObject> { return std::make_unique<CHistoryItem>(); }};
    return &runtimeClass;
}

namespace {
const CClassRegistration g_historyItemClass(*CHistoryItem::GetThisClass());
} // namespace
