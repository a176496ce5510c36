#include "framework/core/xmlelement.h"

#include "framework/core/xmlutil.h"

#include <libxml/HTMLparser.h>
#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <unordered_map>

bool CXmlElementName::IsNamed(std::string_view qualifiedName) const
{
    if (prefix.empty())
        return qualifiedName == localName;
    return qualifiedName.size() == prefix.size() + 1 + localName.size() && qualifiedName.starts_with(prefix) &&
           qualifiedName[prefix.size()] == ':' && qualifiedName.ends_with(localName);
}

const std::string* CXmlElement::Attribute(std::string_view name) const
{
    for (const CXmlAttributeValue& attribute : attributes)
        if (attribute.name == name)
            return &attribute.value;
    return nullptr;
}

namespace {

// A file is given to the parser in blocks of this size.
constexpr int kBlockBytes = 256 * 1024;

std::string_view View(const xmlChar* begin, const xmlChar* end)
{
    return {reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin)};
}

// The UTF-8 of an HTML character name ("eacute"); empty when HTML has no such name.
std::string_view HtmlEntityUtf8(std::string_view name, char (&utf8)[8])
{
    char key[16];
    if (name.empty() || name.size() >= sizeof key)
        return {};
    std::memcpy(key, name.data(), name.size());
    key[name.size()] = '\0';
    const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(key));
    if (!entity)
        return {};
    const int n = xmlCopyCharMultiByte(reinterpret_cast<xmlChar*>(utf8), static_cast<int>(entity->value));
    return {utf8, static_cast<size_t>(std::max(n, 0))};
}

// An attribute value as the SAX2 parser hands it over. Without entity substitution the
// parser writes every "&" that a reference produced as "&#38;", for a later pass that
// builds the attribute's nodes to resolve, and leaves a reference to an HTML character
// name (which the document does not declare: see CHtmlEntities) as written; with no DTD
// nothing else can be left, so those are the references to resolve here.
std::string AttributeValue(std::string_view raw)
{
    constexpr std::string_view kAmpersand = "&#38;";
    std::string value;
    value.reserve(raw.size());
    size_t done = 0;
    for (size_t amp = raw.find('&'); amp != std::string_view::npos; amp = raw.find('&', done)) {
        value.append(raw.substr(done, amp - done));
        const std::string_view rest = raw.substr(amp);
        if (rest.starts_with(kAmpersand)) {
            value += '&';
            done = amp + kAmpersand.size();
            continue;
        }
        char utf8[8];
        const size_t semicolon = rest.find(';');
        const std::string_view character =
            semicolon == std::string_view::npos ? std::string_view() : HtmlEntityUtf8(rest.substr(1, semicolon - 1), utf8);
        if (character.empty()) {
            value += '&';
            done = amp + 1;
        } else {
            value.append(character);
            done = amp + semicolon + 1;
        }
    }
    value.append(raw.substr(done));
    return value;
}

// The HTML character names ("&nbsp;", "&eacute;"), which feeds use as if XML declared
// them, as the entities the parser asks for when a document does not declare a name. In
// text one is a predefined entity, which the parser hands over as characters at once; in an
// attribute value (where the parser would take a predefined entity's first byte only) a
// general one, which the parser leaves written as it is for the attribute's reader to
// resolve (AttributeValue, AppendResolved). Either gives no more text than the reference
// takes, so no budget is drawn. Made per document, as they are asked for: the parser may
// note things in an entity, and documents are read on several threads at once.
class CHtmlEntities {
public:
    xmlEntity* Find(const xmlChar* name, bool inText)
    {
        const std::string key(XmlView(name));
        auto found = m_entities.find(key);
        if (found == m_entities.end()) {
            char utf8[8];
            const std::string_view character = HtmlEntityUtf8(key, utf8);
            if (character.empty())
                return nullptr;
            found = m_entities.try_emplace(key).first;
            CEntry& entry = found->second;
            entry.name = key;
            entry.text = std::string(character);
            for (xmlEntity* entity : {&entry.inText, &entry.inAttribute}) {
                entity->type = XML_ENTITY_DECL;
                entity->name = reinterpret_cast<const xmlChar*>(entry.name.c_str());
                entity->content = reinterpret_cast<xmlChar*>(entry.text.data());
                entity->length = static_cast<int>(entry.text.size());
                // Checked already, without a "<": the parser looks no further into it.
                entity->checked = 2;
            }
            entry.inText.etype = XML_INTERNAL_PREDEFINED_ENTITY;
            entry.inAttribute.etype = XML_INTERNAL_GENERAL_ENTITY;
        }
        return inText ? &found->second.inText : &found->second.inAttribute;
    }

private:
    struct CEntry {
        std::string name;
        std::string text;
        xmlEntity inText{};
        xmlEntity inAttribute{};
    };
    std::unordered_map<std::string, CEntry> m_entities;
};

// What an entity reference may nest to in an attribute value: the parser checks declared
// entities for loops already; this keeps a resolution finite whatever they declare.
constexpr int kMaxEntityDepth = 40;

// The UTF-8 of a character reference's number ("38", "x26"); empty when it names none.
std::string_view CharacterUtf8(std::string_view number, char (&utf8)[8])
{
    int base = 10;
    if (number.starts_with('x')) {
        base = 16;
        number.remove_prefix(1);
    }
    int value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value, base);
    if (number.empty() || error != std::errc() || end != number.data() + number.size() || value <= 0)
        return {};
    const int n = xmlCopyCharMultiByte(reinterpret_cast<xmlChar*>(utf8), value);
    return {utf8, static_cast<size_t>(std::max(n, 0))};
}

// An attribute value of a document with a DOCTYPE. The parser leaves a reference to a
// declared entity as written ("&e;") and writes "&#38;" for each "&" a reference produced;
// each is resolved here as the tree resolves it, the entity's replacement text read the same
// way in turn. Text that entities produce draws from the document's budget.
void AppendResolved(std::string_view raw, const xmlDoc* doc, int entityDepth, CXmlTextBudget& budget, std::string& out)
{
    const auto append = [&](std::string_view text) {
        if (entityDepth > 0) {
            if (text.size() > budget.remaining) {
                text = text.substr(0, budget.remaining);
                budget.exceeded = true;
            }
            budget.remaining -= text.size();
        }
        out.append(text.substr(0, kMaxXmlNodeText - std::min(out.size(), kMaxXmlNodeText)));
    };
    size_t done = 0;
    while (done < raw.size() && !budget.exceeded) {
        const size_t amp = raw.find('&', done);
        const size_t semicolon = amp == std::string_view::npos ? amp : raw.find(';', amp);
        if (semicolon == std::string_view::npos) {
            append(raw.substr(done));
            return;
        }
        append(raw.substr(done, amp - done));
        const std::string_view name = raw.substr(amp + 1, semicolon - amp - 1);
        done = semicolon + 1;
        if (name.starts_with('#')) {
            char utf8[8];
            append(CharacterUtf8(name.substr(1), utf8));
            continue;
        }
        const std::string key(name);
        const xmlEntity* entity =
            entityDepth < kMaxEntityDepth ? xmlGetDocEntity(doc, reinterpret_cast<const xmlChar*>(key.c_str())) : nullptr;
        if (!entity) {
            char utf8[8];
            out.append(HtmlEntityUtf8(name, utf8)); // no longer than the reference
            continue;
        }
        if (!entity->content)
            continue;
        if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY)
            out.append(XmlView(entity->content));
        else if (entity->etype == XML_INTERNAL_GENERAL_ENTITY)
            AppendResolved(XmlView(entity->content), doc, entityDepth + 1, budget, out);
    }
}

// The SAX2 handler: follows the walk's choices element by element and fills the records of
// the elements it takes. Texts follow the DOM's rules: the characters between two other
// events form one text node, which counts only when it is not all white space; CDATA
// always counts.
//
// A DOCTYPE may declare entities: the handler keeps their declarations (in a document of
// their own, which holds no node) and the parser reads a referenced entity's replacement
// text through the same callbacks, once per reference. Everything that entities produce
// draws from the document's budget, read or passed over alike, so a few kilobytes of
// references end the parse instead of costing gigabytes of text or time.
class CSaxWalk {
public:
    explicit CSaxWalk(CXmlElementWalk& walk) : m_walk(walk) {}

    static xmlSAXHandler Handler()
    {
        xmlSAXHandler sax{};
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = [](void* self, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri, int,
                                const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
            static_cast<CSaxWalk*>(self)->Start(localName, prefix, uri, attributeCount, attributes);
        };
        sax.endElementNs = [](void* self, const xmlChar*, const xmlChar*, const xmlChar*) {
            static_cast<CSaxWalk*>(self)->End();
        };
        sax.characters = [](void* self, const xmlChar* text, int len) {
            static_cast<CSaxWalk*>(self)->Characters(text, len);
        };
        sax.cdataBlock = [](void* self, const xmlChar* text, int len) {
            static_cast<CSaxWalk*>(self)->CData(text, len);
        };
        sax.comment = [](void* self, const xmlChar*) { static_cast<CSaxWalk*>(self)->OtherNode(); };
        sax.processingInstruction = [](void* self, const xmlChar*, const xmlChar*) {
            static_cast<CSaxWalk*>(self)->OtherNode();
        };
        sax.internalSubset = [](void* self, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId) {
            xmlParserCtxt* ctxt = static_cast<CSaxWalk*>(self)->m_ctxt;
            if (!ctxt->myDoc)
                ctxt->myDoc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
            xmlSAX2InternalSubset(ctxt, name, externalId, systemId);
        };
        sax.entityDecl = [](void* self, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId,
                            xmlChar* content) {
            xmlSAX2EntityDecl(static_cast<CSaxWalk*>(self)->m_ctxt, name, type, publicId, systemId, content);
        };
        sax.getEntity = [](void* self, const xmlChar* name) {
            auto* walk = static_cast<CSaxWalk*>(self);
            if (xmlEntity* declared = xmlSAX2GetEntity(walk->m_ctxt, name))
                return declared;
            // Within a declared entity's text (depth above 0) the parser may be in an
            // attribute value of that text: the general kind serves both there.
            const xmlParserCtxt* ctxt = walk->m_ctxt;
            return walk->m_htmlEntities.Find(name, ctxt->instate == XML_PARSER_CONTENT && ctxt->depth == 0);
        };
        sax.getParameterEntity = [](void* self, const xmlChar* name) {
            return xmlSAX2GetParameterEntity(static_cast<CSaxWalk*>(self)->m_ctxt, name);
        };
        // Called after an entity's replacement text was read: the entity's text ends there.
        sax.reference = [](void* self, const xmlChar*) { static_cast<CSaxWalk*>(self)->OtherNode(); };
        // The parser ends a document it took to its end this way; one it gave up on (input
        // it could not convert, for one) it just halts, well-formed as far as it went.
        sax.endDocument = [](void* self) { static_cast<CSaxWalk*>(self)->m_bEnded = true; };
        sax.serror = [](void* self, xmlError* error) {
            if (error && error->level >= XML_ERR_ERROR) {
                auto* walk = static_cast<CSaxWalk*>(self);
                walk->m_strLastError = XmlErrorText(error, QString());
                // Bytes that are not characters of the document's encoding.
                walk->m_bEncodingError = error->code == XML_ERR_INVALID_CHAR || error->code == XML_ERR_INVALID_ENCODING ||
                                         error->code == XML_I18N_CONV_FAILED;
            }
        };
        return sax;
    }

    void SetContext(xmlParserCtxt* ctxt) { m_ctxt = ctxt; }
    CXmlTextBudget& Budget() { return m_budget; }
    bool Ended() const { return m_bEnded; }
    // The parse was ended here for a limit the parser leaves to its handler.
    bool Failed() const { return m_bFailed; }
    bool Stopped() const { return m_bStopped; }
    bool GoOn() const { return m_walk.GoOn(); }
    const QString& LastError() const { return m_strLastError; }
    bool EncodingError() const { return m_bEncodingError; }
    // Ends the read early; the parser makes no more calls.
    void Halt()
    {
        m_bStopped = true;
        xmlStopParser(m_ctxt);
    }

private:
    void Start(const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri, int attributeCount,
               const xmlChar** attributes)
    {
        ++m_nDepth;
        OtherNode();
        if (m_nDepth > static_cast<int>(xmlParserMaxDepth)) {
            Fail(QStringLiteral("Excessive depth in document: %1 use XML_PARSE_HUGE option").arg(xmlParserMaxDepth));
            return;
        }
        if (m_nSkipDepth >= 0)
            return;
        if (m_nTakeDepth >= 0) {
            // Inside a taken element: a child of one taken for its children gets its record.
            if (m_action == XmlElementAction::TakeChildren && m_nDepth == m_nTakeDepth + 1) {
                Name(m_element.children.emplace_back(), localName, prefix, uri, attributeCount, attributes);
                if (m_budget.exceeded)
                    return BudgetExceeded();
                m_bKeepGrandchildren = m_walk.KeepsChildrenOf({XmlView(prefix), XmlView(localName), XmlView(uri), {}});
                StartText();
            } else if (m_bKeepGrandchildren && m_nDepth == m_nTakeDepth + 2) {
                // A child the walk keeps whole keeps the names and attributes of its own
                // children (alternatives, or lists written as empty elements with
                // attributes, as chapter marks are), at most kMaxGrandchildren; their text
                // goes on collecting into the child's.
                std::vector<CXmlElement>& siblings = m_element.children.back().children;
                if (siblings.size() < kMaxGrandchildren)
                    Name(siblings.emplace_back(), localName, prefix, uri, attributeCount, attributes);
                if (m_budget.exceeded)
                    return BudgetExceeded();
            }
            return;
        }
        const CXmlElementName name{XmlView(prefix), XmlView(localName), XmlView(uri),
                                   XmlBase(attributeCount, attributes)};
        if (m_budget.exceeded)
            return BudgetExceeded();
        m_action = m_walk.Enter(m_nDepth, name);
        switch (m_action) {
        case XmlElementAction::Descend:
            break;
        case XmlElementAction::Skip:
            m_nSkipDepth = m_nDepth;
            break;
        case XmlElementAction::TakeText:
        case XmlElementAction::TakeChildren:
            m_nTakeDepth = m_nDepth;
            m_bKeepGrandchildren = false;
            // One record serves every element taken: its lists keep their room.
            m_element.children.clear();
            m_element.text = {};
            m_texts.clear();
            m_spans.clear();
            Name(m_element, localName, prefix, uri, attributeCount, attributes);
            if (m_budget.exceeded)
                return BudgetExceeded();
            if (m_action == XmlElementAction::TakeText)
                StartText();
            break;
        case XmlElementAction::Stop:
            Halt();
            break;
        }
    }

    void End()
    {
        OtherNode();
        const int depth = m_nDepth--;
        if (m_nSkipDepth >= 0) {
            if (depth == m_nSkipDepth)
                m_nSkipDepth = -1;
            return;
        }
        if (m_nTakeDepth < 0)
            return;
        if (depth == m_nTakeDepth) {
            EndText();
            m_nTakeDepth = -1;
            // The texts stand still now: the record's views can point into them.
            if (m_action == XmlElementAction::TakeText)
                m_element.text = SpanText(0);
            else
                for (size_t i = 0; i < m_element.children.size(); ++i)
                    m_element.children[i].text = SpanText(i);
            m_walk.Take(m_element);
            if (!m_walk.GoOn())
                Halt();
        } else if (m_action == XmlElementAction::TakeChildren && depth == m_nTakeDepth + 1) {
            EndText();
        }
    }

    void Characters(const xmlChar* text, int len)
    {
        if (!EntityTextFits(len) || !TextNodeGrows(TextNode::Text, len) || !m_bCollecting)
            return;
        if (!m_bRunOpen) {
            m_bRunOpen = true;
            m_bRunBlank = true;
            m_nRunStart = m_texts.size();
        }
        const std::string_view chars(reinterpret_cast<const char*>(text), static_cast<size_t>(len));
        if (m_bRunBlank && !IsXmlBlank(chars))
            m_bRunBlank = false;
        Append(chars);
    }

    void CData(const xmlChar* text, int len)
    {
        CloseRun();
        if (EntityTextFits(len) && TextNodeGrows(TextNode::CData, len) && m_bCollecting)
            Append(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(len)));
    }

public:
    // A text node ends: one of white space only is not part of any text.
    void CloseRun()
    {
        if (!m_bRunOpen)
            return;
        m_bRunOpen = false;
        if (m_bRunBlank && m_bCollecting)
            m_texts.resize(m_nRunStart);
    }

private:
    // The parser leaves two limits to the tree it would build: the depth of elements and the
    // length of one text node (consecutive characters, or consecutive CDATA blocks). They
    // hold here too, with the tree's own error texts.
    enum class TextNode { None, Text, CData };
    // A node that is not text: it ends the text node before it.
    void OtherNode()
    {
        CloseRun();
        m_lastNode = TextNode::None;
    }
    bool TextNodeGrows(TextNode node, int len)
    {
        if (m_lastNode != node) {
            m_lastNode = node;
            m_nNodeLength = 0;
        }
        if (m_nNodeLength > 0 && m_nNodeLength + static_cast<size_t>(len) > kMaxXmlNodeText) {
            Fail(QStringLiteral("xmlSAX2Characters: huge text node"));
            return false;
        }
        m_nNodeLength += static_cast<size_t>(len);
        return true;
    }

    // Text the parser reads from an entity's replacement text (it parses that with the
    // context's depth raised) is charged to the budget; past it, the parse ends.
    bool EntityTextFits(int len)
    {
        if (m_ctxt->depth == 0)
            return true;
        const auto n = static_cast<size_t>(len);
        if (n > m_budget.remaining) {
            m_budget.exceeded = true;
            BudgetExceeded();
            return false;
        }
        m_budget.remaining -= n;
        return true;
    }
    void BudgetExceeded()
    {
        m_bFailed = true;
        xmlStopParser(m_ctxt);
    }

    void Fail(const QString& message)
    {
        m_strLastError = QStringLiteral("line %1: %2").arg(xmlSAX2GetLineNumber(m_ctxt)).arg(message);
        m_bFailed = true;
        xmlStopParser(m_ctxt);
    }

    void Append(std::string_view text)
    {
        const size_t room = kMaxXmlNodeText - std::min(m_texts.size() - m_spans.back().begin, kMaxXmlNodeText);
        m_texts.append(text.substr(0, room));
    }

    // The text of the element just started (the taken one, or a child) is collected from here.
    void StartText()
    {
        m_bCollecting = true;
        m_spans.push_back({m_texts.size(), m_texts.size()});
    }

    // The element whose text was being collected has ended: its text, trimmed.
    void EndText()
    {
        if (!m_bCollecting)
            return;
        m_bCollecting = false;
        CSpan& span = m_spans.back();
        const std::string_view text = TrimXmlSpace(std::string_view(m_texts).substr(span.begin));
        span.begin = static_cast<size_t>(text.data() - m_texts.data());
        span.end = span.begin + text.size();
    }

    std::string_view SpanText(size_t index) const
    {
        const CSpan& span = m_spans[index];
        return std::string_view(m_texts).substr(span.begin, span.end - span.begin);
    }

    void Name(CXmlElement& element, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                     int attributeCount, const xmlChar** attributes)
    {
        element.localName = XmlView(localName);
        element.namespaceUri = XmlView(uri);
        QualifiedName(XmlView(prefix), element.localName, element.qualifiedName);
        element.attributes.clear();
        element.attributes.reserve(static_cast<size_t>(attributeCount));
        // Five pointers each: local name, prefix, URI, value start, value end.
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar** a = attributes + 5 * i;
            CXmlAttributeValue& attribute = element.attributes.emplace_back();
            QualifiedName(XmlView(a[1]), XmlView(a[0]), attribute.name);
            const std::string_view raw = View(a[3], a[4]);
            if (m_ctxt->myDoc && raw.find('&') != std::string_view::npos) {
                attribute.value.clear();
                AppendResolved(raw, m_ctxt->myDoc, 0, m_budget, attribute.value);
            } else {
                attribute.value = AttributeValue(raw);
            }
        }
    }

    // The value of the xml:base attribute among an element's attributes; empty without one.
    std::string_view XmlBase(int attributeCount, const xmlChar** attributes)
    {
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar** a = attributes + 5 * i;
            if (XmlView(a[0]) != "base" || XmlView(a[2]) != XmlView(XML_XML_NAMESPACE))
                continue;
            const std::string_view raw = View(a[3], a[4]);
            if (m_ctxt->myDoc && raw.find('&') != std::string_view::npos) {
                m_strXmlBase.clear();
                AppendResolved(raw, m_ctxt->myDoc, 0, m_budget, m_strXmlBase);
            } else {
                m_strXmlBase = AttributeValue(raw);
            }
            return m_strXmlBase;
        }
        return {};
    }

    static void QualifiedName(std::string_view prefix, std::string_view localName, std::string& name)
    {
        name.clear();
        if (!prefix.empty())
            name.append(prefix).append(1, ':');
        name.append(localName);
    }

    CXmlElementWalk& m_walk;
    xmlParserCtxt* m_ctxt = nullptr;
    int m_nDepth = -1;
    int m_nSkipDepth = -1;
    int m_nTakeDepth = -1;
    XmlElementAction m_action = XmlElementAction::Descend;
    CXmlElement m_element;
    // The walk keeps the child elements of the taken element's child being read.
    bool m_bKeepGrandchildren = false;
    std::string m_strXmlBase; // the xml:base of the element last entered
    // The texts of the element being taken, one after the other (the buffer keeps its room
    // from one element to the next), and where each lies: the element's own or, for one
    // taken with its children, each child's in turn.
    struct CSpan {
        size_t begin;
        size_t end;
    };
    std::string m_texts;
    std::vector<CSpan> m_spans;
    bool m_bCollecting = false; // characters are part of the last span's text
    TextNode m_lastNode = TextNode::None;
    size_t m_nNodeLength = 0; // of the text node the parser is in
    bool m_bRunOpen = false;
    bool m_bRunBlank = false;
    size_t m_nRunStart = 0;
    CXmlTextBudget m_budget;
    bool m_bStopped = false;
    bool m_bFailed = false;
    bool m_bEnded = false;
    QString m_strLastError;
    bool m_bEncodingError = false; // the last error was one of the document's encoding
    CHtmlEntities m_htmlEntities;
};


} // namespace

namespace {

// The document says what its encoding is: a byte order mark, the first bytes of UTF-16 or
// UTF-32 (or EBCDIC), or an encoding in its XML declaration. start is the document's start
// (blanks before the declaration passed over).
bool DeclaresEncoding(QByteArrayView start)
{
    if (start.startsWith("\xEF\xBB\xBF") || start.startsWith("\xFE\xFF") || start.startsWith("\xFF\xFE") ||
        (start.size() >= 2 && (start[0] == '\0' || start[1] == '\0')) || start.startsWith("\x4C\x6F\xA7\x94"))
        return true;
    if (!start.startsWith("<?xml"))
        return false;
    const qsizetype end = start.indexOf("?>");
    return start.first(end < 0 ? start.size() : end).contains("encoding");
}

} // namespace

struct CXmlStreamWalk::CState {
    CState(CXmlElementWalk& walk, const QString& name, qint64 size, const CXmlCharset& charset)
        : handler(walk), sax(CSaxWalk::Handler()), strName(name.toUtf8()), nSize(size), charset(charset)
    {
        handler.Budget() = CXmlTextBudget::ForDocumentSize(std::max<qint64>(size, 0));
    }
    ~CState()
    {
        if (ctxt && ctxt->myDoc) {
            xmlFreeDoc(ctxt->myDoc);
            ctxt->myDoc = nullptr;
        }
    }

    CSaxWalk handler;
    xmlSAXHandler sax;
    QByteArray strName;
    qint64 nSize;
    CXmlCharset charset;
    CXmlParserCtxtPtr ctxt;
    // The start of the document, held until it is long enough to tell the blanks before the
    // declaration (or the document has ended).
    QByteArray head;
    qint64 nFed = 0;
    bool bStarted = false;
    bool bEnded = false; // the parser takes no more input
    QString strError;    // set when the parser could not be made
};

CXmlStreamWalk::CXmlStreamWalk(CXmlElementWalk& walk, const QString& name, qint64 size, const CXmlCharset& charset)
    : m(std::make_unique<CState>(walk, name, size, charset))
{
    EnsureXmlInitialised();
}

CXmlStreamWalk::~CXmlStreamWalk() = default;

bool CXmlStreamWalk::Parse(const char* bytes, qsizetype len, bool last)
{
    if (!m->bStarted) {
        m->bStarted = true;
        SilenceXmlGenericErrors();
        const CXmlBlankRun blanks = BlanksBeforeDeclaration(QByteArrayView(bytes, len));
        m->head = QByteArray(bytes, blanks.offset);
        m->head.append(QByteArrayView(bytes, len).sliced(blanks.offset + blanks.length));
        bytes = m->head.constData();
        len = m->head.size();
        // The parser tells the encoding from the first four bytes.
        const int first = static_cast<int>(std::min<qsizetype>(len, 4));
        m->ctxt.reset(xmlCreatePushParserCtxt(&m->sax, &m->handler, bytes, first,
                                              m->strName.isEmpty() ? nullptr : m->strName.constData()));
        if (!m->ctxt) {
            m->strError = QStringLiteral("out of memory");
            m->bEnded = true;
            return false;
        }
        m->handler.SetContext(m->ctxt.get());
        const CXmlCharset& charset = m->charset;
        const bool bOverride = charset.bOverride && !charset.name.isEmpty();
        xmlCtxtUseOptions(m->ctxt.get(), kXmlParseOptions | (bOverride ? XML_PARSE_IGNORE_ENC : 0));
        if (bOverride || (!charset.name.isEmpty() && !DeclaresEncoding(QByteArrayView(bytes, len)))) {
            // An encoding libxml2 does not know leaves the document's own.
            if (xmlCharEncodingHandlerPtr encoding = xmlFindCharEncodingHandler(charset.name.constData()))
                xmlSwitchToEncoding(m->ctxt.get(), encoding);
        }
        bytes += first;
        len -= first;
    }
    xmlParserCtxt* ctxt = m->ctxt.get();
    while (!m->bEnded && (len > 0 || last)) {
        if (!m->handler.GoOn()) {
            m->handler.Halt();
            break;
        }
        const int n = static_cast<int>(std::min<qsizetype>(len, kBlockBytes));
        const bool end = last && n == len;
        // A namespace error leaves the document well-formed and the parse going on.
        xmlParseChunk(ctxt, bytes, n, end ? 1 : 0);
        bytes += n;
        len -= n;
        if (end || !ctxt->wellFormed || ctxt->instate == XML_PARSER_EOF)
            m->bEnded = true;
    }
    m->head.clear();
    return !m->bEnded;
}

bool CXmlStreamWalk::Feed(QByteArrayView bytes)
{
    if (m->bEnded)
        return false;
    // A document of unknown size earns budget as it comes.
    const qint64 before = std::max(m->nSize, m->nFed);
    m->nFed += bytes.size();
    m->handler.Budget().remaining += 8 * static_cast<size_t>(std::max(m->nSize, m->nFed) - before);
    if (!m->bStarted) {
        const qsizetype take = std::min(bytes.size(), kXmlStartBytes - m->head.size());
        m->head.append(bytes.first(take));
        bytes = bytes.sliced(take);
        if (m->head.size() < kXmlStartBytes)
            return true;
        const QByteArray head = std::move(m->head);
        if (!Parse(head.constData(), head.size(), false))
            return false;
    }
    return Parse(bytes.data(), bytes.size(), false);
}

CXmlWalkResult CXmlStreamWalk::Finish(const QString& readError)
{
    CXmlWalkResult result;
    if (readError.isEmpty() && !m->bEnded) {
        const QByteArray head = std::move(m->head);
        Parse(head.constData(), head.size(), true);
    }
    if (!m->ctxt) {
        result.strError = !readError.isEmpty() ? readError : m->strError;
        return result;
    }
    CSaxWalk& handler = m->handler;
    handler.CloseRun();
    result.bTextBudgetExceeded = handler.Budget().exceeded;
    result.bStopped = handler.Stopped() || !handler.GoOn();
    result.bRead = !result.bStopped && readError.isEmpty() && !handler.Failed() && handler.Ended() && m->ctxt->wellFormed;
    result.bNotInItsEncoding = !result.bRead && !result.bStopped && readError.isEmpty() && handler.EncodingError();
    if (!result.bRead && !result.bStopped)
        result.strError = !readError.isEmpty()           ? readError
                          : handler.LastError().isEmpty() ? QStringLiteral("not well-formed")
                                                          : handler.LastError();
    return result;
}

CXmlWalkResult WalkXmlFile(const QString& path, CXmlElementWalk& walk, const std::atomic<bool>* abort,
                           const CXmlCharset& charset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        CXmlWalkResult result;
        result.strError = file.errorString();
        return result;
    }
    CXmlStreamWalk stream(walk, QFile::encodeName(path), file.size(), charset);
    std::vector<char> buffer(kBlockBytes);
    for (;;) {
        if (abort && abort->load(std::memory_order_relaxed))
            return stream.Finish(QStringLiteral("aborted"));
        const qint64 n = file.read(buffer.data(), kBlockBytes);
        if (n < 0)
            return stream.Finish(QStringLiteral("read error"));
        if (n == 0 || !stream.Feed(QByteArrayView(buffer.data(), n)))
            return stream.Finish();
    }
}

CXmlWalkResult WalkXml(const QByteArray& data, const QString& baseUrl, CXmlElementWalk& walk, const CXmlCharset& charset)
{
    if (data.size() > INT_MAX) {
        CXmlWalkResult result;
        result.strError = QStringLiteral("document too large");
        return result;
    }
    CXmlStreamWalk stream(walk, baseUrl, data.size(), charset);
    stream.Feed(data);
    return stream.Finish();
}
