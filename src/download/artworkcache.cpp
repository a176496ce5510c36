/*
 * Turns a picture's address into a file on disk: a lookup, a queued fetch, a check of the first
 * bytes, a write and an eviction. Request records the address as queued and hands a job to the
 * queue; Fetch runs as that job and passes the outcome through Store and Finish, which settle the
 * state and notify the listeners. The state map, folder, listeners and settings source are shared
 * under m_mutex, while m_diskMutex covers writing and evicting. EvictLocked takes m_mutex while
 * m_diskMutex is held, so taking them the other way round could deadlock.
 */
#include "download/artworkcache.h"

#include "framework/core/urlfetch.h"
#include "framework/core/wnd.h"
#include "host/globalfunc.h"
#include "store/podcastdefs.h"
#include "store/settings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace {

// Fetches at a time in all, and from one server.
constexpr unsigned kMaxRunningFetches = 2;
constexpr unsigned kMaxFetchesPerServer = 1;
// One picture's whole fetch.
constexpr int kFetchDeadlineMs = 30000;
constexpr int kFetchTries = 2;

const QRegularExpression& CacheFileName()
{
    static const QRegularExpression name(QStringLiteral("^[0-9a-f]{40}\\.img$"));
    return name;
}

// What QSaveFile writes before it renames: "<name>.img.XXXXXX".
const QRegularExpression& LeftoverFileName()
{
    static const QRegularExpression name(QStringLiteral("^[0-9a-f]{40}\\.img\\..+$"));
    return name;
}

} // namespace

// m_bDataFolder is declared before m_strFolder and so is set first, while folder still has its
// text; swapping the two members would test a string already moved from. The closing slash matters
// because paths are made by plain concatenation.
CArtworkCache::CArtworkCache(QString folder, CArtworkCacheLimits limits)
    : m_limits(limits), m_bDataFolder(folder.isEmpty()), m_strFolder(std::move(folder))
{
    if (!m_strFolder.isEmpty() && !m_strFolder.endsWith(u'/'))
        m_strFolder += u'/';
}

CArtworkCache::~CArtworkCache() { Stop(); }

bool CArtworkCache::IsArtworkAddress(const QString& url)
{
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == u"http" || scheme == u"https") && !parsed.host().isEmpty();
}

QString CArtworkCache::FileName(const QString& url)
{
    // The address is hashed exactly as written, so two spellings of one address get two files. The
    // 40 hex digits plus ".img" must keep matching CacheFileName, or eviction would no longer
    // count the files.
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex()) +
           QStringLiteral(".img");
}

bool CArtworkCache::LooksLikePicture(QByteArrayView bytes)
{
    // A WebP file has "RIFF" at bytes 0 to 3, a length at 4 to 7 and "WEBP" at 8 to 11. The size
    // test must come first, since sliced(8, 4) needs 12 bytes.
    return bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.startsWith("\xff\xd8\xff") || bytes.startsWith("GIF87a") ||
           bytes.startsWith("GIF89a") || (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.sliced(8, 4) == "WEBP");
}

QString CArtworkCache::Folder()
{
    std::lock_guard lock(m_mutex);
    return FolderLocked();
}

const QString& CArtworkCache::FolderLocked()
{
    if (m_bDataFolder) {
        // What the cache knows belongs to one folder: when the data folder is another now
        // (a test's host folder), it starts afresh there.
        const QString folder = CGlobalFunc::GetAppPath() + QStringLiteral("artwork/");
        if (folder != m_strFolder) {
            m_strFolder = folder;
            // Queued entries survive the change of folder because their jobs will still report an
            // outcome; dropping one would let the same address be queued twice.
            for (auto it = m_mapState.begin(); it != m_mapState.end();)
                it = *it == EState::Queued ? std::next(it) : m_mapState.erase(it);
        }
    }
    return m_strFolder;
}

CArtworkCache::EState CArtworkCache::StateLocked(const QString& url)
{
    FolderLocked();
    auto it = m_mapState.find(url);
    if (it != m_mapState.end())
        return *it;
    const QString path = FolderLocked() + FileName(url);
    QFile file(path);
    EState state = EState::Absent;
    // An empty file counts as no picture. The answer is remembered either way, so the disk is
    // asked once per address until its entry is changed or dropped.
    if (file.exists() && file.size() > 0) {
        // Used now: the first use in a run counts for the eviction order.
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        state = EState::Held;
    }
    m_mapState.insert(url, state);
    return state;
}

QString CArtworkCache::CachedFile(const QString& url)
{
    if (url.isEmpty())
        return {};
    std::lock_guard lock(m_mutex);
    return StateLocked(url) == EState::Held ? m_strFolder + FileName(url) : QString();
}

QString CArtworkCache::Request(const QString& url)
{
    if (!IsArtworkAddress(url))
        return {};
    std::function<CNetworkSettings()> source;
    {
        std::lock_guard lock(m_mutex);
        switch (StateLocked(url)) {
        case EState::Held:
            return m_strFolder + FileName(url);
        case EState::Queued:
        case EState::Failed:
            return {};
        default:
            break;
        }
        // Marked under the same lock as the lookup, so a second caller finds Queued and adds no
        // second job.
        m_mapState.insert(url, EState::Queued);
        source = m_fnSettings;
    }
    // The source is called on a copy and without the lock, so it may take its time or call back
    // into the cache.
    const CNetworkSettings settings = source ? source() : ReadNetworkSettings();
    CJobQueue::CJob job;
    // The job's own token: one job per address is kept by the state above.
    auto token = std::make_shared<char>();
    // The lambda below holds the token too, which keeps this address unique for as long as the job
    // exists.
    job.owner = token.get();
    job.key = QUrl(url).host().toLower();
    job.run = [this, url, settings, token] { Fetch(url, settings); };
    job.abort = [this] { m_bAbort = true; };
    if (!m_queue.Queue(std::move(job), kMaxRunningFetches, kMaxFetchesPerServer)) {
        std::lock_guard lock(m_mutex);
        // A job the queue refused never reaches Finish; without this the address would stay Queued
        // and later requests would return nothing.
        m_mapState.insert(url, EState::Absent);
    }
    return {};
}

bool CArtworkCache::HasFailed(const QString& url) const
{
    std::lock_guard lock(m_mutex);
    return m_mapState.value(url, EState::Unknown) == EState::Failed;
}

void CArtworkCache::AddListener(HWND hWnd)
{
    std::lock_guard lock(m_mutex);
    if (hWnd && std::find(m_arrListeners.begin(), m_arrListeners.end(), hWnd) == m_arrListeners.end())
        m_arrListeners.push_back(hWnd);
}

void CArtworkCache::RemoveListener(HWND hWnd)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_arrListeners, hWnd);
}

void CArtworkCache::SetNetworkSettingsSource(std::function<CNetworkSettings()> source)
{
    std::lock_guard lock(m_mutex);
    m_fnSettings = std::move(source);
}

void CArtworkCache::Stop()
{
    m_queue.Stop();
    // Cleared only after the queue has stopped: earlier, a running fetch could miss the abort; not
    // at all, each later fetch would end as aborted.
    m_bAbort = false;
    // What was waiting was dropped: it is asked for again when next needed.
    std::lock_guard lock(m_mutex);
    for (auto it = m_mapState.begin(); it != m_mapState.end();)
        it = *it == EState::Queued ? m_mapState.erase(it) : std::next(it);
}

void CArtworkCache::Fetch(const QString& url, const CNetworkSettings& settings)
{
    CUrlRequest request;
    request.settings = settings;
    // The settings can lower the number of tries but not raise it above kFetchTries.
    request.settings.nMaxTries = std::min(request.settings.nMaxTries, kFetchTries);
    request.deadline = QDeadlineTimer(kFetchDeadlineMs);
    const CUrlFetchResult fetched = FetchUrl(url, CUrlPolicy::NetworkOnly, request, &m_bAbort, m_limits.nMaxImageBytes);
    if (fetched.hr == E_ABORT || m_bAbort.load()) {
        // Stopped: not a failure of the address.
        std::lock_guard lock(m_mutex);
        m_mapState.remove(url);
        return;
    }
    const bool bPicture = fetched.hr == S_OK && !fetched.bNotModified && LooksLikePicture(fetched.data);
    // Store runs only for bytes that passed the check; a failed fetch, a wrong format and a failed
    // write all end as Failed.
    Finish(url, bPicture && Store(url, fetched.data));
}

bool CArtworkCache::Store(const QString& url, const QByteArray& bytes)
{
    // Folder takes and releases m_mutex before the disk lock is taken, and the copy keeps one
    // folder for the whole write even if the data folder changes meanwhile.
    const QString folder = Folder();
    std::lock_guard disk(m_diskMutex);
    if (!QDir().mkpath(folder))
        return false;
    const QString path = folder + FileName(url);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return false;
    EvictLocked(folder, FileName(url));
    return QFileInfo::exists(path);
}

void CArtworkCache::EvictLocked(const QString& folder, const QString& keep)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Time | QDir::Reversed);
    if (!m_bSweptLeftovers) {
        // No write of this process is under way (they hold the disk lock): these are
        // what an earlier run left when it ended midway.
        m_bSweptLeftovers = true;
        for (const QFileInfo& info : files)
            if (LeftoverFileName().match(info.fileName()).hasMatch())
                QFile::remove(info.filePath());
    }
    qint64 total = 0;
    std::vector<QFileInfo> pictures;
    for (const QFileInfo& info : files)
        if (CacheFileName().match(info.fileName()).hasMatch()) {
            total += info.size();
            pictures.push_back(info);
        }
    // Oldest first (QDir::Time sorts the newest first; Reversed turns that round).
    QStringList removed;
    // With a cap of 100 MB and files of 60, 30 and 20 MB, oldest first, the total is 110; removing
    // the first leaves 50 and the loop stops. A file that can't be removed still counts, so the
    // next one is tried. The picture just written stays even if it alone exceeds the cap.
    for (const QFileInfo& info : pictures) {
        if (total <= m_limits.nMaxTotalBytes)
            break;
        if (info.fileName() == keep)
            continue;
        if (QFile::remove(info.filePath())) {
            total -= info.size();
            removed << info.fileName();
        }
    }
    if (removed.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    // The map is keyed by address and the list holds file names, so each held address is hashed
    // again to find its match. Absent lets a later Request fetch the picture anew.
    for (auto it = m_mapState.begin(); it != m_mapState.end(); ++it)
        if (*it == EState::Held && removed.contains(FileName(it.key())))
            *it = EState::Absent;
}

void CArtworkCache::Finish(const QString& url, bool bStored)
{
    std::vector<HWND> listeners;
    {
        std::lock_guard lock(m_mutex);
        m_mapState.insert(url, bStored ? EState::Held : EState::Failed);
        if (bStored)
            listeners = m_arrListeners;
    }
    // Posted from a copy, after the lock is released; a failed fetch posts nothing.
    for (HWND hWnd : listeners)
        ::PostMessage(hWnd, WM_PODCAST_ARTWORK_READY, 0, 0);
}

CArtworkCache& GetArtworkCache()
{
    // Never destroyed: a fetch may still be ending while static objects go at the
    // process's end (the podcast list stops the cache before that).
    static CArtworkCache* cache = new CArtworkCache;
    return *cache;
}
