// Subscription lists and web pages from elsewhere: an OPML document read for its feeds (and
// the list written again must read back to the same feeds), and the same bytes as a web page
// searched for the feed it names.
#include "fuzzprocess.h"

#include "feed/feeddiscovery.h"
#include "feed/opml.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitFuzzProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    std::vector<COpmlFeed> feeds;
    if (ParseOpml(bytes, feeds)) {
        for (const COpmlFeed& feed : feeds)
            FuzzCheck(!feed.strXmlUrl.isEmpty(), "every feed read has an address");
        std::vector<COpmlFeed> again;
        FuzzCheck(ParseOpml(WriteOpml(feeds), again), "a written list reads");
        FuzzCheck(again.size() == feeds.size(), "a written list keeps every feed");
        ChooseNewFeeds(feeds, {});
    }

    if (IsHtmlPage(bytes, QString()))
        FindFeedLink(bytes, QStringLiteral("http://example.org/show/"));
    return 0;
}
