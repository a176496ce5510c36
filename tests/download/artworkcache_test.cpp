// The artwork cache against a loopback server: a picture is fetched once and kept across
// runs, what is no picture or not there is refused once and not asked for again, the folder
// keeps within its cap by dropping the pictures used longest ago, and only http and https
// addresses are fetched.
#include "download/artworkcache.h"

#include "framework/core/wnd.h"
#include "store/podcastdefs.h"

#include "eventloop.h"
#include "loopbackserver.h"
#include "testfiles.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

QByteArray Fixture(const char* name) { return ReadFile(QStringLiteral(PODCAST_FIXTURES "/artwork/") + QLatin1String(name)); }

// A cache in a folder of its own with the default network settings (no profile needed).
struct CCacheFixture {
    explicit CCacheFixture(const QString& folder, CArtworkCacheLimits limits = {}) : cache(folder, limits)
    {
        cache.SetNetworkSettingsSource([] { return CNetworkSettings{}; });
        cache.AddListener(listener.GetSafeHwnd());
    }
    ~CCacheFixture() { cache.RemoveListener(listener.GetSafeHwnd()); }

    // Asks for url until the cache has a file or the fetch failed.
    QString Await(const QString& url)
    {
        QString path;
        PumpUntil([&] {
            path = cache.Request(url);
            return !path.isEmpty() || cache.HasFailed(url);
        });
        return path;
    }

    int nReady = 0;
    CMessageWnd listener{[this](UINT message, WPARAM, LPARAM) {
        nReady += message == WM_PODCAST_ARTWORK_READY;
        return LRESULT(0);
    }};
    CArtworkCache cache;
};

TEST(ArtworkCache, FetchesAPictureOnceAndReusesItsFileInTheNextRun)
{
    QTemporaryDir dir;
    CLoopbackServer server;
    const auto png = server.Serve("/cover.png", Fixture("cover.png"));
    const QString url = server.url("/cover.png");
    QString path;
    {
        CCacheFixture run(dir.path());
        EXPECT_TRUE(run.cache.CachedFile(url).isEmpty());
        path = run.Await(url);
        ASSERT_FALSE(path.isEmpty());
        EXPECT_EQ(ReadFile(path), Fixture("cover.png"));
        EXPECT_EQ(QFileInfo(path).fileName(), CArtworkCache::FileName(url));
        PumpUntil([&] { return run.nReady > 0; });
        EXPECT_EQ(run.nReady, 1);
        // Asked again and again (every paint does): no second request.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(run.cache.Request(url), path);
        PumpEvents();
        EXPECT_EQ(server.RequestCount("/cover.png"), 1);
        // Nothing but the picture is left in the folder.
        EXPECT_EQ(FolderEntries(dir.path()), QStringList{CArtworkCache::FileName(url)});
    }
    // The next run (a new cache on the same folder) has it at once.
    CCacheFixture next(dir.path());
    EXPECT_EQ(next.cache.CachedFile(url), path);
    EXPECT_EQ(next.cache.Request(url), path);
    PumpEvents();
    EXPECT_EQ(server.RequestCount("/cover.png"), 1);
}

TEST(ArtworkCache, RefusedAddressesGiveNoFileAndAreNotAskedAgain)
{
    QTemporaryDir dir;
    CLoopbackServer server;
    const qint64 cap = 4096;
    QByteArray big = Fixture("cover.png");
    big.append(QByteArray(cap, 'x')); // a picture's start, but more than the cap
    std::vector<CLoopbackServer::EndpointPtr> endpoints;
    endpoints.push_back(server.Serve("/page.png", Fixture("not-a-picture.png")));
    endpoints.push_back(server.ServeStatus("/missing.png", 404));
    endpoints.push_back(server.Serve("/big.png", big));
    endpoints.push_back(server.Serve("/empty.png", QByteArray()));
    CCacheFixture run(dir.path(), CArtworkCacheLimits{cap, kMaxArtworkCacheBytes});
    for (const char* path : {"/page.png", "/missing.png", "/big.png", "/empty.png"}) {
        SCOPED_TRACE(path);
        const QString url = server.url(path);
        EXPECT_TRUE(run.Await(url).isEmpty());
        EXPECT_TRUE(run.cache.HasFailed(url));
        EXPECT_TRUE(run.cache.Request(url).isEmpty());
        PumpEvents();
        EXPECT_EQ(server.RequestCount(path), 1);
    }
    EXPECT_EQ(run.nReady, 0);
    EXPECT_TRUE(FolderEntries(dir.path()).isEmpty());
}

TEST(ArtworkCache, TakesOnlyHttpAndHttpsAddresses)
{
    QTemporaryDir dir;
    const QString local = QStringLiteral(PODCAST_FIXTURES "/artwork/cover.png");
    CCacheFixture run(dir.path());
    for (const QString& url : {local, QUrl::fromLocalFile(local).toString(), QStringLiteral("ftp://127.0.0.1/a.png"),
                               QStringLiteral("data:image/png;base64,iVBORw0KGgo="), QStringLiteral("http:///a.png"),
                               QString()}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_FALSE(CArtworkCache::IsArtworkAddress(url));
        EXPECT_TRUE(run.cache.Request(url).isEmpty());
    }
    for (const char* url : {"HTTPS://example.org/a.jpg", "http://example.org/the cover.png?size=600"})
        EXPECT_TRUE(CArtworkCache::IsArtworkAddress(QLatin1String(url))) << url;
    PumpEvents();
    EXPECT_TRUE(FolderEntries(dir.path()).isEmpty());
}

TEST(ArtworkCache, KeepsWithinItsCapByDroppingThePicturesUsedLongestAgo)
{
    QTemporaryDir dir;
    CLoopbackServer server;
    const QByteArray png = Fixture("cover.png");
    std::vector<CLoopbackServer::EndpointPtr> endpoints;
    for (const char* path : {"/a.png", "/b.png", "/c.png"})
        endpoints.push_back(server.Serve(path, png));
    // Room for two pictures.
    const CArtworkCacheLimits limits{kMaxArtworkFileBytes, 2 * png.size() + png.size() / 2};
    const QString a = server.url("/a.png"), b = server.url("/b.png"), c = server.url("/c.png");
    {
        CCacheFixture run(dir.path(), limits);
        ASSERT_FALSE(run.Await(a).isEmpty());
        ASSERT_FALSE(run.Await(b).isEmpty());
    }
    // a was written first, but the next run uses it before b: b is the one used longest ago.
    const QString folder = dir.path() + u'/';
    auto age = [&](const QString& url, int seconds) {
        QFile file(folder + CArtworkCache::FileName(url));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-seconds), QFileDevice::FileModificationTime);
    };
    age(a, 200);
    age(b, 100);
    CCacheFixture run(dir.path(), limits);
    EXPECT_FALSE(run.cache.CachedFile(a).isEmpty()); // used now
    ASSERT_FALSE(run.Await(c).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder + CArtworkCache::FileName(a)));
    EXPECT_FALSE(QFileInfo::exists(folder + CArtworkCache::FileName(b)));
    EXPECT_TRUE(QFileInfo::exists(folder + CArtworkCache::FileName(c)));
    // The dropped picture is fetched again when it is needed again.
    EXPECT_TRUE(run.cache.CachedFile(b).isEmpty());
    EXPECT_FALSE(run.Await(b).isEmpty());
    EXPECT_EQ(server.RequestCount("/b.png"), 2);
}

TEST(ArtworkCache, LeftoversOfAnInterruptedWriteAreNeverTakenForAPicture)
{
    QTemporaryDir dir;
    CLoopbackServer server;
    const auto png = server.Serve("/cover.png", Fixture("cover.png"));
    const QString url = server.url("/cover.png");
    // A run that ended while writing left its temporary file, and a file cut to nothing.
    const QString name = CArtworkCache::FileName(url);
    ASSERT_TRUE(WriteFile(dir.path() + u'/' + name + QStringLiteral(".Xy12ab"), Fixture("truncated.png")));
    ASSERT_TRUE(WriteFile(dir.path() + u'/' + name, QByteArray()));
    CCacheFixture run(dir.path());
    EXPECT_TRUE(run.cache.CachedFile(url).isEmpty());
    const QString path = run.Await(url);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(ReadFile(path), Fixture("cover.png"));
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{name});
}

TEST(ArtworkCache, AFetchStoppedMidwayIsAskedForAgainLater)
{
    QTemporaryDir dir;
    CLoopbackServer server;
    CLoopbackServer::Options held;
    held.gate = CLoopbackServer::MakeGate();
    held.gateAtBytes = 10;
    const auto png = server.Serve("/cover.png", Fixture("cover.png"), held);
    const QString url = server.url("/cover.png");
    CCacheFixture run(dir.path());
    EXPECT_TRUE(run.cache.Request(url).isEmpty());
    ASSERT_TRUE(PumpUntil([&] { return held.gate->Arrived() == 1; }));
    run.cache.Stop();
    held.gate->Open();
    EXPECT_FALSE(run.cache.HasFailed(url));
    EXPECT_TRUE(FolderEntries(dir.path()).isEmpty());
    EXPECT_FALSE(run.Await(url).isEmpty());
}

} // namespace
