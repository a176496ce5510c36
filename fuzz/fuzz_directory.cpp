// Directory replies from elsewhere: the same bytes read as an iTunes Search, a gpodder.net
// and a Podcast Index reply. Whatever they hold, a result has an http or https feed address
// (or, from iTunes, an id to look it up by), texts fit on one line within their bound, no
// reply gives more than the bound of results, and the merged list names each feed once.
#include "fuzzprocess.h"

#include "directory/directorysearch.h"
#include "feed/feedaddress.h"

#include <QSet>

namespace {

bool OneLine(const QString& text)
{
    if (text.size() > kMaxDirectoryText || text != text.trimmed())
        return false;
    for (QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    return true;
}

void Check(const CDirectoryReply& reply)
{
    FuzzCheck(reply.results.size() <= static_cast<size_t>(kMaxDirectoryResults), "a reply's results are bounded");
    FuzzCheck(reply.strError.isEmpty() || reply.results.empty(), "a reply that failed has no results");
    for (const CDirectoryResult& r : reply.results) {
        FuzzCheck(!r.strFeedUrl.isEmpty() || !r.strItunesId.isEmpty(), "a result has a feed or an id");
        FuzzCheck(r.strFeedUrl.isEmpty() || ClassifyFeedAddress(r.strFeedUrl) == CFeedAddressKind::Network,
                  "a feed address is a network address");
        FuzzCheck(r.strFeedUrl.isEmpty() || r.strFeedUrl.startsWith(QLatin1String("http"), Qt::CaseInsensitive),
                  "a feed address is http or https");
        FuzzCheck(OneLine(r.strTitle) && OneLine(r.strAuthor), "texts fit on one line");
        FuzzCheck(!r.strTitle.isEmpty(), "a result has a title");
        FuzzCheck(r.nEpisodeCount >= -1, "an episode count is a count or unknown");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitFuzzProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::vector<std::vector<CDirectoryResult>> lists;
    for (CDirectoryReply (*parse)(const QByteArray&) : {ParseItunesReply, ParseGpodderReply, ParsePodcastIndexReply}) {
        CDirectoryReply reply = parse(bytes);
        Check(reply);
        std::erase_if(reply.results, [](const CDirectoryResult& r) { return r.strFeedUrl.isEmpty(); });
        lists.push_back(std::move(reply.results));
    }
    QSet<QString> identities;
    for (const CDirectoryResult& r : MergeDirectoryResults(lists)) {
        const QString identity = FeedIdentity(r.strFeedUrl);
        FuzzCheck(!identities.contains(identity), "the merged list names each feed once");
        identities.insert(identity);
    }

    const QString text = QString::fromUtf8(bytes);
    const QString clean = CleanDirectoryText(text);
    FuzzCheck(OneLine(clean), "a cleaned text fits on one line");
    FuzzCheck(CleanDirectoryText(clean) == clean, "a cleaned text stays as it is");
    IsDirectorySearchTerm(text);
    return 0;
}
