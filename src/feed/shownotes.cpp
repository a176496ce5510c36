#include "feed/shownotes.h"

#include "framework/core/xmlutil.h"
#include "store/podcast.h"

#include <QUrl>

#include <array>
#include <string_view>
#include <vector>

namespace {

// What the writer does with an element of the notes.
enum class CNoteRule {
    Keep,   // written with its tag, without attributes
    Void,   // written as an empty element (br, hr)
    Link,   // a: written with its href when that is allowed, else unwrapped
    Image,  // img: written with its src when that is allowed, else left out
    Unwrap, // its tag left out, its content written
    Block,  // as Unwrap, and a line break after it when it ended a line of text
    Cell,   // as Unwrap, and a space after it between cells of a row
    Drop,   // left out with all its content
};

struct CNoteElement {
    std::string_view name;
    CNoteRule rule;
};

// libxml2's HTML parser gives element names in lower case. Anything not named here is
// unwrapped: a span, a font, an element of no HTML version.
constexpr CNoteElement kNoteElements[] = {
    {"p", CNoteRule::Keep},          {"b", CNoteRule::Keep},          {"strong", CNoteRule::Keep},
    {"i", CNoteRule::Keep},          {"em", CNoteRule::Keep},         {"u", CNoteRule::Keep},
    {"ul", CNoteRule::Keep},         {"ol", CNoteRule::Keep},         {"li", CNoteRule::Keep},
    {"blockquote", CNoteRule::Keep}, {"h1", CNoteRule::Keep},         {"h2", CNoteRule::Keep},
    {"h3", CNoteRule::Keep},         {"h4", CNoteRule::Keep},         {"h5", CNoteRule::Keep},
    {"h6", CNoteRule::Keep},         {"pre", CNoteRule::Keep},        {"code", CNoteRule::Keep},
    {"br", CNoteRule::Void},         {"hr", CNoteRule::Void},         {"a", CNoteRule::Link},
    {"img", CNoteRule::Image},
    // Blocks of layout: their lines stay lines.
    {"div", CNoteRule::Block},       {"section", CNoteRule::Block},   {"article", CNoteRule::Block},
    {"header", CNoteRule::Block},    {"footer", CNoteRule::Block},    {"aside", CNoteRule::Block},
    {"nav", CNoteRule::Block},       {"main", CNoteRule::Block},      {"figure", CNoteRule::Block},
    {"figcaption", CNoteRule::Block}, {"address", CNoteRule::Block},  {"center", CNoteRule::Block},
    {"dl", CNoteRule::Block},        {"dt", CNoteRule::Block},        {"dd", CNoteRule::Block},
    {"table", CNoteRule::Block},     {"caption", CNoteRule::Block},   {"tr", CNoteRule::Block},
    {"td", CNoteRule::Cell},         {"th", CNoteRule::Cell},
    // What runs, loads, styles, asks for input or is no content of the page.
    {"script", CNoteRule::Drop},     {"style", CNoteRule::Drop},      {"iframe", CNoteRule::Drop},
    {"frame", CNoteRule::Drop},      {"frameset", CNoteRule::Drop},   {"object", CNoteRule::Drop},
    {"applet", CNoteRule::Drop},     {"form", CNoteRule::Drop},       {"button", CNoteRule::Drop},
    {"select", CNoteRule::Drop},     {"textarea", CNoteRule::Drop},   {"noscript", CNoteRule::Drop},
    {"noembed", CNoteRule::Drop},    {"noframes", CNoteRule::Drop},   {"template", CNoteRule::Drop},
    {"svg", CNoteRule::Drop},        {"math", CNoteRule::Drop},       {"audio", CNoteRule::Drop},
    {"video", CNoteRule::Drop},      {"canvas", CNoteRule::Drop},     {"head", CNoteRule::Drop},
    {"title", CNoteRule::Drop},
    // Empty in HTML, but not to libxml2's HTML parser, which puts what follows an unclosed
    // one inside it: the element itself is left out, what the parser put inside is not.
    {"embed", CNoteRule::Unwrap},    {"input", CNoteRule::Unwrap},    {"param", CNoteRule::Unwrap},
    {"link", CNoteRule::Unwrap},     {"meta", CNoteRule::Unwrap},
};

CNoteRule RuleOf(std::string_view name)
{
    for (const CNoteElement& element : kNoteElements)
        if (element.name == name)
            return element.rule;
    return CNoteRule::Unwrap;
}

// Recovering from errors, never reaching the network, reporting nothing. Blanks stay: the
// space between "<b>a</b> <i>b</i>" is text.
constexpr int kNoteParseOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_COMPACT;

void AppendEscaped(QString& out, QStringView text, bool attribute)
{
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"':
            if (attribute) {
                out += u"&quot;";
                break;
            }
            out += c;
            break;
        default: out += c;
        }
    }
}

QString AttributeText(const xmlNode* element, const char* name)
{
    CXmlCharPtr value(xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>(name)));
    return value ? XmlToQString(value.get()) : QString();
}

QString AllowedAddress(QStringView text, bool allowMail)
{
    const QString trimmed = text.trimmed().toString();
    if (trimmed.isEmpty())
        return {};
    const QUrl url(trimmed, QUrl::TolerantMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme();
    if (scheme == u"http" || scheme == u"https") {
        if (url.host().isEmpty())
            return {};
    } else if (!(allowMail && scheme == u"mailto" && !url.path().isEmpty())) {
        return {};
    }
    return url.toString(QUrl::FullyEncoded);
}

// Writes the parsed notes out, node by node, without recursion: the parser's tree may be as
// deep as its input makes it.
class CNotesWriter {
public:
    void Write(const xmlNode* top)
    {
        const xmlNode* node = top;
        for (;;) {
            const bool descend = Enter(node);
            if (descend && node->children) {
                node = node->children;
                continue;
            }
            if (descend)
                Exit();
            for (;;) {
                if (node == top)
                    return;
                if (node->next) {
                    node = node->next;
                    break;
                }
                node = node->parent;
                Exit();
            }
        }
    }

    CShowNotes Take() { return std::move(m_notes); }

private:
    // What ends an element that was entered.
    struct COpen {
        const char16_t* close = nullptr; // its end tag, nullptr when none was written
        CNoteRule rule = CNoteRule::Unwrap;
        bool link = false;
    };

    // Writes the node's start (or the whole node); true when its children are to be walked,
    // and Exit is to end it.
    bool Enter(const xmlNode* node)
    {
        switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            WriteText(node->content);
            return false;
        case XML_ELEMENT_NODE:
            break;
        default:
            return false; // comments, processing instructions
        }
        const std::string_view name = XmlView(node->name);
        COpen open;
        open.rule = RuleOf(name);
        const bool deep = m_nWrittenDepth >= kMaxShowNotesDepth;
        switch (open.rule) {
        case CNoteRule::Drop:
            return false;
        case CNoteRule::Void:
            m_notes.strHtml += name == "br" ? u"<br>" : u"<hr>";
            m_bLineStart = true;
            return false;
        case CNoteRule::Image:
            WriteImage(node);
            return false;
        case CNoteRule::Keep:
            if (!deep)
                open.close = OpenTag(name);
            break;
        case CNoteRule::Block:
            BreakLine();
            break;
        case CNoteRule::Link:
            if (!deep && m_nLinks == 0) {
                if (const QString href = ShowNotesLinkAddress(AttributeText(node, "href")); !href.isEmpty()) {
                    m_notes.strHtml += u"<a href=\"";
                    AppendEscaped(m_notes.strHtml, href, true);
                    m_notes.strHtml += u"\">";
                    open.close = u"</a>";
                    open.link = true;
                    ++m_nLinks;
                }
            }
            break;
        default:
            break;
        }
        if (open.close)
            ++m_nWrittenDepth;
        m_open.push_back(open);
        return true;
    }

    void Exit()
    {
        const COpen open = m_open.back();
        m_open.pop_back();
        if (open.close) {
            m_notes.strHtml += open.close;
            --m_nWrittenDepth;
            if (open.rule == CNoteRule::Keep && IsBlockTag(open.close))
                m_bLineStart = true;
        }
        if (open.link)
            --m_nLinks;
        if (open.rule == CNoteRule::Block) {
            BreakLine();
        } else if (open.rule == CNoteRule::Cell && !m_bLineStart) {
            m_notes.strHtml += u' ';
        }
    }

    // Ends the line of text being written, if one is.
    void BreakLine()
    {
        if (m_bLineStart)
            return;
        m_notes.strHtml += u"<br>";
        m_bLineStart = true;
    }

    // The start tag of an element the writer keeps; its end tag.
    const char16_t* OpenTag(std::string_view name)
    {
        struct CTag {
            std::string_view name;
            const char16_t* open;
            const char16_t* close;
        };
        static constexpr std::array<CTag, 18> kTags{{
            {"p", u"<p>", u"</p>"},       {"b", u"<b>", u"</b>"},
            {"strong", u"<strong>", u"</strong>"}, {"i", u"<i>", u"</i>"},
            {"em", u"<em>", u"</em>"},    {"u", u"<u>", u"</u>"},
            {"ul", u"<ul>", u"</ul>"},    {"ol", u"<ol>", u"</ol>"},
            {"li", u"<li>", u"</li>"},    {"blockquote", u"<blockquote>", u"</blockquote>"},
            {"h1", u"<h1>", u"</h1>"},    {"h2", u"<h2>", u"</h2>"},
            {"h3", u"<h3>", u"</h3>"},    {"h4", u"<h4>", u"</h4>"},
            {"h5", u"<h5>", u"</h5>"},    {"h6", u"<h6>", u"</h6>"},
            {"pre", u"<pre>", u"</pre>"}, {"code", u"<code>", u"</code>"},
        }};
        for (const CTag& tag : kTags)
            if (tag.name == name) {
                m_notes.strHtml += tag.open;
                if (IsBlockTag(tag.close))
                    m_bLineStart = true;
                return tag.close;
            }
        return nullptr;
    }

    static bool IsBlockTag(const char16_t* close)
    {
        const std::u16string_view tag(close);
        return tag != u"</b>" && tag != u"</strong>" && tag != u"</i>" && tag != u"</em>" && tag != u"</u>" &&
               tag != u"</code>";
    }

    void WriteText(const xmlChar* content)
    {
        const QString text = XmlToQString(content);
        if (text.isEmpty())
            return;
        AppendEscaped(m_notes.strHtml, text, false);
        if (!text.trimmed().isEmpty())
            m_bLineStart = false;
    }

    void WriteImage(const xmlNode* node)
    {
        const QString src = ShowNotesImageAddress(AttributeText(node, "src"));
        if (src.isEmpty())
            return;
        m_notes.strHtml += u"<img src=\"";
        AppendEscaped(m_notes.strHtml, src, true);
        m_notes.strHtml += u"\">";
        if (!m_notes.arrImages.contains(src))
            m_notes.arrImages.append(src);
        m_bLineStart = false;
    }

    CShowNotes m_notes;
    std::vector<COpen> m_open;
    int m_nWrittenDepth = 0; // elements written with their tags around the current node
    int m_nLinks = 0;        // links written around the current node (a link holds no link)
    bool m_bLineStart = true; // nothing but blanks written since the last line ended
};

// The element names of the tags in the text, one after the other; every name counts,
// whatever the parser would make of the tag.
template <typename Visit>
void ForEachTagName(QStringView html, Visit visit)
{
    for (qsizetype at = html.indexOf(u'<'); at >= 0; at = html.indexOf(u'<', at + 1)) {
        qsizetype begin = at + 1;
        if (begin < html.size() && html[begin] == u'/')
            ++begin;
        qsizetype end = begin;
        while (end < html.size() && end - begin < 16 && html[end].isLetterOrNumber() && html[end].unicode() < 0x80)
            ++end;
        if (end > begin && !html[begin].isDigit())
            if (!visit(html.sliced(begin, end - begin)))
                return;
    }
}

// Markup that shows as more than the plain text does: anything but paragraphs, line breaks
// and the plain blocks and spans around them.
bool HasFormatting(QStringView html)
{
    bool formatted = false;
    ForEachTagName(html, [&](QStringView name) {
        formatted = true;
        for (QStringView plain : {u"p", u"br", u"div", u"span"})
            formatted = formatted && name.compare(plain, Qt::CaseInsensitive) != 0;
        return !formatted;
    });
    return formatted;
}

} // namespace

QString ShowNotesLinkAddress(QStringView href) { return AllowedAddress(href, true); }

QString ShowNotesImageAddress(QStringView src) { return AllowedAddress(src, false); }

CShowNotes SanitizeShowNotes(QStringView html)
{
    if (html.size() > kMaxShowNotesChars)
        html = html.first(html[kMaxShowNotesChars - 1].isHighSurrogate() ? kMaxShowNotesChars - 1 : kMaxShowNotesChars);
    if (html.trimmed().isEmpty())
        return {};
    EnsureXmlInitialised();
    SilenceXmlGenericErrors();
    const QByteArray utf8 = html.toUtf8();
    const CXmlDocPtr doc(htmlReadMemory(utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8", kNoteParseOptions));
    if (!doc)
        return {};
    CNotesWriter writer;
    for (const xmlNode* node = doc->children; node; node = node->next)
        writer.Write(node);
    return writer.Take();
}

QString ShowNotesToKeep(QString html, const QString& plainText)
{
    if (html.size() > kMaxShowNotesChars || html.trimmed().isEmpty())
        return {};
    if (!HasFormatting(html) && CPodcast::CleanFeedText(html).trimmed() == plainText.trimmed())
        return {};
    return html;
}

QString DescriptionNotesToKeep(QString html)
{
    if (html.size() > kMaxShowNotesChars || !HasFormatting(html))
        return {};
    return html;
}
