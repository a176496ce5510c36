// Searching the podcast directories by name: each chosen directory is asked at once, on a
// thread of its own, within one bounded time; their results are merged into one list with
// each feed once, and a directory that fails (refuses, is not there, answers nonsense) is
// named with its reason while the others' results stay.
#pragma once

#include "directory/directoryreply.h"
#include "framework/core/curlhandle.h"
#include "framework/core/export.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

enum class CDirectory { Itunes, Gpodder, PodcastIndex };

// Section "Search" of the profile: the directories' base addresses (a self-hosted mygpo in
// place of gpodder.net, loopback fakes in tests), the directories asked, in the order their
// results are listed ("itunes,gpodder,podcastindex"; a list without a known name chooses
// none), and the Podcast Index key. The key's secret is never kept in the profile: the host
// gives it (from the desktop's secret service), else the environment does.
inline constexpr QLatin1StringView SECTION_SEARCH{"Search"};
inline constexpr QLatin1StringView ENTRY_ITUNES_URL{"ItunesUrl"};
inline constexpr QLatin1StringView ENTRY_GPODDER_URL{"GpodderUrl"};
inline constexpr QLatin1StringView ENTRY_PODCAST_INDEX_URL{"PodcastIndexUrl"};
inline constexpr QLatin1StringView ENTRY_DIRECTORIES{"Directories"};
inline constexpr QLatin1StringView ENTRY_PODCAST_INDEX_KEY{"PodcastIndexKey"};
// Integer entry: how long a search may take in all, in seconds.
inline constexpr QLatin1StringView ENTRY_SEARCH_TIMEOUT{"Timeout"};
inline constexpr const char* ENV_PODCAST_INDEX_SECRET = "MEDIAHOST_PODCASTINDEX_SECRET";

inline constexpr QLatin1StringView DEFAULT_ITUNES_URL{"https://itunes.apple.com"};
inline constexpr QLatin1StringView DEFAULT_GPODDER_URL{"https://gpodder.net"};
inline constexpr QLatin1StringView DEFAULT_PODCAST_INDEX_URL{"https://api.podcastindex.org"};
constexpr int DEFAULT_SEARCH_TIMEOUT = 20;

struct CDirectorySettings {
    QString strItunesUrl{DEFAULT_ITUNES_URL};
    QString strGpodderUrl{DEFAULT_GPODDER_URL};
    QString strPodcastIndexUrl{DEFAULT_PODCAST_INDEX_URL};
    std::vector<CDirectory> directories{CDirectory::Itunes, CDirectory::Gpodder, CDirectory::PodcastIndex};
    // Podcast Index is asked only when both are given.
    QString strPodcastIndexKey;
    QString strPodcastIndexSecret;
    int nTimeoutSeconds = DEFAULT_SEARCH_TIMEOUT;
    CNetworkSettings network;
};

// The "Search" section with the "Network" settings and the secret of the key: from the
// host's lookup when one is set, else from the environment variable
// MEDIAHOST_PODCASTINDEX_SECRET. Unknown names in Directories are left out; an empty or
// absent entry keeps its default.
PODCAST_API CDirectorySettings ReadDirectorySettings();

// Where the host finds the Podcast Index secret of a key (its own store, then the
// environment); called on the thread that reads the settings. An empty function puts the
// environment variable back.
using CPodcastIndexSecretLookup = std::function<QString(const QString& key)>;
PODCAST_API void SetPodcastIndexSecretLookup(CPodcastIndexSecretLookup lookup);

// The directories the Directories entry chooses, in its order (all three when it is empty
// or absent).
PODCAST_API std::vector<CDirectory> ReadChosenDirectories();
// The Directories entry that chooses these directories, in this order ("none" for none).
PODCAST_API QString DirectoriesEntry(const std::vector<CDirectory>& directories);

// The name a user knows the directory by: "iTunes", "gpodder.net", "Podcast Index".
PODCAST_API QString DirectoryName(CDirectory directory);

// True when the text the user typed is a name to search for, not an address: it is not
// empty, begins with no scheme ("http:", "feed:", "itpc:" ... with no blank after the ":"),
// no host with a path ("example.com/rss", "www.example.com") and is no local path ("/",
// "~", "./").
bool IsDirectorySearchTerm(const QString& text);

// The request headers of Podcast Index: X-Auth-Key, X-Auth-Date (the Unix time) and
// Authorization, the lower-case hex SHA-1 of key, secret and that time written one after
// the other. The secret travels only inside that hash.
std::vector<std::pair<QByteArray, QByteArray>> PodcastIndexHeaders(const QString& key, const QString& secret,
                                                                  qint64 unixTime);

// The request address of a search ("<base>/search?media=podcast&term=..." and so on, the
// term percent-encoded as UTF-8); empty when the base is no http or https address.
QString DirectorySearchUrl(CDirectory directory, const QString& baseUrl, const QString& term);

// The results of the directories in the order given, each feed once: a result whose feed
// address has the same identity (FeedIdentity) as one before it is left out, after it gave
// that one what it lacked (author, artwork, episode count).
std::vector<CDirectoryResult> MergeDirectoryResults(const std::vector<std::vector<CDirectoryResult>>& lists);

struct CDirectoryFailure {
    QString strDirectory; // its name (DirectoryName)
    QString strReason;    // "HTTP 429 Too Many Requests", "connection refused", ...
};

struct CDirectorySearchResult {
    std::vector<CDirectoryResult> results;
    std::vector<CDirectoryFailure> failures;
    int nAsked = 0;  // directories asked (Podcast Index without a key is not)
    int nFailed = 0; // of them, those that gave no reply to read (a failed lookup is named, not counted)
    bool bAborted = false;
    // Every directory asked failed, or none could be asked.
    bool AllFailed() const { return nAsked == 0 || nFailed >= nAsked; }
};

// Asks the directories of settings for the term and waits for all of them (at most the
// settings' time). An iTunes result without a feed address is looked up by its id. abort
// (may be null) stops the transfers; the result then says so.
PODCAST_API CDirectorySearchResult SearchDirectories(const QString& term, const CDirectorySettings& settings,
                                                     const std::atomic<bool>* abort = nullptr);
