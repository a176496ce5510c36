/*
 * Drives libxml2's text reader over a file or a memory block and hands the walk the elements it
 * chooses. An open call builds a fresh source and Start creates the budget; Read and Skip then
 * pass libxml2's result through Moved, which attaches the budget to the document and records
 * failure. Walk sits on top: it asks Enter about each element start it meets, and expands a taken
 * one into a record. The reader holds raw pointers into the source, so it has to be destroyed
 * first. A failure sticks until the next open.
 */
#include "framework/core/xmlreader.h"

#include "framework/core/xmlutil.h"

#include <libxml/xmlreader.h>

#include <climits>
#include <deque>

// Held by pointer so that the addresses given to libxml2 (the file source, the bytes, the error
// text) stay fixed while the reader lives.
struct CXmlReader::CSource {
    CXmlFileSource file;
    QByteArray data;
    // The most recent error the parser reported.
    QString strLastError;
};

namespace {

// Warnings are dropped; a later error overwrites an earlier one, so the text Moved picks up is the
// last reported.
void KeepError(void* context, xmlError* error)
{
    if (!error || error->level < XML_ERR_ERROR)
        return;
    *static_cast<QString*>(context) = XmlErrorText(error, QString());
}

// The record of an expanded element, as the SAX walk makes it (xmlelement.cpp); its views
// point into the node and into texts, which hold the texts built from several nodes.
CXmlElement ElementOf(const CXmlNode& node, bool withChildren, std::deque<CXmlUtf8Text>& texts)
{
    // A deque because its elements stay put as it grows: the views already stored in the record
    // and its children must remain good while further texts are added.
    CXmlElement element;
    const CXmlElementName name = node.GetElementName();
    element.localName = name.localName;
    element.namespaceUri = name.namespaceUri;
    element.qualifiedName = node.GetNodeName().toStdString();
    const CXmlAttributeList attributes = node.GetAttributes();
    for (long i = 0; i < attributes.GetLength(); ++i) {
        const CXmlAttribute attribute = attributes.GetItem(i);
        element.attributes.push_back({attribute.GetName().toStdString(), attribute.GetValue().toStdString()});
    }
    if (!withChildren) {
        element.text = texts.emplace_back(node.GetUtf8Text()).View();
        return element;
    }
    // Each child is made without its own children, so the recursion ends one level down; deeper
    // text still counts through the child's GetUtf8Text.
    const CXmlNodeList children = node.GetChildNodes();
    for (long i = 0; i < children.GetLength(); ++i)
        if (const CXmlNode child = children.GetItem(i); child.IsElement())
            element.children.push_back(ElementOf(child, false, texts));
    return element;
}

} // namespace

void CXmlReader::CReaderFree::operator()(_xmlTextReader* reader) const { xmlFreeTextReader(reader); }

CXmlReader::CXmlReader() : m_pSource(std::make_unique<CSource>()) { EnsureXmlInitialised(); }
CXmlReader::~CXmlReader() = default;

bool CXmlReader::OpenFile(const QString& path, const std::atomic<bool>* abort)
{
    // The old reader goes before the source it reads from is replaced.
    m_reader.reset();
    m_pSource = std::make_unique<CSource>();
    CXmlFileSource& file = m_pSource->file;
    file.file.setFileName(path);
    file.abort = abort;
    if (!file.file.open(QIODevice::ReadOnly)) {
        m_bFailed = true;
        m_strError = file.file.errorString();
        return false;
    }
    // The start of the file is looked at for blanks before the declaration.
    file.head = file.file.read(kXmlStartBytes);
    const CXmlBlankRun blanks = BlanksBeforeDeclaration(file.head);
    // ReadXmlFileBlock serves what is left of head before the file, which already stands past
    // these bytes, so the parser sees one unbroken document.
    file.head.remove(blanks.offset, blanks.length);
    const QByteArray name = QFile::encodeName(path);
    // No close callback is given: the QFile in the source closes itself when the source is
    // destroyed.
    return Start(xmlReaderForIO(ReadXmlFileBlock, nullptr, &file, name.constData(), nullptr, kXmlParseOptions),
                 file.file.size());
}

bool CXmlReader::OpenXml(const QByteArray& data, const QString& baseUrl)
{
    m_reader.reset();
    m_pSource = std::make_unique<CSource>();
    // xmlReaderForMemory takes its length as an int, so a larger size could not be passed on.
    if (data.size() > INT_MAX) {
        m_bFailed = true;
        m_strError = QStringLiteral("document too large");
        return false;
    }
    // Kept as a member because the reader goes on reading from these bytes after this call
    // returns.
    m_pSource->data = data;
    const CXmlBlankRun blanks = BlanksBeforeDeclaration(data);
    if (blanks.length > 0)
        m_pSource->data.remove(blanks.offset, blanks.length);
    const QByteArray base = baseUrl.toUtf8();
    return Start(xmlReaderForMemory(m_pSource->data.constData(), static_cast<int>(m_pSource->data.size()),
                                    base.isEmpty() ? nullptr : base.constData(), nullptr, kXmlParseOptions),
                 m_pSource->data.size());
}

bool CXmlReader::Start(_xmlTextReader* reader, qint64 size)
{
    SilenceXmlGenericErrors();
    m_reader.reset(reader);
    m_bFailed = !reader;
    m_bBudgetAttached = false;
    m_strError = reader ? QString() : QStringLiteral("out of memory");
    // For a document of 1000 bytes this allows 8 * 1000 + 1048576 = 1056576 bytes of expanded
    // text.
    m_pBudget = std::make_unique<CXmlTextBudget>(CXmlTextBudget::ForDocumentSize(size));
    if (reader)
        xmlTextReaderSetStructuredErrorHandler(reader, KeepError, &m_pSource->strLastError);
    return reader != nullptr;
}

// Takes libxml2's result: 1 for a node reached, 0 for the end, negative for an error. Only the
// first failure sets the message, and an abort is named ahead of any parser error it may have
// caused.
bool CXmlReader::Moved(int result)
{
    if (result == 1) {
        // The tree exists from the first node on; every node of it finds the budget there.
        if (!m_bBudgetAttached) {
            if (const xmlNode* node = xmlTextReaderCurrentNode(m_reader.get()); node && node->doc) {
                AttachTextBudget(node->doc, m_pBudget.get());
                m_bBudgetAttached = true;
            }
        }
        return true;
    }
    if (result < 0 && !m_bFailed) {
        m_bFailed = true;
        m_strError = m_pSource->file.aborted ? QStringLiteral("aborted")
                     : m_pSource->strLastError.isEmpty() ? QStringLiteral("not well-formed")
                                                         : m_pSource->strLastError;
    }
    return false;
}

bool CXmlReader::Read() { return m_reader && !m_bFailed && Moved(xmlTextReaderRead(m_reader.get())); }

bool CXmlReader::Skip() { return m_reader && !m_bFailed && Moved(xmlTextReaderNext(m_reader.get())); }

// Read gives false both at the end and on an error; m_bFailed tells the two apart.
bool CXmlReader::ReadToEnd()
{
    while (Read()) {
    }
    return !m_bFailed;
}

CXmlNode CXmlReader::GetNode() const
{
    return CXmlNode(m_reader && !m_bFailed ? xmlTextReaderCurrentNode(m_reader.get()) : nullptr);
}

int CXmlReader::GetDepth() const { return m_reader ? xmlTextReaderDepth(m_reader.get()) : -1; }

bool CXmlReader::IsElement() const
{
    return m_reader && xmlTextReaderNodeType(m_reader.get()) == XML_READER_TYPE_ELEMENT;
}

bool CXmlReader::IsEmptyElement() const { return IsElement() && xmlTextReaderIsEmptyElement(m_reader.get()) == 1; }

CXmlNode CXmlReader::Expand()
{
    if (!m_reader || m_bFailed)
        return CXmlNode();
    // Null means the content could not be parsed to the element's end, so it is recorded as a
    // failed step.
    xmlNode* node = xmlTextReaderExpand(m_reader.get());
    if (!node)
        Moved(-1);
    return CXmlNode(node);
}

QString CXmlReader::GetError() const { return m_strError; }

bool CXmlReader::IsTextBudgetExceeded() const { return m_pBudget && m_pBudget->exceeded; }

// Needs a freshly opened reader. Each turn of the loop moves the reader exactly once unless it
// leaves the loop, and more turns false only when no further node could be reached.
CXmlWalkResult CXmlReader::Walk(CXmlElementWalk& walk)
{
    CXmlWalkResult result;
    bool more = Read();
    while (more && walk.GoOn() && !IsTextBudgetExceeded()) {
        if (!IsElement()) {
            more = Read();
            continue;
        }
        const XmlElementAction action = walk.Enter(GetDepth(), GetNode().GetElementName());
        if (action == XmlElementAction::Descend) {
            more = Read();
        } else if (action == XmlElementAction::Skip) {
            more = Skip();
        } else if (action == XmlElementAction::Stop) {
            result.bStopped = true;
            return result;
        } else {
            const CXmlNode node = Expand();
            if (!node)
                break;
            std::deque<CXmlUtf8Text> texts;
            const CXmlElement element = ElementOf(node, action == XmlElementAction::TakeChildren, texts);
            // Texts cut by the budget are not handed on.
            if (IsTextBudgetExceeded())
                break;
            walk.Take(element);
            // The expanded nodes are passed over here, so the record's views are good only until
            // this point; Read would enter the element's content and report it again.
            more = Skip();
        }
    }
    result.bTextBudgetExceeded = IsTextBudgetExceeded();
    // GoOn is asked again after the loop, so a walk that gives up during its last Take counts as
    // stopped even if the document's end was reached.
    result.bStopped = !walk.GoOn();
    result.bRead = !more && !Failed() && !result.bTextBudgetExceeded && !result.bStopped;
    if (Failed())
        result.strError = GetError();
    return result;
}
