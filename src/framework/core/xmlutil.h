// Everything that touches libxml2's own strings and handles: conversion of xmlChar text
// (always UTF-8) to QString, the owners that free libxml2 allocations, and the one-time
// initialisation of the library. Only the XML DOM's implementation includes this file, so
// libxml2's headers stay out of the rest of the system.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlstring.h>

#include <QString>
#include <memory>
#include <string_view>

// Initialises libxml2 for the process (idempotent, thread-safe). libxml2 wants this done
// before parsers run on several threads at once.
void EnsureXmlInitialised();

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

QString XmlToQString(std::string_view utf8);
inline QString XmlToQString(const xmlChar* text) { return XmlToQString(XmlView(text)); }
// Trimmed of XML white space on both ends, converted in one step.
inline QString XmlToTrimmedQString(std::string_view utf8) { return XmlToQString(TrimXmlSpace(utf8)); }
