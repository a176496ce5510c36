#include "store/episode.h"

#include "store/archivesaver.h"
#include "store/localpaths.h"
#include "store/podcast.h"
#include "store/podcastdefs.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringView>

#include <sys/stat.h>

#include <utility>

CEpisode::CEpisode(CPodcast* podcast) : m_pPodcast(podcast) {}

CEpisode::~CEpisode()
{
    // A worker still running is told to stop before it is waited for (its transfer aborts at
    // the next callback), and joined before the path is released, so the registry never
    // keeps a destroyed record. Owners cancel through their podcast first, which also does
    // the queue's bookkeeping; this is the last guard.
    m_bCancel = 1;
    m_hThread.Join();
    GetLocalPaths().Release(this);
}

const CEpisodeFeedInfo& CEpisode::FeedInfo() const
{
    static const CEpisodeFeedInfo kNone;
    return m_pFeedInfo ? *m_pFeedInfo : kNone;
}

CEpisodeFeedInfo& CEpisode::EditFeedInfo()
{
    if (!m_pFeedInfo)
        m_pFeedInfo = std::make_unique<CEpisodeFeedInfo>();
    return *m_pFeedInfo;
}

void CEpisode::SetFeedInfo(CEpisodeFeedInfo info)
{
    static const CEpisodeFeedInfo kNone;
    if (info == kNone)
        m_pFeedInfo.reset();
    else
        EditFeedInfo() = std::move(info);
}

QString CEpisode::MakeSummary(const QString& description)
{
    constexpr qsizetype kSummaryLength = 200;
    qsizetype cut = kSummaryLength;
    // Never half of a character outside the basic plane (an emoji): cut before it.
    if (description.size() > cut && description[cut - 1].isHighSurrogate() && description[cut].isLowSurrogate())
        --cut;
    QString summary = description.left(cut);
    if (description.size() > kSummaryLength)
        summary += QStringLiteral("...");
    summary.remove(u'\r');
    summary.remove(u'\n');
    return summary;
}

qint64 CEpisode::DurationSeconds(const QString& text)
{
    if (text.isEmpty())
        return -1;
    // The last three fields from the right: seconds, minutes, hours.
    qint64 total = 0;
    QStringView rest(text);
    for (const qint64 unit : {1, 60, 3600}) {
        const qsizetype colon = rest.lastIndexOf(u':');
        total += unit * DecimalToInt(rest.sliced(colon + 1));
        if (colon < 0)
            break;
        rest.truncate(colon);
    }
    return total < 0 ? -1 : total;
}

namespace {

// Size and modification time (ns) of a regular file; size -1 when there is none.
std::pair<qint64, qint64> FileIdentity(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {-1, 0};
    return {static_cast<qint64>(st.st_size), static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

} // namespace

void CEpisode::NoteOwnFile()
{
    const auto [size, time] = FileIdentity(m_strOwnFile);
    m_nOwnFileSize = size;
    m_nOwnFileTime = time;
}

bool CEpisode::OwnFileIsIntact() const
{
    return !m_strOwnFile.isEmpty() && m_nOwnFileSize >= 0 &&
           FileIdentity(m_strOwnFile) == std::pair<qint64, qint64>{m_nOwnFileSize, m_nOwnFileTime};
}

void CEpisode::EndUnfinishedDownload(bool cancelled)
{
    const bool intact = OwnFileIsIntact();
    if (intact && m_strLocalPath != m_strOwnFile) {
        m_strLocalPath = m_strOwnFile;
        GetLocalPaths().Register(this, m_strLocalPath);
    }
    if (cancelled)
        m_nStatus = intact && m_bOwnFileGood && m_nOwnFileSize > 0 ? EPISODE_DOWNLOADED : EPISODE_NONE;
}

namespace {
std::function<void()> g_listeningChanged; // UI thread, like the state it watches
} // namespace

void SetListeningChangedHook(std::function<void()> hook) { g_listeningChanged = std::move(hook); }

void NoteListeningChanged()
{
    if (g_listeningChanged)
        g_listeningChanged();
}

BOOL CEpisode::MarkSeen()
{
    if (!m_bNew)
        return FALSE;
    m_bNew = FALSE;
    NoteArchiveChanged();
    NoteListeningChanged();
    return TRUE;
}

BOOL CEpisode::SetPlayed(BOOL bPlayed)
{
    const BOOL bWanted = bPlayed ? TRUE : FALSE;
    if (m_bPlayed == bWanted && !m_bNew && m_nPosition == 0)
        return FALSE;
    m_bPlayed = bWanted;
    m_bNew = FALSE;
    m_nPosition = 0;
    NoteArchiveChanged();
    NoteListeningChanged();
    return TRUE;
}

BOOL CEpisode::MarkNew()
{
    if (m_bNew)
        return FALSE;
    m_bNew = TRUE;
    NoteArchiveChanged();
    NoteListeningChanged();
    return TRUE;
}

BOOL CEpisode::StorePosition(qint64 nSeconds, CTimeValue tPlayed)
{
    const qint64 nPosition = nSeconds < 0 ? 0 : nSeconds;
    if (m_nPosition == nPosition && m_timeLastPlayed == tPlayed)
        return FALSE;
    m_nPosition = nPosition;
    m_timeLastPlayed = tPlayed;
    NoteArchiveChanged();
    NoteListeningChanged();
    return TRUE;
}
