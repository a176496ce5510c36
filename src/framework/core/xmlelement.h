// A document read as a stream of chosen elements, without a tree: the caller's walk is told
// of each element start (depth and name) and says whether to look inside it, to pass over
// it, or to take it whole as a CXmlElement record (its text, or its child elements one
// level down with their attributes and texts). A document of any length is thus read in
// the memory of its largest taken element.
//
// Every document is read by libxml2's SAX2 push parser and builds no node at all, whether
// it arrives in blocks (a file, a transfer's body as it comes in: CXmlStreamWalk) or whole.
// HTML's character names ("&nbsp;", "&eacute;") read as their characters where the document
// does not declare them.
// Entities a DOCTYPE declares are resolved within one expansion budget for the whole
// document (see CXmlTextBudget): what they produce, read or passed over, is held to eight
// times the document's size and a megabyte more.
//
// The parse follows the DOM's safety rules (xmldom.h): no network access, no DTD or
// external entity loading, libxml2's size and depth limits, errors kept rather than printed,
// white space before the XML declaration passed over. A record's texts are what
// CXmlNode::GetUtf8Text gives for the same element: all the text inside, references
// resolved, white-space-only text nodes left out, trimmed.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The name of an element as the parser reports it.
struct CXmlElementName {
    std::string_view prefix; // empty without one
    std::string_view localName;
    std::string_view namespaceUri; // empty when the name is in no namespace
    // The value of the element's xml:base attribute (references resolved); empty without one.
    std::string_view xmlBase;

    // The qualified name as written ("itunes:duration") equals qualifiedName.
    bool IsNamed(std::string_view qualifiedName) const;
    // An element of that namespace with that local name, whatever prefix it is written with.
    bool IsNamedNs(std::string_view uri, std::string_view local) const
    {
        return namespaceUri == uri && localName == local;
    }
};

struct CXmlAttributeValue {
    std::string name; // qualified, as written
    std::string value; // UTF-8, normalised by the parser, references resolved
};

// The most children of a child that an element taken for its children keeps.
constexpr size_t kMaxGrandchildren = 4096;

// One element taken whole (UTF-8 throughout). The views point into the parser's own
// names and texts: they are valid while the walk's Take runs.
struct CXmlElement {
    std::string qualifiedName;
    std::string_view localName;
    std::string_view namespaceUri;
    std::vector<CXmlAttributeValue> attributes;
    // Taken for its text: the element's text. Taken for its children: empty.
    std::string_view text;
    // Taken for its children: the child elements in document order, each with its name,
    // attributes and text (what lies deeper counts only for those texts). A child the walk
    // keeps whole (CXmlElementWalk::KeepsChildrenOf) has its own child elements here too, at
    // most kMaxGrandchildren, with their names and attributes but no texts.
    std::vector<CXmlElement> children;

    bool IsNamed(std::string_view name) const { return qualifiedName == name; }
    bool IsNamedNs(std::string_view uri, std::string_view local) const
    {
        return namespaceUri == uri && localName == local;
    }
    // The prefix it is written with; empty without one.
    std::string_view Prefix() const
    {
        const size_t n = qualifiedName.size() > localName.size() ? qualifiedName.size() - localName.size() - 1 : 0;
        return std::string_view(qualifiedName).substr(0, n);
    }
    // The value of the first attribute of that qualified name; null when there is none.
    const std::string* Attribute(std::string_view name) const;
    QString Text() const { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
};

// What the reader does with an element whose start the walk was told of.
enum class XmlElementAction {
    Descend,      // the walk is told of the elements inside it
    Skip,         // nothing inside it is looked at
    TakeText,     // taken as a record with its text, once it has ended
    TakeChildren, // taken as a record with its child elements, once it has ended
    Stop,         // the read ends here, unfinished (CXmlWalkResult::bStopped)
};

class CXmlElementWalk {
public:
    virtual ~CXmlElementWalk() = default;
    // An element starts at depth (0 for the document element). An element of a lesser or
    // equal depth than an earlier one means that one has ended.
    virtual XmlElementAction Enter(int depth, const CXmlElementName& name) = 0;
    // An element entered with TakeText or TakeChildren, whole.
    virtual void Take(const CXmlElement& element) = 0;
    // A child of an element entered with TakeChildren starts: true keeps its own child
    // elements in its record as well (a group of alternatives, each told by its
    // attributes). The name's xmlBase is empty here: the record's attributes hold it.
    virtual bool KeepsChildrenOf(const CXmlElementName& /*child*/) const { return false; }
    // Asked as the read goes: false ends it, unfinished.
    virtual bool GoOn() const = 0;
};

struct CXmlWalkResult {
    // The whole document was read and is well-formed.
    bool bRead = false;
    // The walk ended the read (XmlElementAction::Stop, or GoOn() false).
    bool bStopped = false;
    // The read ended because the document's entity references asked for more text than
    // its budget (only a document with a DOCTYPE can have any).
    bool bTextBudgetExceeded = false;
    // It was not read because it holds bytes that are not characters of its encoding (the
    // one it declares, UTF-8 when it declares none, or the one it was read in).
    bool bNotInItsEncoding = false;
    // Why it was not read ("line 3: ...", "aborted"); empty when it was.
    QString strError;
};

// The encoding a document is read in beyond what it says itself: name is an encoding as
// libxml2 names it ("ISO-8859-1", "windows-1252"). Without bOverride it is the encoding its
// transport gave (an HTTP charset), used when the document declares none (no byte order
// mark, no encoding in its XML declaration); with bOverride it is used whatever the
// document declares.
struct CXmlCharset {
    QByteArray name;
    bool bOverride = false;
};

// A walk over a document given in blocks as they arrive: the walk runs as they come.
class CXmlStreamWalk {
public:
    // name only names the document in error texts; size, when known (else -1), sets the
    // entity budget from the start.
    CXmlStreamWalk(CXmlElementWalk& walk, const QString& name, qint64 size = -1, const CXmlCharset& charset = {});
    ~CXmlStreamWalk();
    CXmlStreamWalk(const CXmlStreamWalk&) = delete;
    CXmlStreamWalk& operator=(const CXmlStreamWalk&) = delete;

    // Parses the next bytes of the document. False once the parse has ended (the document
    // failed, or the walk stopped it): what follows is not looked at.
    bool Feed(QByteArrayView bytes);
    // The document has ended; readError, when set, says why it ended early (the walk
    // fails with it).
    CXmlWalkResult Finish(const QString& readError = {});

private:
    struct CState;
    bool Parse(const char* bytes, qsizetype len, bool last);
    std::unique_ptr<CState> m;
};

// Walks a local file (a plain path), read block by block; while abort is set, reading
// stops and the walk fails with "aborted".
CXmlWalkResult WalkXmlFile(const QString& path, CXmlElementWalk& walk, const std::atomic<bool>* abort = nullptr,
                           const CXmlCharset& charset = {});
// Walks a document held in memory; baseUrl only names it in error texts.
CXmlWalkResult WalkXml(const QByteArray& data, const QString& baseUrl, CXmlElementWalk& walk,
                       const CXmlCharset& charset = {});
