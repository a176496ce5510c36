// One feed item with its enclosure, download state and local file.
#pragma once

#include "framework/core/object.h"
#include "framework/core/thread.h"
#include "framework/core/timeutil.h"
#include "framework/core/types.h"
#include "store/chapterlist.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class CPodcast;

// A transcript of an episode as its feed lists it (podcast:transcript): its address and its
// MIME type ("text/vtt", "application/x-subrip", ...).
struct CTranscriptLink {
    QString strUrl;
    QString strType;
    bool operator==(const CTranscriptLink&) const = default;
};

// What a feed tells of an episode beyond its enclosure; every field empty or 0 when it does
// not. Its artwork (itunes:image); its type, "full", "trailer" or "bonus"
// (itunes:episodeType); its season and its number (itunes: or podcast:season and episode;
// the number as a decimal text, "12" or "12.5"); the address of its chapters
// (podcast:chapters) and its transcripts (podcast:transcript); the chapters written in the
// item itself (psc:chapters); its notes as the feed writes them (HTML: content:encoded, else a
// description with markup), kept only when they say more than the plain description
// (feed/shownotes.h).
struct CEpisodeFeedInfo {
    QString strImage;
    QString strEpisodeType;
    qint64 nSeason = 0;
    QString strEpisodeNumber;
    QString strChapters;
    QList<CTranscriptLink> arrTranscripts;
    QString strNotes;
    CChapterList arrChapters;
    bool operator==(const CEpisodeFeedInfo&) const = default;
};

class CEpisode : public CObject {
public:
    explicit CEpisode(CPodcast* podcast);
    ~CEpisode() override;
    CEpisode(const CEpisode&) = delete;
    CEpisode& operator=(const CEpisode&) = delete;

    const char* GetRuntimeClassName() const override { return "CEpisode"; }
    void Serialize(CArchive& ar) override;

    // Builds m_strSummary from m_strDescription: the first 200 characters (199 when the
    // 200th is the first half of a surrogate pair), "..." appended when it was longer, then
    // every CR and LF removed.
    static QString MakeSummary(const QString& description);
    // The seconds a duration text stands for: hours, minutes and seconds from the right,
    // separated by ":", each read as a leading decimal number and added up. -1 for an empty
    // text or a negative total. Durations read by earlier versions ("00:00:2865") count too.
    static qint64 DurationSeconds(const QString& text);

    // Download folder rules: checks, measures and tags the local file (1 when usable media).
    BOOL ProbeMediaFile();
    // Makes sure the local file is there, asking the user when it is missing.
    BOOL LocateFile();
    // The caller of these holds the podcast's lock.
    // When a download is requested: notes the size and modification time of the episode's
    // own file (m_strOwnFile).
    void NoteOwnFile();
    // The episode's own file is still as it was when the download was requested: nobody
    // replaced or changed it since.
    bool OwnFileIsIntact() const;
    // After a download that did not complete: when the own file is intact, the local path is
    // that file again; a cancelled download makes the episode "downloaded" again when that
    // file is a good download, else leaves it with no download. A file anyone else put at a
    // path, or changed since, is never taken for the episode's.
    void EndUnfinishedDownload(bool cancelled);

    QString m_strTitle;
    QString m_strDescription;
    QString m_strFileName;
    QString m_strExtension;
    QString m_strUrl;
    CTimeValue m_timePublished = 0;
    // Written by the download worker while the UI reads them: atomics and shared values.
    std::atomic<int> m_nKind{0};
    // Kept in the archive and carried along; nothing gives it a value, and a merged item's
    // (empty) value replaces it.
    QString m_strReserved;
    std::atomic<qint64> m_nSize{0};
    std::atomic<int> m_nStatus{0};
    // Changed under m_pPodcast->m_lock: a starting worker moves it off a path that another
    // known episode has (store/localpaths.h).
    QString m_strLocalPath;
    // The file that the episode's last completed transfer wrote, or that the user picked for
    // it (a stored downloaded episode's local path), and whether it is a good download (not
    // one the file check rejected). Empty when none. Guarded like m_strLocalPath.
    QString m_strOwnFile;
    bool m_bOwnFileGood = false;
    // The local file is one the user pointed the episode at (LocateFile), not one the
    // application downloaded: no clean-up or removal deletes it. A completed download
    // clears it. Guarded like m_strLocalPath.
    BOOL m_bUserFile = FALSE;
    // Its size and modification time (ns) as NoteOwnFile found them; size -1: none.
    qint64 m_nOwnFileSize = -1;
    qint64 m_nOwnFileTime = 0;
    CShared<QString> m_strDuration;
    // The last download's result: 0 success or abort, -1 failed, -2 downloaded but not playable.
    std::atomic<int> m_nResult{0};
    QString m_strSummary;
    std::atomic<BOOL> m_bCancel{0};
    // Asks the running transfer to stop but keep its partial data (CPodcast::SuspendDownloads).
    std::atomic<BOOL> m_bSuspend{0};
    // Set and cleared by the episode list's Mark and Unmark commands; never stored.
    BOOL m_bMarked = 0;
    std::atomic<int> m_nPercent{0};
    std::atomic<int> m_nShownPercent{0};
    CThread m_hThread;
    // Download queue: set while the episode's worker is counted in its podcast's m_nActive
    // (guarded by the podcast's m_lock). A request for such an episode is refused.
    BOOL m_bWorkerActive = 0;
    // The server key the running worker is counted against (guarded likewise): a fetch may
    // change the podcast's key meanwhile (a moved feed).
    QString m_strWorkerServer;
    CShared<CRect> m_rcProgress;
    CPodcast* m_pPodcast = nullptr;
    // The feed item's guid, trimmed; empty when the item has none. Episodes are matched by it
    // on a re-read before their enclosure address is (the address may change).
    QString m_strGuid;
    // Identifies the raw description m_strDescription was cleaned from (a hash of its UTF-8
    // text and the cleaned length; empty when unknown): a re-read whose item carries the
    // same text keeps the cleaned texts instead of building them again.
    QString m_strDescriptionKey;
    // The listener's state (UI thread). New: it came with a check after the podcast's first
    // read, and the listener has not opened, played or marked it since. Played: heard to the
    // end or marked so. Where playing stopped, in seconds, and when it was last played.
    BOOL m_bNew = FALSE;
    BOOL m_bPlayed = FALSE;
    qint64 m_nPosition = 0;
    CTimeValue m_timeLastPlayed = 0;
    // Changes of the listener's state; each one the archive keeps, and each TRUE when it
    // changed something. The listener opened its description or played it: no longer new.
    BOOL MarkSeen();
    // Marked (or heard to the end) as played, or as not played: either way it is no longer
    // new and playing starts again from the beginning.
    BOOL SetPlayed(BOOL bPlayed);
    // Marked as new again by the listener (it keeps its played state and position).
    BOOL MarkNew();
    // Where playing stopped, in seconds (negative: 0), at time tPlayed.
    BOOL StorePosition(qint64 nSeconds, CTimeValue tPlayed);
    // What the feed tells of the episode beyond its enclosure, as its last read gave it. Most
    // episodes of most feeds have none of it: it is held only when there is some.
    const CEpisodeFeedInfo& FeedInfo() const;
    // The info to change; made when the episode had none.
    CEpisodeFeedInfo& EditFeedInfo();
    // Replaces the info (none when info holds nothing).
    void SetFeedInfo(CEpisodeFeedInfo info);
    std::unique_ptr<CEpisodeFeedInfo> m_pFeedInfo;
    // Why the last download failed ("HTTP 404 Not Found", "disk full"); empty otherwise.
    // Written by the download worker under m_pPodcast->m_lock, not stored in the archive.
    CShared<QString> m_strError;
};

// Called on the UI thread after each change of an episode's listening state (the four
// change functions above), for what follows such changes: the window synchronises a while
// after them. An empty hook: nothing is called.
void SetListeningChangedHook(std::function<void()> hook);
void NoteListeningChanged();
