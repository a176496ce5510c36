// A plain owner of archive contents: the podcasts in row order, the history table and the
// version read. Tools, tests and benchmarks load into it and save from it.
#pragma once

#include "store/historyitem.h"
#include "store/podcastarchive.h"

#include <memory>
#include <vector>

class CArchiveContents : public IPodcastArchiveOwner {
public:
    CArchiveContents();
    ~CArchiveContents() override;
    CArchiveContents(const CArchiveContents&) = delete;
    CArchiveContents& operator=(const CArchiveContents&) = delete;

    void AppendLoadedPodcast(std::unique_ptr<CPodcast> podcast) override;
    std::vector<CPodcast*> GetArchivePodcasts() override;
    CHistoryMap& GetArchiveHistory() override { return m_mapHistory; }
    void SetArchiveVersion(int version) override { m_nArchiveVersion = version; }
    // Not the profile's rule: these contents keep their podcasts unless told otherwise.
    BOOL KeepHistory() override { return m_bKeepHistory; }

    std::vector<std::unique_ptr<CPodcast>> m_arrPodcasts;
    CHistoryMap m_mapHistory;
    int m_nArchiveVersion = 0;
    BOOL m_bKeepHistory = TRUE;
};
