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
#pragma once

#include "framework/core/curlhandle.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

struct _xmlNode;
struct _xmlAttr;
struct _xmlDoc;
struct _xmlParserCtxt;

class CXmlNodeList;
class CXmlAttributeList;

// A node of a loaded document; valid while its CXmlDocument lives. Cheap to copy.
class CXmlNode {
public:
    CXmlNode() = default;
    explicit CXmlNode(_xmlNode* node) : m_node(node) {}

    explicit operator bool() const { return m_node != nullptr; }
    bool HasChildNodes() const;
    CXmlNodeList GetChildNodes() const;
    // The same children one by one, without building a list.
    CXmlNode GetFirstChild() const;
    CXmlNode GetNextSibling() const;
    // Qualified name with its prefix as written ("itunes:duration"); "#text",
    // "#cdata-section", "#comment", "#document"; a processing instruction's target.
    QString GetNodeName() const;
    // Same as GetNodeName() == name, without building a text.
    bool IsNamed(std::string_view qualifiedName) const;
    // The text of the node and its descendants with references resolved, trimmed.
    QString GetText() const;
    CXmlAttributeList GetAttributes() const;
    // Takes child out of the tree and frees it (and every handle to it or below it).
    // A reader that is done with a large subtree gives its memory back this way.
    void RemoveChild(const CXmlNode& child) const;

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

class CXmlDocument;

// Called while a document loads, each time an element has ended: the tree then holds the
// document up to that point. A reader may take in the nodes that are complete and remove
// them, so that a large document is never held whole.
using CXmlElementEnded = std::function<void(const CXmlDocument&)>;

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
    bool Load(const QString& pathOrUrl, CUrlPolicy policy, const std::atomic<bool>* abort = nullptr,
              const CXmlElementEnded& elementEnded = {});
    // Loads from a document held in memory; baseUrl only names it in error texts.
    bool LoadXml(const QByteArray& data, const QString& baseUrl = {}, const CXmlElementEnded& elementEnded = {});

    bool IsLoaded() const { return m_doc != nullptr; }
    // During a load: the document element as far as it has been read.
    CXmlNode GetDocumentElement() const;
    // During a load, false for a node the parser may still change: an element that has
    // not ended (so also its ancestors) and text or CDATA at the end of one. Otherwise true.
    bool IsComplete(const CXmlNode& node) const;
    const QString& GetError() const { return m_strError; }

private:
    struct CDocFree {
        void operator()(_xmlDoc* doc) const;
    };

    std::unique_ptr<_xmlDoc, CDocFree> m_doc;
    QString m_strError;
    const _xmlParserCtxt* m_pLoading = nullptr; // the parser, while a load runs
};
