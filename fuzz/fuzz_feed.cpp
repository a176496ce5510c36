// The feed reader on one document, read twice as a subscription is: the first read builds
// the episodes, the re-read merges its items into them by address.
#include "fuzzprocess.h"

#include "store/feedresult.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitFuzzProcess(argc, argv);
    return 0;
}

namespace {

// One fetch as the fetch thread and the UI thread run it, without the thread: the reader
// fills a result of its own, then the result is merged into the podcast.
int ReadAndMerge(CPodcast& podcast, const QString& path)
{
    CFeedResult result;
    result.strUrl = path;
    const int status = podcast.LoadFeed(result);
    FuzzCheck(status == result.nStatus, "LoadFeed returns the status it stores");
    FuzzCheck(status == FETCH_OK || result.items.empty(), "a failed read keeps no items");
    podcast.ApplyFetchResult(result);
    return status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = WriteFuzzInput("feed.xml", data, size);
    CPodcast podcast;
    podcast.m_strUrl = path;
    const int status = ReadAndMerge(podcast, path);
    const size_t episodes = podcast.m_pEpisodes->size();
    FuzzCheck(ReadAndMerge(podcast, path) == status, "the same document reads with the same status");
    FuzzCheck(podcast.m_pEpisodes->size() == episodes, "re-reading an unchanged feed adds no episode");
    return 0;
}
