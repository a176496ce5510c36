// The feed reader: walks an RSS or Atom document into a CFeedResult. It writes nothing of
// the podcast itself, so it runs on the fetch thread while the UI reads the record; the
// merge into the podcast happens in ApplyFetchResult on the UI thread.
#include "download/downloadfolder.h"
#include "feed/feeddiscovery.h"
#include "framework/core/urlfetch.h"
#include "framework/core/xmlreader.h"
#include "store/feedresult.h"
#include "store/podcast.h"

#include <QFile>
#include <QtEndian>

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr std::string_view kAtomNamespace = "http://www.w3.org/2005/Atom";

// Enclosure file extensions that say what an untyped (or vaguely typed) enclosure holds.
constexpr std::array<std::u16string_view, 11> kAudioExtensions{
    u"mp3", u"m4a", u"m4b", u"aac", u"ogg", u"oga", u"opus", u"flac", u"wav", u"wma", u"mp2"};
constexpr std::array<std::u16string_view, 7> kVideoExtensions{u"mp4", u"m4v", u"mov", u"webm", u"mkv", u"avi", u"3gp"};

template <size_t N>
bool IsOneOf(const QString& text, const std::array<std::u16string_view, N>& table)
{
    for (std::u16string_view entry : table)
        if (text == QStringView(entry.data(), static_cast<qsizetype>(entry.size())))
            return true;
    return false;
}

// The kind an enclosure address names by the extension of its path (query and fragment
// are not part of it).
int KindOfExtension(const QString& url)
{
    QStringView path(url);
    for (qsizetype i = 0; i < path.size(); ++i)
        if (path[i] == u'?' || path[i] == u'#') {
            path.truncate(i);
            break;
        }
    path = path.sliced(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0)
        return MEDIA_OTHER;
    const QString extension = path.sliced(dot + 1).toString().toLower();
    if (IsOneOf(extension, kAudioExtensions))
        return MEDIA_AUDIO;
    if (IsOneOf(extension, kVideoExtensions))
        return MEDIA_VIDEO;
    return MEDIA_OTHER;
}

// An enclosure's address, size and kind; RSS names the address "url", Atom "href".
void ReadEnclosure(const CXmlNode& enclosure, std::string_view urlAttribute, CEpisode& episode)
{
    QString type;
    const CXmlAttributeList attributes = enclosure.GetAttributes();
    for (long i = 0; i < attributes.GetLength(); ++i) {
        const CXmlAttribute attribute = attributes.GetItem(i);
        if (attribute.IsNamed(urlAttribute)) {
            episode.m_strUrl = attribute.GetValue();
            episode.m_strFileName = EpisodeFileName(episode.m_strUrl);
            episode.m_strExtension = EpisodeExtension(episode.m_strFileName);
        } else if (attribute.IsNamed("length")) {
            episode.m_nSize = DecimalToInt64(attribute.GetValue());
        } else if (attribute.IsNamed("type")) {
            type = attribute.GetValue();
        }
    }
    episode.m_nKind = CPodcast::ClassifyEnclosure(type, episode.m_strUrl);
}

// A 64-bit hash of a text: FNV-1a over 8-byte words, then a final mix so that every input
// bit reaches every output bit. It is stored in archives: it must never change.
quint64 TextHash(std::string_view text)
{
    constexpr quint64 kPrime = 0x100000001b3ULL;
    quint64 hash = 0xcbf29ce484222325ULL ^ text.size();
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        quint64 word = 0;
        std::memcpy(&word, text.data() + i, 8);
        hash = (hash ^ qFromLittleEndian(word)) * kPrime;
    }
    for (; i < text.size(); ++i)
        hash = (hash ^ static_cast<unsigned char>(text[i])) * kPrime;
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ULL;
    return hash ^ (hash >> 33);
}

// The key of a description: the hash of the raw text and the length of the text cleaned
// from it. The length ties the key to the cleaned text it was made with: a record whose
// description was replaced after the read is not taken for one cleaned from this text.
QString DescriptionKey(quint64 rawHash, qsizetype cleanedLength)
{
    return QString::asprintf("%016llx:%lld", static_cast<unsigned long long>(rawHash),
                             static_cast<long long>(cleanedLength));
}

// Gives the episode its raw and cleaned description from the element that holds it.
void ReadDescription(const CXmlNode& description, const CFeedResult& result, CEpisode& episode)
{
    const CXmlUtf8Text raw = description.GetUtf8Text();
    const quint64 hash = TextHash(raw.View());
    // The cleaned texts are functions of the raw one: an episode read from the same raw
    // description already holds them, and the raw text is then not even converted again
    // while that episode still has it.
    const auto known = result.known.constFind(episode.m_strUrl);
    if (known != result.known.constEnd() && !known->strDescriptionKey.isEmpty() &&
        known->strDescriptionKey == DescriptionKey(hash, known->strDescription.size())) {
        episode.m_strRawDescription = known->strRawDescription.isEmpty() ? raw.ToQString() : known->strRawDescription;
        episode.m_strDescription = known->strDescription;
        episode.m_strSummary = known->strSummary;
        episode.m_strDescriptionKey = known->strDescriptionKey;
        return;
    }
    episode.m_strRawDescription = raw.ToQString();
    episode.m_strDescription = CPodcast::CleanFeedText(episode.m_strRawDescription);
    episode.m_strSummary = CEpisode::MakeSummary(episode.m_strDescription);
    episode.m_strDescriptionKey = DescriptionKey(hash, episode.m_strDescription.size());
}

// Files a read item: every item counts for the newest date, whatever its enclosure; audio
// and video items go into the result, with their description read (the description
// element, when the item has one) only then.
void KeepItem(std::unique_ptr<CEpisode> episode, const CXmlNode& description, CFeedResult& result)
{
    if (episode->m_timePublished > result.timeNewest)
        result.timeNewest = episode->m_timePublished;
    if (episode->m_nKind != MEDIA_AUDIO && episode->m_nKind != MEDIA_VIDEO)
        return;
    if (description)
        ReadDescription(description, result, *episode);
    result.items.push_back(std::move(episode));
}

// The walk goes on while the fetch is wanted and the document's texts are whole.
bool WalkOn(const CPodcast& podcast, const CXmlReader& reader)
{
    return !podcast.m_bAbortFetch.load(std::memory_order_relaxed) && !reader.IsTextBudgetExceeded();
}

// Reads the children of the element the reader is on, one by one, with readChild; leaves
// the reader past the element. False when the walk cannot go on.
template <typename ReadChild>
bool ReadChildren(const CPodcast& podcast, CXmlReader& reader, ReadChild&& readChild)
{
    const int depth = reader.GetDepth();
    if (reader.IsEmptyElement())
        return reader.Read();
    bool more = reader.Read();
    while (more && reader.GetDepth() > depth && WalkOn(podcast, reader)) {
        if (reader.IsElement())
            readChild(reader.GetNode());
        // Past the child and all it holds: what was read is freed as the walk moves on.
        more = reader.Skip();
    }
    return more;
}

// One child of a channel, as ReadChannel reads it: the elements it takes in are expanded,
// the others are left for the walk to pass over.
void ReadChannelChild(CPodcast& podcast, CXmlReader& reader, const CXmlNode& child, CFeedResult& result)
{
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

// An Atom entry, read as an item: title, summary (or content) as its description,
// published (or updated) as its date, id as its guid, the first enclosure link.
void ReadAtomEntry(CPodcast& podcast, const CXmlNode& entry, CFeedResult& result)
{
    auto episode = std::make_unique<CEpisode>(&podcast);
    CXmlNode summary;
    CXmlNode content;
    std::optional<CTimeValue> published;
    CTimeValue updated = 0;
    bool hasEnclosure = false;
    const CXmlNodeList children = entry.GetChildNodes();
    for (long i = 0; i < children.GetLength(); ++i) {
        const CXmlNode child = children.GetItem(i);
        if (child.IsNamedNs(kAtomNamespace, "title")) {
            episode->m_strTitle = child.GetText();
        } else if (child.IsNamedNs(kAtomNamespace, "summary")) {
            summary = child;
        } else if (child.IsNamedNs(kAtomNamespace, "content")) {
            content = child;
        } else if (child.IsNamedNs(kAtomNamespace, "published")) {
            published = CPodcast::ParseAtomDate(child.GetText());
        } else if (child.IsNamedNs(kAtomNamespace, "updated")) {
            updated = CPodcast::ParseAtomDate(child.GetText());
        } else if (child.IsNamedNs(kAtomNamespace, "id")) {
            episode->m_strGuid = child.GetText();
        } else if (child.IsNamedNs(kAtomNamespace, "link") && !hasEnclosure) {
            const CXmlAttributeList attributes = child.GetAttributes();
            for (long a = 0; a < attributes.GetLength() && !hasEnclosure; ++a)
                hasEnclosure = attributes.GetItem(a).IsNamed("rel") && attributes.GetItem(a).GetValue().trimmed() == u"enclosure";
            if (hasEnclosure)
                ReadEnclosure(child, "href", *episode);
        }
    }
    episode->m_timePublished = published.value_or(updated);
    KeepItem(std::move(episode), summary ? summary : content, result);
}

// An Atom feed, read as a channel: title, subtitle as its description, the entries.
void ReadAtomFeed(CPodcast& podcast, CXmlReader& reader, CFeedResult& result)
{
    ReadChildren(podcast, reader, [&](const CXmlNode& child) {
        if (child.IsNamedNs(kAtomNamespace, "title"))
            result.title = reader.Expand().GetText();
        else if (child.IsNamedNs(kAtomNamespace, "subtitle"))
            result.description = reader.Expand().GetText();
        else if (child.IsNamedNs(kAtomNamespace, "entry"))
            ReadAtomEntry(podcast, reader.Expand(), result);
    });
}

// A failed read keeps nothing of what was read before the failure.
void ClearReadData(CFeedResult& result)
{
    result.strNewFeedUrl.clear();
    result.title.reset();
    result.description.reset();
    result.published.reset();
    result.timeNewest = 0;
    result.items.clear();
}

// Walks a whole document: an rss or Atom feed document element, and well-formed to the
// end. Otherwise false, with the reason in result.strError.
bool ReadDocument(CPodcast& podcast, CXmlReader& reader, CFeedResult& result)
{
    bool more = reader.Read();
    while (more && !reader.IsElement())
        more = reader.Read();
    if (more) {
        const CXmlNode root = reader.GetNode();
        if (root.IsNamed("rss")) {
            podcast.ReadChannels(reader, result);
        } else if (root.IsNamedNs(kAtomNamespace, "feed")) {
            ReadAtomFeed(podcast, reader, result);
        } else {
            result.strError = QStringLiteral("not a podcast feed");
            return false;
        }
        // What follows must be well-formed too.
        if (WalkOn(podcast, reader))
            reader.ReadToEnd();
    }
    if (reader.IsTextBudgetExceeded())
        result.strError = QStringLiteral("entity references expand beyond this document's limit");
    else if (reader.Failed() || !more)
        result.strError = reader.GetError();
    return !reader.Failed() && more && WalkOn(podcast, reader);
}

// A local file that did not read as a feed, whole when it is an HTML page (a page is told
// by its start), else nothing.
QByteArray HtmlFileOrNothing(const QString& path)
{
    QFile file(path);
    constexpr qint64 kStartBytes = 64 * 1024;
    if (!file.open(QIODevice::ReadOnly) || !IsHtmlPage(file.peek(kStartBytes), QString()))
        return {};
    return file.read(kMaxFetchBytes);
}

} // namespace

int CPodcast::ClassifyMimeType(const QString& type)
{
    // Parameters ("audio/mpeg; charset=binary") and surrounding blanks are not the type.
    const QString lower = type.section(u';', 0, 0).trimmed().toLower();
    if (lower.startsWith(u"audio/") || lower == u"image/mp3")
        return MEDIA_AUDIO;
    if (lower.startsWith(u"video/"))
        return MEDIA_VIDEO;
    if (lower == u"application/pdf")
        return MEDIA_DOCUMENT;
    return MEDIA_OTHER;
}

int CPodcast::ClassifyEnclosure(const QString& type, const QString& url)
{
    // Many enclosures are untyped or typed as plain bytes: their extension tells then.
    const int kind = ClassifyMimeType(type);
    return kind != MEDIA_OTHER ? kind : KindOfExtension(url);
}

int CPodcast::LoadFeed(CFeedResult& result)
{
    if (result.strUrl.isEmpty())
        result.strUrl = m_strUrl;
    result.nStatus = FETCH_FAILED;
    result.strFeedLink.clear();
    CXmlReader reader;
    QByteArray data;
    QString contentType = result.strContentType;
    const bool plainPath = !result.document && IsPlainLocalPath(result.strUrl);
    if (result.document) {
        // A document that the fetch received already is read from memory.
        data = *result.document;
        reader.OpenXml(data, result.strUrl);
    } else if (plainPath) {
        // A file is read as the parser goes.
        if (!reader.OpenFile(result.strUrl, &m_bAbortFetch)) {
            result.strError = reader.GetError();
            return FETCH_FAILED;
        }
    } else {
        // The address is the user's own: it may be a file:// URL. Redirects still only go
        // to http and https (ApplyCommonOptions).
        CUrlFetchResult fetched = FetchUrl(result.strUrl, CUrlPolicy::AllowLocal, &m_bAbortFetch);
        if (fetched.hr != S_OK) {
            result.strError = fetched.strError;
            return FETCH_FAILED;
        }
        data = std::move(fetched.data);
        contentType = fetched.strContentType;
        reader.OpenXml(data, result.strUrl);
    }
    const bool read = ReadDocument(*this, reader, result);
    if (!read && WalkOn(*this, reader)) {
        if (plainPath)
            data = HtmlFileOrNothing(result.strUrl);
        if (IsHtmlPage(data, contentType)) {
            // Whatever the XML parser made of it, a page is not a feed; it may name one.
            result.strError = QStringLiteral("not a podcast feed");
            result.strFeedLink = FindFeedLink(data, result.strUrl);
        }
    }
    if (!read) {
        ClearReadData(result);
        if (m_bAbortFetch.load())
            result.strError = QStringLiteral("aborted");
        return FETCH_FAILED;
    }
    result.strError.clear();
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
    return ReadChildren(*this, reader, [&](const CXmlNode& child) { ReadChannelChild(*this, reader, child, result); });
}

void CPodcast::ReadItem(const CXmlNode& item, CFeedResult& result)
{
    if (!item.HasChildNodes())
        return;
    auto episode = std::make_unique<CEpisode>(this);
    CXmlNode description; // read once the item is known to be kept
    const CXmlNodeList children = item.GetChildNodes();
    for (long i = 0; i < children.GetLength(); ++i) {
        const CXmlNode child = children.GetItem(i);
        if (child.IsNamed("title")) {
            episode->m_strTitle = child.GetText();
        } else if (child.IsNamed("pubDate")) {
            episode->m_timePublished = ParseFeedDate(child.GetText());
        } else if (child.IsNamed("description")) {
            description = child;
        } else if (child.IsNamed("itunes:duration")) {
            episode->m_strDuration = FormatDuration(child.GetText());
        } else if (child.IsNamed("enclosure")) {
            ReadEnclosure(child, "url", *episode);
        } else if (child.IsNamed("guid")) {
            episode->m_strGuid = child.GetText();
        }
    }
    KeepItem(std::move(episode), description, result);
}
