// An episode's notes as its feed writes them (the HTML of content:encoded, or of a
// description with markup), and the safe rich text they are shown as. The HTML comes from
// whoever writes the feed: it is parsed with libxml2's HTML parser (no network, errors
// recovered) and written out again with an allow-list of elements and attributes, so
// nothing that runs, loads by itself or styles the window survives.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The most characters of notes the reader keeps, and the sanitizer reads, of one episode:
// far above real notes (the longest of the fixture feeds is about 30,000), far below what
// a hostile feed could ask the archive (and the memory) to hold for each of its items.
constexpr qsizetype kMaxShowNotesChars = 1 << 18;
// Elements nested deeper than this are written without their tags (their text stays), so
// a depth bomb neither grows the output nor the layout's recursion.
constexpr int kMaxShowNotesDepth = 32;

struct CShowNotes {
    // A fragment of HTML of the allowed elements only: p, br, b, strong, i, em, u, a (an
    // http, https or mailto href only), ul, ol, li, blockquote, h1-h6, pre, code, hr and
    // img (an http or https src only); tables come as one paragraph per row. Text escaped.
    QString strHtml;
    // The addresses of its pictures, in document order, each once: nothing loads them until
    // the user asks.
    QStringList arrImages;
};

CShowNotes SanitizeShowNotes(QStringView html);

// An address a link or a picture of the notes may have: http and https with a host, and
// for links also mailto. The address in its encoded form; empty when refused.
QString ShowNotesLinkAddress(QStringView href);
QString ShowNotesImageAddress(QStringView src);

// What of an item's notes (html) the episode keeps, given the plain text of its description:
// nothing when the notes say no more than that text (no formatting beyond paragraphs and
// line breaks, and the same text once the markup is removed), or when they are longer than
// kMaxShowNotesChars (the plain description, which is whole, shows then); else the notes.
QString ShowNotesToKeep(QString html, const QString& plainText);
// The same for notes that are the item's description itself, whose plain text is what
// CPodcast::CleanFeedText makes of them: kept when they have formatting beyond paragraphs
// and line breaks.
QString DescriptionNotesToKeep(QString html);
