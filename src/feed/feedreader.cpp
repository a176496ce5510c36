// The feed reader: walks an RSS or Atom document into a CFeedResult. It writes nothing of
// the podcast itself, so it runs on the fetch thread while the UI reads the record; the
// merge into the podcast happens in ApplyFetchResult on the UI thread.
#include "download/downloadfolder.h"
#include "feed/chapters.h"
#include "feed/feeddiscovery.h"
#include "feed/shownotes.h"
#include "framework/core/urlfetch.h"
#include "framework/core/xmlelement.h"
#include "store/feedresult.h"
#include "store/podcast.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

// The vocabularies the reader knows. An element belongs to one by its namespace address,
// whatever prefix binds it; feeds write some addresses in more than one way (another case,
// https for http, a trailing "/"), so an address is compared without its scheme, its case
// or a trailing "/". An element of a prefix that no declaration binds, or that is bound to
// an address of no vocabulary, belongs to the vocabulary that prefix is written for
// ("itunes:duration" with an undeclared prefix). An element without a prefix belongs to RSS
// unless its (default) namespace is one of the others.
enum class CVocab { Rss, Itunes, Podcast, Content, Media, Atom, Rdf, Dc, Psc, Other };

struct CVocabulary {
    CVocab vocab;
    std::string_view prefix;
    std::array<std::string_view, 2> uris; // without the scheme; empty when unused
};

constexpr std::array<CVocabulary, 9> kVocabularies{{
    {CVocab::Itunes, "itunes", {"www.itunes.com/dtds/podcast-1.0.dtd", {}}},
    {CVocab::Podcast, "podcast",
     {"podcastindex.org/namespace/1.0", "github.com/Podcastindex-org/podcast-namespace/blob/main/docs/1.0.md"}},
    {CVocab::Content, "content", {"purl.org/rss/1.0/modules/content", {}}},
    {CVocab::Media, "media", {"search.yahoo.com/mrss", "www.rssboard.org/media-rss"}},
    {CVocab::Atom, "atom", {"www.w3.org/2005/Atom", {}}},
    {CVocab::Rdf, "rdf", {"www.w3.org/1999/02/22-rdf-syntax-ns#", {}}},
    {CVocab::Dc, "dc", {"purl.org/dc/elements/1.1", {}}},
    {CVocab::Psc, "psc", {"podlove.org/simple-chapters", {}}},
    // RSS 1.0 elements are RSS's own.
    {CVocab::Rss, {}, {"purl.org/rss/1.0", {}}},
}};

bool SameAsciiIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool SameNamespace(std::string_view uri, std::string_view known)
{
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")})
        if (uri.size() > scheme.size() && SameAsciiIgnoringCase(uri.substr(0, scheme.size()), scheme)) {
            uri.remove_prefix(scheme.size());
            break;
        }
    if (uri.ends_with('/'))
        uri.remove_suffix(1);
    return SameAsciiIgnoringCase(uri, known);
}

CVocab VocabOf(std::string_view prefix, std::string_view uri)
{
    if (uri.empty() && prefix.empty())
        return CVocab::Rss;
    if (!uri.empty())
        for (const CVocabulary& v : kVocabularies)
            for (std::string_view known : v.uris)
                if (!known.empty() && SameNamespace(uri, known))
                    return v.vocab;
    if (prefix.empty())
        return CVocab::Rss;
    for (const CVocabulary& v : kVocabularies)
        if (!v.prefix.empty() && prefix == v.prefix)
            return v.vocab;
    return CVocab::Other;
}
CVocab VocabOf(const CXmlElement& element) { return VocabOf(element.Prefix(), element.namespaceUri); }
CVocab VocabOf(const CXmlElementName& name) { return VocabOf(name.prefix, name.namespaceUri); }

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

// The kind an enclosure address names by the extension of its file name.
int KindOfExtension(const QString& url)
{
    const QString name = EpisodeFileName(url);
    if (!name.contains(u'.'))
        return MEDIA_OTHER;
    const QString extension = EpisodeExtension(name);
    if (IsOneOf(extension, kAudioExtensions))
        return MEDIA_AUDIO;
    if (IsOneOf(extension, kVideoExtensions))
        return MEDIA_VIDEO;
    return MEDIA_OTHER;
}

bool HasScheme(QStringView address)
{
    // RFC 3986: a letter, then letters, digits, "+", "-" or ".", then ":".
    const auto isAlpha = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (address.isEmpty() || !isAlpha(address[0]))
        return false;
    for (QChar c : address.sliced(1)) {
        if (c == u':')
            return true;
        if (!isAlpha(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    return false;
}

// An address as a feed writes it: without surrounding blanks and, when it is relative,
// resolved against base (the feed's own address, or an xml:base around it). An absolute
// address stays as written: it is an episode's identity across reads.
QString FeedAddress(QString text, const QString& base)
{
    text = std::move(text).trimmed();
    if (text.isEmpty() || base.isEmpty() || HasScheme(text))
        return text;
    const QUrl reference(text);
    const QUrl resolved = QUrl(base).resolved(reference);
    return reference.isValid() && resolved.isValid() ? resolved.toString(QUrl::FullyEncoded) : text;
}
QString FeedAddress(std::string_view utf8, const QString& base)
{
    return FeedAddress(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())), base);
}

// The base an xml:base gives the addresses inside its element: resolved against the base
// around it; that base when it names no address.
QString InnerBase(std::string_view xmlBase, const QString& base)
{
    QString inner = FeedAddress(xmlBase, base);
    return QUrl(inner, QUrl::StrictMode).isValid() ? inner : base;
}

// The base of an element's relative addresses: its own xml:base, else the base around it.
QString BaseOf(const CXmlElement& element, const QString& base)
{
    const std::string* own = element.Attribute("xml:base");
    return own ? InnerBase(*own, base) : base;
}

// The address of an itunes:image (its href); empty without one. base is the element's own.
QString ImageAddress(const CXmlElement& image, const QString& base)
{
    const std::string* href = image.Attribute("href");
    return href ? FeedAddress(*href, base) : QString();
}

bool HoldsControlCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// A season: a whole number above 0 of at most nine digits; 0 for anything else.
qint64 SeasonNumber(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() && c.unicode() < 0x80; }))
        return 0;
    return text.toLongLong();
}

// An episode number as a decimal text without leading zeros or trailing fractional zeros
// ("012" is "12", "12.50" is "12.5"): at most nine digits, then at most six after a ".".
// Empty for anything else.
QString EpisodeNumber(QStringView text)
{
    text = text.trimmed();
    const qsizetype dot = text.indexOf(u'.');
    QStringView whole = dot < 0 ? text : text.first(dot);
    QStringView fraction = dot < 0 ? QStringView() : text.sliced(dot + 1);
    const auto digits = [](QStringView part) {
        return std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (whole.isEmpty() || whole.size() > 9 || fraction.size() > 6 || (dot >= 0 && fraction.isEmpty()) ||
        !digits(whole) || !digits(fraction))
        return {};
    while (whole.size() > 1 && whole.front() == u'0')
        whole = whole.sliced(1);
    while (!fraction.isEmpty() && fraction.back() == u'0')
        fraction.chop(1);
    return fraction.isEmpty() ? whole.toString() : whole.toString() + u'.' + fraction.toString();
}

// What an item tells of its episode beyond the enclosure (CEpisodeFeedInfo), read element
// by element. An iTunes season or number comes before a podcast: one.
struct CItemInfo {
    CEpisodeFeedInfo info;
    qint64 nPodcastSeason = 0;
    QString strPodcastNumber;

    void ReadItunes(const CXmlElement& e, const QString& base)
    {
        const std::string_view name = e.localName;
        if (name == "image") {
            if (QString image = ImageAddress(e, BaseOf(e, base)); !image.isEmpty())
                info.strImage = std::move(image);
        } else if (name == "episodeType") {
            const QString type = e.Text().trimmed().toLower();
            if (type == u"full" || type == u"trailer" || type == u"bonus")
                info.strEpisodeType = type;
        } else if (name == "season") {
            if (const qint64 season = SeasonNumber(e.Text()))
                info.nSeason = season;
        } else if (name == "episode") {
            if (QString number = EpisodeNumber(e.Text()); !number.isEmpty())
                info.strEpisodeNumber = std::move(number);
        }
    }

    void ReadPodcast(const CXmlElement& e, const QString& base)
    {
        const std::string_view name = e.localName;
        if (name == "season") {
            if (const qint64 season = SeasonNumber(e.Text()))
                nPodcastSeason = season;
        } else if (name == "episode") {
            if (QString number = EpisodeNumber(e.Text()); !number.isEmpty())
                strPodcastNumber = std::move(number);
        } else if (name == "chapters") {
            if (const std::string* url = e.Attribute("url"))
                info.strChapters = FeedAddress(*url, BaseOf(e, base));
        } else if (name == "transcript") {
            const std::string* url = e.Attribute("url");
            const std::string* type = e.Attribute("type");
            CTranscriptLink link{url ? FeedAddress(*url, BaseOf(e, base)) : QString(),
                                 type ? QString::fromStdString(*type).trimmed() : QString()};
            // Kept one a line in the archive: neither part may hold a line break or a tab.
            if (!link.strUrl.isEmpty() && !HoldsControlCharacter(link.strUrl) && !HoldsControlCharacter(link.strType))
                info.arrTranscripts.append(std::move(link));
        }
    }

    // psc:chapters: chapter marks written in the item, a start in Normal Play Time each.
    void ReadChapterMarks(const CXmlElement& e, const QString& base)
    {
        CChapterList chapters;
        for (const CXmlElement& mark : e.children) {
            if (mark.localName != "chapter" || VocabOf(mark) != CVocab::Psc)
                continue;
            const std::string* start = mark.Attribute("start");
            const qint64 startMs = start ? ParseNormalPlayTime(QString::fromUtf8(*start)) : -1;
            if (startMs < 0)
                continue;
            const auto text = [&](std::string_view name) {
                const std::string* value = mark.Attribute(name);
                return value ? QString::fromUtf8(*value) : QString();
            };
            const auto address = [&](std::string_view name) {
                const std::string* value = mark.Attribute(name);
                return value ? FeedAddress(*value, BaseOf(mark, BaseOf(e, base))) : QString();
            };
            chapters.append({startMs, text("title"), address("href"), address("image")});
        }
        info.arrChapters = NormalizeChapters(std::move(chapters));
    }

    CEpisodeFeedInfo Take()
    {
        if (info.nSeason == 0)
            info.nSeason = nPodcastSeason;
        if (info.strEpisodeNumber.isEmpty())
            info.strEpisodeNumber = std::move(strPodcastNumber);
        return std::move(info);
    }
};

// The media attributes an item has read so far: its address, size and type are each
// replaced only by an element that has them, so that a second enclosure without a type
// keeps the first one's type.
struct CItemMedia {
    bool bEnclosure = false; // an RSS enclosure or Atom enclosure link was read
    QString strType;

    // An enclosure-like element: the address in urlAttribute, the size in sizeAttribute.
    void Read(const CXmlElement& element, std::string_view urlAttribute, std::string_view sizeAttribute,
              const QString& base, CEpisode& episode)
    {
        for (const CXmlAttributeValue& attribute : element.attributes) {
            if (attribute.name == urlAttribute) {
                episode.m_strUrl = FeedAddress(attribute.value, BaseOf(element, base));
                episode.m_strFileName = EpisodeFileName(episode.m_strUrl);
                episode.m_strExtension = EpisodeExtension(episode.m_strFileName);
            } else if (attribute.name == sizeAttribute) {
                episode.m_nSize = DecimalToInt64(QString::fromStdString(attribute.value));
            } else if (attribute.name == "type") {
                strType = QString::fromStdString(attribute.value);
            }
        }
    }

    // The kind the item's media gives it, once all of it is read.
    int Kind(const CEpisode& episode) const { return CPodcast::ClassifyEnclosure(strType, episode.m_strUrl); }
};

// The kind of a media:content element: its type, else its medium, else its address's
// extension.
int MediaContentKind(const CXmlElement& content)
{
    const std::string* type = content.Attribute("type");
    int kind = type ? CPodcast::ClassifyMimeType(QString::fromStdString(*type)) : MEDIA_OTHER;
    if (kind != MEDIA_OTHER)
        return kind;
    if (const std::string* medium = content.Attribute("medium")) {
        const QString name = QString::fromStdString(*medium).trimmed();
        if (name.compare(u"audio", Qt::CaseInsensitive) == 0)
            return MEDIA_AUDIO;
        if (name.compare(u"video", Qt::CaseInsensitive) == 0)
            return MEDIA_VIDEO;
    }
    const std::string* url = content.Attribute("url");
    return url ? CPodcast::ClassifyEnclosure(QString(), QString::fromStdString(*url).trimmed()) : MEDIA_OTHER;
}

// The first audio or video media:content of a media:group (its alternatives); null when none.
const CXmlElement* GroupMediaContent(const CXmlElement& group)
{
    for (const CXmlElement& content : group.children)
        if (content.localName == "content" && VocabOf(content) == CVocab::Media) {
            const int kind = MediaContentKind(content);
            if (kind == MEDIA_AUDIO || kind == MEDIA_VIDEO)
                return &content;
        }
    return nullptr;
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

// A 64-bit hash of a feed's body, taken in pieces as it arrives: FNV-1a over 8-byte words
// of the bytes in order, then the length and the most items a read keeps (a read under
// another limit keeps other items) mixed in. Kept with the podcast in its archive.
class CBodyHash {
public:
    void Add(QByteArrayView bytes)
    {
        m_nLength += static_cast<quint64>(bytes.size());
        while (!bytes.isEmpty() && m_nPending > 0 && m_nPending < 8) {
            m_pending[m_nPending++] = bytes.front();
            bytes = bytes.sliced(1);
        }
        if (m_nPending == 8) {
            AddWord(m_pending);
            m_nPending = 0;
        }
        for (; bytes.size() >= 8; bytes = bytes.sliced(8))
            AddWord(bytes.data());
        for (char c : bytes)
            m_pending[m_nPending++] = c;
    }

    QString Result(qsizetype maxItems) const
    {
        quint64 hash = m_nHash;
        for (int i = 0; i < m_nPending; ++i)
            hash = (hash ^ static_cast<unsigned char>(m_pending[i])) * kPrime;
        hash = (hash ^ m_nLength) * kPrime;
        hash = (hash ^ static_cast<quint64>(maxItems)) * kPrime;
        hash ^= hash >> 33;
        hash *= 0xff51afd7ed558ccdULL;
        hash ^= hash >> 33;
        return QString::number(hash ^ (hash >> 33), 16);
    }

private:
    static constexpr quint64 kPrime = 0x100000001b3ULL;
    void AddWord(const char* bytes)
    {
        quint64 word = 0;
        std::memcpy(&word, bytes, 8);
        m_nHash = (m_nHash ^ qFromLittleEndian(word)) * kPrime;
    }

    quint64 m_nHash = 0xcbf29ce484222325ULL;
    quint64 m_nLength = 0;
    char m_pending[8] = {};
    int m_nPending = 0;
};

// The key of a description: the hash of the raw text and the length of the text cleaned
// from it ("%016llx:%lld"). The length ties the key to the cleaned text it was made with: a
// record whose description was replaced after the read is not taken for one cleaned from
// this text. Written into a buffer of its own: a re-read compares one per item.
class CDescriptionKey {
public:
    CDescriptionKey(quint64 rawHash, qsizetype cleanedLength)
    {
        constexpr char kHex[] = "0123456789abcdef";
        for (int i = 15; i >= 0; --i, rawHash >>= 4)
            m_text[i] = kHex[rawHash & 0xf];
        m_text[16] = ':';
        m_nSize = std::to_chars(m_text + 17, m_text + sizeof m_text, static_cast<long long>(cleanedLength)).ptr - m_text;
    }
    bool operator==(const QString& key) const { return key == QLatin1StringView(m_text, m_nSize); }
    QString ToString() const { return QString::fromLatin1(m_text, m_nSize); }

private:
    char m_text[40];
    qsizetype m_nSize = 0;
};

// Gives the episode its cleaned description from the raw text of the element that holds
// it. The raw text lives only as long as the read: the key identifies it afterwards.
void ReadDescription(std::string_view raw, const CFeedResult& result, CEpisode& episode)
{
    const quint64 hash = TextHash(raw);
    // The cleaned texts are functions of the raw one: an episode read from the same raw
    // description already holds them.
    const auto known = result.known.constFind(episode.m_strUrl);
    if (known != result.known.constEnd() && !known->strDescriptionKey.isEmpty() &&
        CDescriptionKey(hash, known->strDescription.size()) == known->strDescriptionKey) {
        episode.m_strDescription = known->strDescription;
        episode.m_strSummary = known->strSummary;
        episode.m_strDescriptionKey = known->strDescriptionKey;
        return;
    }
    episode.m_strDescription =
        CPodcast::CleanFeedText(QUtf8StringView(raw.data(), static_cast<qsizetype>(raw.size())));
    episode.m_strSummary = CEpisode::MakeSummary(episode.m_strDescription);
    episode.m_strDescriptionKey = CDescriptionKey(hash, episode.m_strDescription.size()).ToString();
}

// Files a read item: every item counts for the newest date, whatever its enclosure; audio
// and video items go into the result, with their description read (the description
// element, when the item has one) only then.
// Keeps the newest result.nMaxItems of the items read so far (by date; of equal dates the
// one earlier in the document), in document order, and counts the others as left out. Run
// whenever the list has grown an eighth past the limit and once at the end, so that a feed
// of any length holds at most that many items while it is read.
void KeepNewestItems(CFeedResult& result)
{
    auto& items = result.items;
    const auto limit = static_cast<size_t>(std::max<qsizetype>(result.nMaxItems, 0));
    if (limit == 0 || items.size() <= limit)
        return;
    using CKey = std::pair<CTimeValue, size_t>; // date, position
    const auto newer = [](const CKey& a, const CKey& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; };
    std::vector<CKey> keys(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        keys[i] = {items[i]->m_timePublished, i};
    std::nth_element(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(limit - 1), keys.end(), newer);
    const CKey oldestKept = keys[limit - 1];
    size_t kept = 0;
    for (size_t i = 0; i < items.size(); ++i)
        if (!newer(oldestKept, {items[i]->m_timePublished, i}))
            items[kept++] = std::move(items[i]);
    result.nItemsLeftOut += static_cast<qsizetype>(items.size() - kept);
    items.resize(kept);
    // Every later item comes after these in the document: of its date or older it is out.
    result.oldestKept = oldestKept.first;
}

// The notes an item keeps (CEpisodeFeedInfo::strNotes): its content:encoded, else the HTML
// of its description, when they say more than the plain description. An episode read from
// the same notes already holds them: a re-read shares them instead of building them again.
void ReadNotes(const CXmlElement* content, const CXmlElement* description, const CFeedResult& result,
               CEpisode& episode)
{
    const CXmlElement* source = content ? content : description;
    // A UTF-16 character takes at most 3 bytes of UTF-8: notes this long are too long to
    // keep, and are not converted to find that out.
    if (!source || static_cast<qsizetype>(source->text.size()) > 3 * kMaxShowNotesChars)
        return;
    // A description without a tag says all it has in its plain text: no notes, and no
    // conversion to find that out (most descriptions are so).
    if (!content && source->text.find('<') == std::string::npos)
        return;
    const QUtf8StringView raw(source->text.data(), static_cast<qsizetype>(source->text.size()));
    const auto known = result.known.constFind(episode.m_strUrl);
    QString kept = known != result.known.constEnd() && !known->strNotes.isEmpty() &&
                           QAnyStringView::equal(raw, known->strNotes)
                       ? known->strNotes
                       : content ? ShowNotesToKeep(source->Text(), episode.m_strDescription)
                                 : DescriptionNotesToKeep(source->Text());
    if (!kept.isEmpty())
        episode.EditFeedInfo().strNotes = std::move(kept);
}

void KeepItem(std::unique_ptr<CEpisode> episode, const CXmlElement* description, CFeedResult& result,
              const CXmlElement* content = nullptr)
{
    if (episode->m_timePublished > result.timeNewest)
        result.timeNewest = episode->m_timePublished;
    if (episode->m_nKind != MEDIA_AUDIO && episode->m_nKind != MEDIA_VIDEO)
        return;
    if (result.oldestKept && episode->m_timePublished <= *result.oldestKept) {
        ++result.nItemsLeftOut; // its description is never read
        return;
    }
    if (result.nMaxItems > 0 && static_cast<qsizetype>(result.items.size()) >= result.nMaxItems + result.nMaxItems / 8 + 1)
        KeepNewestItems(result);
    if (description)
        ReadDescription(description->text, result, *episode);
    ReadNotes(content, description, result, *episode);
    result.items.push_back(std::move(episode));
}

// An Atom entry, read as an item: title, summary (or content) as its description,
// published (or updated) as its date, id as its guid, the first enclosure link.
void ReadAtomEntry(CPodcast& podcast, const CXmlElement& entry, CFeedResult& result, const QString& base)
{
    auto episode = std::make_unique<CEpisode>(&podcast);
    CItemMedia media;
    const CXmlElement* summary = nullptr;
    const CXmlElement* content = nullptr;
    std::optional<CTimeValue> published;
    CTimeValue updated = 0;
    bool hasEnclosure = false;
    for (const CXmlElement& child : entry.children) {
        if (VocabOf(child) != CVocab::Atom)
            continue;
        if (child.localName == "title") {
            episode->m_strTitle = child.Text();
        } else if (child.localName == "summary") {
            summary = &child;
        } else if (child.localName == "content") {
            content = &child;
        } else if (child.localName == "published") {
            published = CPodcast::ParseAtomDate(child.Text());
        } else if (child.localName == "updated") {
            updated = CPodcast::ParseAtomDate(child.Text());
        } else if (child.localName == "id") {
            episode->m_strGuid = child.Text();
        } else if (child.localName == "link" && !hasEnclosure) {
            for (const CXmlAttributeValue& attribute : child.attributes)
                if (attribute.name == "rel" && QString::fromStdString(attribute.value).trimmed() == u"enclosure") {
                    hasEnclosure = true;
                    break;
                }
            if (hasEnclosure)
                media.Read(child, "href", "length", base, *episode);
        }
    }
    if (hasEnclosure)
        episode->m_nKind = media.Kind(*episode);
    episode->m_timePublished = published.value_or(updated);
    KeepItem(std::move(episode), summary ? summary : content, result);
}

// The feed's structure, as the reader walks it: an rss document element with channels at
// any depth below it (neither the document element itself nor the inside of a channel is
// tested), or an Atom feed document element whose entries are its items. Of a channel (or
// the Atom feed) the children that the table names are taken and read; the rest is passed
// over.
class CFeedWalk final : public CXmlElementWalk {
public:
    CFeedWalk(CPodcast& podcast, CFeedResult& result)
        : m_podcast(podcast), m_result(result), m_strDocumentBase(DocumentBase(result.strUrl))
    {
    }
    // Back to the start of a document.
    void Reset()
    {
        m_bases.clear();
        m_format = Format::NotAFeed;
        m_nChannelDepth = -1;
        m_pRead = nullptr;
    }

    XmlElementAction Enter(int depth, const CXmlElementName& name) override
    {
        while (!m_bases.empty() && m_bases.back().first >= depth)
            m_bases.pop_back(); // that element has ended
        if (!name.xmlBase.empty())
            m_bases.emplace_back(depth, InnerBase(name.xmlBase, m_bases.empty() ? m_strDocumentBase
                                                                                : m_bases.back().second));
        if (depth == 0)
            return EnterDocumentElement(name);
        if (m_format == Format::Rdf) {
            // RSS 1.0: the channel and the items are children of the document element.
            if (depth == 1)
                return ReadRdfChild(depth, name);
            if (m_nChannelDepth < 0 || depth != m_nChannelDepth + 1)
                return XmlElementAction::Skip;
        } else if (m_format == Format::Rss) {
            if (m_nChannelDepth >= depth)
                m_nChannelDepth = -1; // that channel has ended
            if (m_nChannelDepth < 0)
                return ReadChannels(depth, name);
        }
        return ReadChannel(name);
    }

    // The base passed on is the taken element's own (its xml:base included); its children's
    // xml:base is theirs to apply.
    void Take(const CXmlElement& element) override
    {
        m_pRead(m_podcast, element, m_result, m_bases.empty() ? m_strDocumentBase : m_bases.back().second);
    }

    // A media:group of an item is taken with its alternatives (media:content), and
    // psc:chapters with its chapter marks.
    bool KeepsChildrenOf(const CXmlElementName& child) const override
    {
        const CVocab vocab = VocabOf(child);
        return (child.localName == "group" && vocab == CVocab::Media) ||
               (child.localName == "chapters" && vocab == CVocab::Psc);
    }

    bool GoOn() const override { return !m_podcast.m_bAbortFetch.load(std::memory_order_relaxed); }

    bool IsFeed() const { return m_format != Format::NotAFeed; }

private:
    enum class Format { Rss, Rdf, Atom, NotAFeed };

    XmlElementAction EnterDocumentElement(const CXmlElementName& name)
    {
        const CVocab vocab = VocabOf(name);
        m_format = vocab == CVocab::Rss && name.localName == "rss"     ? Format::Rss
                   : vocab == CVocab::Rdf && name.localName == "RDF"   ? Format::Rdf
                   : vocab == CVocab::Atom && name.localName == "feed" ? Format::Atom
                                                                        : Format::NotAFeed;
        return m_format == Format::NotAFeed ? XmlElementAction::Stop : XmlElementAction::Descend;
    }

    // Below the rss element and outside a channel: every element is looked into for
    // channels.
    XmlElementAction ReadChannels(int depth, const CXmlElementName& name)
    {
        if (name.localName == "channel" && VocabOf(name) == CVocab::Rss)
            m_nChannelDepth = depth;
        return XmlElementAction::Descend;
    }

    // A child of an RSS 1.0 document element: its channel is looked into, its items are read
    // as the items of a channel.
    XmlElementAction ReadRdfChild(int depth, const CXmlElementName& name)
    {
        m_nChannelDepth = -1;
        if (VocabOf(name) != CVocab::Rss)
            return XmlElementAction::Skip;
        if (name.localName == "channel") {
            m_nChannelDepth = depth;
            return XmlElementAction::Descend;
        }
        return name.localName == "item" ? ReadChannel(name) : XmlElementAction::Skip;
    }

    // A child of a channel, or of the Atom feed: taken when the table names it.
    XmlElementAction ReadChannel(const CXmlElementName& name)
    {
        using CChildren = std::span<const CChannelChild>;
        const CVocab vocab = VocabOf(name);
        for (const CChannelChild& child : m_format == Format::Atom ? CChildren(kAtomChildren) : CChildren(kRssChildren))
            if (name.localName == child.name && vocab == child.vocab) {
                m_pRead = child.read;
                return child.action;
            }
        return XmlElementAction::Skip;
    }

    using ReadFn = void (*)(CPodcast&, const CXmlElement&, CFeedResult&, const QString& base);
    struct CChannelChild {
        CVocab vocab;
        std::string_view name; // local
        XmlElementAction action;
        ReadFn read;
    };
    // First match wins; the last of several description and itunes:summary elements counts.
    // The next page of a paged feed.
    static void ReadPageLink(CPodcast&, const CXmlElement& e, CFeedResult& r, const QString& base)
    {
        const std::string* rel = e.Attribute("rel");
        const std::string* href = e.Attribute("href");
        if (rel && href && QString::fromStdString(*rel).trimmed() == u"next")
            r.strNextPage = FeedAddress(*href, base);
    }

    static constexpr std::array<CChannelChild, 10> kRssChildren{{
        {CVocab::Rss, "title", XmlElementAction::TakeText,
         [](CPodcast&, const CXmlElement& e, CFeedResult& r, const QString&) { r.title = e.Text(); }},
        {CVocab::Rss, "pubDate", XmlElementAction::TakeText,
         [](CPodcast&, const CXmlElement& e, CFeedResult& r, const QString&) { r.published = CPodcast::ParseFeedDate(e.Text()); }},
        {CVocab::Rss, "description", XmlElementAction::TakeText,
         [](CPodcast&, const CXmlElement& e, CFeedResult& r, const QString&) { r.description = e.Text(); }},
        {CVocab::Itunes, "summary", XmlElementAction::TakeText,
         [](CPodcast&, const CXmlElement& e, CFeedResult& r, const QString&) { r.description = e.Text(); }},
        {CVocab::Rss, "item", XmlElementAction::TakeChildren,
         [](CPodcast& p, const CXmlElement& e, CFeedResult& r, const QString& base) { p.ReadItem(e, r, base); }},
        {CVocab::Itunes, "new-feed-url", XmlElementAction::TakeText,
         [](CPodcast&, const CXmlElement& e, CFeedResult& r, const QString&) { r.strNewFeedUrl = e.Text().trimmed(); }},
        // The artwork: itunes:image wherever it stands, else the RSS image.
        {CVocab::Itunes, "image", XmlElementAction::TakeText,
         [](CPodcast&, const CXmlElement& e, CFeedResult& r, const QString& base) {
             if (QString image = ImageAddress(e, base); !image.isEmpty()) {
                 r.image = std::move(image);
                 r.bItunesImage = true;
             }
         }},
        {CVocab::Rss, "image", XmlElementAction::TakeChildren,
         [](CPodcast&, const CXmlElement& e, CFeedResult& r, const QString& base) {
             for (const CXmlElement& child : e.children)
                 if (child.localName == "url" && VocabOf(child) == CVocab::Rss && !r.bItunesImage)
                     if (QString image = FeedAddress(child.Text(), BaseOf(child, base)); !image.isEmpty())
                         r.image = std::move(image);
         }},
        {CVocab::Atom, "link", XmlElementAction::TakeText, ReadPageLink},
        {CVocab::Itunes, "type", XmlElementAction::TakeText,
         [](CPodcast&, const CXmlElement& e, CFeedResult& r, const QString&) {
             r.serial = e.Text().trimmed().compare(u"serial", Qt::CaseInsensitive) == 0;
         }},
    }};
    static constexpr std::array<CChannelChild, 4> kAtomChildren{{
        {CVocab::Atom, "link", XmlElementAction::TakeText, ReadPageLink},
        {CVocab::Atom, "title", XmlElementAction::TakeText,
         [](CPodcast&, const CXmlElement& e, CFeedResult& r, const QString&) { r.title = e.Text(); }},
        {CVocab::Atom, "subtitle", XmlElementAction::TakeText,
         [](CPodcast&, const CXmlElement& e, CFeedResult& r, const QString&) { r.description = e.Text(); }},
        {CVocab::Atom, "entry", XmlElementAction::TakeChildren, ReadAtomEntry},
    }};

    CPodcast& m_podcast;
    CFeedResult& m_result;
    Format m_format = Format::NotAFeed;
    int m_nChannelDepth = -1; // the depth of the channel being read; -1 outside one
    ReadFn m_pRead = nullptr; // reads the element being taken
    // Relative addresses resolve against the document's address, or the xml:base of the
    // innermost element around them that has one (depth and resolved base).
    QString m_strDocumentBase;
    std::vector<std::pair<int, QString>> m_bases;

    static QString DocumentBase(const QString& address)
    {
        if (IsPlainLocalPath(address))
            return QUrl::fromLocalFile(QFileInfo(address).absoluteFilePath()).toString(QUrl::FullyEncoded);
        return address;
    }
};

// A failed read keeps nothing of what was read before the failure.
void ClearReadData(CFeedResult& result)
{
    result.strNewFeedUrl.clear();
    result.title.reset();
    result.description.reset();
    result.published.reset();
    result.image.reset();
    result.bItunesImage = false;
    result.serial.reset();
    result.strNextPage.clear();
    result.timeNewest = 0;
    result.items.clear();
    result.nItemsLeftOut = 0;
    result.oldestKept.reset();
}

// The outcome of a walk over a whole document: an rss or Atom feed document element, and
// well-formed to the end. Otherwise false, with the reason in result.strError.
bool WasRead(const CXmlWalkResult& walked, const CFeedWalk& walk, CFeedResult& result)
{
    if (!walk.IsFeed() && walked.strError.isEmpty())
        result.strError = QStringLiteral("not a podcast feed");
    else if (walked.bTextBudgetExceeded)
        result.strError = QStringLiteral("entity references expand beyond this document's limit");
    else
        result.strError = walked.strError;
    return walked.bRead;
}

// The end of a walk over a whole document: the result's status. A document that did not
// read keeps nothing of what was read; data (what is held of it) is looked at for an HTML
// page, which may name its feed.
int EndRead(const CXmlWalkResult& walked, const CFeedWalk& walk, const QByteArray& data, const QString& contentType,
            CFeedResult& result)
{
    const bool read = WasRead(walked, walk, result);
    if (!read && walk.GoOn() && !walked.bTextBudgetExceeded && IsHtmlPage(data, contentType)) {
        // Whatever the XML parser made of it, a page is not a feed; it may name one.
        result.strError = QStringLiteral("not a podcast feed");
        result.strFeedLink = FindFeedLink(data, result.strUrl);
    }
    if (!read) {
        ClearReadData(result);
        if (!walk.GoOn())
            result.strError = QStringLiteral("aborted");
        return result.nStatus = FETCH_FAILED;
    }
    KeepNewestItems(result);
    result.strError.clear();
    return result.nStatus = FETCH_OK;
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

// The charset a Content-Type names ("text/xml; charset=ISO-8859-1"); empty when none.
QByteArray CharsetOf(const QString& contentType)
{
    for (QStringView parameter : QStringView(contentType).tokenize(u';').toContainer().mid(1)) {
        parameter = parameter.trimmed();
        if (!parameter.startsWith(u"charset=", Qt::CaseInsensitive))
            continue;
        QStringView name = parameter.sliced(8).trimmed();
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
            name = name.sliced(1, name.size() - 2);
        return name.toLatin1();
    }
    return {};
}

// A document read in the encoding it declares (or charset, a transport's, when it declares
// none) and, when it holds bytes that are not characters of that encoding, read again as
// windows-1252, which takes almost any byte (a feed in Latin-1 or windows-1252 that says
// nothing, or says UTF-8): what that read gives when the document reads in it, else the
// first read's failure. walkIn(charset) walks the document once.
template <typename WalkIn>
CXmlWalkResult WalkInItsEncoding(CFeedWalk& walk, CFeedResult& result, const QByteArray& charset, WalkIn walkIn)
{
    const CXmlWalkResult walked = walkIn(CXmlCharset{charset, false});
    if (walked.bRead || !walked.bNotInItsEncoding || !walk.GoOn())
        return walked;
    ClearReadData(result);
    walk.Reset();
    CXmlWalkResult again = walkIn(CXmlCharset{QByteArrayLiteral("windows-1252"), true});
    if (again.bRead)
        return again;
    ClearReadData(result);
    return walked;
}

// How a network read takes its body as the transfer delivers it. Parse: parsed as it comes
// (a first read). Hold: held whole, to be read from memory once its hash is known. Compare (a
// re-read whose last body's start is known): its start is held until it has come; a start
// unlike the last body's is a changed body, parsed from there on as it comes, so that the
// parse runs beside the transfer; a start like it is most likely the same body, held whole
// (a body changed further on, such as a feed that adds items at its end, is read from
// memory once it has come: it is never fetched twice).
enum class CBodyMode { Parse, Hold, Compare };

// The bytes whose hash tells whether a body starts as the last one did.
constexpr qsizetype kBodyStartBytes = 64 * 1024;

// The hash kept with the podcast: the whole body's, then the start's after a ":". A kept
// hash of the whole body only (an older one) still tells the same body.
QString KeptBodyHash(const QString& whole, const QString& start) { return whole + u':' + start; }
QStringView WholeOfKeptHash(const QString& kept)
{
    const qsizetype colon = kept.indexOf(u':');
    return colon < 0 ? QStringView(kept) : QStringView(kept).first(colon);
}
QStringView StartOfKeptHash(const QString& kept)
{
    const qsizetype colon = kept.indexOf(u':');
    return colon < 0 ? QStringView() : QStringView(kept).sliced(colon + 1);
}

// The body of a network read, taken as the transfer delivers it (see CBodyMode), and hashed.
// The start of a parsed body is held as well until the walk knows the document for a feed: a
// page that is not one is looked at whole for the feed it names.
class CFeedBody final : public CUrlBodySink {
public:
    CFeedBody(CPodcast& podcast, CFeedResult& result, CBodyMode mode)
        : m_podcast(podcast), m_result(result), m_walk(podcast, result), m_mode(mode)
    {
    }

    void Begin(qint64 announcedSize, const QString& contentType) override
    {
        ClearReadData(m_result);
        m_walk.Reset();
        m_hash = CBodyHash();
        m_start = CBodyHash();
        m_nStartBytes = 0;
        m_data.clear();
        m_bHold = true;
        m_bDecided = m_mode != CBodyMode::Compare;
        m_strContentType = contentType;
        m_nAnnouncedSize = announcedSize;
        if (announcedSize > 0 && announcedSize <= kMaxFetchBytes && m_mode == CBodyMode::Hold)
            m_data.reserve(announcedSize);
        m_stream.reset();
        if (m_mode == CBodyMode::Parse)
            StartParsing();
    }

    void Write(QByteArrayView bytes) override
    {
        m_hash.Add(bytes);
        if (m_nStartBytes < kBodyStartBytes) {
            const qsizetype part = std::min(bytes.size(), kBodyStartBytes - m_nStartBytes);
            m_start.Add(bytes.first(part));
            m_nStartBytes += part;
        }
        if (m_bHold)
            m_data.append(bytes);
        if (!m_bDecided) {
            if (m_nStartBytes >= kBodyStartBytes)
                Decide();
            return;
        }
        if (!m_stream)
            return;
        m_stream->Feed(bytes);
        if (m_walk.IsFeed())
            m_bHold = false; // a feed's document element: no page to look at
    }

    // The hash to keep with the podcast.
    QString Hash(qsizetype maxItems) const { return KeptBodyHash(m_hash.Result(maxItems), m_start.Result(maxItems)); }
    QByteArray& Data() { return m_data; }
    // Parsed as it came: End gives the read's status. Otherwise Data() holds the whole body.
    bool Parsed() const { return m_stream != nullptr; }

    // The transfer has delivered the whole body: the read's status.
    int End(const QString& contentType)
    {
        if (!m_stream)
            Begin(-1, contentType); // an empty body
        const CXmlWalkResult walked = m_stream->Finish();
        m_bNotInItsEncoding = walked.bNotInItsEncoding;
        return EndRead(walked, m_walk, m_data, contentType, m_result);
    }
    // The body that End read failed for bytes not of its encoding: only the whole body,
    // which this one did not keep, can be read again in another.
    bool NotInItsEncoding() const { return m_bNotInItsEncoding; }

private:
    void StartParsing()
    {
        m_stream = std::make_unique<CXmlStreamWalk>(m_walk, m_result.strUrl, m_nAnnouncedSize,
                                                    CXmlCharset{CharsetOf(m_strContentType), false});
    }

    // The start of a compared body has come (it is held): parsed from here on when it is
    // unlike the last body's, else held on with the rest.
    void Decide()
    {
        m_bDecided = true;
        if (m_start.Result(m_result.nMaxItems) == StartOfKeptHash(m_result.strLastBodyHash)) {
            if (m_nAnnouncedSize > 0 && m_nAnnouncedSize <= kMaxFetchBytes)
                m_data.reserve(m_nAnnouncedSize);
            return;
        }
        // The items are read with the texts of the episodes the podcast holds.
        m_podcast.FillKnownTexts(m_result);
        StartParsing();
        const QByteArray start = m_data;
        m_stream->Feed(start);
        if (m_walk.IsFeed()) {
            m_bHold = false;
            m_data = QByteArray();
        }
    }

    CPodcast& m_podcast;
    CFeedResult& m_result;
    CFeedWalk m_walk;
    CBodyMode m_mode;
    bool m_bHold = true;
    bool m_bDecided = true;
    bool m_bNotInItsEncoding = false;
    QString m_strContentType;
    qint64 m_nAnnouncedSize = -1;
    CBodyHash m_hash;
    CBodyHash m_start; // of the first kBodyStartBytes
    qsizetype m_nStartBytes = 0;
    QByteArray m_data;
    std::unique_ptr<CXmlStreamWalk> m_stream;
};

} // namespace

int CPodcast::ClassifyMimeType(const QString& type)
{
    // Parameters ("audio/mpeg; charset=binary") and surrounding blanks are not the type.
    QStringView view(type);
    if (const qsizetype semicolon = view.indexOf(u';'); semicolon >= 0)
        view.truncate(semicolon);
    view = view.trimmed();
    // The type is lower-cased before it is compared; for an all-ASCII type (every real one)
    // ASCII comparisons that ignore case are the same, without a copy.
    QString lowered;
    if (!std::all_of(view.begin(), view.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        lowered = view.toString().toLower();
        view = lowered;
    }
    const auto is = [&](QLatin1StringView name) { return view.compare(name, Qt::CaseInsensitive) == 0; };
    const auto startsWith = [&](QLatin1StringView name) { return view.startsWith(name, Qt::CaseInsensitive); };
    if (startsWith("audio/"_L1) || is("image/mp3"_L1))
        return MEDIA_AUDIO;
    if (startsWith("video/"_L1))
        return MEDIA_VIDEO;
    if (is("application/pdf"_L1))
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
    CFeedWalk walk(*this, result);
    CXmlWalkResult walked;
    QByteArray data;
    QString contentType = result.strContentType;
    const bool plainPath = !result.document && IsPlainLocalPath(result.strUrl);
    const auto walkData = [&](const CXmlCharset& charset) { return WalkXml(data, result.strUrl, walk, charset); };
    if (result.document) {
        // A document that the fetch received already is read from memory.
        data = *result.document;
        walked = WalkInItsEncoding(walk, result, CharsetOf(contentType), walkData);
    } else if (plainPath) {
        // A file is read as the parser goes.
        walked = WalkInItsEncoding(walk, result, QByteArray(), [&](const CXmlCharset& charset) {
            return WalkXmlFile(result.strUrl, walk, &m_bAbortFetch, charset);
        });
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
        walked = WalkInItsEncoding(walk, result, CharsetOf(contentType), walkData);
    }
    if (plainPath && !WasRead(walked, walk, result))
        data = HtmlFileOrNothing(result.strUrl);
    return EndRead(walked, walk, data, contentType, result);
}

int CPodcast::ReadFeedBody(CFeedResult& job, CUrlRequest request, CUrlPolicy policy)
{
    job.nStatus = FETCH_FAILED;
    job.strFeedLink.clear();
    // A first read is parsed as it arrives. A re-read is compared by its start with the last
    // body, when that body's start is known, else held until its hash is known.
    const bool bReread = !job.bFirstFetch;
    const CBodyMode mode = !bReread                                         ? CBodyMode::Parse
                           : StartOfKeptHash(job.strLastBodyHash).isEmpty() ? CBodyMode::Hold
                                                                           : CBodyMode::Compare;
    CFeedBody body(*this, job, mode);
    request.pBody = &body;
    CUrlFetchResult fetched = FetchUrl(job.strUrl, policy, request, &m_bAbortFetch);
    job.strETag.clear();
    job.strLastModified.clear();
    if (fetched.hr != S_OK) {
        ClearReadData(job);
        job.strError = fetched.strError;
        return job.nStatus = FETCH_FAILED;
    }
    if (fetched.bNotModified) {
        ClearReadData(job);
        job.bNotModified = true;
        return job.nStatus = FETCH_OK;
    }
    const QString hash = body.Hash(job.nMaxItems);
    if (bReread && !job.strLastBodyHash.isEmpty() && WholeOfKeptHash(hash) == WholeOfKeptHash(job.strLastBodyHash)) {
        // The very document the podcast was last read from: nothing to read or merge.
        ClearReadData(job);
        job.bNotModified = true;
        return job.nStatus = FETCH_OK;
    }
    if (body.Parsed()) {
        job.nStatus = body.End(fetched.strContentType);
        if (job.nStatus == FETCH_FAILED && body.NotInItsEncoding() && !m_bAbortFetch.load()) {
            // Parsed as it came, the body is gone: it is fetched once more, whole, and read
            // from memory, where it can be read again in another encoding.
            CFeedBody whole(*this, job, CBodyMode::Hold);
            request.pBody = &whole;
            CUrlFetchResult again = FetchUrl(job.strUrl, policy, request, &m_bAbortFetch);
            if (again.hr == S_OK && !again.bNotModified) {
                fetched = std::move(again);
                job.document = std::move(whole.Data());
                job.strContentType = fetched.strContentType;
                job.nStatus = LoadFeed(job);
                job.document.reset();
            }
        }
    } else {
        // Held whole: read from memory.
        if (bReread)
            FillKnownTexts(job);
        job.document = std::move(body.Data());
        job.strContentType = fetched.strContentType;
        job.nStatus = LoadFeed(job);
        job.document.reset();
    }
    if (job.nStatus == FETCH_OK) {
        job.strBodyHash = hash;
        job.strETag = fetched.strETag;
        job.strLastModified = fetched.strLastModified;
        job.strMovedTo = fetched.strPermanentUrl;
    }
    return job.nStatus;
}

void CPodcast::ReadItem(const CXmlElement& item, CFeedResult& result, const QString& base)
{
    if (item.children.empty())
        return;
    auto episode = std::make_unique<CEpisode>(this);
    const CXmlElement* description = nullptr; // read once the item is known to be kept
    const CXmlElement* mediaContent = nullptr; // the first audio or video media:content
    const CXmlElement* mediaGroup = nullptr;   // the media:group that holds it, if one does
    const CXmlElement* dcDate = nullptr;
    const CXmlElement* content = nullptr; // content:encoded, the notes as written
    bool hasPubDate = false;
    CItemInfo info;
    CItemMedia media;
    for (const CXmlElement& child : item.children) {
        const std::string_view name = child.localName;
        switch (VocabOf(child)) {
        case CVocab::Rss:
            if (name == "title") {
                episode->m_strTitle = child.Text();
            } else if (name == "pubDate") {
                episode->m_timePublished = ParseFeedDate(child.Text());
                hasPubDate = true;
            } else if (name == "description") {
                description = &child;
            } else if (name == "enclosure") {
                media.bEnclosure = true;
                media.Read(child, "url", "length", base, *episode);
            } else if (name == "guid") {
                episode->m_strGuid = child.Text();
            }
            break;
        case CVocab::Dc:
            // The date of RSS 1.0 items (ISO 8601), when there is no pubDate.
            if (name == "date")
                dcDate = &child;
            break;
        case CVocab::Itunes:
            if (name == "duration")
                episode->m_strDuration = FormatDuration(child.Text());
            else
                info.ReadItunes(child, base);
            break;
        case CVocab::Podcast:
            info.ReadPodcast(child, base);
            break;
        case CVocab::Content:
            if (name == "encoded")
                content = &child;
            break;
        case CVocab::Psc:
            if (name == "chapters")
                info.ReadChapterMarks(child, base);
            break;
        case CVocab::Media:
            if (name == "content" && !mediaContent) {
                const int kind = MediaContentKind(child);
                if (kind == MEDIA_AUDIO || kind == MEDIA_VIDEO)
                    mediaContent = &child;
            } else if (name == "group" && !mediaContent) {
                mediaContent = GroupMediaContent(child);
                mediaGroup = mediaContent ? &child : nullptr;
            }
            break;
        default:
            break;
        }
    }
    if (dcDate && !hasPubDate)
        episode->m_timePublished = ParseFeedDate(dcDate->Text());
    episode->SetFeedInfo(info.Take());
    if (media.bEnclosure) {
        episode->m_nKind = media.Kind(*episode);
    } else if (mediaContent) {
        // Without an enclosure, an item's first audio or video media:content (of its own or
        // of a media:group) is its enclosure.
        media.Read(*mediaContent, "url", "fileSize", mediaGroup ? BaseOf(*mediaGroup, base) : base, *episode);
        episode->m_nKind = MediaContentKind(*mediaContent);
    }
    KeepItem(std::move(episode), description, result, content);
}
