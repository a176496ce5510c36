/*
 * Loads XML or HTML into a libxml2 tree and reads it back through thin wrappers around raw node
 * pointers. Every successful load ends in Adopt, which takes ownership of the tree and attaches a
 * fresh text budget to it. Text reads take a view of a lone text node where they can; otherwise
 * CTextCollector walks the subtree and charges entity text to that budget. Reading through const
 * methods therefore changes state shared by the whole document, and reading the same references
 * twice charges them twice. A new load or the end of the document invalidates the nodes and views
 * handed out before.
 */
#include "framework/core/xmldom.h"

#include "framework/core/urlfetch.h"
#include "framework/core/xmlutil.h"

#include <libxml/HTMLparser.h>
#include <libxml/entities.h>

#include <QFile>
#include <algorithm>
#include <climits>
#include <string>

namespace {

// Entity nesting is limited by the parser already; this only keeps the walk finite on a
// tree built some other way.
constexpr int kMaxEntityDepth = 40;

// Only real text nodes can be blank; a CDATA section of spaces still counts as a child and as
// text.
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

// Builds the text of a node and its descendants. Text that comes from entity references
// draws from the document's budget; all of it is held to the per-node bound.
class CTextCollector {
public:
    explicit CTextCollector(const xmlNode* node) : m_pBudget(TextBudgetOf(node)) {}

    // entityDepth is the number of entity references being resolved around this node. At 0 the
    // text is the document's own and costs no budget.
    void Collect(const xmlNode* node, int entityDepth)
    {
        switch (node->type) {
        case XML_TEXT_NODE:
            // Blank nodes between elements are left out, as in the child lists: <a><b>one</b>
            // <b>two</b></a> reads as "onetwo".
            if (!IsBlankText(node))
                Append(XmlView(node->content), entityDepth);
            break;
        case XML_CDATA_SECTION_NODE:
            Append(XmlView(node->content), entityDepth);
            break;
        case XML_ELEMENT_NODE:
        case XML_DOCUMENT_NODE:
            CollectChildren(node->children, entityDepth);
            break;
        case XML_ENTITY_REF_NODE: {
            // A reference keeps its entity as its child; the entity holds the parsed content.
            const xmlNode* target = node->children;
            // A reference without an entity adds nothing, and neither does one met at depth 40,
            // which ends the recursion.
            if (target && target->type == XML_ENTITY_DECL && entityDepth < kMaxEntityDepth)
                CollectChildren(reinterpret_cast<const xmlEntity*>(target)->children, entityDepth + 1);
            break;
        }
        default: // comments, processing instructions
            break;
        }
    }

    // The value of an attribute: its text children as they stand, references resolved.
    void CollectAttribute(const xmlAttr* attr)
    {
        // Blank text is kept here, unlike in Collect, because white space next to a reference
        // belongs to the attribute's value.
        for (const xmlNode* child = attr->children; child && !Full(); child = child->next) {
            if (child->type == XML_TEXT_NODE)
                Append(XmlView(child->content), 0);
            else
                Collect(child, 0);
        }
    }

    const std::string& Text() const { return m_text; }

private:
    // The exceeded flag belongs to the document, so once one text has overrun the budget, later
    // collections stop before their first child. Texts that GetUtf8Text and GetValue read directly
    // from a single node are not affected.
    bool Full() const { return m_text.size() >= kMaxXmlNodeText || (m_pBudget && m_pBudget->exceeded); }

    void CollectChildren(const xmlNode* first, int entityDepth)
    {
        for (const xmlNode* child = first; child && !Full(); child = child->next)
            Collect(child, entityDepth);
    }

    // Sizes are in bytes. With 10 left in the budget, an entity text of 16 is cut to 10, the
    // budget drops to 0 and exceeded is set; a text of exactly 10 also leaves 0 but does not set
    // it. The charge comes before the per-node cut, so text dropped by that cut is still paid for.
    void Append(std::string_view text, int entityDepth)
    {
        if (entityDepth > 0 && m_pBudget) {
            if (text.size() > m_pBudget->remaining) {
                text = text.substr(0, m_pBudget->remaining);
                m_pBudget->exceeded = true;
            }
            m_pBudget->remaining -= text.size();
        }
        // The min keeps the unsigned subtraction from wrapping; at the bound the room is 0 and
        // nothing is appended.
        m_text.append(text.substr(0, kMaxXmlNodeText - std::min(m_text.size(), kMaxXmlNodeText)));
    }

    // Owned by the CXmlDocument and shared by all collectors on its tree; when null, only the
    // per-node bound applies.
    CXmlTextBudget* m_pBudget;
    std::string m_text;
};

bool IsNamedQualified(const xmlNs* ns, const xmlChar* name, std::string_view qualifiedName)
{
    // The temporary holds views only, so a comparison allocates nothing.
    return CXmlElementName{ns ? XmlView(ns->prefix) : std::string_view(), XmlView(name), {}, {}}.IsNamed(qualifiedName);
}

QString QualifiedName(const xmlNs* ns, const xmlChar* name)
{
    // A default namespace has an xmlNs with a null prefix; such a name is written without a colon.
    if (ns && ns->prefix)
        return XmlToQString(ns->prefix) + u':' + XmlToQString(name);
    return XmlToQString(name);
}

} // namespace

// ---- CXmlNode ------------------------------------------------------------------------

bool CXmlNode::HasChildNodes() const
{
    // The child of an entity reference is the entity's declaration, not content at this place, so
    // it is not shown as a child.
    if (!m_node || m_node->type == XML_ENTITY_REF_NODE)
        return false;
    for (const xmlNode* child = m_node->children; child; child = child->next)
        if (!IsBlankText(child))
            return true;
    return false;
}

CXmlNodeList CXmlNode::GetChildNodes() const
{
    // The pointers are gathered once, which makes GetItem a plain index instead of a walk along
    // the siblings.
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
    // Only elements match: IsNamed("#text") is false on a text node.
    return m_node && m_node->type == XML_ELEMENT_NODE && IsNamedQualified(m_node->ns, m_node->name, qualifiedName);
}

bool CXmlNode::IsElement() const { return m_node && m_node->type == XML_ELEMENT_NODE; }

CXmlElementName CXmlNode::GetElementName() const
{
    if (!IsElement())
        return {};
    const xmlNs* ns = m_node->ns;
    // The last field, which the SAX walk fills with the xml:base value, stays empty here.
    return {ns ? XmlView(ns->prefix) : std::string_view(), XmlView(m_node->name),
            ns ? XmlView(ns->href) : std::string_view(), {}};
}

bool CXmlNode::IsNamedNs(std::string_view namespaceUri, std::string_view localName) const
{
    // An element without a namespace never matches, not even when namespaceUri is empty.
    return m_node && m_node->type == XML_ELEMENT_NODE && m_node->ns && XmlView(m_node->ns->href) == namespaceUri &&
           XmlView(m_node->name) == localName;
}

QString CXmlNode::GetText() const { return GetUtf8Text().ToQString(); }

CXmlUtf8Text CXmlNode::GetUtf8Text() const
{
    CXmlUtf8Text text;
    if (!m_node)
        return text;
    // The common case, an element holding one text or CDATA node, is a view of that node.
    const xmlNode* only = m_node->children;
    // A lone text node holds no reference, so this path needs neither a copy nor the budget: "<t>
    // Hi </t>" gives a view of "Hi". A second child of whatever kind sends the element to the
    // collector.
    if (m_node->type == XML_ELEMENT_NODE && only && !only->next &&
        (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE)) {
        text.m_view = TrimXmlSpace(XmlView(only->content));
    } else if (m_node->type == XML_TEXT_NODE || m_node->type == XML_CDATA_SECTION_NODE) {
        text.m_view = TrimXmlSpace(XmlView(m_node->content));
    } else {
        CTextCollector collector(m_node);
        collector.Collect(m_node, 0);
        // The trimmed view points into the collector, which ends with this block, so the text is
        // copied out.
        text.m_owned = TrimXmlSpace(collector.Text());
        // A flag rather than a view of m_owned, since such a view could dangle once the object is
        // copied or moved.
        text.m_bOwned = true;
    }
    return text;
}

QString CXmlUtf8Text::ToQString() const { return XmlToQString(View()); }

CXmlAttributeList CXmlNode::GetAttributes() const
{
    std::vector<xmlAttr*> attrs;
    // Other node types are different structs in libxml2 without this list, so the type is checked
    // first. Namespace declarations are kept elsewhere and do not appear among the attributes.
    if (m_node && m_node->type == XML_ELEMENT_NODE)
        for (xmlAttr* attr = m_node->properties; attr; attr = attr->next)
            attrs.push_back(attr);
    return CXmlAttributeList(std::move(attrs));
}

CXmlNode CXmlNodeList::GetItem(long index) const
{
    // Checked while still signed, before the cast. The empty node returned can be asked for text
    // or children and answers with empty results.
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
    // The owning element leads the collector to the document's budget. An attribute without
    // children also comes this way and gives an empty string.
    CTextCollector text(m_attr->parent);
    text.CollectAttribute(m_attr);
    return XmlToQString(text.Text());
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
// Defaulted here because the header only forward-declares CXmlTextBudget, which unique_ptr must
// see complete to delete.
CXmlDocument::~CXmlDocument() = default;
// Tree and budget both live on the heap, so nodes, and the tree's link to its budget, stay good
// after a move.
CXmlDocument::CXmlDocument(CXmlDocument&& other) noexcept = default;
CXmlDocument& CXmlDocument::operator=(CXmlDocument&& other) noexcept = default;

bool CXmlDocument::Load(const QString& pathOrUrl, CUrlPolicy policy, const std::atomic<bool>* abort)
{
    // The old document goes first, so a failed load leaves nothing loaded.
    m_doc.reset();
    m_strError.clear();
    if (pathOrUrl.isEmpty()) {
        m_strError = QStringLiteral("empty address");
        return false;
    }
    // A plain path is read straight into the parser; everything else travels over libcurl.
    if (!IsPlainLocalPath(pathOrUrl)) {
        CUrlFetchResult fetched = FetchUrl(pathOrUrl, policy, abort);
        if (fetched.hr != S_OK) {
            m_strError = fetched.strError;
            return false;
        }
        return LoadXml(fetched.data, pathOrUrl);
    }
    // Read in blocks, so the int limit that StartLoad checks does not apply. The source must
    // outlive the parse; no close callback is given, and the QFile closes itself.
    CXmlFileSource source;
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
    xmlDoc* doc = xmlCtxtReadIO(ctxt.get(), ReadXmlFileBlock, nullptr, &source, name.constData(), nullptr,
                                kXmlParseOptions);
    // The error is turned into text while the parser context that holds it still exists. An abort
    // is reported as such rather than as the syntax error of a truncated document.
    if (!Adopt(doc, ctxt->wellFormed, source.file.size()))
        m_strError = source.aborted ? QStringLiteral("aborted")
                                    : XmlErrorText(xmlCtxtGetLastError(ctxt.get()), QStringLiteral("not well-formed"));
    return IsLoaded();
}

bool CXmlDocument::LoadXml(const QByteArray& data, const QString& baseUrl)
{
    if (!StartLoad(data.size()))
        return false;
    CXmlParserCtxtPtr ctxt(xmlNewParserCtxt());
    if (!ctxt) {
        m_strError = QStringLiteral("out of memory");
        return false;
    }
    const QByteArray base = baseUrl.toUtf8();
    // The cast cannot overflow: StartLoad has refused sizes above INT_MAX.
    xmlDoc* doc = xmlCtxtReadMemory(ctxt.get(), data.constData(), static_cast<int>(data.size()),
                                    base.isEmpty() ? nullptr : base.constData(), nullptr, kXmlParseOptions);
    if (!Adopt(doc, ctxt->wellFormed, data.size()))
        m_strError = XmlErrorText(xmlCtxtGetLastError(ctxt.get()), QStringLiteral("not well-formed"));
    return IsLoaded();
}

bool CXmlDocument::LoadHtml(const QByteArray& data, const QString& baseUrl)
{
    if (!StartLoad(data.size()))
        return false;
    const QByteArray base = baseUrl.toUtf8();
    // An HTML page is never well-formed in the XML sense: whatever the parser made of it is the page.
    if (!Adopt(htmlReadMemory(data.constData(), static_cast<int>(data.size()), base.isEmpty() ? nullptr : base.constData(),
                              nullptr, kHtmlParseOptions),
               true, data.size()))
        m_strError = QStringLiteral("not an HTML page");
    return IsLoaded();
}

bool CXmlDocument::StartLoad(qint64 size)
{
    m_doc.reset();
    m_strError.clear();
    // The parsers take sizes as int.
    if (size > INT_MAX) {
        m_strError = QStringLiteral("document too large");
        return false;
    }
    return true;
}

bool CXmlDocument::Adopt(_xmlDoc* doc, bool wellFormed, qint64 size)
{
    // Ownership is taken before the check, so a rejected tree is freed too.
    m_doc.reset(doc);
    if (m_doc && !wellFormed)
        m_doc.reset();
    if (!m_doc)
        return false;
    // The tree of an earlier load is gone by now, so its budget can be replaced. The new one is
    // attached to the tree because a collector starts from a bare node and has no access to this
    // object.
    m_pBudget = std::make_unique<CXmlTextBudget>(CXmlTextBudget::ForDocumentSize(size));
    AttachTextBudget(m_doc.get(), m_pBudget.get());
    return true;
}

CXmlNode CXmlDocument::GetDocumentElement() const
{
    return CXmlNode(m_doc ? xmlDocGetRootElement(m_doc.get()) : nullptr);
}

// m_doc is tested first because a failed load leaves the previous document's budget in place,
// perhaps with exceeded set.
bool CXmlDocument::IsTextBudgetExceeded() const { return m_doc && m_pBudget && m_pBudget->exceeded; }
