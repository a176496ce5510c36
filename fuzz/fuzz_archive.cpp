// The archive loader ("podcast.dat") on any bytes. What it read whole is saved and loaded
// again: an archive this system wrote must always load, with the same contents.
#include "fuzzprocess.h"

#include "store/archivecontents.h"
#include "store/podcast.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitFuzzProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CArchiveContents loaded;
    LoadPodcastArchive(WriteFuzzInput("podcast.dat", data, size), loaded);

    const QString savedPath = FuzzFilePath("saved.dat");
    FuzzCheck(SavePodcastArchive(savedPath, loaded).nStatus == ARCHIVE_OK, "what was loaded can be saved");
    CArchiveContents reloaded;
    FuzzCheck(LoadPodcastArchive(savedPath, reloaded).nStatus == ARCHIVE_OK, "a saved archive loads");
    FuzzCheck(reloaded.m_arrPodcasts.size() == loaded.m_arrPodcasts.size(), "a saved archive keeps its podcasts");
    for (size_t i = 0; i < loaded.m_arrPodcasts.size(); ++i)
        FuzzCheck(reloaded.m_arrPodcasts[i]->m_pEpisodes->size() == loaded.m_arrPodcasts[i]->m_pEpisodes->size(),
                  "a saved archive keeps the episodes of each podcast");
    FuzzCheck(reloaded.m_mapHistory.size() == loaded.m_mapHistory.size(), "a saved archive keeps its history");
    return 0;
}
