#include "framework/core/xmlelement.h"

#include "framework/core/xmlreader.h"
#include "framework/core/xmlutil.h"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <climits>
#include <cstring>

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

// The parser takes the document in blocks of this size.
constexpr int kBlockBytes = 256 * 1024;

// Where the blocks come from: a file (its head with the blanks before the declaration
// taken out, then the rest) or a document in memory (the same two parts).
class CBlockSource {
public:
    virtual ~CBlockSource() = default;
    // Fills buffer with up to len bytes; 0 at the end, -1 when reading failed.
    virtual int Read(char* buffer, int len) = 0;
};

class CFileBlocks : public CBlockSource {
public:
    explicit CFileBlocks(CXmlFileSource& file) : m_file(file) {}
    int Read(char* buffer, int len) override { return ReadXmlFileBlock(&m_file, buffer, len); }

private:
    CXmlFileSource& m_file;
};

class CMemoryBlocks : public CBlockSource {
public:
    explicit CMemoryBlocks(QByteArrayView data)
    {
        const CXmlBlankRun blanks = BlanksBeforeDeclaration(data);
        m_head = data.first(blanks.offset);
        m_rest = data.sliced(blanks.offset + blanks.length);
    }
    int Read(char* buffer, int len) override
    {
        int n = 0;
        for (QByteArrayView* part : {&m_head, &m_rest}) {
            const int take = static_cast<int>(std::min<qsizetype>(len - n, part->size()));
            std::memcpy(buffer + n, part->data(), static_cast<size_t>(take));
            *part = part->sliced(take);
            n += take;
        }
        return n;
    }

private:
    QByteArrayView m_head;
    QByteArrayView m_rest;
};

std::string_view View(const xmlChar* begin, const xmlChar* end)
{
    return {reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin)};
}

// An attribute value as the SAX2 parser hands it over. Without entity substitution the
// parser writes every "&" that a reference produced as "&#38;", for a later pass that
// builds the attribute's nodes to resolve; with no DTD nothing else can be left, so that
// is the one reference to resolve here.
std::string AttributeValue(std::string_view raw)
{
    constexpr std::string_view kAmpersand = "&#38;";
    std::string value;
    value.reserve(raw.size());
    size_t done = 0;
    for (size_t amp = raw.find('&'); amp != std::string_view::npos; amp = raw.find('&', done)) {
        value.append(raw.substr(done, amp - done));
        value += '&';
        done = amp + (raw.substr(amp).starts_with(kAmpersand) ? kAmpersand.size() : 1);
    }
    value.append(raw.substr(done));
    return value;
}

// The SAX2 handler: follows the walk's choices element by element and fills the records of
// the elements it takes. Texts follow the DOM's rules: the characters between two other
// events form one text node, which counts only when it is not all white space; CDATA
// always counts.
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
        // A DOCTYPE may declare entities: such a document is for the text reader.
        sax.internalSubset = [](void* self, const xmlChar*, const xmlChar*, const xmlChar*) {
            auto* walk = static_cast<CSaxWalk*>(self);
            walk->m_bHadDoctype = true;
            walk->Halt();
        };
        // The parser ends a document it took to its end this way; one it gave up on (input
        // it could not convert, for one) it just halts, well-formed as far as it went.
        sax.endDocument = [](void* self) { static_cast<CSaxWalk*>(self)->m_bEnded = true; };
        sax.serror = [](void* self, xmlError* error) {
            if (error && error->level >= XML_ERR_ERROR)
                static_cast<CSaxWalk*>(self)->m_strLastError = XmlErrorText(error, QString());
        };
        return sax;
    }

    void SetContext(xmlParserCtxt* ctxt) { m_ctxt = ctxt; }
    bool HadDoctype() const { return m_bHadDoctype; }
    bool Ended() const { return m_bEnded; }
    // The parse was ended here for a limit the parser leaves to its handler.
    bool Failed() const { return m_bFailed; }
    bool Stopped() const { return m_bStopped; }
    const QString& LastError() const { return m_strLastError; }
    // Ends the read early; the parser makes no more calls.
    void Halt()
    {
        m_bStopped = !m_bHadDoctype;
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
                StartText();
            }
            return;
        }
        const CXmlElementName name{XmlView(prefix), XmlView(localName), XmlView(uri)};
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
            // One record serves every element taken: its lists keep their room.
            m_element.children.clear();
            m_element.text = {};
            m_texts.clear();
            m_spans.clear();
            Name(m_element, localName, prefix, uri, attributeCount, attributes);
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
        if (!TextNodeGrows(TextNode::Text, len) || !m_bCollecting)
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
        if (TextNodeGrows(TextNode::CData, len) && m_bCollecting)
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

    static void Name(CXmlElement& element, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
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
            attribute.value = AttributeValue(View(a[3], a[4]));
        }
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
    bool m_bHadDoctype = false;
    bool m_bStopped = false;
    bool m_bFailed = false;
    bool m_bEnded = false;
    QString m_strLastError;
};

// Reads the blocks through the SAX2 push parser. bHadDoctype set: nothing was walked.
CXmlWalkResult WalkSax(CBlockSource& source, const QByteArray& name, CXmlElementWalk& walk, const bool* aborted)
{
    EnsureXmlInitialised();
    SilenceXmlGenericErrors();
    CXmlWalkResult result;
    CSaxWalk handler(walk);
    xmlSAXHandler sax = CSaxWalk::Handler();
    std::vector<char> buffer(kBlockBytes);
    int n = source.Read(buffer.data(), kBlockBytes);
    // The parser tells the encoding from the first four bytes.
    const int first = std::clamp(n, 0, 4);
    CXmlParserCtxtPtr ctxt(
        xmlCreatePushParserCtxt(&sax, &handler, buffer.data(), first, name.isEmpty() ? nullptr : name.constData()));
    if (!ctxt) {
        result.strError = QStringLiteral("out of memory");
        return result;
    }
    handler.SetContext(ctxt.get());
    xmlCtxtUseOptions(ctxt.get(), kXmlParseOptions);
    int offset = first;
    bool failedRead = false;
    while (n > 0 && ctxt->instate != XML_PARSER_EOF) {
        if (!walk.GoOn()) {
            handler.Halt();
            break;
        }
        // A namespace error leaves the document well-formed and the parse going on.
        xmlParseChunk(ctxt.get(), buffer.data() + offset, n - offset, 0);
        if (!ctxt->wellFormed || ctxt->instate == XML_PARSER_EOF)
            break;
        offset = 0;
        n = source.Read(buffer.data(), kBlockBytes);
        failedRead = n < 0;
    }
    if (ctxt->instate != XML_PARSER_EOF && !failedRead)
        xmlParseChunk(ctxt.get(), nullptr, 0, 1);
    handler.CloseRun();
    result.bHadDoctype = handler.HadDoctype();
    result.bStopped = handler.Stopped() || !walk.GoOn();
    result.bRead = !result.bHadDoctype && !result.bStopped && !failedRead && !handler.Failed() && handler.Ended() &&
                   ctxt->wellFormed;
    if (!result.bRead && !result.bStopped && !result.bHadDoctype)
        result.strError = aborted && *aborted                  ? QStringLiteral("aborted")
                          : failedRead                         ? QStringLiteral("read error")
                          : handler.LastError().isEmpty()      ? QStringLiteral("not well-formed")
                                                               : handler.LastError();
    return result;
}

} // namespace

CXmlWalkResult WalkXmlFile(const QString& path, CXmlElementWalk& walk, const std::atomic<bool>* abort)
{
    {
        CXmlFileSource file;
        file.file.setFileName(path);
        file.abort = abort;
        if (!file.file.open(QIODevice::ReadOnly)) {
            CXmlWalkResult result;
            result.strError = file.file.errorString();
            return result;
        }
        file.head = file.file.read(kXmlStartBytes);
        const CXmlBlankRun blanks = BlanksBeforeDeclaration(file.head);
        file.head.remove(blanks.offset, blanks.length);
        CFileBlocks blocks(file);
        CXmlWalkResult result = WalkSax(blocks, QFile::encodeName(path), walk, &file.aborted);
        if (!result.bHadDoctype)
            return result;
    }
    CXmlReader reader;
    CXmlWalkResult result;
    if (reader.OpenFile(path, abort))
        result = reader.Walk(walk);
    else
        result.strError = reader.GetError();
    result.bHadDoctype = true;
    return result;
}

CXmlWalkResult WalkXml(const QByteArray& data, const QString& baseUrl, CXmlElementWalk& walk)
{
    if (data.size() > INT_MAX) {
        CXmlWalkResult result;
        result.strError = QStringLiteral("document too large");
        return result;
    }
    CMemoryBlocks blocks(data);
    CXmlWalkResult result = WalkSax(blocks, baseUrl.toUtf8(), walk, nullptr);
    if (!result.bHadDoctype)
        return result;
    CXmlReader reader;
    reader.OpenXml(data, baseUrl);
    result = reader.Walk(walk);
    result.bHadDoctype = true;
    return result;
}
