// The notes sanitizer: episode notes are HTML from whoever writes a feed. The input is the
// notes in UTF-8. What the sanitizer writes must hold only the allowed elements and
// attributes, the pictures it lists must be the ones it wrote, and the rule that decides
// what an episode keeps must stay within its bound.
#include "fuzzprocess.h"

#include "feed/shownotes.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <QString>
#include <QStringList>

#include <array>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 24> kAllowed{"html", "body", "p",  "br", "b",  "strong",     "i",  "em",
                                                    "u",    "a",    "ul", "ol", "li", "blockquote", "h1", "h2",
                                                    "h3",   "h4",   "h5", "h6", "pre", "code",      "hr", "img"};

std::string_view View(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : std::string_view(); }

// The output read again as HTML: every element allowed (html and body are the parser's own),
// no attribute but a's href and img's src, each an address the sanitizer accepts; the
// pictures those of its img elements.
void CheckOutput(const CShowNotes& notes)
{
    const QByteArray utf8 = notes.strHtml.toUtf8();
    xmlDoc* doc = htmlReadMemory(utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8",
                                 HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    if (!doc) {
        FuzzCheck(notes.strHtml.trimmed().isEmpty(), "the output is HTML");
        return;
    }
    QStringList images;
    // Walked without recursion, as deep as the output goes.
    for (xmlNode* node = xmlDocGetRootElement(doc); node;) {
        if (node->type == XML_ELEMENT_NODE) {
            const std::string_view name = View(node->name);
            bool known = false;
            for (std::string_view allowed : kAllowed)
                known = known || name == allowed;
            FuzzCheck(known, "only allowed elements");
            for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
                const std::string_view attributeName = View(attribute->name);
                xmlChar* value = xmlNodeListGetString(doc, attribute->children, 1);
                const QString text = QString::fromUtf8(View(value).data(), static_cast<qsizetype>(View(value).size()));
                xmlFree(value);
                if (name == "a") {
                    FuzzCheck(attributeName == "href" && !ShowNotesLinkAddress(text).isEmpty(), "a link's address");
                } else if (name == "img") {
                    FuzzCheck(attributeName == "src" && !ShowNotesImageAddress(text).isEmpty(), "a picture's address");
                    if (!images.contains(text))
                        images << text;
                } else {
                    FuzzCheck(false, "no other attribute");
                }
            }
        }
        if (node->children && node->type == XML_ELEMENT_NODE) {
            node = node->children;
            continue;
        }
        while (node && !node->next)
            node = node->parent && node->parent->type == XML_ELEMENT_NODE ? node->parent : nullptr;
        if (node)
            node = node->next;
    }
    xmlFreeDoc(doc);
    FuzzCheck(images == notes.arrImages, "the pictures listed are the ones written");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitFuzzProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const CShowNotes notes = SanitizeShowNotes(html);
    CheckOutput(notes);
    // Sanitized once more, the output holds as little.
    CheckOutput(SanitizeShowNotes(notes.strHtml));
    const QString kept = ShowNotesToKeep(html, QStringLiteral("plain"));
    FuzzCheck(kept.size() <= kMaxShowNotesChars, "kept notes are bounded");
    FuzzCheck(kept.isEmpty() || html.startsWith(kept), "kept notes are the notes as written");
    return 0;
}
