// One subscribed feed with its episodes and the state of its fetches and downloads.
#pragma once

#include "framework/core/object.h"
#include "framework/core/thread.h"
#include "framework/core/timeutil.h"
#include "framework/core/types.h"
#include "framework/core/urlfetch.h"
#include "store/episode.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <list>
#include <memory>
#include <optional>
#include <vector>

struct CXmlElement;
struct CFeedResult;

// Lists of episode pointers; m_pEpisodes owns its episodes, the other two do not.
using CEpisodePtrList = std::list<CEpisode*>;
bool Contains(const CEpisodePtrList& list, const CEpisode* episode);

class CPodcast : public CObject {
public:
    CPodcast();
    ~CPodcast() override;
    CPodcast(const CPodcast&) = delete;
    CPodcast& operator=(const CPodcast&) = delete;

    const char* GetRuntimeClassName() const override { return "CPodcast"; }
    // Archive form: fields 1-7 and the episodes (see store/archive).
    void Serialize(CArchive& ar) override;
    // Stops the transfers of episodes: a waiting one leaves the queue, a running one is
    // told to stop and joined; their partial data goes (the user's Cancel).
    void CancelDownloads(const CEpisodePtrList& episodes);
    // Stops every transfer of this podcast but keeps their partial data: the waiting ones
    // leave the queue and the running ones are suspended and joined, all staying waiting
    // (EPISODE_WAITING) for the next start to continue them. The archive calls it before it
    // writes the episodes, so none is stored in the middle of a transfer.
    void SuspendDownloads();
    // How many of its episodes are new to the listener (UI thread).
    int CountNewEpisodes();

    // ---- Feed fetch (src/feed) -------------------------------------------------------
    // Queues a fetch of m_strUrl in g_feedFetches, which runs it on one of its threads when
    // its turn comes; the result is announced by WM_PODCAST_FETCHED to the podcast list
    // window. m_bFetching is set from the request on. With bOlderPages (a podcast read
    // before whose m_strOlderPage is set), the fetch reads the feed's older pages from there
    // instead: bounded in pages and items as a first read is, their items that the podcast
    // does not have join it as older episodes (not new, not downloaded), and m_strOlderPage
    // becomes where it stopped.
    void StartFetch(bool bOlderPages = false);
    // The user may have older pages of the feed read now: it names some, and no fetch runs.
    bool CanLoadOlderEpisodes() const { return m_bLoaded && !m_strOlderPage.isEmpty() && !m_bFetching; }
    // Body of the fetch job: reads the feed into a pending result and posts the message.
    int FetchFeed();
    // Takes the pending fetch result on the UI thread and merges it into this record.
    // Returns TRUE when a result was taken. The receiver of WM_PODCAST_FETCHED calls it
    // only for a podcast it still owns (the message may outlive its podcast), and ignores
    // a message for which it returns FALSE.
    BOOL TakeFetchResult();
    // Merges a read result into this record (UI thread): status, channel fields, the
    // episodes by enclosure address, the date fallback, m_bLoaded.
    void ApplyFetchResult(CFeedResult& result);
    // Merges a read of older pages (CFeedResult::bOlderPages): the items the podcast has
    // neither as an episode nor among the removed ones are appended, not new; the rest of
    // the podcast stays as it is but for m_strOlderPage and m_olderPagesRead.
    void ApplyOlderPages(CFeedResult& result);
    // Makes address the podcast's address (a moved feed), remembering the one it had; an
    // address it had before in this run is ignored.
    void MoveTo(const QString& address);
    // Feed reader: fills result from the document at result.strUrl (m_strUrl when empty).
    // Touches no field of this record, so it may run on the fetch thread.
    int LoadFeed(CFeedResult& result);
    // Fetches result.strUrl over the network with request (its body goes to the reader as
    // it arrives) and reads it: a first read is parsed while the body comes in; a re-read
    // whose body hashes as the last one read is unchanged (bNotModified) and reads nothing.
    int ReadFeedBody(CFeedResult& result, CUrlRequest request, CUrlPolicy policy);
    // Gives a re-read the texts of the episodes the podcast holds (CFeedResult::known);
    // takes m_lock, so it may run on the fetch thread.
    void FillKnownTexts(CFeedResult& result);
    // Reads one item of a channel, taken with its child elements, into result; its relative
    // addresses resolve against base (the feed's address, or the xml:base of the item or
    // of an element around it).
    void ReadItem(const CXmlElement& item, CFeedResult& result, const QString& base = QString());
    // The media kind of an enclosure type: audio/*, video/*, and the few others it names.
    static int ClassifyMimeType(const QString& type);
    // The kind of an enclosure: by its type, or, when the type names no kind, by the
    // extension of its address.
    static int ClassifyEnclosure(const QString& type, const QString& url);
    static CTimeValue ParseFeedDate(QString text);
    // An Atom date ("2024-05-10T18:30:02Z") as the local midnight of its calendar date.
    static CTimeValue ParseAtomDate(QString text);
    static QString CleanFeedText(QString text);
    // The same for a text in UTF-8, decoded as it is cleaned.
    static QString CleanFeedText(QUtf8StringView text);
    static QString FormatDuration(QString text);
    // Server key of a feed address (the text before the first "/" after the scheme).
    static QString ServerKey(const QString& url);

    // ---- Downloads (src/download) ----------------------------------------------------
    BOOL StartDownload(CEpisode* episode);
    void StartDownloads(const CEpisodePtrList& episodes);
    // The downloads after the first fetch: the profile's POD_EPISODES_DOWNLAOD, or
    // m_nFirstDownload when set.
    void AutoDownload();
    // The downloads of episodes a check brought (m_arrArrived): the podcast's own rule
    // (m_nCheckDownload), else the profile's POD_EPISODES_DOWNLAOD.
    void DownloadNewEpisodes(const CEpisodePtrList& arrived);
    void OnDownloadFinished(CEpisode* episode);
    void PumpQueue();
    void DeleteEpisodes(const CEpisodePtrList& episodes, BOOL deleteFiles);
    // Deletes the local files of these episodes of this podcast as DeleteEpisodes does, but
    // keeps the episodes (a clean-up): each is left with no download, its listening state
    // kept, so a later check neither brings it again as new nor downloads it again. Returns
    // the bytes freed; *pDeleted the files deleted.
    qint64 DeleteEpisodeFiles(const CEpisodePtrList& episodes, int* pDeleted = nullptr);
    void SortEpisodes();
    int PlayNext(BOOL forward, int mode);

    // ---- Fields ----------------------------------------------------------------------
    QString m_strTitle;
    QString m_strDescription;
    CTimeValue m_timePublished = 0;
    QString m_strUrl;
    QString m_strServer;
    // The podcast's download folder as last used (root + m_strFolderName + "/"); stored for
    // earlier versions, which have no folder name.
    QString m_strFolder;
    // The name of the podcast's folder under the download root: made from the title once,
    // when the podcast first needs a folder, and kept (the archive's extension stores it).
    // Written under m_lock and the folder names' own lock (download/downloadfolder.h).
    QString m_strFolderName;
    int m_nStatus = 0;
    BOOL m_bLoaded = 0;
    BOOL m_bFetching = 0;
    // Why the last fetch failed ("HTTP 404 Not Found", "not a podcast feed"); empty after a
    // successful one. Set when a result is merged; not stored in the archive.
    QString m_strError;
    // The validators of the last successful read (HTTP ETag and Last-Modified), sent with the
    // next fetch so an unchanged feed is not transferred again. Empty when the server gave none.
    QString m_strETag;
    QString m_strLastModified;
    // The hash of the feed body the episodes were last read from (CFeedResult::strBodyHash):
    // a re-read that receives the same body reads nothing. Empty for a feed read from a file.
    QString m_strBodyHash;
    // The speed the listener chose for this podcast's episodes, in per cent of normal speed
    // (50 to 300); 0: none chosen, normal speed. Stored in the archive's extension.
    qint64 m_nPlaybackSpeed = 0;
    // The feed's announced new address (itunes:new-feed-url), tried first by the next fetch;
    // it becomes m_strUrl once it reads. Not stored in the archive: the old feed announces
    // it again.
    QString m_strNewFeedUrl;
    // The addresses this podcast moved away from in this run, oldest first: a move back to
    // one of them (a redirect loop between feeds) is ignored.
    QStringList m_arrFormerUrls;
    // The address the last merged fetch moved the podcast from; empty when it did not move.
    QString m_strMovedFrom;
    // The podcast's artwork as its feed gives it (itunes:image, else the RSS image); empty
    // when none. Serial: the feed says its episodes are meant to be heard in order
    // (itunes:type "serial").
    QString m_strImage;
    BOOL m_bSerial = FALSE;
    // How many older items the last read of the feed left out (it listed more than the
    // profile's MaxFeedItems). Not stored in the archive.
    qsizetype m_nItemsLeftOut = 0;
    // A paged feed whose pages were not all read (the bounds of a read, a page that
    // failed): the page the next load of older pages starts at. Empty when there is none
    // to read. Stored in the archive's extension.
    QString m_strOlderPage;
    // What the last merged fetch did when it was a load of older pages: its status, why it
    // failed, how many episodes it added. Unset after any other merge.
    struct COlderPagesRead {
        int nStatus = 0; // FETCH_OK or FETCH_FAILED
        QString strError;
        qsizetype nAdded = 0;
    };
    std::optional<COlderPagesRead> m_olderPagesRead;
    // The podcast's own rules; -1 leaves each to the global setting. What a check's new
    // episodes get (DOWNLOAD_ALL, DOWNLOAD_NEWEST, DOWNLOAD_NONE; the first fetch follows
    // the profile's POD_EPISODES_DOWNLAOD); the clean-up's "keep at most this many downloaded
    // episodes" and "delete a played download this many days after it was last played",
    // 0 for no limit. Stored in the archive's extension.
    int m_nCheckDownload = -1;
    int m_nCleanupKeep = -1;
    int m_nCleanupPlayedDays = -1;
    // What the first fetch downloads when set (DOWNLOAD_NEWEST, DOWNLOAD_NONE), in place of
    // the profile's POD_EPISODES_DOWNLAOD: an imported list asks once for all its podcasts.
    // -1: the profile's. Not stored: a podcast stored before its first fetch is read again
    // as one already read.
    int m_nFirstDownload = -1;
    // The guids and enclosure addresses of episodes the user removed (DeleteEpisodes): a
    // re-read does not bring them back as new episodes, nor download them again. Kept while
    // the feed still lists them; stored in the archive's extension.
    QSet<QString> m_setRemoved;
    // The episodes the last merge appended as new (UI thread), for what a check does with
    // them; taken right after the merge.
    CEpisodePtrList m_arrArrived;
    std::unique_ptr<CEpisodePtrList> m_pEpisodes;
    std::unique_ptr<CEpisodePtrList> m_pWaitQueue;
    std::unique_ptr<CEpisodePtrList> m_pFinished;
    CCriticalSection m_lock;
    CTimeValue m_timeNewest = 0;
    unsigned m_nActive = 0;
    std::atomic<BOOL> m_bPumpRunning{0};
    CThread m_hPumpThread;

    // ---- Fetch job state (src/feed) --------------------------------------------------
    // The fetch thread never touches the fields above: it reads into a result of its own,
    // which the UI thread merges in TakeFetchResult.
    std::atomic<bool> m_bAbortFetch{false};
    std::unique_ptr<CFeedResult> m_pFetchJob;    // what StartFetch hands the thread; guarded by m_lock
    std::unique_ptr<CFeedResult> m_pFetchResult; // guarded by m_lock
};
