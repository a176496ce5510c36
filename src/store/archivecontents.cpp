/*
 * Keeps loaded podcasts in the order they arrive and hands out a fresh list of raw pointers, which
 * stay valid only while this object holds the podcasts.
 */
#include "store/archivecontents.h"

#include "store/podcast.h"

CArchiveContents::CArchiveContents() = default;
CArchiveContents::~CArchiveContents() = default;

void CArchiveContents::AppendLoadedPodcast(std::unique_ptr<CPodcast> podcast)
{
    m_arrPodcasts.push_back(std::move(podcast));
}

std::vector<CPodcast*> CArchiveContents::GetArchivePodcasts()
{
    std::vector<CPodcast*> podcasts;
    podcasts.reserve(m_arrPodcasts.size());
    for (const auto& podcast : m_arrPodcasts)
        podcasts.push_back(podcast.get());
    return podcasts;
}
