// The RSS reader: walks a feed document into a CFeedResult. It writes nothing of the
// podcast itself, so it runs on the fetch thread while the UI reads the record; the merge
// into the podcast happens in ApplyFetchResult on the UI thread.
#include "download/downloadfolder.h"
#include "feed/feedresult.h"
#include "framework/core/xmldom.h"
#include "store/podcast.h"

#include <array>
#include <string_view>

namespace {

struct CMimeKind {
    const char16_t* type;
    int kind;
};

constexpr std::array<CMimeKind, 9> kMimeKinds{{
    {u"video/mpeg", MEDIA_VIDEO},
    {u"video/mp4", MEDIA_VIDEO},
    {u"video/x-m4v", MEDIA_VIDEO},
    {u"video/quicktime", MEDIA_VIDEO},
    {u"audio/mpeg", MEDIA_AUDIO},
    {u"audio/x-mp3", MEDIA_AUDIO},
    {u"audio/x-m4a", MEDIA_AUDIO},
    {u"image/mp3", MEDIA_AUDIO},
    {u"application/pdf", MEDIA_DOCUMENT},
}};

void ReadEnclosure(const CXmlNode& enclosure, CEpisode& episode)
{
    const CXmlAttributeList attributes = enclosure.GetAttributes();
    for (long i = 0; i < attributes.GetLength(); ++i) {
        const CXmlAttribute attribute = attributes.GetItem(i);
        if (attribute.IsNamed("url")) {
            episode.m_strUrl = attribute.GetValue();
            episode.m_strFileName = EpisodeFileName(episode.m_strUrl);
            episode.m_strExtension = EpisodeExtension(episode.m_strFileName);
        } else if (attribute.IsNamed("length")) {
            episode.m_nSize = DecimalToInt64(attribute.GetValue());
        } else if (attribute.IsNamed("type")) {
            episode.m_nKind = CPodcast::ClassifyMimeType(attribute.GetValue());
        }
    }
}

} // namespace

int CPodcast::ClassifyMimeType(const QString& type)
{
    const QString lower = type.toLower();
    for (const CMimeKind& m : kMimeKinds)
        if (lower == QStringView(m.type))
            return m.kind;
    return MEDIA_OTHER;
}

int CPodcast::LoadFeed(CFeedResult& result)
{
    if (result.strUrl.isEmpty())
        result.strUrl = m_strUrl;
    result.nStatus = FETCH_FAILED;
    // The address is the user's own: a local file is a valid feed. Redirects still only
    // go to http and https (ApplyCommonOptions).
    CXmlDocument doc;
    if (!doc.Load(result.strUrl, CUrlPolicy::AllowLocal, &m_bAbortFetch)) {
        result.strError = doc.GetError();
        return FETCH_FAILED;
    }
    ReadChannels(doc.GetDocumentElement(), result);
    if (m_bAbortFetch.load()) {
        result.items.clear();
        result.strError = QStringLiteral("aborted");
        return FETCH_FAILED;
    }
    result.nStatus = FETCH_OK;
    return FETCH_OK;
}

void CPodcast::ReadChannels(const CXmlNode& node, CFeedResult& result)
{
    if (!node.HasChildNodes())
        return;
    const CXmlNodeList children = node.GetChildNodes();
    for (long i = 0; i < children.GetLength() && !m_bAbortFetch.load(std::memory_order_relaxed); ++i) {
        const CXmlNode child = children.GetItem(i);
        if (child.IsNamed("channel"))
            ReadChannel(child, result);
        else
            ReadChannels(child, result);
    }
}

void CPodcast::ReadChannel(const CXmlNode& channel, CFeedResult& result)
{
    if (!channel.HasChildNodes())
        return;
    const CXmlNodeList children = channel.GetChildNodes();
    for (long i = 0; i < children.GetLength() && !m_bAbortFetch.load(std::memory_order_relaxed); ++i) {
        const CXmlNode child = children.GetItem(i);
        if (child.IsNamed("title"))
            result.title = child.GetText();
        else if (child.IsNamed("pubDate"))
            result.published = ParseFeedDate(child.GetText());
        else if (child.IsNamed("description") || child.IsNamed("itunes:summary"))
            result.description = child.GetText(); // whichever comes last wins
        else if (child.IsNamed("item")) {
            ReadItem(child, result);
            // An item is read once: its memory serves the records that follow.
            channel.RemoveChild(child);
        }
    }
}

void CPodcast::ReadItem(const CXmlNode& item, CFeedResult& result)
{
    if (!item.HasChildNodes())
        return;
    auto episode = std::make_unique<CEpisode>(this);
    const CXmlNodeList children = item.GetChildNodes();
    for (long i = 0; i < children.GetLength(); ++i) {
        const CXmlNode child = children.GetItem(i);
        if (child.IsNamed("title")) {
            episode->m_strTitle = child.GetText();
        } else if (child.IsNamed("pubDate")) {
            episode->m_timePublished = ParseFeedDate(child.GetText());
        } else if (child.IsNamed("description")) {
            episode->m_strRawDescription = child.GetText();
            episode->m_strDescription = CleanFeedText(episode->m_strRawDescription);
            episode->m_strSummary = CEpisode::MakeSummary(episode->m_strDescription);
        } else if (child.IsNamed("itunes:duration")) {
            episode->m_strDuration = FormatDuration(child.GetText());
        } else if (child.IsNamed("enclosure")) {
            ReadEnclosure(child, *episode);
        }
    }
    // Every item counts for the newest date, whatever its enclosure.
    if (episode->m_timePublished > result.timeNewest)
        result.timeNewest = episode->m_timePublished;
    if (episode->m_nKind != MEDIA_AUDIO)
        return;
    if (result.knownUrls.contains(episode->m_strUrl))
        episode->m_strRawDescription.clear();
    result.items.push_back(std::move(episode));
}
