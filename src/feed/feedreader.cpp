// The RSS reader: walks a feed document into a CFeedResult. It writes nothing of the
// podcast itself, so it runs on the fetch thread while the UI reads the record; the merge
// into the podcast happens in ApplyFetchResult on the UI thread.
#include "download/downloadfolder.h"
#include "framework/core/urlfetch.h"
#include "framework/core/xmlreader.h"
#include "store/feedresult.h"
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

// One child of a channel, as ReadChannel reads it: the elements it takes in are expanded,
// the others are left for the walk to pass over.
void ReadChannelChild(CPodcast& podcast, CXmlReader& reader, CFeedResult& result)
{
    const CXmlNode child = reader.GetNode();
    if (child.IsNamed("title"))
        result.title = reader.Expand().GetText();
    else if (child.IsNamed("pubDate"))
        result.published = CPodcast::ParseFeedDate(reader.Expand().GetText());
    else if (child.IsNamed("description") || child.IsNamed("itunes:summary"))
        result.description = reader.Expand().GetText(); // whichever comes last wins
    else if (child.IsNamed("item"))
        podcast.ReadItem(reader.Expand(), result);
    else if (child.IsNamed("itunes:new-feed-url"))
        result.strNewFeedUrl = reader.Expand().GetText().trimmed();
}

// The walk goes on while the fetch is wanted and the document's texts are whole.
bool WalkOn(const CPodcast& podcast, const CXmlReader& reader)
{
    return !podcast.m_bAbortFetch.load(std::memory_order_relaxed) && !reader.IsTextBudgetExceeded();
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
    CXmlReader reader;
    bool opened;
    if (result.document) {
        // A document that the fetch received already is read from memory.
        opened = reader.OpenXml(*result.document, result.strUrl);
    } else if (IsPlainLocalPath(result.strUrl)) {
        opened = reader.OpenFile(result.strUrl, &m_bAbortFetch);
    } else {
        CUrlFetchResult fetched = FetchUrl(result.strUrl, CUrlPolicy::AllowLocal, &m_bAbortFetch);
        if (fetched.hr != S_OK) {
            result.strError = fetched.strError;
            return FETCH_FAILED;
        }
        opened = reader.OpenXml(fetched.data, result.strUrl);
    }
    if (opened) {
        bool more = reader.Read();
        while (more && !reader.IsElement())
            more = reader.Read();
        if (more)
            ReadChannels(reader, result);
        // What follows the last channel must be well-formed too.
        if (WalkOn(*this, reader))
            reader.ReadToEnd();
    }
    if (reader.Failed() || !WalkOn(*this, reader)) {
        ClearReadData(result);
        result.strError = m_bAbortFetch.load()          ? QStringLiteral("aborted")
                          : reader.IsTextBudgetExceeded() ? QStringLiteral("entity references expand beyond this document's limit")
                                                          : reader.GetError();
        return FETCH_FAILED;
    }
    result.nStatus = FETCH_OK;
    return FETCH_OK;
}

void CPodcast::ReadChannels(CXmlReader& reader, CFeedResult& result)
{
    // Channels are looked for at any depth below the document element, but neither the
    // document element itself nor the inside of a channel is tested.
    const int depth = reader.GetDepth();
    if (reader.IsEmptyElement())
        return;
    bool more = reader.Read();
    while (more && reader.GetDepth() > depth && WalkOn(*this, reader)) {
        if (reader.IsElement() && reader.GetNode().IsNamed("channel"))
            more = ReadChannel(reader, result);
        else
            more = reader.Read();
    }
}

bool CPodcast::ReadChannel(CXmlReader& reader, CFeedResult& result)
{
    const int depth = reader.GetDepth();
    if (reader.IsEmptyElement())
        return reader.Read();
    bool more = reader.Read();
    while (more && reader.GetDepth() > depth && WalkOn(*this, reader)) {
        if (reader.IsElement())
            ReadChannelChild(*this, reader, result);
        // Past the child and all it holds: an item read is freed as the walk moves on.
        more = reader.Skip();
    }
    return more;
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
