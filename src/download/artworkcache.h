// The pictures that feeds name for their podcasts and episodes, kept as files in the data
// folder ("artwork/<SHA-1 of the address>.img") so that each address is fetched once.
//
// A picture is fetched on a thread of the cache's job queue, at most a few at a time, only
// from an http or https address, and at most kMaxArtworkFileBytes of it; what arrives is
// kept only when it starts like a PNG, JPEG, GIF or WebP picture, and it is written to a
// temporary file renamed over its name, so that a crash or a full disk never leaves half a
// picture under a picture's name. An address that could not be fetched is not asked again
// in this run. When the files together pass the total cap, the ones used longest ago go (a
// file counts as used when it is written and the first time a run asks for it).
//
// The engine does not decode pictures: when one is ready, the listening windows get
// WM_PODCAST_ARTWORK_READY posted and ask again. Callable from any thread.
#pragma once

#include "framework/core/curlhandle.h"
#include "framework/core/jobqueue.h"
#include "framework/core/types.h"

#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

// At most this many bytes are kept of one picture.
constexpr qint64 kMaxArtworkFileBytes = 8LL * 1024 * 1024;
// The files of the cache together stay within this many bytes.
constexpr qint64 kMaxArtworkCacheBytes = 100LL * 1024 * 1024;

struct CArtworkCacheLimits {
    qint64 nMaxImageBytes = kMaxArtworkFileBytes;
    qint64 nMaxTotalBytes = kMaxArtworkCacheBytes;
};

class CArtworkCache {
public:
    // folder: where the files go (made when the first one is written); empty: "artwork/"
    // in the data folder (CGlobalFunc::GetAppPath), looked up when first needed.
    explicit CArtworkCache(QString folder = {}, CArtworkCacheLimits limits = {});
    ~CArtworkCache();
    CArtworkCache(const CArtworkCache&) = delete;
    CArtworkCache& operator=(const CArtworkCache&) = delete;

    // Whether the cache takes pictures from this address: an http or https URL with a host.
    static bool IsArtworkAddress(const QString& url);
    // The file name a picture of this address has in the folder.
    static QString FileName(const QString& url);
    // Whether bytes begin as a PNG, JPEG, GIF or WebP file does.
    static bool LooksLikePicture(QByteArrayView bytes);

    // The file that holds the picture of url; empty while the cache has none.
    QString CachedFile(const QString& url);
    // CachedFile; when the cache has no picture of url, its fetch is queued, unless one is
    // queued already, it failed in this run, or url is no artwork address.
    QString Request(const QString& url);
    // The fetch of url failed in this run (refused, not found, not a picture, not written).
    bool HasFailed(const QString& url) const;

    // Windows that get WM_PODCAST_ARTWORK_READY (wParam 0, lParam 0) posted when a picture
    // has been written. A window removes itself before it goes.
    void AddListener(HWND hWnd);
    void RemoveListener(HWND hWnd);

    // How the fetches talk to servers; read when a fetch is queued. Default: the
    // profile's network settings.
    void SetNetworkSettingsSource(std::function<CNetworkSettings()> source);

    // Drops the waiting fetches, ends the running ones and waits for them. The cache takes
    // requests again afterwards (those dropped are asked for again).
    void Stop();

    QString Folder();

private:
    enum class EState { Unknown, Held, Absent, Queued, Failed };
    void Fetch(const QString& url, const CNetworkSettings& settings);
    // Writes the picture and keeps the folder within its cap; false when it is not written.
    bool Store(const QString& url, const QByteArray& bytes);
    // Removes the files used longest ago (never keep) until the folder is within its cap,
    // and temporary files that an earlier run left behind. m_diskMutex held.
    void EvictLocked(const QString& folder, const QString& keep);
    void Finish(const QString& url, bool bStored);
    // The cache's record of url; looks at the disk for an address not yet seen. m_mutex held.
    EState StateLocked(const QString& url);
    const QString& FolderLocked();

    const CArtworkCacheLimits m_limits;
    const bool m_bDataFolder; // the folder follows the data folder
    mutable std::mutex m_mutex;
    QString m_strFolder;
    QHash<QString, EState> m_mapState;
    std::vector<HWND> m_arrListeners;
    std::function<CNetworkSettings()> m_fnSettings;
    bool m_bSweptLeftovers = false; // m_diskMutex
    std::mutex m_diskMutex; // one write or eviction at a time
    std::atomic<bool> m_bAbort{false};
    CJobQueue m_queue;
};

// The cache of the process (the data folder's). Stopped when the podcast list goes.
CArtworkCache& GetArtworkCache();
