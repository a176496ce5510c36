// Everything that touches libxml2's own strings and handles: conversion of xmlChar text
// (always UTF-8) to QString, the owners that free libxml2 allocations, the one-time
// initialisation of the library, and what the DOM and the streaming reader share (parse
// options, the local file source, error texts, the entity expansion budget). Only the XML
// layer's implementation includes this file, so libxml2's headers stay out of the rest of
// the system.
#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlstring.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <memory>
#include <string_view>

// Initialises libxml2 for the process (idempotent, thread-safe). libxml2 wants this done
// before parsers run on several threads at once.
void EnsureXmlInitialised();
// Keeps the errors libxml2 reports outside any parser context (input it cannot convert)
// from being printed, on the calling thread: parse errors are kept and returned instead.
void SilenceXmlGenericErrors();

struct CXmlCharFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
struct CXmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct CXmlParserCtxtFree {
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// A libxml2-allocated string, freed with xmlFree.
using CXmlCharPtr = std::unique_ptr<xmlChar, CXmlCharFree>;
using CXmlDocPtr = std::unique_ptr<xmlDoc, CXmlDocFree>;
using CXmlParserCtxtPtr = std::unique_ptr<xmlParserCtxt, CXmlParserCtxtFree>;

inline std::string_view XmlView(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// XML white space: space, tab, carriage return, line feed (nothing else counts in XML).
inline bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsXmlBlank(std::string_view text);
// The text without leading and trailing XML white space.
std::string_view TrimXmlSpace(std::string_view text);

// libxml2's own limit for one text node without XML_PARSE_HUGE; node text built from
// several nodes or from entity references is held to the same bound.
constexpr size_t kMaxXmlNodeText = 10000000;

QString XmlToQString(std::string_view utf8);
inline QString XmlToQString(const xmlChar* text) { return XmlToQString(XmlView(text)); }

// Parse options for documents from anywhere. No entity substitution and no DTD loading are
// libxml2's defaults and stay so; its size and depth limits stay on (no XML_PARSE_HUGE).
// NOBLANKS lets the parser skip the white-space-only text it can tell is not content (a
// run of blanks before a tag, outside mixed content); those are a subset of the text nodes
// the DOM hides anyway, so what it shows is the same, with less memory.
constexpr int kXmlParseOptions = XML_PARSE_NONET     // never fetch anything
                                 | XML_PARSE_COMPACT // small text nodes inline: less memory
                                 | XML_PARSE_NOBLANKS
                                 | XML_PARSE_NOERROR | XML_PARSE_NOWARNING; // errors are returned, not printed

// The same safety for HTML pages (the HTML parser knows HTML's own character names only).
constexpr int kHtmlParseOptions = HTML_PARSE_NONET | HTML_PARSE_COMPACT | HTML_PARSE_NOBLANKS | HTML_PARSE_NOERROR |
                                  HTML_PARSE_NOWARNING;

// "line 3: Opening and ending tag mismatch..." for a parser error; fallback without one.
QString XmlErrorText(const xmlError* error, const QString& fallback);

// A local file read block by block for a parser, checking the abort flag before each block.
// The bytes of head, when there are any, come first; the file follows from where it stands.
struct CXmlFileSource {
    QFile file;
    const std::atomic<bool>* abort = nullptr;
    bool aborted = false;
    QByteArray head;
};
// An xmlInputReadCallback over a CXmlFileSource.
int ReadXmlFileBlock(void* source, char* buffer, int len);

// The white space that a document puts before its XML declaration, which XML wants first:
// real feeds begin with a blank line now and then. An optional UTF-8 byte order mark may
// come before the blanks. Only the document's first kXmlStartBytes are looked at. Returns the
// blanks' offset and length (0 when there are none).
constexpr qsizetype kXmlStartBytes = 4096;
struct CXmlBlankRun {
    qsizetype offset = 0;
    qsizetype length = 0;
};
CXmlBlankRun BlanksBeforeDeclaration(QByteArrayView start);

// The entity expansion budget of one document: how many bytes of UTF-8 text its nodes may
// still produce from entity references, summed over every node text and attribute value
// read from it. A text that would go past it is cut and the budget marks itself exceeded.
// The document's _private field (which libxml2 leaves to applications) points to it, so
// every node finds the budget of its document.
struct CXmlTextBudget {
    size_t remaining = 0;
    bool exceeded = false;

    // Eight times the document's size and a megabyte more: far beyond what real documents
    // expand to, far below what a few kilobytes of nested references can ask for.
    static CXmlTextBudget ForDocumentSize(qint64 bytes)
    {
        return {static_cast<size_t>(bytes < 0 ? 0 : bytes) * 8 + (size_t{1} << 20), false};
    }
};
inline void AttachTextBudget(xmlDoc* doc, CXmlTextBudget* budget)
{
    if (doc)
        doc->_private = budget;
}
inline CXmlTextBudget* TextBudgetOf(const xmlNode* node)
{
    return node && node->doc ? static_cast<CXmlTextBudget*>(node->doc->_private) : nullptr;
}
