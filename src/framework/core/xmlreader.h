// A streaming walk over one XML document with libxml2's text reader: the nodes come in
// document order, and the reader frees each part of the tree once the walk has passed it,
// so a document of any length is never held whole. An element the caller wants to look at
// closely is expanded (parsed to its end) and read through the DOM's node API (xmldom.h);
// it stays valid until the walk moves on.
//
// White space before the XML declaration is passed over (real feeds begin with a blank line
// now and then); otherwise the document must be well-formed. The parse follows the DOM's
// safety rules: no network access, no DTD or external entity
// loading, no entity substitution, libxml2's size and depth limits, errors kept rather than
// printed, and one entity expansion budget for all the text read from the document.
#pragma once

#include "framework/core/xmldom.h"
#include "framework/core/xmlelement.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>

struct _xmlTextReader;
struct CXmlTextBudget;

class CXmlReader {
public:
    CXmlReader();
    ~CXmlReader();
    CXmlReader(const CXmlReader&) = delete;
    CXmlReader& operator=(const CXmlReader&) = delete;

    // Reads a local file (a plain path) block by block; while abort is set, reading stops
    // and the walk fails. False, with GetError(), when the file cannot be opened.
    bool OpenFile(const QString& path, const std::atomic<bool>* abort = nullptr);
    // Reads a document held in memory (kept by the reader while it walks); baseUrl only
    // names it in error texts.
    bool OpenXml(const QByteArray& data, const QString& baseUrl = {});

    // Moves to the next node in document order, into an element's content first. False at
    // the end of the document and on an error (then Failed() is true).
    bool Read();
    // Moves past the current node and everything in it: to its next sibling, or the node
    // after its parent ends. False as Read.
    bool Skip();
    // Reads on to the end of the document, which must still be well-formed.
    bool ReadToEnd();

    // The current node. Elements: the start of the element only (its content may not be
    // parsed yet). Valid until the walk moves on.
    CXmlNode GetNode() const;
    // 0 for the document element, 1 for its children, and so on.
    int GetDepth() const;
    // The current node is the start of an element.
    bool IsElement() const;
    // ...and one written as an empty element ("<a/>"): no end follows.
    bool IsEmptyElement() const;
    // Parses the current element to its end and gives it whole. Null on an error.
    CXmlNode Expand();

    // Walks the whole document from the start as xmlelement.h describes: a taken element
    // is expanded and made into its record.
    CXmlWalkResult Walk(CXmlElementWalk& walk);

    // The document was not well-formed, could not be read, or the reading was aborted.
    bool Failed() const { return m_bFailed; }
    QString GetError() const;
    // True once a text read from the document was cut because its entity references asked
    // for more than the document's budget.
    bool IsTextBudgetExceeded() const;

private:
    struct CReaderFree {
        void operator()(_xmlTextReader* reader) const;
    };
    struct CSource;

    bool Start(_xmlTextReader* reader, qint64 size);
    // Notes the outcome of a step of the walk; false at the end or on an error.
    bool Moved(int result);

    std::unique_ptr<CSource> m_pSource;        // what the reader reads from: outlives it
    std::unique_ptr<CXmlTextBudget> m_pBudget; // the document points to it: outlives it
    std::unique_ptr<_xmlTextReader, CReaderFree> m_reader;
    bool m_bFailed = false;
    bool m_bBudgetAttached = false;
    QString m_strError;
};
