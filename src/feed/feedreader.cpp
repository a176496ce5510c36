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
    std::u16string_view type;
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

// One child of a channel, as ReadChannel reads it.
void ReadChannelChild(CPodcast& podcast, const CXmlNode& child, CFeedResult& result)
{
    if (child.IsNamed("title"))
        result.title = child.GetText();
    else if (child.IsNamed("pubDate"))
        result.published = CPodcast::ParseFeedDate(child.GetText());
    else if (child.IsNamed("description") || child.IsNamed("itunes:summary"))
        result.description = child.GetText(); // whichever comes last wins
    else if (child.IsNamed("item"))
        podcast.ReadItem(child, result);
    else if (child.IsNamed("itunes:new-feed-url"))
        result.strNewFeedUrl = child.GetText().trimmed();
}

// While the document loads, the walk of ReadChannels and ReadChannel runs over the part
// that is complete: every node it would reach, in document order, is read as it would be
// and then leaves the tree, up to the first node still being parsed. Once the document has
// loaded, ReadChannels reads what is left. So a feed is read with the same result, but its
// tree never holds more than a few items.
void ReadChannelSoFar(CPodcast& podcast, const CXmlDocument& doc, const CXmlNode& channel, CFeedResult& result)
{
    CXmlNode child = channel.GetFirstChild();
    while (child && doc.IsComplete(child)) {
        const CXmlNode next = child.GetNextSibling();
        ReadChannelChild(podcast, child, result);
        channel.RemoveChild(child);
        child = next;
    }
}

void ReadChannelsSoFar(CPodcast& podcast, const CXmlDocument& doc, const CXmlNode& node, CFeedResult& result)
{
    CXmlNode child = node.GetFirstChild();
    while (child) {
        const CXmlNode next = child.GetNextSibling();
        const bool channel = child.IsNamed("channel");
        if (!doc.IsComplete(child)) {
            // Only the last child can still be open.
            if (channel)
                ReadChannelSoFar(podcast, doc, child, result);
            else
                ReadChannelsSoFar(podcast, doc, child, result);
            return;
        }
        if (channel)
            podcast.ReadChannel(child, result);
        else
            podcast.ReadChannels(child, result);
        node.RemoveChild(child);
        child = next;
    }
}

// A failed load keeps nothing of what was read before the failure.
void ClearReadData(CFeedResult& result)
{
    result.strNewFeedUrl.clear();
    result.title.reset();
    result.description.reset();
    result.published.reset();
    result.timeNewest = 0;
    result.items.clear();
}

} // namespace

int CPodcast::ClassifyMimeType(const QString& type)
{
    const QString lower = type.toLower();
    for (const CMimeKind& m : kMimeKinds)
        if (lower == QStringView(m.type.data(), static_cast<qsizetype>(m.type.size())))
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
    const auto readSoFar = [&](const CXmlDocument& partial) {
        ReadChannelsSoFar(*this, partial, partial.GetDocumentElement(), result);
    };
    // A document that the fetch received already is read from memory.
    const bool loaded = result.document ? doc.LoadXml(*result.document, result.strUrl, readSoFar)
                                        : doc.Load(result.strUrl, CUrlPolicy::AllowLocal, &m_bAbortFetch, readSoFar);
    if (!loaded) {
        ClearReadData(result);
        result.strError = doc.GetError();
        return FETCH_FAILED;
    }
    ReadChannels(doc.GetDocumentElement(), result);
    if (m_bAbortFetch.load()) {
        ClearReadData(result);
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
        ReadChannelChild(*this, child, result);
        // An item is read once: its memory serves the records that follow.
        if (child.IsNamed("item"))
            channel.RemoveChild(child);
    }
}

void CPodcast::ReadItem(const CXmlNode& item, CFeedResult& result)
{
    if (!item.HasChildNodes())
        return;
    auto episode = std::make_unique<CEpisode>(this);
    bool hasDescription = false;
    const CXmlNodeList children = item.GetChildNodes();
    for (long i = 0; i < children.GetLength(); ++i) {
        const CXmlNode child = children.GetItem(i);
        if (child.IsNamed("title")) {
            episode->m_strTitle = child.GetText();
        } else if (child.IsNamed("pubDate")) {
            episode->m_timePublished = ParseFeedDate(child.GetText());
        } else if (child.IsNamed("description")) {
            // Cleaned below, once the item is known to be kept and its address is known.
            episode->m_strRawDescription = child.GetText();
            hasDescription = true;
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
    if (hasDescription) {
        // The cleaned texts are functions of the raw one: an episode read from the same
        // raw description already holds them.
        const auto known = result.known.constFind(episode->m_strUrl);
        if (known != result.known.constEnd() && !known->strRawDescription.isEmpty() &&
            known->strRawDescription == episode->m_strRawDescription) {
            episode->m_strRawDescription = known->strRawDescription;
            episode->m_strDescription = known->strDescription;
            episode->m_strSummary = known->strSummary;
        } else {
            episode->m_strDescription = CleanFeedText(episode->m_strRawDescription);
            episode->m_strSummary = CEpisode::MakeSummary(episode->m_strDescription);
        }
    }
    result.items.push_back(std::move(episode));
}
