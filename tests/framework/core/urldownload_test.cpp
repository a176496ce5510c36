// The blocking URL-to-file download: status reports, HTTP errors, redirects, dropped
// connections, aborts and write errors, and that a failed transfer never touches an
// earlier file at the target nor leaves a partial one.
#include "framework/core/urldownload.h"

#include "testfiles.h"
#include "loopbackserver.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

struct CReport {
    qint64 progress;
    qint64 total;
    ULONG status;
};

// Records every report; aborts at the first report with abortAt as status.
class CRecordingCallback : public IBindStatusCallback {
public:
    explicit CRecordingCallback(ULONG abortAt = 0) : m_abortAt(abortAt) {}
    HRESULT OnProgress(qint64 progress, qint64 total, ULONG status) override
    {
        // The report is stored before the abort is decided, so the aborting report is itself the
        // last entry in m_reports. The abort test relies on that.
        m_reports.push_back({progress, total, status});
        return m_abortAt != 0 && status == m_abortAt ? E_ABORT : S_OK;
    }
    int Count(ULONG status) const
    {
        int n = 0;
        for (const CReport& r : m_reports)
            n += r.status == status;
        return n;
    }
    // Gives null when the status was never reported. The pointer leads into m_reports, so a
    // further report may invalidate it; use it after the download has returned.
    const CReport* First(ULONG status) const
    {
        for (const CReport& r : m_reports)
            if (r.status == status)
                return &r;
        return nullptr;
    }
    std::vector<CReport> m_reports;

private:
    ULONG m_abortAt;
};

// The content depends on the position alone, so a shorter body is a prefix of a longer one. The i
// / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 256 is
// (1792 + 1) & 0xFF = 1. A piece that is missing or written at the wrong place therefore shows in
// a comparison.
QByteArray Body(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return b;
}

// Retries that do not make a test wait.
CNetworkSettings QuickRetries(int tries = kMaxTransferTries)
{
    CNetworkSettings settings;
    settings.nRetryDelayMs = 10;
    // With 1, the first broken connection already ends the download, which is how tests get to see
    // what a failed try leaves on disk.
    settings.nMaxTries = tries;
    return settings;
}

// Each test gets its own server and an empty folder that is deleted afterwards. Since tests
// compare the folder's whole listing, files that are not download results, such as local sources,
// belong in a different temporary folder.
class UrlDownloadTest : public ::testing::Test {
protected:
    QString Target(const QString& name = QStringLiteral("episode.mp3")) const { return m_dir.path() + u'/' + name; }

    CLoopbackServer m_server;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(UrlDownloadTest, DeliversBodiesWithBeginProgressAndEndInOrder)
{
    const QByteArray body = Body(300000);
    CLoopbackServer::Options chunked;
    // With no length sent, the total is unknown at the start, so the BEGIN report is expected to
    // carry 0, the same as for the empty body.
    chunked.withLength = false;
    CLoopbackServer::Options slow;
    slow.chunkSize = 20000;
    slow.delayPerChunkMs = 5;
    auto a = m_server.Serve("/length", body);
    auto b = m_server.Serve("/chunked", body, chunked);
    auto c = m_server.Serve("/slow", body, slow);
    auto d = m_server.ServeRedirect("/moved", "/length", 301);
    // Leads through /moved to /length, so two redirects in a row must end in the same body and the
    // same reports as a direct request.
    auto e = m_server.ServeRedirect("/moved-twice", "/moved", 302);
    auto f = m_server.Serve("/empty", QByteArray());

    struct Case {
        const char* path;
        qint64 size;
        qint64 announced; // the total that BEGIN reports
    } cases[] = {
        {"/length", body.size(), body.size()}, {"/chunked", body.size(), 0}, {"/slow", body.size(), body.size()},
        {"/moved", body.size(), body.size()},  {"/moved-twice", body.size(), body.size()}, {"/empty", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CRecordingCallback cb;
        // Skips the leading slash, so "/length" is stored as "length". Each case thus has a target
        // of its own, and the count after the loop expects one file per case.
        const QString target = Target(QString::fromLatin1(c.path + 1));
        ASSERT_EQ(URLDownloadToFile(m_server.url(c.path), target, &cb, CUrlPolicy::NetworkOnly), S_OK);
        EXPECT_EQ(ReadFile(target), body.left(c.size));

        ASSERT_EQ(cb.Count(BINDSTATUS_BEGINDOWNLOADDATA), 1);
        ASSERT_EQ(cb.Count(BINDSTATUS_ENDDOWNLOADDATA), 1);
        EXPECT_EQ(cb.First(BINDSTATUS_BEGINDOWNLOADDATA)->total, c.announced);
        EXPECT_EQ(cb.m_reports.back().status, BINDSTATUS_ENDDOWNLOADDATA);
        EXPECT_EQ(cb.m_reports.back().progress, c.size);
        // Nothing but "connecting" before the begin; progress never goes back.
        bool begun = false;
        qint64 last = 0;
        for (const CReport& r : cb.m_reports) {
            if (r.status == BINDSTATUS_BEGINDOWNLOADDATA)
                begun = true;
            if (!begun) {
                EXPECT_EQ(r.status, BINDSTATUS_CONNECTING);
            }
            EXPECT_GE(r.progress, last);
            last = r.progress;
        }
    }
    EXPECT_EQ(FolderEntries(m_dir.path()).size(), std::size(cases)); // no partial files left
}

TEST_F(UrlDownloadTest, FailuresKeepTheEarlierFileAndLeaveNoPartialFile)
{
    const QByteArray body = Body(200000);
    CLoopbackServer::Options drop;
    drop.dropAfterBytes = 50000;
    CLoopbackServer::Options dropChunked = drop;
    // Without an announced length the loss cannot be noticed by comparing byte counts, so the
    // client has to recognise the unfinished body in another way.
    dropChunked.withLength = false;
    // The local file lives outside m_dir, because the loop expects nothing but episode.mp3 in
    // there.
    QTemporaryDir local;
    ASSERT_TRUE(WriteFile(local.path() + QStringLiteral("/secret.txt"), "local data"));
    const std::string fileUrl = "file://" + local.path().toStdString() + "/secret.txt";

    auto a = m_server.ServeStatus("/missing", 404);
    auto b = m_server.ServeStatus("/broken", 500);
    auto c = m_server.Serve("/drop", body, drop);
    auto d = m_server.Serve("/drop-chunked", body, dropChunked);
    auto e = m_server.ServeRedirect("/to-file", fileUrl);
    auto f = m_server.ServeRedirect("/loop", "/loop");
    // Ends at /missing, which is thereby requested twice in all: once directly and once through
    // this redirect. The count after the loop would be higher if a 404 were tried again, although
    // the settings allow retries.
    auto g = m_server.ServeRedirect("/to-404", "/missing");

    struct Case {
        QString url;
        HRESULT expected;
    } cases[] = {
        {m_server.url("/missing"), INET_E_RESOURCE_NOT_FOUND},
        {m_server.url("/broken"), INET_E_DOWNLOAD_FAILURE},
        {m_server.url("/drop"), INET_E_DOWNLOAD_FAILURE},
        {m_server.url("/drop-chunked"), INET_E_DOWNLOAD_FAILURE},
        {m_server.url("/to-file"), INET_E_INVALID_URL}, // a remote server may not redirect to local files
        {m_server.url("/loop"), INET_E_DOWNLOAD_FAILURE},
        {m_server.url("/to-404"), INET_E_RESOURCE_NOT_FOUND},
        {QString::fromStdString(fileUrl), INET_E_INVALID_URL}, // local files need AllowLocal
        {local.path() + QStringLiteral("/secret.txt"), INET_E_INVALID_URL},
        {QStringLiteral("gopher://127.0.0.1/x"), INET_E_INVALID_URL},
        {QStringLiteral("http://127.0.0.1:1/nothing"), INET_E_CANNOT_CONNECT},
        {QString(), INET_E_INVALID_URL},
    };
    const QString target = Target();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // Written anew for every case, so that a case that damages the file does not make the
        // following ones fail too.
        ASSERT_TRUE(WriteFile(target, "earlier good file"));
        CRecordingCallback cb;
        EXPECT_EQ(URLDownloadToFile(c.url, target, &cb, CUrlPolicy::NetworkOnly, QuickRetries()), c.expected);
        EXPECT_EQ(ReadFile(target), QByteArray("earlier good file"));
        EXPECT_EQ(FolderEntries(m_dir.path()), QStringList{QStringLiteral("episode.mp3")});
        EXPECT_EQ(cb.Count(BINDSTATUS_ENDDOWNLOADDATA), 0);
    }
    // HTTP 400 and above never reach the file, not even as an error page.
    EXPECT_EQ(m_server.RequestCount("/missing"), 2);
}

TEST_F(UrlDownloadTest, AbortFromTheCallbackStopsAtEveryStage)
{
    const QByteArray body = Body(400000);
    CLoopbackServer::Options slow;
    // The body goes out as 400000 / 10000 = 40 chunks with a pause for each, so the transfer is
    // spread out and an abort can fall in the middle of it.
    slow.chunkSize = 10000;
    slow.delayPerChunkMs = 2;
    auto a = m_server.Serve("/slow", body, slow);

    struct Case {
        const char* path;
        ULONG abortAt;
    } cases[] = {
        {"/slow", BINDSTATUS_CONNECTING},
        {"/slow", BINDSTATUS_BEGINDOWNLOADDATA},
        {"/slow", BINDSTATUS_DOWNLOADINGDATA},
        {"/slow", BINDSTATUS_ENDDOWNLOADDATA}, // the body is complete, yet the target stays as it was
    };
    const QString target = Target();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.abortAt));
        ASSERT_TRUE(WriteFile(target, "earlier good file"));
        CRecordingCallback cb(c.abortAt);
        EXPECT_EQ(URLDownloadToFile(m_server.url(c.path), target, &cb, CUrlPolicy::NetworkOnly), E_ABORT);
        EXPECT_EQ(cb.m_reports.back().status, c.abortAt); // nothing is reported after the abort
        // In the END case this shows that the target is replaced after the callback has accepted
        // the final report, not before.
        EXPECT_EQ(ReadFile(target), QByteArray("earlier good file"));
        EXPECT_EQ(FolderEntries(m_dir.path()), QStringList{QStringLiteral("episode.mp3")});
    }
}

// The callback is asked also while a server sends nothing, so an abort is seen then too.
TEST_F(UrlDownloadTest, AbortIsSeenWhileTheServerIsSilent)
{
    auto gate = CLoopbackServer::MakeGate();
    // At 0 the server holds back the whole body; at 30000 it falls silent after part of it has
    // been sent.
    for (qint64 at : {qint64(0), qint64(30000)}) {
        SCOPED_TRACE(at);
        CLoopbackServer::Options silent;
        silent.gate = gate;
        silent.gateAtBytes = at;
        auto a = m_server.Serve("/silent", Body(100000), silent);
        // The gate is shared by both rounds and stays shut between them, so the second round
        // cannot expect a count of zero. It looks for an arrival beyond this starting value.
        const int arrivedBefore = gate->Arrived();
        // A local class cannot use the function's variables, so the gate and the starting count
        // are handed in through the constructor.
        class CAbortWhenStuck : public IBindStatusCallback {
        public:
            CAbortWhenStuck(CLoopbackServer::GatePtr gate, int arrivedBefore) : m_gate(std::move(gate)), m_nBefore(arrivedBefore) {}
            // Continues until a response has reached the gate, and aborts at the next call. That
            // call can come while no data is flowing, so a client that asks the callback only when
            // bytes arrive would hang here.
            HRESULT OnProgress(qint64, qint64, ULONG) override { return m_gate->Arrived() > m_nBefore ? E_ABORT : S_OK; }
            CLoopbackServer::GatePtr m_gate;
            int m_nBefore;
        } cb(gate, arrivedBefore);
        EXPECT_EQ(URLDownloadToFile(m_server.url("/silent"), Target(), &cb, CUrlPolicy::NetworkOnly), E_ABORT);
        EXPECT_EQ(FolderEntries(m_dir.path()), QStringList());
    }
    // Lets go of the responses that are still held from both rounds.
    gate->Open();
}

TEST_F(UrlDownloadTest, LocalSourcesNeedTheLocalPolicy)
{
    QTemporaryDir local;
    const QString source = local.path() + QStringLiteral("/source file.mp3");
    const QByteArray body = Body(70000);
    ASSERT_TRUE(WriteFile(source, body));
    ASSERT_TRUE(WriteFile(local.path() + QStringLiteral("/source.mp3"), body));
    const QString sources[] = {source, QStringLiteral("file://") + local.path() + QStringLiteral("/source.mp3")};
    for (const QString& s : sources) {
        SCOPED_TRACE(s.toStdString());
        // Removes the result of the previous round, without which the check that the refused
        // download created nothing would fail for the second source.
        QFile::remove(Target());
        EXPECT_EQ(URLDownloadToFile(s, Target(), nullptr, CUrlPolicy::NetworkOnly), INET_E_INVALID_URL);
        EXPECT_FALSE(QFile::exists(Target()));
        CRecordingCallback cb;
        EXPECT_EQ(URLDownloadToFile(s, Target(), &cb, CUrlPolicy::AllowLocal), S_OK);
        EXPECT_EQ(ReadFile(Target()), body);
        EXPECT_EQ(cb.First(BINDSTATUS_BEGINDOWNLOADDATA)->total, body.size());
    }
    // A missing local file gives the same code as an HTTP 404, so callers need not tell the two
    // kinds of source apart.
    EXPECT_EQ(URLDownloadToFile(local.path() + QStringLiteral("/none.mp3"), Target(QStringLiteral("x.mp3")), nullptr,
                                CUrlPolicy::AllowLocal),
              INET_E_RESOURCE_NOT_FOUND);
}

TEST_F(UrlDownloadTest, TargetProblemsAreFailures)
{
    auto a = m_server.Serve("/a", Body(1000));
    // The target's folder is missing.
    EXPECT_EQ(URLDownloadToFile(m_server.url("/a"), m_dir.path() + QStringLiteral("/no/such/x.mp3"), nullptr,
                                CUrlPolicy::NetworkOnly),
              STG_E_ACCESSDENIED);
    // The target is a folder: the body arrives but cannot replace it.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("taken.mp3")));
    // Unlike the missing folder above, which is reported as denied access, this failure arises
    // when the finished body is to take the target's place, and so counts as a write fault.
    EXPECT_EQ(URLDownloadToFile(m_server.url("/a"), Target(QStringLiteral("taken.mp3")), nullptr, CUrlPolicy::NetworkOnly),
              STG_E_WRITEFAULT);
    EXPECT_TRUE(QFileInfo(Target(QStringLiteral("taken.mp3"))).isDir());
    // The body had arrived in full, so this also checks that its partial file was removed after
    // the failed replacement.
    EXPECT_EQ(FolderEntries(m_dir.path()), QStringList{QStringLiteral("taken.mp3")});
}

// A full disk, as the file size limit makes it: writes past it fail with EFBIG.
TEST_F(UrlDownloadTest, WriteErrorsAreFailuresAndKeepTheEarlierFile)
{
    // At 2 MiB the body is eight times the 256 KiB limit set below, so writing must fail partway
    // through.
    auto a = m_server.Serve("/big", Body(2 * 1024 * 1024));
    ASSERT_TRUE(WriteFile(Target(), "earlier good file"));
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a file grows past the limit. Ignoring it turns
    // the event into a failed write that the download can report.
    auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowers the soft limit and leaves the hard one alone, so that the process may raise it back
    // afterwards without special rights.
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit and the handler are restored. Both apply to
    // the whole process, so an assertion that left the test earlier would pass them on to later
    // tests.
    HRESULT hr = URLDownloadToFile(m_server.url("/big"), Target(), nullptr, CUrlPolicy::NetworkOnly);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_EQ(hr, STG_E_WRITEFAULT);
    EXPECT_EQ(ReadFile(Target()), QByteArray("earlier good file"));
    EXPECT_EQ(FolderEntries(m_dir.path()), QStringList{QStringLiteral("episode.mp3")});
}

namespace {


// A body that the server can resume: with a validator, and ranges answered.
CLoopbackServer::Options Resumable(const std::string& etag = "\"e1\"")
{
    CLoopbackServer::Options options;
    options.ranges = true;
    options.chunkSize = 16 * 1024;
    // The quotes are part of an ETag's value, which is why they also appear in the expected
    // If-Range header and in the state files written by hand.
    options.headers = {{"ETag", etag}};
    return options;
}

} // namespace

TEST_F(UrlDownloadTest, ASlowTransferFailsByTheLowSpeedRule)
{
    CLoopbackServer::Options trickle;
    // Three bytes every 300 ms make about 10 bytes per second, far below the 1024 demanded over
    // one second. The whole body would need over 33000 such chunks, so the test ends early through
    // the speed rule or not at all.
    trickle.chunkSize = 3;
    trickle.delayPerChunkMs = 300;
    auto slow = m_server.Serve("/slow.mp3", Body(100000), trickle);
    // A single try, because every further one would have to run into the same limit again.
    CNetworkSettings settings = QuickRetries(1);
    settings.nLowSpeedLimit = 1024;
    settings.nLowSpeedTime = 1;
    CDownloadInfo info;
    EXPECT_EQ(URLDownloadToFile(m_server.url("/slow.mp3"), Target(), nullptr, CUrlPolicy::NetworkOnly, settings, &info),
              INET_E_DOWNLOAD_FAILURE);
    EXPECT_EQ(info.strError, "timed out");
    EXPECT_EQ(FolderEntries(m_dir.path()), QStringList());
}

TEST_F(UrlDownloadTest, TheFileIsStoredAsTheServerHoldsItWithoutDecoding)
{
    // A compressed body that unpacks to far more: stored as sent, never unpacked.
    const QByteArray packed = qCompress(QByteArray(8 << 20, 'a'), 9).mid(4);
    CLoopbackServer::Options encoded;
    encoded.headers = {{"Content-Encoding", "deflate"}};
    auto file = m_server.Serve("/packed.mp3", packed, encoded);
    ASSERT_EQ(URLDownloadToFile(m_server.url("/packed.mp3"), Target(), nullptr, CUrlPolicy::NetworkOnly), S_OK);
    EXPECT_EQ(ReadFile(Target()), packed);
    // The request offers no encoding, and the server marks the body as encoded all the same. Both
    // sides are covered: not asking for compression, and not undoing it when it comes.
    EXPECT_EQ(m_server.RequestHeader("/packed.mp3", 0, "Accept-Encoding"), "");
    // The macro must expand to a string literal, since it is joined to the text before it at
    // compile time.
    EXPECT_EQ(m_server.RequestHeader("/packed.mp3", 0, "User-Agent"), "mediahost/" MEDIAHOST_TEST_VERSION);
}

TEST_F(UrlDownloadTest, ADroppedConnectionIsResumedWhereItBroke)
{
    const QByteArray body = Body(400000);
    CLoopbackServer::Options options = Resumable();
    options.dropAfterBytes = 200000;
    // Only the first response breaks off. It delivers 200000 bytes and the second try asks for the
    // other 200000, so the total sent equals the body's 400000.
    options.dropResponses = 1;
    auto file = m_server.Serve("/ep.mp3", body, options);
    CRecordingCallback cb;
    CDownloadInfo info;
    ASSERT_EQ(URLDownloadToFile(m_server.url("/ep.mp3"), Target(), &cb, CUrlPolicy::NetworkOnly, QuickRetries(), &info), S_OK);
    EXPECT_EQ(ReadFile(Target()), body);
    EXPECT_TRUE(info.bResumed);
    EXPECT_EQ(info.nTries, 2);
    EXPECT_EQ(m_server.RequestHeader("/ep.mp3", 0, "Range"), "");
    EXPECT_EQ(m_server.RequestHeader("/ep.mp3", 1, "Range"), "bytes=200000-");
    // If-Range makes the range conditional: a server whose file still has this ETag sends the
    // rest, any other sends the whole file. Without it, the end of a new file could be appended to
    // the start of an old one.
    EXPECT_EQ(m_server.RequestHeader("/ep.mp3", 1, "If-Range"), "\"e1\"");
    EXPECT_EQ(m_server.BytesSent("/ep.mp3"), body.size()); // nothing came twice
    EXPECT_EQ(info.nReceived, body.size());
    // The resumed try reports the whole file's size and its true progress.
    EXPECT_EQ(cb.m_reports.back().progress, body.size());
    EXPECT_EQ(cb.m_reports.back().total, body.size());
    EXPECT_EQ(FolderEntries(m_dir.path()), QStringList{QStringLiteral("episode.mp3")});
}

TEST_F(UrlDownloadTest, APartialFileLeftByAnEndedProcessIsResumedByTheNextDownload)
{
    const QByteArray body = Body(300000);
    CLoopbackServer::Options options = Resumable();
    options.dropAfterBytes = 100000;
    // The one broken response is used up by the first download, so the second can finish with a
    // single try.
    options.dropResponses = 1;
    auto file = m_server.Serve("/ep.mp3", body, options);
    CDownloadInfo info;
    // One try only: it fails, and what arrived stays for later.
    EXPECT_EQ(URLDownloadToFile(m_server.url("/ep.mp3"), Target(), nullptr, CUrlPolicy::NetworkOnly, QuickRetries(1), &info),
              INET_E_DOWNLOAD_FAILURE);
    EXPECT_EQ(info.strError, "connection lost");
    EXPECT_EQ(QFileInfo(PartialDownloadPath(Target())).size(), 100000);
    EXPECT_TRUE(QFileInfo::exists(PartialDownloadStatePath(Target())));
    EXPECT_FALSE(QFileInfo::exists(Target()));

    // Nothing but the two files on disk links this call to the previous one, just as in a new
    // process.
    ASSERT_EQ(URLDownloadToFile(m_server.url("/ep.mp3"), Target(), nullptr, CUrlPolicy::NetworkOnly, QuickRetries(1), &info),
              S_OK);
    EXPECT_TRUE(info.bResumed);
    EXPECT_EQ(ReadFile(Target()), body);
    EXPECT_EQ(m_server.BytesSent("/ep.mp3"), body.size());
    EXPECT_EQ(FolderEntries(m_dir.path()), QStringList{QStringLiteral("episode.mp3")});
}

TEST_F(UrlDownloadTest, AChangedOrRefusedRangeStartsTheFileOver)
{
    const QByteArray old = Body(100000);
    // Base64 turns 150000 bytes into 200000 characters, of which 150000 are kept. The text differs
    // from the old body, so old bytes left at the front of the result would show.
    const QByteArray fresh = Body(150000).toBase64().left(150000);
    struct Case {
        const char* name;
        QByteArray partial;    // what an earlier download left
        QByteArray stateUrlOf; // its state names this path, or nothing
        CLoopbackServer::Options options;
    } cases[] = {
        // The server's file changed: If-Range does not match, 200 sends it all.
        {"changed", old.left(60000), "/f.mp3", Resumable("\"e2\"")},
        // More bytes than the file has: 416, then the whole file.
        {"too long", Body(200000), "/f.mp3", Resumable("\"e1\"")},
        // A partial file of another address is not continued.
        {"other address", old.left(60000), "/other.mp3", Resumable("\"e1\"")},
        // Without its state there is no validator to ask with.
        {"no state", old.left(60000), "", Resumable("\"e1\"")},
        // A 206 of another part than the one asked for is not appended.
        {"other part", old.left(60000), "/f.mp3", [] {
             CLoopbackServer::Options options = Resumable("\"e1\"");
             // The partial file holds 60000 bytes, so the request asks for what follows them. An
             // answer that begins at 50000 would repeat 10000 bytes if it were appended.
             options.rangeAnsweredFrom = 50000;
             return options;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = m_server.Serve("/f.mp3", fresh, c.options);
        QFile::remove(Target());
        ASSERT_TRUE(WriteFile(PartialDownloadPath(Target()), c.partial));
        // Cleared in every round, since the "no state" case writes none and must not find one from
        // an earlier case.
        QFile::remove(PartialDownloadStatePath(Target()));
        if (!c.stateUrlOf.isEmpty()) {
            // The state has the address on its first line and the validator on its second, each
            // closed by a newline. It names "e1" in every case, which the server's "e2" in the
            // first case contradicts.
            const QByteArray state = m_server.url(c.stateUrlOf.toStdString()).toUtf8() + "\n\"e1\"\n";
            ASSERT_TRUE(WriteFile(PartialDownloadStatePath(Target()), state));
        }
        CDownloadInfo info;
        ASSERT_EQ(URLDownloadToFile(m_server.url("/f.mp3"), Target(), nullptr, CUrlPolicy::NetworkOnly, QuickRetries(), &info),
                  S_OK);
        EXPECT_EQ(ReadFile(Target()), fresh);
        // Starting over after a refused range is part of the same try.
        EXPECT_EQ(info.nTries, 1);
        EXPECT_EQ(FolderEntries(m_dir.path()), QStringList{QStringLiteral("episode.mp3")});
    }
}

TEST_F(UrlDownloadTest, CancellingAndFinalFailuresRemoveThePartialFile)
{
    const QByteArray body = Body(300000);
    CLoopbackServer::Options gated = Resumable();
    // The server stops after 50000 bytes, so the download cannot finish before the callback
    // cancels it.
    gated.gate = CLoopbackServer::MakeGate();
    gated.gateAtBytes = 50000;
    auto held = m_server.Serve("/held.mp3", body, gated);

    // Cancelled midway (by the callback, as the user's Cancel does).
    CRecordingCallback cancel(BINDSTATUS_DOWNLOADINGDATA);
    EXPECT_EQ(URLDownloadToFile(m_server.url("/held.mp3"), Target(), &cancel, CUrlPolicy::NetworkOnly, QuickRetries()), E_ABORT);
    gated.gate->Open();
    // The response had a validator and could have been resumed, yet E_ABORT leaves nothing behind.
    // E_PENDING, tested further down, keeps the partial file.
    EXPECT_EQ(FolderEntries(m_dir.path()), QStringList());

    // A partial file of a gone file (404) is not kept for a resume that cannot come, even
    // one its state would let go on.
    ASSERT_TRUE(WriteFile(PartialDownloadPath(Target()), body.left(1000)));
    // Address and validator both fit the request that follows, so it is the 404, not an unusable
    // state, that must cause the removal.
    ASSERT_TRUE(WriteFile(PartialDownloadStatePath(Target()), m_server.url("/gone.mp3").toUtf8() + "\n\"e1\"\n"));
    auto gone = m_server.ServeStatus("/gone.mp3", 404);
    CDownloadInfo info;
    EXPECT_EQ(URLDownloadToFile(m_server.url("/gone.mp3"), Target(), nullptr, CUrlPolicy::NetworkOnly, QuickRetries(), &info),
              INET_E_RESOURCE_NOT_FOUND);
    EXPECT_EQ(info.strError, "HTTP 404 Not Found");
    EXPECT_EQ(FolderEntries(m_dir.path()), QStringList());
}

// Suspends (E_PENDING) at the first report with the given status that comes after body data.
class CSuspendingCallback : public IBindStatusCallback {
public:
    CSuspendingCallback(ULONG suspendAt, QString statePath) : m_suspendAt(suspendAt), m_statePath(std::move(statePath)) {}
    HRESULT OnProgress(qint64 progress, qint64, ULONG status) override
    {
        // Reports without any body data yet do not count, and the snapshot is taken once, at the
        // first that has some. By then the state must already be on disk.
        if (status == BINDSTATUS_DOWNLOADINGDATA && progress > 0 && !m_sawData) {
            m_sawData = true;
            // What a process killed right now would leave.
            m_stateAtFirstData = ParsePartialDownloadState(ReadFile(m_statePath));
        }
        // The CONNECTING report before the first body byte passes, as m_sawData is still false.
        // With that status the suspension falls into the wait after the dropped connection.
        return m_sawData && status == m_suspendAt ? E_PENDING : S_OK;
    }
    CPartialDownloadState m_stateAtFirstData;

private:
    ULONG m_suspendAt;
    QString m_statePath;
    bool m_sawData = false;
};

TEST_F(UrlDownloadTest, TheStateIsOnDiskOnceTheBodyBeginsAndASuspendedDownloadResumes)
{
    const QByteArray body = Body(300000);
    struct Case {
        const char* name;
        ULONG suspendAt;
        qint64 dropAfterBytes;
    } cases[] = {
        {"while the body arrives", BINDSTATUS_DOWNLOADINGDATA, -1},
        {"while waiting for the next try", BINDSTATUS_CONNECTING, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Target());
        CLoopbackServer::Options options = Resumable();
        // A value of -1 means no drop, so in the first case the body is still arriving when the
        // callback suspends.
        options.dropAfterBytes = c.dropAfterBytes;
        options.dropResponses = 1;
        auto file = m_server.Serve("/s.mp3", body, options);
        const int before = m_server.RequestCount("/s.mp3");

        CSuspendingCallback suspend(c.suspendAt, PartialDownloadStatePath(Target()));
        CNetworkSettings settings = QuickRetries();
        settings.nRetryDelayMs = 60 * 1000; // the suspension ends the wait, not its end
        EXPECT_EQ(URLDownloadToFile(m_server.url("/s.mp3"), Target(), &suspend, CUrlPolicy::NetworkOnly, settings), E_PENDING);
        EXPECT_EQ(suspend.m_stateAtFirstData.url, m_server.url("/s.mp3").toUtf8());
        EXPECT_EQ(suspend.m_stateAtFirstData.validator, "\"e1\"");
        // How much has arrived by the time of the suspension is not fixed, so the size is read
        // from disk and used to build the expected Range header.
        const qint64 kept = QFileInfo(PartialDownloadPath(Target())).size();
        EXPECT_GT(kept, 0);
        EXPECT_FALSE(QFileInfo::exists(Target()));

        CDownloadInfo info;
        ASSERT_EQ(URLDownloadToFile(m_server.url("/s.mp3"), Target(), nullptr, CUrlPolicy::NetworkOnly, QuickRetries(), &info),
                  S_OK);
        EXPECT_TRUE(info.bResumed);
        EXPECT_EQ(ReadFile(Target()), body);
        // Requests are numbered from 0, so the last one is the count minus one. If none came
        // before, the suspended download makes request 0 and the resumed one must be at least 1,
        // which the next check demands.
        const int resumedRequest = m_server.RequestCount("/s.mp3") - 1;
        EXPECT_GT(resumedRequest, before);
        EXPECT_EQ(m_server.RequestHeader("/s.mp3", resumedRequest, "Range"), "bytes=" + std::to_string(kept) + "-");
        EXPECT_EQ(FolderEntries(m_dir.path()), QStringList{QStringLiteral("episode.mp3")});
    }
}

TEST_F(UrlDownloadTest, NothingIsResumedWithoutAUsableValidator)
{
    const QByteArray body = Body(200000);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> headers; // of the server's responses
        QByteArray state; // an earlier download's state after the address line ("": none written)
    } cases[] = {
        // The server names no validator: the first try keeps nothing to resume.
        {"none sent", {}, ""},
        {"weak ETag only", {{"ETag", "W/\"e1\""}}, ""},
        // A state whose validator is missing, or holds control characters (a header of its
        // own once sent), is no state.
        {"empty validator in the state", {{"ETag", "\"e1\""}}, "\n"},
        {"control characters in the state", {{"ETag", "\"e1\""}}, "\"e1\"\rX-Injected: 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Target());
        CLoopbackServer::Options options;
        options.ranges = true;
        options.headers = c.headers;
        options.chunkSize = 16 * 1024;
        // The text also selects how the case is set up: when empty, a real download breaks off
        // first; otherwise the partial file and its state are written by hand.
        if (c.state.isEmpty()) {
            options.dropAfterBytes = 100000;
            options.dropResponses = 1;
            // The first try breaks off and keeps nothing it could not resume.
            auto file = m_server.Serve("/v.mp3", body, options);
            EXPECT_EQ(URLDownloadToFile(m_server.url("/v.mp3"), Target(), nullptr, CUrlPolicy::NetworkOnly, QuickRetries(1)),
                      INET_E_DOWNLOAD_FAILURE);
            EXPECT_EQ(FolderEntries(m_dir.path()), QStringList());
            options.dropAfterBytes = -1;
        } else {
            // These bytes are the correct start of the body, so even a wrongly resumed download
            // would produce the right file. It is the bResumed flag and the request headers below
            // that tell the difference.
            ASSERT_TRUE(WriteFile(PartialDownloadPath(Target()), body.left(60000)));
            // A lone carriage return does not end a line of the state, so in the last case
            // everything up to the newline belongs to the validator.
            ASSERT_TRUE(WriteFile(PartialDownloadStatePath(Target()), m_server.url("/v.mp3").toUtf8() + '\n' + c.state));
        }
        auto file = m_server.Serve("/v.mp3", body, options);
        // The checks begin at this request, leaving out those of the download that was broken off
        // on purpose.
        const int first = m_server.RequestCount("/v.mp3");
        CDownloadInfo info;
        ASSERT_EQ(URLDownloadToFile(m_server.url("/v.mp3"), Target(), nullptr, CUrlPolicy::NetworkOnly, QuickRetries(), &info),
                  S_OK);
        EXPECT_FALSE(info.bResumed);
        EXPECT_EQ(ReadFile(Target()), body);
        for (int n = first; n < m_server.RequestCount("/v.mp3"); ++n) {
            EXPECT_EQ(m_server.RequestHeader("/v.mp3", n, "Range"), "") << n;
            EXPECT_EQ(m_server.RequestHeader("/v.mp3", n, "If-Range"), "") << n;
            EXPECT_EQ(m_server.RequestHeader("/v.mp3", n, "X-Injected"), "") << n;
        }
        EXPECT_EQ(FolderEntries(m_dir.path()), QStringList{QStringLiteral("episode.mp3")});
    }
}

TEST(PartialDownloadState, KeepsOnlyTwoCleanLinesWithAValueEach)
{
    struct Case {
        QByteArray text;
        // Empty expected values stand for a rejected text. One bad line rejects both, so a good
        // address is not handed back without its validator.
        QByteArray url;
        QByteArray validator;
    } cases[] = {
        {"http://h/a.mp3\n\"e1\"\n", "http://h/a.mp3", "\"e1\""},
        {"http://h/a.mp3\nMon, 01 Jan 2024 00:00:00 GMT\nmore\n", "http://h/a.mp3", "Mon, 01 Jan 2024 00:00:00 GMT"},
        {"http://h/a.mp3\n\"e1\"", "", ""}, // cut off before its end
        {"http://h/a.mp3\n\n", "", ""},
        {"\n\"e1\"\n", "", ""},
        {"http://h/a.mp3\n\"e\x01\"\n", "", ""},
        {"http://h/\ra.mp3\n\"e1\"\n", "", ""},
        {"http://h/a.mp3\n" + QByteArray(2000, 'x') + "\n", "", ""}, // no validator is that long
        {"http://h/" + QByteArray(3000, 'a') + "\n\"e1\"\n", "http://h/" + QByteArray(3000, 'a'), "\"e1\""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Lines after the second are ignored, but the second must be closed by a newline, which
        // shows that it was written to its end. The length limit concerns the validator: 2000
        // characters are refused there, while an address of 3009 is accepted.
        const CPartialDownloadState state = ParsePartialDownloadState(c.text);
        EXPECT_EQ(state.url, c.url) << c.text.toStdString();
        EXPECT_EQ(state.validator, c.validator) << c.text.toStdString();
    }
}
