// Archive form of the records: the field order and encodings of "podcast.dat".
#include "framework/core/archive.h"
#include "store/episode.h"
#include "store/historyitem.h"
#include "store/localpaths.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include <memory>

void CPodcast::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_strTitle << m_strDescription << m_strUrl << m_strServer << m_strFolder << m_nStatus
           << m_timePublished;
        // Stop the transfers before their episodes are written, so that no episode is stored
        // in the middle of one: a stopped transfer stays waiting (its partial data kept for
        // the next start), a finished one is 3 or 4.
        SuspendDownloads();
        ar << static_cast<quint32>(m_pEpisodes->size());
        for (CEpisode* episode : *m_pEpisodes)
            episode->Serialize(ar);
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
        ar << m_strTitle << m_strDescription << m_strFileName << m_strExtension << m_strUrl
           << m_nKind.load() << m_strReserved << m_nSize.load() << m_nStatus.load() << m_strLocalPath
           << m_strDuration.Get() << m_nResult.load() << m_strSummary << m_timePublished;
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
