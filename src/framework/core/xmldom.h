// A small XML DOM over libxml2, shaped like the DOM the system's feed reader walks: a
// document loaded from a URL or a file, its document element, children in document order
// by count and index, qualified node names, node text and attributes by index.
//
// The tree does not preserve white space: text nodes that hold only white space are not
// children of anything, and node text is trimmed of leading and trailing white space.
// Text nodes are named "#text" and CDATA sections "#cdata-section".
//
// Parsing is safe for documents from anywhere: the parser never touches the network, loads
// no DTD and no external entity, substitutes no entity into the tree, and keeps libxml2's
// size and depth limits. A document that is not well-formed does not load. Undeclared
// namespace prefixes are not a well-formedness error: such names keep their prefix.
// Node texts resolve entity references themselves, within a budget for the whole document
// (see CXmlTextBudget): a few kilobytes of references cannot make gigabytes of text.
#pragma once

#include "framework/core/curlhandle.h"
#include "framework/core/xmlelement.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;
struct _xmlAttr;
struct _xmlDoc;
struct CXmlTextBudget;

class CXmlNodeList;
class CXmlAttributeList;

// A node's text as the document holds it (UTF-8, references resolved, trimmed), before any
// conversion: a view into the node when the text is one text or CDATA node, else a string
// of its own. Valid while the node is.
class CXmlUtf8Text {
public:
    std::string_view View() const { return m_bOwned ? std::string_view(m_owned) : m_view; }
    QString ToQString() const;

private:
    friend class CXmlNode;
    std::string_view m_view;
    std::string m_owned;
    bool m_bOwned = false;
};

// A node of a loaded document; valid while its CXmlDocument lives. Cheap to copy.
class CXmlNode {
public:
    CXmlNode() = default;
    explicit CXmlNode(_xmlNode* node) : m_node(node) {}

    explicit operator bool() const { return m_node != nullptr; }
    bool HasChildNodes() const;
    CXmlNodeList GetChildNodes() const;
    // Qualified name with its prefix as written ("itunes:duration"); "#text",
    // "#cdata-section", "#comment", "#document"; a processing instruction's target.
    QString GetNodeName() const;
    // Same as GetNodeName() == name, without building a text.
    bool IsNamed(std::string_view qualifiedName) const;
    // An element of that namespace with that local name, whatever prefix it is written with.
    bool IsNamedNs(std::string_view namespaceUri, std::string_view localName) const;
    bool IsElement() const;
    // An element's prefix, local name and namespace; empty for other nodes. Views into the
    // document, valid while the node is.
    CXmlElementName GetElementName() const;
    // The text of the node and its descendants with references resolved, trimmed.
    QString GetText() const;
    // The same text unconverted: what is only hashed or compared need not become a QString.
    CXmlUtf8Text GetUtf8Text() const;
    CXmlAttributeList GetAttributes() const;

    _xmlNode* get() const { return m_node; }

private:
    _xmlNode* m_node = nullptr;
};

class CXmlNodeList {
public:
    CXmlNodeList() = default;
    explicit CXmlNodeList(std::vector<_xmlNode*> nodes) : m_nodes(std::move(nodes)) {}
    long GetLength() const { return static_cast<long>(m_nodes.size()); }
    CXmlNode GetItem(long index) const;

private:
    std::vector<_xmlNode*> m_nodes;
};

class CXmlAttribute {
public:
    CXmlAttribute() = default;
    explicit CXmlAttribute(_xmlAttr* attr) : m_attr(attr) {}
    explicit operator bool() const { return m_attr != nullptr; }
    QString GetName() const;
    bool IsNamed(std::string_view qualifiedName) const;
    // The value as normalised by the parser, references resolved; not trimmed.
    QString GetValue() const;

private:
    _xmlAttr* m_attr = nullptr;
};

class CXmlAttributeList {
public:
    CXmlAttributeList() = default;
    explicit CXmlAttributeList(std::vector<_xmlAttr*> attrs) : m_attrs(std::move(attrs)) {}
    long GetLength() const { return static_cast<long>(m_attrs.size()); }
    CXmlAttribute GetItem(long index) const;

private:
    std::vector<_xmlAttr*> m_attrs;
};

class CXmlDocument {
public:
    CXmlDocument();
    ~CXmlDocument();
    CXmlDocument(CXmlDocument&& other) noexcept;
    CXmlDocument& operator=(CXmlDocument&& other) noexcept;
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // Loads from a plain path (read directly) or a URL (fetched with libcurl under policy).
    // While abort is set, reading stops and the load fails. Returns true when a
    // well-formed document was loaded; otherwise GetError() says why.
    bool Load(const QString& pathOrUrl, CUrlPolicy policy, const std::atomic<bool>* abort = nullptr);
    // Loads from a document held in memory; baseUrl only names it in error texts.
    bool LoadXml(const QByteArray& data, const QString& baseUrl = {});
    // Loads an HTML page held in memory with libxml2's HTML parser, which takes any page as
    // it comes (element names lower-cased); it touches no network and declares no entities.
    bool LoadHtml(const QByteArray& data, const QString& baseUrl = {});

    bool IsLoaded() const { return m_doc != nullptr; }
    CXmlNode GetDocumentElement() const;
    const QString& GetError() const { return m_strError; }
    // True once the texts read from the document were cut because their entity references
    // asked for more than its budget.
    bool IsTextBudgetExceeded() const;

private:
    struct CDocFree {
        void operator()(_xmlDoc* doc) const;
    };
    // Forgets the document; false, with the error, for a size the parsers cannot take.
    bool StartLoad(qint64 size);
    // Takes a parsed document (or null) in, with a budget for its size.
    bool Adopt(_xmlDoc* doc, bool wellFormed, qint64 size);

    std::unique_ptr<CXmlTextBudget> m_pBudget;
    std::unique_ptr<_xmlDoc, CDocFree> m_doc;
    QString m_strError;
};
