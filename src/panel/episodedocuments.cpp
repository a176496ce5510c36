#include "panel/episodedocuments.h"

#include "feed/chapters.h"
#include "framework/core/thread.h"
#include "framework/core/urlfetch.h"
#include "host/mediachapters.h"
#include "store/globals.h"
#include "store/podcast.h"
#include "store/settings.h"

#include <QUrl>
#include <map>
#include <mutex>
#include <optional>

namespace {

// The documents fetched in this run, by address: the bodies as they came (a transcript's
// type is the link's, so one body may be read in more than one way). At most
// kMaxKeptBytes are kept; past that they are all forgotten and fetched again
// when asked for.
std::mutex g_documentsMutex;
std::map<QString, QByteArray> g_documents;
qint64 g_nKeptBytes = 0;
constexpr qint64 kMaxKeptBytes = 16 * kMaxEpisodeDocumentBytes;

bool IsWebAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

// The body at address, from the documents of this run or fetched (at most
// kMaxEpisodeDocumentBytes) with the user's network settings.
std::optional<QByteArray> FetchDocument(const QString& address, const std::atomic<bool>* abort, QString* error)
{
    if (!IsWebAddress(address)) {
        if (error)
            *error = QStringLiteral("not a web address");
        return std::nullopt;
    }
    {
        const std::lock_guard lock(g_documentsMutex);
        if (const auto kept = g_documents.find(address); kept != g_documents.end())
            return kept->second;
    }
    CUrlRequest request;
    request.settings = ReadNetworkSettings();
    CUrlFetchResult fetched = FetchUrl(address, CUrlPolicy::NetworkOnly, request, abort, kMaxEpisodeDocumentBytes);
    if (fetched.hr != S_OK) {
        if (error)
            *error = fetched.strError.isEmpty() ? QStringLiteral("aborted") : fetched.strError;
        return std::nullopt;
    }
    const std::lock_guard lock(g_documentsMutex);
    if (g_nKeptBytes + fetched.data.size() > kMaxKeptBytes) {
        g_documents.clear();
        g_nKeptBytes = 0;
    }
    if (const auto [kept, added] = g_documents.try_emplace(address, fetched.data); added)
        g_nKeptBytes += kept->second.size();
    return std::move(fetched.data);
}

} // namespace

bool GetPlayingDocuments(CEpisodeDocuments& documents)
{
    const CEpisode* episode = g_pNowPlaying;
    if (!episode)
        return false;
    std::optional<CSingleLock> lock;
    if (episode->m_pPodcast)
        lock.emplace(episode->m_pPodcast->m_lock);
    const CEpisodeFeedInfo& info = episode->FeedInfo();
    documents.strFile = episode->m_strLocalPath;
    documents.strChaptersUrl = info.strChapters;
    documents.arrFeedChapters = info.arrChapters;
    documents.arrTranscripts = info.arrTranscripts;
    return true;
}

CChapterList LoadChapters(const CEpisodeDocuments& documents, const std::atomic<bool>* abort, QString* error)
{
    if (!documents.strChaptersUrl.isEmpty())
        if (const std::optional<QByteArray> json = FetchDocument(documents.strChaptersUrl, abort, error)) {
            if (CChapterList chapters = ParseChaptersJson(*json); !chapters.isEmpty())
                return chapters;
            if (error)
                *error = QStringLiteral("no chapters in the document");
        }
    if (!documents.arrFeedChapters.isEmpty())
        return documents.arrFeedChapters;
    if (abort && abort->load())
        return {};
    return ReadMediaChapters(documents.strFile);
}

CTranscript LoadTranscript(const CTranscriptLink& link, const std::atomic<bool>* abort, QString* error)
{
    const std::optional<QByteArray> body = FetchDocument(link.strUrl, abort, error);
    if (!body)
        return {};
    return ParseTranscript(*body, link.strType);
}

qsizetype PreferredTranscript(const QList<CTranscriptLink>& links)
{
    // Timed formats first, the one with speakers and settings before the plainer ones.
    static constexpr CTranscriptFormat kOrder[] = {CTranscriptFormat::Vtt, CTranscriptFormat::Json, CTranscriptFormat::Srt,
                                                   CTranscriptFormat::Html, CTranscriptFormat::Text};
    for (CTranscriptFormat format : kOrder)
        for (qsizetype i = 0; i < links.size(); ++i)
            if (TranscriptFormatOfType(links[i].strType) == format)
                return i;
    return 0;
}

void ForgetEpisodeDocuments()
{
    const std::lock_guard lock(g_documentsMutex);
    g_documents.clear();
    g_nKeptBytes = 0;
}
