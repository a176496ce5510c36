// The text functions the feed reader applies to element texts. The input holds up to five
// texts separated by NUL bytes: a date, a description, a duration, a MIME type, and a text to
// summarise as it stands. The description also goes through the feed address rules, as an
// address a page, a redirect or a subscription list may give.
#include "fuzzprocess.h"

#include "feed/feedaddress.h"

#include "store/episode.h"
#include "store/podcast.h"

#include <array>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitFuzzProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::array<QString, 5> texts;
    std::array<std::string_view, 5> utf8;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (size_t i = 0; i < texts.size(); ++i) {
        const size_t end = rest.find('\0');
        utf8[i] = rest.substr(0, end);
        texts[i] = QString::fromUtf8(utf8[i].data(), static_cast<qsizetype>(utf8[i].size()));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    const auto& [date, description, duration, type, summary] = texts;

    CPodcast::ParseFeedDate(date);
    // As the reader does with an item's description, which it has in UTF-8.
    const QString cleaned = CPodcast::CleanFeedText(QUtf8StringView(utf8[1].data(), static_cast<qsizetype>(utf8[1].size())));
    CEpisode::MakeSummary(cleaned);
    FuzzCheck(description.toUtf8() != QByteArrayView(utf8[1].data(), static_cast<qsizetype>(utf8[1].size())) ||
                  cleaned == CPodcast::CleanFeedText(description),
              "valid UTF-8 is cleaned as its UTF-16 is");
    CEpisode::DurationSeconds(CPodcast::FormatDuration(duration));
    CPodcast::ClassifyMimeType(type);
    // The type with the description's text as the enclosure address, for the extension rule.
    CPodcast::ClassifyEnclosure(type, description);
    // Summaries are also made from stored descriptions, which are not cleaned first.
    const QString made = CEpisode::MakeSummary(summary);
    FuzzCheck(!made.contains(u'\n') && !made.contains(u'\r'), "a summary has no line breaks");
    // Subscriptions are compared by identity: an identity must be its own.
    const QString identity = FeedIdentity(description);
    FuzzCheck(FeedIdentity(identity) == identity, "a feed identity is its own identity");
    FeedServer(description);
    // A podcast link becomes an http(s) address, or stays as it was.
    const QString linked = FeedAddressFromLink(description);
    FuzzCheck(linked == description || linked.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                  linked.startsWith(QLatin1String("https://"), Qt::CaseInsensitive),
              "a podcast link names an http(s) address");
    return 0;
}
