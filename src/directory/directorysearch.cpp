/*
 * Asks the chosen podcast directories at the same time and merges their answers into one list.
 * SearchDirectories makes one CAsked per directory, runs Ask for each on its own thread, waits for
 * them, then collects failures and results in the order of the settings. Ask builds the address,
 * fetches it, parses the reply and, for iTunes, sends a second request for feed addresses still
 * unknown. All requests of one search share a deadline and an abort flag. ReadDirectorySettings
 * gathers the input from the profile beforehand.
 */
#include "directory/directorysearch.h"

#include "feed/feedaddress.h"
#include "framework/core/profile.h"
#include "framework/core/thread.h"
#include "framework/core/urlfetch.h"
#include "store/settings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <memory>

namespace {

// A reply larger than this is no list of podcasts a directory means.
constexpr qint64 kMaxReplyBytes = 4 * 1024 * 1024;
// iTunes looks up at most this many ids in one request.
constexpr qsizetype kMaxLookupIds = 200;

struct CDirectoryName {
    CDirectory directory;
    const char* key;  // as the profile's Directories entry writes it
    const char* name; // as the user knows it
};
// Reading the profile entry, writing it and naming a directory all go through this table. A
// directory without a row could not be chosen in the profile, would be skipped by DirectoriesEntry
// and would have an empty name.
constexpr CDirectoryName kNames[] = {
    {CDirectory::Itunes, "itunes", "iTunes"},
    {CDirectory::Gpodder, "gpodder", "gpodder.net"},
    {CDirectory::PodcastIndex, "podcastindex", "Podcast Index"},
};

// The base address without the "/" at its end; empty when it is no http or https address.
QString CleanBase(const QString& baseUrl)
{
    QString base = baseUrl.trimmed();
    // The paths added later begin with "/", so a slash left here would be doubled.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString scheme = QUrl(base).scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        ClassifyFeedAddress(base) != CFeedAddressKind::Network)
        return {};
    return base;
}

CPodcastIndexSecretLookup g_secretLookup;

// Keeps a term inside its query parameter: "a & b" becomes "a%20%26%20b", where a bare "&" would
// end the parameter. The encoded bytes are plain ASCII, so reading them as Latin-1 loses nothing.
QString Encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// One directory's part of a search: the first two fields are the question, the others are filled
// in by Ask on the worker thread.
struct CAsked {
    CDirectory directory;
    QString strBase;
    CDirectoryReply reply;
    QString strLookupError; // iTunes: why the feed addresses of some results stayed unknown
    bool bFailed = false;
};

CUrlFetchResult Fetch(const QString& url, const CDirectorySettings& settings, QDeadlineTimer deadline,
                      const std::atomic<bool>* abort, std::vector<std::pair<QByteArray, QByteArray>> headers = {})
{
    CUrlRequest request;
    request.settings = settings.network;
    // One try: a directory that turns a search away is not asked again at once, and the
    // user can search again.
    request.settings.nMaxTries = 1;
    // The deadline is a point in time, not a duration, so a lookup that follows a search gets only
    // the time the search left over.
    request.deadline = deadline;
    request.headers = std::move(headers);
    return FetchUrl(url, CUrlPolicy::NetworkOnly, request, abort, kMaxReplyBytes);
}

// Looks the feed addresses of the iTunes results without one up by their ids; those that
// stay without one are left out.
void LookUpFeeds(CAsked& asked, const CDirectorySettings& settings, QDeadlineTimer deadline, const std::atomic<bool>* abort)
{
    QStringList ids;
    // An iTunes result without a feed address has an id, since the parser drops entries with
    // neither. Repeated ids are sent once: 5, 5, 7 are asked for as "5,7".
    for (const CDirectoryResult& result : asked.reply.results)
        if (result.strFeedUrl.isEmpty() && ids.size() < kMaxLookupIds && !ids.contains(result.strItunesId))
            ids << result.strItunesId;
    if (!ids.isEmpty()) {
        const CUrlFetchResult fetched =
            Fetch(asked.strBase + QStringLiteral("/lookup?id=") + ids.join(QLatin1Char(',')), settings, deadline, abort);
        CDirectoryReply lookup;
        if (fetched.hr == S_OK)
            lookup = ParseItunesReply(fetched.data);
        else
            lookup.strError = fetched.strError;
        // Matched by id, because the lookup may answer in another order or leave ids out. An id it
        // did not answer yields an empty address, and the result is removed below.
        QHash<QString, QString> feeds;
        for (const CDirectoryResult& found : lookup.results)
            if (!found.strFeedUrl.isEmpty() && !found.strItunesId.isEmpty())
                feeds.insert(found.strItunesId, found.strFeedUrl);
        for (CDirectoryResult& result : asked.reply.results)
            if (result.strFeedUrl.isEmpty())
                result.strFeedUrl = feeds.value(result.strItunesId);
        // Kept apart from the reply's own error: the results that came with an address stay valid,
        // so the directory does not count as failed.
        if (!lookup.strError.isEmpty())
            asked.strLookupError = lookup.strError;
    }
    std::erase_if(asked.reply.results, [](const CDirectoryResult& result) { return result.strFeedUrl.isEmpty(); });
}

void Ask(CAsked& asked, const QString& term, const CDirectorySettings& settings, QDeadlineTimer deadline,
         const std::atomic<bool>* abort)
{
    const QString url = DirectorySearchUrl(asked.directory, asked.strBase, term);
    // An empty address means that the base address was refused by CleanBase.
    if (url.isEmpty()) {
        asked.reply.strError = QStringLiteral("invalid address");
        asked.bFailed = true;
        return;
    }
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    // The time is taken right before the request because it is sent along and also goes into the
    // hash.
    if (asked.directory == CDirectory::PodcastIndex)
        headers = PodcastIndexHeaders(settings.strPodcastIndexKey, settings.strPodcastIndexSecret,
                                      QDateTime::currentSecsSinceEpoch());
    const CUrlFetchResult fetched = Fetch(url, settings, deadline, abort, std::move(headers));
    if (fetched.hr != S_OK) {
        asked.reply.strError = fetched.strError;
        asked.bFailed = true;
        return;
    }
    switch (asked.directory) {
    case CDirectory::Itunes:
        asked.reply = ParseItunesReply(fetched.data);
        break;
    case CDirectory::Gpodder:
        asked.reply = ParseGpodderReply(fetched.data);
        break;
    case CDirectory::PodcastIndex:
        asked.reply = ParsePodcastIndexReply(fetched.data);
        break;
    }
    // A reply that arrived but could not be read is a failure as well; a readable list with no
    // podcasts is not.
    asked.bFailed = !asked.reply.strError.isEmpty();
    if (!asked.bFailed && asked.directory == CDirectory::Itunes)
        LookUpFeeds(asked, settings, deadline, abort);
}

} // namespace

CDirectorySettings ReadDirectorySettings()
{
    IAppProfile* profile = AfxGetProfile();
    CDirectorySettings settings;
    settings.network = ReadNetworkSettings();
    // An entry that is missing, empty or all blanks gives the fallback, which for the addresses is
    // the default already in the structure.
    auto text = [profile](QLatin1StringView entry, const QString& fallback) {
        const QString value = profile->GetProfileString(SECTION_SEARCH, entry, QString()).trimmed();
        return value.isEmpty() ? fallback : value;
    };
    settings.strItunesUrl = text(ENTRY_ITUNES_URL, settings.strItunesUrl);
    settings.strGpodderUrl = text(ENTRY_GPODDER_URL, settings.strGpodderUrl);
    settings.strPodcastIndexUrl = text(ENTRY_PODCAST_INDEX_URL, settings.strPodcastIndexUrl);
    settings.strPodcastIndexKey = text(ENTRY_PODCAST_INDEX_KEY, QString());
    // Without a key the secret is not looked up at all. If either stays empty, SearchDirectories
    // passes over Podcast Index.
    if (!settings.strPodcastIndexKey.isEmpty())
        settings.strPodcastIndexSecret = (g_secretLookup ? g_secretLookup(settings.strPodcastIndexKey)
                                                         : qEnvironmentVariable(ENV_PODCAST_INDEX_SECRET))
                                             .trimmed();
    settings.directories = ReadChosenDirectories();
    const int timeout = profile->GetProfileInt(SECTION_SEARCH, ENTRY_SEARCH_TIMEOUT, 0);
    // Zero, negative and missing values leave the default timeout in place.
    if (timeout > 0)
        settings.nTimeoutSeconds = timeout;
    return settings;
}

std::vector<CDirectory> ReadChosenDirectories()
{
    // The order written in the entry is kept, repeats are dropped and unknown keys are ignored:
    // "gpodder, iTunes, gpodder" gives gpodder.net, then iTunes. "none" matches no key and so
    // gives an empty list, while an empty entry gives the default.
    const QString chosen = AfxGetProfile()->GetProfileString(SECTION_SEARCH, ENTRY_DIRECTORIES, QString()).trimmed();
    std::vector<CDirectory> directories = CDirectorySettings().directories;
    if (!chosen.isEmpty()) {
        directories.clear();
        for (const QString& key : chosen.split(QLatin1Char(','), Qt::SkipEmptyParts))
            for (const CDirectoryName& name : kNames)
                if (key.trimmed().compare(QLatin1String(name.key), Qt::CaseInsensitive) == 0 &&
                    std::find(directories.begin(), directories.end(), name.directory) == directories.end())
                    directories.push_back(name.directory);
    }
    return directories;
}

// Takes effect at the next ReadDirectorySettings; an empty function brings back the environment
// variable. No lock guards the lookup, so it must not be replaced while another thread reads the
// settings.
void SetPodcastIndexSecretLookup(CPodcastIndexSecretLookup lookup) { g_secretLookup = std::move(lookup); }

QString DirectoriesEntry(const std::vector<CDirectory>& directories)
{
    QStringList keys;
    for (CDirectory directory : directories)
        for (const CDirectoryName& name : kNames)
            if (name.directory == directory)
                keys << QLatin1String(name.key);
    // An empty entry would mean the default, all of them.
    return keys.isEmpty() ? QStringLiteral("none") : keys.join(QLatin1Char(','));
}

QString DirectoryName(CDirectory directory)
{
    for (const CDirectoryName& name : kNames)
        if (name.directory == directory)
            return QString::fromLatin1(name.name);
    return {};
}

bool IsDirectorySearchTerm(const QString& text)
{
    // A scheme with something right after its ":" ("http://", "feed:https://", "itpc:",
    // "javascript:"), where "C++: the talk" is a name.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:\\S"));
    // A host with a path and no scheme ("example.com/feed.xml", "www.example.com").
    static const QRegularExpression host(
        QStringLiteral("^(www\\.[^\\s/]+|[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+(:[0-9]+)?/\\S*)$"));
    const QString t = text.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char('/')) || t.startsWith(QLatin1Char('~')) ||
        t.startsWith(QLatin1String("./")) || t.startsWith(QLatin1String("../")))
        return false;
    return !scheme.match(t).hasMatch() && !host.match(t).hasMatch();
}

std::vector<std::pair<QByteArray, QByteArray>> PodcastIndexHeaders(const QString& key, const QString& secret,
                                                                  qint64 unixTime)
{
    const QByteArray date = QByteArray::number(unixTime);
    // The directory computes the same hash from the date header, so the hashed text and the header
    // must use the same digits, and the order key, secret, date is fixed.
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8() + secret.toUtf8() + date, QCryptographicHash::Sha1).toHex();
    return {{"X-Auth-Key", key.toUtf8()}, {"X-Auth-Date", date}, {"Authorization", hash}};
}

QString DirectorySearchUrl(CDirectory directory, const QString& baseUrl, const QString& term)
{
    const QString base = CleanBase(baseUrl);
    if (base.isEmpty())
        return {};
    switch (directory) {
    case CDirectory::Itunes:
        return base + QStringLiteral("/search?media=podcast&term=") + Encoded(term);
    case CDirectory::Gpodder:
        return base + QStringLiteral("/search.json?q=") + Encoded(term);
    case CDirectory::PodcastIndex:
        return base + QStringLiteral("/api/1.0/search/byterm?q=") + Encoded(term);
    }
    return {};
}

// Feeds with the same FeedIdentity become one entry at the place of the first. That entry keeps
// its title, address and directory, and later ones only fill its gaps: a count of -1 followed by
// 120 ends as 120, while 100 followed by 120 stays 100.
std::vector<CDirectoryResult> MergeDirectoryResults(const std::vector<std::vector<CDirectoryResult>>& lists)
{
    std::vector<CDirectoryResult> merged;
    // Holds positions rather than pointers, because merged may move its elements as it grows.
    QHash<QString, size_t> byIdentity;
    for (const std::vector<CDirectoryResult>& list : lists) {
        for (const CDirectoryResult& result : list) {
            const QString identity = FeedIdentity(result.strFeedUrl);
            const auto found = byIdentity.constFind(identity);
            if (found == byIdentity.constEnd()) {
                byIdentity.insert(identity, merged.size());
                merged.push_back(result);
                continue;
            }
            CDirectoryResult& first = merged[*found];
            if (first.strAuthor.isEmpty())
                first.strAuthor = result.strAuthor;
            if (first.strArtworkUrl.isEmpty())
                first.strArtworkUrl = result.strArtworkUrl;
            if (first.nEpisodeCount < 0)
                first.nEpisodeCount = result.nEpisodeCount;
        }
    }
    return merged;
}

CDirectorySearchResult SearchDirectories(const QString& term, const CDirectorySettings& settings,
                                         const std::atomic<bool>* abort)
{
    CDirectorySearchResult search;
    std::vector<CAsked> asked;
    for (CDirectory directory : settings.directories) {
        // Left out before counting, so a Podcast Index without credentials shows up neither as
        // asked nor as failed.
        if (directory == CDirectory::PodcastIndex &&
            (settings.strPodcastIndexKey.isEmpty() || settings.strPodcastIndexSecret.isEmpty()))
            continue;
        const QString& base = directory == CDirectory::Itunes    ? settings.strItunesUrl
                              : directory == CDirectory::Gpodder ? settings.strGpodderUrl
                                                                 : settings.strPodcastIndexUrl;
        // A refused base address is stored empty and still asked; Ask then reports it as an
        // invalid address.
        asked.push_back({directory, CleanBase(base), {}, {}, false});
    }
    search.nAsked = static_cast<int>(asked.size());
    // Started once, before the threads, so the whole search is bounded and not each directory in
    // turn. A timeout of 20 gives 20000 milliseconds, and anything below 1 counts as one second.
    const QDeadlineTimer deadline(std::max(1, settings.nTimeoutSeconds) * 1000LL);
    {
        // Each thread writes only its own entry, which is read after all are joined.
        std::vector<std::unique_ptr<CThread>> threads;
        // The threads hold references to the elements of asked and to this function's parameters,
        // so asked must not grow from here on and the threads have to end before the function
        // returns.
        for (CAsked& one : asked) {
            threads.push_back(std::make_unique<CThread>());
            threads.back()->Start([&one, &term, &settings, deadline, abort] { Ask(one, term, settings, deadline, abort); });
        }
    }
    // The lists follow the order of the settings, not that of arrival, so the directory chosen
    // first wins in the merge.
    std::vector<std::vector<CDirectoryResult>> lists;
    for (CAsked& one : asked) {
        const QString name = DirectoryName(one.directory);
        if (one.bFailed) {
            ++search.nFailed;
            search.failures.push_back({name, one.reply.strError});
        } else if (!one.strLookupError.isEmpty()) {
            // Reported without raising nFailed, since the directory did answer.
            search.failures.push_back({name, QStringLiteral("feed addresses not found (%1)").arg(one.strLookupError)});
        }
        for (CDirectoryResult& result : one.reply.results)
            result.strDirectory = name;
        // The directory's name must be set before this, as the merge keeps the name carried by the
        // first finding.
        lists.push_back(std::move(one.reply.results));
    }
    // An aborted search still returns what had arrived; the caller tells it from a complete one by
    // this flag.
    search.bAborted = abort && abort->load();
    search.results = MergeDirectoryResults(lists);
    return search;
}
