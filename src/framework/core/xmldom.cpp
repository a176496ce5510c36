#include "framework/core/xmldom.h"

#include "framework/core/urlfetch.h"
#include "framework/core/xmlutil.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/xmlerror.h>

#include <QFile>
#include <climits>
#include <string>

namespace {

// libxml2's own limit for one text node without XML_PARSE_HUGE; node text built from
// entity references is held to the same bound.
constexpr size_t kMaxNodeText = 10000000;

// Entity nesting is limited by the parser already; this only keeps the walk finite on a
// tree built some other way.
constexpr int kMaxEntityDepth = 40;

// NOBLANKS lets the parser skip the white-space-only text it can tell is not content (a
// run of blanks before a tag, outside mixed content). Those are a subset of the nodes this
// DOM hides anyway, so the tree it shows is the same, with much less memory.
constexpr int kParseOptions = XML_PARSE_NONET     // never fetch anything
                              | XML_PARSE_COMPACT // small text nodes inline: less memory
                              | XML_PARSE_NOBLANKS
                              | XML_PARSE_NOERROR | XML_PARSE_NOWARNING; // errors are returned, not printed

bool IsBlankText(const xmlNode* node)
{
    return node->type == XML_TEXT_NODE && IsXmlBlank(XmlView(node->content));
}

// Children that the DOM shows: everything but white-space-only text.
template <typename Fn>
void ForEachChild(const xmlNode* node, Fn&& fn)
{
    for (xmlNode* child = node->children; child; child = child->next)
        if (!IsBlankText(child))
            fn(child);
}

void CollectText(const xmlNode* node, std::string& out, int depth);

void CollectChildrenText(const xmlNode* first, std::string& out, int depth)
{
    for (const xmlNode* child = first; child && out.size() < kMaxNodeText; child = child->next)
        CollectText(child, out, depth);
}

void CollectText(const xmlNode* node, std::string& out, int depth)
{
    switch (node->type) {
    case XML_TEXT_NODE:
        if (!IsBlankText(node))
            out.append(XmlView(node->content));
        break;
    case XML_CDATA_SECTION_NODE:
        out.append(XmlView(node->content));
        break;
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
        CollectChildrenText(node->children, out, depth);
        break;
    case XML_ENTITY_REF_NODE: {
        // A reference keeps its entity as its child; the entity holds the parsed content.
        const xmlNode* target = node->children;
        if (target && target->type == XML_ENTITY_DECL && depth < kMaxEntityDepth)
            CollectChildrenText(reinterpret_cast<const xmlEntity*>(target)->children, out, depth + 1);
        break;
    }
    default: // comments, processing instructions
        break;
    }
    if (out.size() > kMaxNodeText)
        out.resize(kMaxNodeText);
}

bool IsNamedQualified(const xmlNs* ns, const xmlChar* name, std::string_view qualifiedName)
{
    std::string_view local = XmlView(name);
    if (ns && ns->prefix) {
        std::string_view prefix = XmlView(ns->prefix);
        return qualifiedName.size() == prefix.size() + 1 + local.size() && qualifiedName.starts_with(prefix) &&
               qualifiedName[prefix.size()] == ':' && qualifiedName.ends_with(local);
    }
    return qualifiedName == local;
}

QString QualifiedName(const xmlNs* ns, const xmlChar* name)
{
    if (ns && ns->prefix)
        return XmlToQString(ns->prefix) + u':' + XmlToQString(name);
    return XmlToQString(name);
}

// Reads a local file for the parser, checking the abort flag before each block.
struct CFileSource {
    QFile file;
    const std::atomic<bool>* abort = nullptr;
    bool aborted = false;
};

int ReadFileBlock(void* context, char* buffer, int len)
{
    auto* source = static_cast<CFileSource*>(context);
    if (source->abort && source->abort->load(std::memory_order_relaxed)) {
        source->aborted = true;
        return -1;
    }
    return static_cast<int>(source->file.read(buffer, len));
}

QString ParserError(xmlParserCtxt* ctxt, const QString& fallback)
{
    const xmlError* error = xmlCtxtGetLastError(ctxt);
    if (!error || !error->message)
        return fallback;
    return QStringLiteral("line %1: %2").arg(error->line).arg(XmlToQString(error->message).trimmed());
}

// What the element-end hook needs; the parser context carries it in _private.
struct CElementEndHook {
    const xmlParserCtxt* ctxt;
    const CXmlDocument* doc;
    const CXmlElementEnded* elementEnded;
};

void EndElementThenReport(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri)
{
    auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
    xmlNode* ended = ctxt->node;
    xmlSAX2EndElementNs(ctx, localname, prefix, uri);
    auto* hook = static_cast<const CElementEndHook*>(ctxt->_private);
    // White-space-only text before the element is not part of this DOM; freeing it now
    // keeps a reader that removes what it has read from walking past ever more of it.
    if (ended && ended->type == XML_ELEMENT_NODE) {
        while (ended->prev && IsBlankText(ended->prev)) {
            xmlNode* blank = ended->prev;
            xmlUnlinkNode(blank);
            xmlFreeNode(blank);
        }
    }
    // Entity content is parsed by a nested context that shares the handlers: only the
    // document's own elements are reported, and only while the document is well-formed.
    if (hook && ctxt == hook->ctxt && ctxt->wellFormed && !ctxt->disableSAX)
        (*hook->elementEnded)(*hook->doc);
}

// Installs the hook for the duration of one load.
class CHookScope {
public:
    CHookScope(xmlParserCtxt* ctxt, const CXmlDocument* doc, const CXmlElementEnded& elementEnded,
               const xmlParserCtxt*& loading)
        : m_hook{ctxt, doc, &elementEnded}, m_loading(loading)
    {
        if (!elementEnded)
            return;
        ctxt->sax->endElementNs = EndElementThenReport;
        ctxt->_private = &m_hook;
        m_loading = ctxt;
    }
    ~CHookScope() { m_loading = nullptr; }
    CHookScope(const CHookScope&) = delete;
    CHookScope& operator=(const CHookScope&) = delete;

private:
    CElementEndHook m_hook;
    const xmlParserCtxt*& m_loading;
};

} // namespace

// ---- CXmlNode ------------------------------------------------------------------------

bool CXmlNode::HasChildNodes() const
{
    if (!m_node || m_node->type == XML_ENTITY_REF_NODE)
        return false;
    for (const xmlNode* child = m_node->children; child; child = child->next)
        if (!IsBlankText(child))
            return true;
    return false;
}

CXmlNode CXmlNode::GetFirstChild() const
{
    if (!m_node || m_node->type == XML_ENTITY_REF_NODE)
        return CXmlNode();
    xmlNode* child = m_node->children;
    while (child && IsBlankText(child))
        child = child->next;
    return CXmlNode(child);
}

CXmlNode CXmlNode::GetNextSibling() const
{
    if (!m_node)
        return CXmlNode();
    xmlNode* next = m_node->next;
    while (next && IsBlankText(next))
        next = next->next;
    return CXmlNode(next);
}

CXmlNodeList CXmlNode::GetChildNodes() const
{
    std::vector<xmlNode*> nodes;
    if (m_node && m_node->type != XML_ENTITY_REF_NODE)
        ForEachChild(m_node, [&](xmlNode* child) { nodes.push_back(child); });
    return CXmlNodeList(std::move(nodes));
}

QString CXmlNode::GetNodeName() const
{
    if (!m_node)
        return {};
    switch (m_node->type) {
    case XML_ELEMENT_NODE:
        return QualifiedName(m_node->ns, m_node->name);
    case XML_TEXT_NODE:
        return QStringLiteral("#text");
    case XML_CDATA_SECTION_NODE:
        return QStringLiteral("#cdata-section");
    case XML_COMMENT_NODE:
        return QStringLiteral("#comment");
    case XML_DOCUMENT_NODE:
        return QStringLiteral("#document");
    default:
        return XmlToQString(m_node->name);
    }
}

bool CXmlNode::IsNamed(std::string_view qualifiedName) const
{
    return m_node && m_node->type == XML_ELEMENT_NODE && IsNamedQualified(m_node->ns, m_node->name, qualifiedName);
}

QString CXmlNode::GetText() const
{
    if (!m_node)
        return {};
    // The common case, an element holding one text or CDATA node, converts in one step.
    const xmlNode* only = m_node->children;
    if (m_node->type == XML_ELEMENT_NODE && only && !only->next &&
        (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE))
        return XmlToTrimmedQString(XmlView(only->content));
    if (m_node->type == XML_TEXT_NODE || m_node->type == XML_CDATA_SECTION_NODE)
        return XmlToTrimmedQString(XmlView(m_node->content));
    std::string text;
    CollectText(m_node, text, 0);
    return XmlToTrimmedQString(text);
}

CXmlAttributeList CXmlNode::GetAttributes() const
{
    std::vector<xmlAttr*> attrs;
    if (m_node && m_node->type == XML_ELEMENT_NODE)
        for (xmlAttr* attr = m_node->properties; attr; attr = attr->next)
            attrs.push_back(attr);
    return CXmlAttributeList(std::move(attrs));
}

void CXmlNode::RemoveChild(const CXmlNode& child) const
{
    if (!m_node || !child.m_node || child.m_node->parent != m_node)
        return;
    xmlUnlinkNode(child.m_node);
    xmlFreeNode(child.m_node);
}

CXmlNode CXmlNodeList::GetItem(long index) const
{
    if (index < 0 || index >= GetLength())
        return CXmlNode();
    return CXmlNode(m_nodes[static_cast<size_t>(index)]);
}

// ---- CXmlAttribute -------------------------------------------------------------------

QString CXmlAttribute::GetName() const { return m_attr ? QualifiedName(m_attr->ns, m_attr->name) : QString(); }

bool CXmlAttribute::IsNamed(std::string_view qualifiedName) const
{
    return m_attr && IsNamedQualified(m_attr->ns, m_attr->name, qualifiedName);
}

QString CXmlAttribute::GetValue() const
{
    if (!m_attr)
        return {};
    const xmlNode* only = m_attr->children;
    if (only && !only->next && only->type == XML_TEXT_NODE)
        return XmlToQString(XmlView(only->content));
    std::string text;
    for (const xmlNode* child = m_attr->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE)
            text.append(XmlView(child->content));
        else
            CollectText(child, text, 0);
    }
    return XmlToQString(text);
}

CXmlAttribute CXmlAttributeList::GetItem(long index) const
{
    if (index < 0 || index >= GetLength())
        return CXmlAttribute();
    return CXmlAttribute(m_attrs[static_cast<size_t>(index)]);
}

// ---- CXmlDocument --------------------------------------------------------------------

void CXmlDocument::CDocFree::operator()(_xmlDoc* doc) const { CXmlDocFree{}(doc); }

CXmlDocument::CXmlDocument() { EnsureXmlInitialised(); }
CXmlDocument::~CXmlDocument() = default;
CXmlDocument::CXmlDocument(CXmlDocument&& other) noexcept = default;
CXmlDocument& CXmlDocument::operator=(CXmlDocument&& other) noexcept = default;

bool CXmlDocument::Load(const QString& pathOrUrl, CUrlPolicy policy, const std::atomic<bool>* abort,
                        const CXmlElementEnded& elementEnded)
{
    m_doc.reset();
    m_strError.clear();
    if (pathOrUrl.isEmpty()) {
        m_strError = QStringLiteral("empty address");
        return false;
    }
    // A plain path is read straight into the parser; everything else travels over libcurl.
    if (IsLocalPathOrFileUrl(pathOrUrl) && !pathOrUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        CFileSource source;
        source.file.setFileName(pathOrUrl);
        source.abort = abort;
        if (!source.file.open(QIODevice::ReadOnly)) {
            m_strError = source.file.errorString();
            return false;
        }
        CXmlParserCtxtPtr ctxt(xmlNewParserCtxt());
        if (!ctxt) {
            m_strError = QStringLiteral("out of memory");
            return false;
        }
        const QByteArray name = QFile::encodeName(pathOrUrl);
        {
            CHookScope hook(ctxt.get(), this, elementEnded, m_pLoading);
            m_doc.reset(xmlCtxtReadIO(ctxt.get(), ReadFileBlock, nullptr, &source, name.constData(), nullptr,
                                      kParseOptions));
        }
        if (m_doc && !ctxt->wellFormed)
            m_doc.reset();
        if (!m_doc)
            m_strError = source.aborted ? QStringLiteral("aborted") : ParserError(ctxt.get(), QStringLiteral("not well-formed"));
        return m_doc != nullptr;
    }
    CUrlFetchResult fetched = FetchUrl(pathOrUrl, policy, abort);
    if (fetched.hr != S_OK) {
        m_strError = fetched.strError;
        return false;
    }
    return LoadXml(fetched.data, pathOrUrl, elementEnded);
}

bool CXmlDocument::LoadXml(const QByteArray& data, const QString& baseUrl, const CXmlElementEnded& elementEnded)
{
    m_doc.reset();
    m_strError.clear();
    if (data.size() > INT_MAX) {
        m_strError = QStringLiteral("document too large");
        return false;
    }
    CXmlParserCtxtPtr ctxt(xmlNewParserCtxt());
    if (!ctxt) {
        m_strError = QStringLiteral("out of memory");
        return false;
    }
    const QByteArray base = baseUrl.toUtf8();
    {
        CHookScope hook(ctxt.get(), this, elementEnded, m_pLoading);
        m_doc.reset(xmlCtxtReadMemory(ctxt.get(), data.constData(), static_cast<int>(data.size()),
                                      base.isEmpty() ? nullptr : base.constData(), nullptr, kParseOptions));
    }
    if (m_doc && !ctxt->wellFormed)
        m_doc.reset();
    if (!m_doc)
        m_strError = ParserError(ctxt.get(), QStringLiteral("not well-formed"));
    return m_doc != nullptr;
}

CXmlNode CXmlDocument::GetDocumentElement() const
{
    if (m_pLoading)
        return CXmlNode(m_pLoading->myDoc ? xmlDocGetRootElement(m_pLoading->myDoc) : nullptr);
    return CXmlNode(m_doc ? xmlDocGetRootElement(m_doc.get()) : nullptr);
}

bool CXmlDocument::IsComplete(const CXmlNode& node) const
{
    const xmlNode* n = node.get();
    if (!m_pLoading || !n)
        return true;
    // Open are the element being parsed and its ancestors; text at the end of an open
    // element may still grow, since the parser appends to a trailing text or CDATA node.
    const bool trailingText = (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && !n->next;
    for (const xmlNode* open = m_pLoading->node; open; open = open->parent)
        if (open == n || (trailingText && n->parent == open))
            return false;
    return true;
}
