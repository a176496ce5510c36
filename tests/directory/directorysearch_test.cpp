// Searching the directories: the loopback fakes of all three, asked at once, their results
// merged, and a failing one named while the others' results stay.
#include "directory/directorysearch.h"

#include "directoryfakes.h"
#include "framework/core/profile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using Mode = CFakeDirectories::Mode;

// Starts each test with fresh loopback fakes of the three directories, sharing one list of
// podcasts, and with settings that point at them. A test changes the modes or settings it is
// about, calls SearchDirectories and compares the merged results, the named failures and the
// fakes' request counts. Since gtest builds a new fixture for each test, those counts start from
// zero.
class DirectorySearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_fakes.SetPodcasts({
            {"Linux Outlaws", "Dan", "https://lo.example/feed", "https://lo.example/a.jpg", 300, 101, true},
            // Known to iTunes only by its id: the feed address comes through the lookup.
            {"Linux Voice", "Graham", "https://lv.example/rss/", "", 120, 102, false},
            {"Die Sendung mit der M\u00e4use", "WDR", "https://maus.example/feed.xml", "", 12, 103, true},
            {"Unrelated", "Someone", "https://u.example/feed", "", 1, 104, true},
        });
        m_settings.strItunesUrl = m_fakes.ItunesUrl();
        m_settings.strGpodderUrl = m_fakes.GpodderUrl() + QStringLiteral("/"); // a "/" at the end is fine
        m_settings.strPodcastIndexUrl = m_fakes.PodcastIndexUrl();
        // The fake checks the signed request against this pair; a wrong secret is answered with
        // HTTP 401 and counted in RefusedCredentials.
        m_settings.strPodcastIndexKey = QString::fromLatin1(CFakeDirectories::kPodcastIndexKey);
        m_settings.strPodcastIndexSecret = QString::fromLatin1(CFakeDirectories::kPodcastIndexSecret);
    }

    // Reduces a search to its feed addresses in result order, so one comparison checks the merge,
    // the order and the absence of duplicates.
    static QStringList Feeds(const CDirectorySearchResult& search)
    {
        QStringList feeds;
        for (const CDirectoryResult& r : search.results)
            feeds << r.strFeedUrl;
        return feeds;
    }

    CFakeDirectories m_fakes;
    CDirectorySettings m_settings;
};

} // namespace

TEST_F(DirectorySearch, AllDirectoriesAnswerAndEachFeedIsListedOnce)
{
    const CDirectorySearchResult search = SearchDirectories(QStringLiteral("linux"), m_settings);
    EXPECT_EQ(search.nAsked, 3);
    EXPECT_TRUE(search.failures.empty());
    // iTunes first (its order), the lookup filling in the feed it left out; the other two
    // name the same feeds and add nothing new ("/rss/" and "/rss" are one feed).
    EXPECT_EQ(Feeds(search), (QStringList{"https://lo.example/feed", "https://lv.example/rss/"}));
    // Only Linux Voice lacks its feed address in the iTunes reply, so one lookup is enough.
    EXPECT_EQ(m_fakes.Requests("/itunes/lookup"), 1);
    ASSERT_EQ(search.results.size(), 2u);
    EXPECT_EQ(search.results[0].strTitle, QStringLiteral("Linux Outlaws"));
    EXPECT_EQ(search.results[0].strAuthor, QStringLiteral("Dan"));
    EXPECT_EQ(search.results[0].nEpisodeCount, 300);
    EXPECT_EQ(search.results[0].strArtworkUrl, QStringLiteral("https://lo.example/a.jpg"));
    // A feed that several directories name keeps the entry of the first, here iTunes.
    EXPECT_EQ(search.results[0].strDirectory, QStringLiteral("iTunes"));
    EXPECT_EQ(m_fakes.RefusedCredentials(), 0);
}

TEST_F(DirectorySearch, ANonAsciiTermReachesEveryDirectoryAsUtf8)
{
    const QString term = QStringLiteral("m\u00e4use");
    const CDirectorySearchResult search = SearchDirectories(term, m_settings);
    EXPECT_EQ(Feeds(search), QStringList{"https://maus.example/feed.xml"});
    for (const char* directory : {"itunes", "gpodder", "podcastindex"})
        EXPECT_EQ(m_fakes.LastTerm(directory), term.toStdString()) << directory;
    // The & must become %26, or it would end the q parameter early; the ä goes out as its two
    // UTF-8 bytes, C3 A4.
    EXPECT_EQ(DirectorySearchUrl(CDirectory::Gpodder, QStringLiteral("https://g.example"), QStringLiteral("a&b m\u00e4")),
              QStringLiteral("https://g.example/search.json?q=a%26b%20m%C3%A4"));
}

TEST_F(DirectorySearch, AFailingDirectoryIsNamedAndTheOthersResultsStay)
{
    struct Row {
        const char* what;
        Mode itunes, gpodder, podcastIndex;
        const char* failed;  // the directory named
        const char* reason;  // the start of its reason
        // Two in every row, as the directories left over still name the same two feeds between
        // them.
        qsizetype results;
    };
    const Row rows[] = {
        {"429", Mode::Answer, Mode::TooManyRequests, Mode::Answer, "gpodder.net", "HTTP 429 Too Many Requests", 2},
        {"broken JSON", Mode::BrokenJson, Mode::Answer, Mode::Answer, "iTunes", "not a valid reply", 2},
        {"not there", Mode::Answer, Mode::Answer, Mode::NotFound, "Podcast Index", "HTTP 404", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // All three modes are set in each round, so a failure from the row before does not carry
        // over.
        m_fakes.SetItunesMode(row.itunes);
        m_fakes.SetGpodderMode(row.gpodder);
        m_fakes.SetPodcastIndexMode(row.podcastIndex);
        const CDirectorySearchResult search = SearchDirectories(QStringLiteral("linux"), m_settings);
        ASSERT_EQ(search.failures.size(), 1u);
        EXPECT_EQ(search.failures[0].strDirectory, QLatin1String(row.failed));
        EXPECT_TRUE(search.failures[0].strReason.startsWith(QLatin1String(row.reason)))
            << search.failures[0].strReason.toStdString();
        EXPECT_FALSE(search.AllFailed());
        EXPECT_EQ(search.results.size(), static_cast<size_t>(row.results));
    }
    // A 429 is not asked again at once: one request.
    EXPECT_EQ(m_fakes.Requests("/gpodder/search.json"), 3);
}

TEST_F(DirectorySearch, DeadDirectoriesAndWrongCredentialsFailEveryOne)
{
    CDirectorySettings settings = m_settings;
    {
        // The fake lives only in this block. Once it is destroyed nothing listens on its port, so
        // the address kept in settings is refused.
        CFakeDirectories gone;
        settings.strItunesUrl = gone.ItunesUrl();
        settings.strGpodderUrl = QStringLiteral("file:///etc");
    }
    settings.strPodcastIndexSecret = QStringLiteral("wrong");
    const CDirectorySearchResult search = SearchDirectories(QStringLiteral("linux"), settings);
    EXPECT_TRUE(search.AllFailed());
    ASSERT_EQ(search.failures.size(), 3u);
    // Failures come in the order iTunes, gpodder.net, Podcast Index, each with its own cause: no
    // listener, an address that is not http, a wrong signature.
    EXPECT_EQ(search.failures[0].strReason, QStringLiteral("connection refused"));
    EXPECT_EQ(search.failures[1].strReason, QStringLiteral("invalid address"));
    EXPECT_TRUE(search.failures[2].strReason.startsWith(QLatin1String("HTTP 401"))) << search.failures[2].strReason.toStdString();
    EXPECT_EQ(m_fakes.RefusedCredentials(), 1);
}

TEST_F(DirectorySearch, PodcastIndexIsAskedOnlyWithKeyAndSecret)
{
    m_settings.strPodcastIndexSecret.clear();
    const CDirectorySearchResult search = SearchDirectories(QStringLiteral("linux"), m_settings);
    // With the secret missing, Podcast Index is left out before any request, and so does not count
    // as asked.
    EXPECT_EQ(search.nAsked, 2);
    EXPECT_EQ(m_fakes.Requests("/podcastindex/api/1.0/search/byterm"), 0);
    // The headers as the service's documentation computes them.
    const auto headers = PodcastIndexHeaders(QStringLiteral("UXKCGDSYGUUEVQJSYDZH"),
                                             QStringLiteral("yzJe2eE7XV-3eY576dyRZ6wXyAbndh6LUrCZ8KN|"), 1613713388);
    ASSERT_EQ(headers.size(), 3u);
    EXPECT_EQ(headers[0], (std::pair<QByteArray, QByteArray>{"X-Auth-Key", "UXKCGDSYGUUEVQJSYDZH"}));
    // The date sent has to be the same number that goes into the hash, since the receiver needs it
    // to compute the hash again.
    EXPECT_EQ(headers[1], (std::pair<QByteArray, QByteArray>{"X-Auth-Date", "1613713388"}));
    // sha1 of "UXKCGDSYGUUEVQJSYDZHyzJe2eE7XV-3eY576dyRZ6wXyAbndh6LUrCZ8KN|1613713388" (sha1sum)
    EXPECT_EQ(headers[2], (std::pair<QByteArray, QByteArray>{"Authorization", "73a1fffed61c1d30d858beb1fc48f355386449d2"}));
}

TEST(DirectorySettings, TheSearchSectionChoosesAddressesAndDirectories)
{
    QTemporaryDir home;
    CIniProfile profile(home.filePath("mediahost.ini"));
    // The profile is reached through a global pointer to this local object, which is why it is set
    // back to null before the test ends.
    AfxSetProfile(&profile);
    // A secret left in the environment of the test run would otherwise be picked up by the
    // settings.
    qunsetenv(ENV_PODCAST_INDEX_SECRET);
    CDirectorySettings defaults = ReadDirectorySettings();
    EXPECT_EQ(defaults.strItunesUrl, QStringLiteral("https://itunes.apple.com"));
    EXPECT_EQ(defaults.directories.size(), 3u);
    profile.WriteProfileString(SECTION_SEARCH, ENTRY_GPODDER_URL, QStringLiteral(" http://mygpo.lan:8000 "));
    // Spaces and case do not matter, unknown names and repeats are dropped, and the order is kept:
    // this list gives Gpodder, then Itunes.
    profile.WriteProfileString(SECTION_SEARCH, ENTRY_DIRECTORIES, QStringLiteral("gpodder, nosuch,ITUNES,gpodder"));
    profile.WriteProfileString(SECTION_SEARCH, ENTRY_PODCAST_INDEX_KEY, QStringLiteral("K"));
    qputenv(ENV_PODCAST_INDEX_SECRET, "S");
    const CDirectorySettings settings = ReadDirectorySettings();
    qunsetenv(ENV_PODCAST_INDEX_SECRET);
    AfxSetProfile(nullptr);
    EXPECT_EQ(settings.strGpodderUrl, QStringLiteral("http://mygpo.lan:8000"));
    EXPECT_EQ(settings.directories, (std::vector<CDirectory>{CDirectory::Gpodder, CDirectory::Itunes}));
    EXPECT_EQ(settings.strPodcastIndexKey, QStringLiteral("K"));
    EXPECT_EQ(settings.strPodcastIndexSecret, QStringLiteral("S"));
}

// The host's lookup gives the secret of the profile's key, in place of the environment; the
// search then signs its Podcast Index request with it.
TEST_F(DirectorySearch, TheHostsSecretLookupGivesThePodcastIndexSecret)
{
    QTemporaryDir home;
    CIniProfile profile(home.filePath("mediahost.ini"));
    AfxSetProfile(&profile);
    profile.WriteProfileString(SECTION_SEARCH, ENTRY_PODCAST_INDEX_URL, m_fakes.PodcastIndexUrl());
    profile.WriteProfileString(SECTION_SEARCH, ENTRY_DIRECTORIES, QStringLiteral("podcastindex"));
    // A wrong value on purpose: if it were used in place of the lookup, the fake would refuse the
    // request and RefusedCredentials would not stay 0.
    qputenv(ENV_PODCAST_INDEX_SECRET, "not the secret");
    QStringList asked;
    // The lookup writes to the local list asked, so it has to be taken out again before the test
    // ends.
    SetPodcastIndexSecretLookup([&asked](const QString& key) {
        asked << key;
        return key == QLatin1String(CFakeDirectories::kPodcastIndexKey) ? QString::fromLatin1(CFakeDirectories::kPodcastIndexSecret)
                                                                         : QString();
    });
    EXPECT_TRUE(ReadDirectorySettings().strPodcastIndexSecret.isEmpty()); // no key, nothing asked
    profile.WriteProfileString(SECTION_SEARCH, ENTRY_PODCAST_INDEX_KEY, QString::fromLatin1(CFakeDirectories::kPodcastIndexKey));
    const CDirectorySearchResult search = SearchDirectories(QStringLiteral("linux"), ReadDirectorySettings());
    // Exactly one entry shows that the read without a key asked for nothing and the read with it
    // asked once.
    EXPECT_EQ(asked, QStringList{QString::fromLatin1(CFakeDirectories::kPodcastIndexKey)});
    EXPECT_EQ(search.nAsked, 1);
    EXPECT_EQ(search.nFailed, 0);
    EXPECT_EQ(m_fakes.RefusedCredentials(), 0);
    EXPECT_EQ(m_fakes.Requests("/podcastindex/api/1.0/search/byterm"), 1);

    // Without a lookup the environment's secret is used, here a wrong one.
    SetPodcastIndexSecretLookup({});
    // The environment's wrong value is used now, and the refusal brings the count from 0 to 1.
    EXPECT_EQ(SearchDirectories(QStringLiteral("linux"), ReadDirectorySettings()).nFailed, 1);
    EXPECT_EQ(m_fakes.RefusedCredentials(), 1);
    qunsetenv(ENV_PODCAST_INDEX_SECRET);
    AfxSetProfile(nullptr);
}

TEST(DirectorySearchTerm, NamesSearchAndAddressesDoNot)
{
    const std::pair<const char*, bool> rows[] = {
        {"linux outlaws", true},
        {"  M\u00fcll  ", true},
        {"C++: the talk", true},
        {"Node.js und Freunde", true},
        {"freakonomics.com", true},
        {"example.com/feed.xml", false}, // a host and a path: an address without its scheme
        {"www.example.com", false},
        {"127.0.0.1:8080/feed", false},
        {"javascript:alert(1)", false},
        {"http://example.com/feed.xml", false},
        {"https://x y", false}, // an address, refused as one
        {"feed://example.com/rss", false},
        {"itpc:example.com/rss", false},
        {"feed:https://example.com/rss", false},
        {"/home/me/feed.xml", false},
        {"~/feed.xml", false},
        {"./feed.xml", false},
        {"file:/tmp/f.xml", false},
        {"   ", false},
    };
    for (const auto& [text, term] : rows)
        EXPECT_EQ(IsDirectorySearchTerm(QString::fromUtf8(text)), term) << text;
}
