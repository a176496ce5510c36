/*
 * Runs the streaming XML walk over a whole buffer, over a file and over small pieces, and checks
 * that all three give the same outcome. The walk asks its CXmlElementWalk what to do with an
 * element through Enter, and hands the ones chosen to Take with their text, attributes and
 * children. CRecordingWalk turns these calls into lines of text, and the Walk helpers copy them
 * into a CWalked next to the result, so expectations are plain strings. The remaining tests cover
 * encodings, HTML character names, entities and their budget, aborts, and the limits on what is
 * kept of grandchildren.
 */
#include "framework/core/xmlelement.h"

#include "testfile.h"
#include "xmlcases.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A walk that takes elements by their local name: "take" with its children, "text" with
// its text, "skip" is passed over, anything else is looked into; a child "keep" of a taken
// element keeps its own children. Each taken element is noted as one line.
class CRecordingWalk : public CXmlElementWalk {
public:
    XmlElementAction Enter(int depth, const CXmlElementName& name) override
    {
        // Noted before the name is judged, so skipped elements and the one that stops the walk are
        // in the list too. The name is converted with its length and need not end in a zero byte.
        starts << QString::number(depth) + ":" + QString::fromUtf8(name.localName.data(), name.localName.size());
        if (name.localName == "take")
            return XmlElementAction::TakeChildren;
        if (name.localName == "text")
            return XmlElementAction::TakeText;
        if (name.localName == "skip")
            return XmlElementAction::Skip;
        if (name.localName == "stop")
            return XmlElementAction::Stop;
        // Going deeper is the default, so an element to be taken is found at whatever depth it
        // stands, unless something above it was skipped or taken.
        return XmlElementAction::Descend;
    }
    void Take(const CXmlElement& element) override
    {
        // Everything is copied into a string here, so nothing in the record refers to the element
        // after the call. For <take a='1'><e/></take> the line is "take{} a=1 '' [e{} '']".
        QString line = Describe(element);
        for (const CXmlElement& child : element.children) {
            line += " [" + Describe(child);
            // Grandchildren are there only for a child that KeepsChildrenOf accepted; for the
            // others this loop adds nothing.
            for (const CXmlElement& grandchild : child.children)
                line += " <" + Describe(grandchild) + ">";
            line += "]";
        }
        taken << line;
    }
    // Compares the local name only, so m:keep is accepted like keep.
    bool KeepsChildrenOf(const CXmlElementName& child) const override { return child.localName == "keep"; }
    bool GoOn() const override { return true; }

    QStringList starts;
    QStringList taken;

private:
    static QString Describe(const CXmlElement& e)
    {
        // Name, namespace in braces, attributes as name=value, then the text in quotes. The braces
        // are empty for an element without a namespace and also for one whose prefix is
        // undeclared.
        QString text = QString::fromStdString(e.qualifiedName) + "{" +
                       QString::fromUtf8(e.namespaceUri.data(), e.namespaceUri.size()) + "}";
        for (const CXmlAttributeValue& a : e.attributes)
            text += " " + QString::fromStdString(a.name) + "=" + QString::fromStdString(a.value);
        return text + " '" + e.Text() + "'";
    }
};

struct CWalked {
    CXmlWalkResult result;
    QStringList starts;
    QStringList taken;
};

CWalked WalkMemory(const QByteArray& xml)
{
    CRecordingWalk walk;
    // The walk runs inside this initializer, and its record is copied only afterwards. Filling all
    // three members here would tie the result to the order in which they are evaluated.
    CWalked walked{WalkXml(xml, QString(), walk), {}, {}};
    walked.starts = walk.starts;
    walked.taken = walk.taken;
    return walked;
}

CWalked WalkFile(const QString& path)
{
    CRecordingWalk walk;
    CWalked walked{WalkXmlFile(path, walk), {}, {}};
    walked.starts = walk.starts;
    walked.taken = walk.taken;
    return walked;
}

// The same document fed in pieces as a transfer delivers them: every token, character and
// line end of a small document straddles some piece's end.
CWalked WalkInPieces(const QByteArray& xml)
{
    // Small documents go in 3 bytes at a time. Large ones use an odd size just under 64 KB, so
    // that the ends of the pieces drift against blocks of a round size while the test stays quick:
    // 700000 bytes make 11 pieces.
    const qsizetype piece = xml.size() > 100000 ? 65521 : 3;
    CRecordingWalk walk;
    // The stream keeps working with this walk until Finish, so the walk is declared first and
    // outlives it.
    CXmlStreamWalk stream(walk, QString());
    for (qsizetype at = 0; at < xml.size(); at += piece)
        stream.Feed(QByteArrayView(xml).sliced(at, std::min(piece, xml.size() - at)));
    // An error found while feeding is reported here, as nothing looks at the stream between
    // pieces. For an empty document the loop does not run and Finish alone has to report the
    // failure.
    CWalked walked{stream.Finish(), {}, {}};
    walked.starts = walk.starts;
    walked.taken = walk.taken;
    return walked;
}

// The same outcome; for a document that was read, the same elements seen and taken (of
// one that failed, what was walked before the failure is dropped by every caller).
void ExpectSameWalk(const CWalked& a, const CWalked& b)
{
    // Strings are compared as std::string so that a failed check prints readable text.
    EXPECT_EQ(a.result.bRead, b.result.bRead);
    EXPECT_EQ(a.result.bStopped, b.result.bStopped);
    EXPECT_EQ(a.result.strError.toStdString(), b.result.strError.toStdString());
    if (!a.result.bRead)
        return;
    EXPECT_EQ(a.starts.join('\n').toStdString(), b.starts.join('\n').toStdString());
    EXPECT_EQ(a.taken.join('\n').toStdString(), b.taken.join('\n').toStdString());
}

QByteArray Utf16Le(const QString& text)
{
    // The byte order mark for little-endian text. The string's own 16-bit units follow as they lie
    // in memory, two bytes for each.
    QByteArray bytes("\xFF\xFE");
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

QByteArray Nested(int depth, const QByteArray& inner)
{
    // Nested(2, "x") gives <n><n>x</n></n>.
    return QByteArray("<n>").repeated(depth) + inner + QByteArray("</n>").repeated(depth);
}

} // namespace

// A document walks the same whole and in pieces, the texts' white-space rules included.
TEST(XmlElementWalk, ADocumentWalksTheSameWholeAndInPieces)
{
    const QByteArray bigCData = QByteArray(700000, 'c'); // several parser blocks
    QByteArray manyAttributes = "<take><e";
    // Writes a0='v0' up to a2999='v2999' into a single tag, which makes a start tag far longer
    // than a usual one.
    for (int i = 0; i < 3000; ++i)
        manyAttributes += " a" + QByteArray::number(i) + "='v" + QByteArray::number(i) + "'";
    manyAttributes += "/></take>";
    // The checks after the loop pick rows 3, 6 and 10 by number, so a new row belongs at the end
    // of the table or those numbers have to change.
    struct Case {
        const char* name;
        QByteArray xml;
        const char* firstTaken; // the first line taken; null: do not check
    } cases[] = {
        {"texts of children, deeper text included",
         "<r><take a='1'><title> T &amp; <b>bold</b> end </title>between<e/></take></r>",
         "take{} a=1 '' [title{} 'T & bold end'] [e{} '']"},
        {"white-space-only text nodes are left out, CDATA is not",
         "<r><text>  <![CDATA[ ]]>  x <!--c--> <?pi p?> y\n</text></r>", "text{} 'x  y'"},
        {"references in texts and attributes",
         "<r><take><e u='a&amp;b&#38;c&#x26;d&amp;#38;e&lt;&quot;' w='t\tn\nx'>a&lt;b&#233;&#x1F399;</e></take></r>",
         "take{} '' [e{} u=a&b&c&d&#38;e<\" w=t n x 'a<b\xc3\xa9\xf0\x9f\x8e\x99']"},
        {"a CDATA section across blocks",
         "<r><text>a<![CDATA[" + bigCData + "]]>b</text></r>", nullptr},
        {"a text across blocks", "<r><text>" + QByteArray(600000, 't') + "&amp;</text></r>", nullptr},
        {"prefixes: declared, default and undeclared",
         "<r xmlns='urn:d' xmlns:i='urn:i'><take><i:e x:a='1' i:b='2'>v</i:e><f/><u:g/></take></r>",
         "take{urn:d} '' [i:e{urn:i} x:a=1 i:b=2 'v'] [f{urn:d} ''] [u:g{} '']"},
        {"a child kept whole: the names and attributes of its children, not deeper",
         "<r xmlns:m='urn:m'><take><m:keep a='1'>x<m:alt u='1'>t1</m:alt><alt u='2'><deeper d='1'/></alt>y</m:keep>"
         "<other><alt u='3'/></other></take><text><keep><alt/></keep>t</text></r>",
         "take{} '' [m:keep{urn:m} a=1 'xt1y' <m:alt{urn:m} u=1 ''> <alt{} u=2 ''>] [other{} '']"},
        {"skipped, stopped and nested", "<r><skip><take/></skip><a><take><take>i</take></take></a><stop/><take/></r>",
         "take{} '' [take{} 'i']"},
        {"attribute-heavy", "<r>" + manyAttributes + "</r>", nullptr},
        {"deep nesting within limits", "<r><text>" + Nested(200, "deep") + "</text></r>", "text{} 'deep'"},
        {"deep nesting past the parser's limit", "<r><text>" + Nested(300, "deep") + "</text></r>", nullptr},
        {"a text past libxml2's limit for one text node", "<r><skip>" + QByteArray(10000001, 't') + "</skip></r>", nullptr},
        {"a CDATA section past that limit", "<r><text><![CDATA[" + QByteArray(10000001, 't') + "]]></text></r>", nullptr},
        {"a Latin-1 document", "<?xml version='1.0' encoding='ISO-8859-1'?><r><text>caf\xe9</text></r>",
         "text{} 'caf\xc3\xa9'"},
        {"blanks before the declaration", "\xEF\xBB\xBF\n\n<?xml version='1.0'?><r><text>x</text></r>", "text{} 'x'"},
        {"a UTF-16 document", Utf16Le(QString::fromUtf8("<?xml version='1.0' encoding='UTF-16'?><r><text>\xce\xb1\xce\xb2</text></r>")),
         "text{} '\xce\xb1\xce\xb2'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The walk over the whole buffer is the reference; the pieces are compared with it, and
        // only this one is held against the expected line. Rows that fail to parse take part as
        // well, since both ways must fail with the same message.
        const CWalked sax = WalkMemory(c.xml);
        ExpectSameWalk(sax, WalkInPieces(c.xml));
        if (c.firstTaken) {
            // Ends the test before front() is called on an empty list.
            ASSERT_FALSE(sax.taken.isEmpty());
            EXPECT_EQ(sax.taken.front().toStdString(), c.firstTaken);
        }
    }
    const CWalked cdata = WalkMemory(cases[3].xml);
    ASSERT_EQ(cdata.taken.size(), 1);
    // 11 characters surround the CDATA: "text{} '" is 8, the a before it, the b after it and the
    // closing quote are 3. No part of the section may be lost or doubled where blocks meet.
    EXPECT_EQ(cdata.taken.front().size(), 11 + bigCData.size());
    // Row 10 nests 300 elements and is refused, while row 9 with 200 is read. Without this check
    // the loop would only show that both ways agree.
    EXPECT_FALSE(WalkMemory(cases[10].xml).result.bRead);
    // Inside an element taken for its text nothing is kept.
    EXPECT_EQ(WalkMemory(cases[6].xml).taken.value(1).toStdString(), "text{} 't'");
}

TEST(XmlElementWalk, DocumentsThatAreNotWellFormedFailAlikeFromAFileAndFromMemory)
{
    QTemporaryDir dir;
    // One file, written anew for each document, so the three ways of reading see the same bytes.
    const QString path = dir.filePath("bad.xml");
    // The table shared with the DOM tests comes first, then documents that are tried on the
    // streaming walk only. The last one holds zero bytes, so its length is given explicitly.
    QList<QByteArray> documents;
    for (const char* xml : kNotWellFormedXml)
        documents << QByteArray(xml);
    documents << "<r><text>&eacutex;</text></r>" // a name neither a DTD nor HTML declares
              << "<r><take><e a='1' a='2'/></take></r>" // an attribute twice
              << "<r></r>\n<!DOCTYPE r>"        // a DOCTYPE after the document element
              << QByteArray("<\0\0\0\0 ", 6);   // UCS-4 by its start, then bytes that do not convert
    for (const QByteArray& xml : documents) {
        SCOPED_TRACE(xml.left(60).toStdString());
        const CWalked fromMemory = WalkMemory(xml);
        EXPECT_FALSE(fromMemory.result.bRead);
        // The message is also compared between the three ways below, so where a piece ends must
        // not change what the user is told.
        EXPECT_FALSE(fromMemory.result.strError.isEmpty());
        ExpectSameWalk(fromMemory, WalkInPieces(xml));
        ASSERT_TRUE(WriteTestFile(path, xml));
        ExpectSameWalk(WalkFile(path), fromMemory);
    }
    // A file that cannot be opened is reported like a document that cannot be read: through the
    // result, with a message.
    const CWalked absent = WalkFile(dir.filePath("absent.xml"));
    EXPECT_FALSE(absent.result.bRead);
    EXPECT_FALSE(absent.result.strError.isEmpty());
}

TEST(XmlElementWalk, HtmlCharacterNamesReadAsTheirCharacters)
{
    // A name is resolved once only: "&amp;eacute;" becomes the text "&eacute;" and stays so. In
    // the last case the entity's declaration turns "&#38;eacute;" into "&eacute;", which is then
    // resolved when &e; is used, in the attribute and in the text.
    struct Case {
        const char* xml;
        const char* taken;
    } cases[] = {
        {"<r><text>caf&eacute;&nbsp;&hellip;</text></r>", "text{} 'caf\u00e9\u00a0\u2026'"},
        {"<r><take><e a='caf&eacute; &amp;eacute; &#38;nbsp;'>&euro;</e></take></r>",
         "take{} '' [e{} a=caf\u00e9 &eacute; &nbsp; '\u20ac']"},
        // A declared entity of the same name is the document's own.
        {"<!DOCTYPE r [<!ENTITY eacute 'E'>]><r><take><e a='&eacute;&nbsp;'>&eacute;&nbsp;</e></take></r>",
         "take{} '' [e{} a=E\u00a0 'E\u00a0']"},
        {"<r><text><![CDATA[&nbsp;]]></text></r>", "text{} '&nbsp;'"},
        // Inside a declared entity's text, in its text and in its attribute values alike.
        {"<!DOCTYPE r [<!ENTITY e '<e a=\"&#38;eacute;\">&#38;eacute;</e>'>]><r><take>&e;</take></r>",
         "take{} '' [e{} a=\u00e9 '\u00e9']"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const CWalked walked = WalkMemory(c.xml);
        EXPECT_TRUE(walked.result.bRead) << walked.result.strError.toStdString();
        // The whole list is compared, so an element taken twice or one too many fails as well.
        EXPECT_EQ(walked.taken, QStringList{QString::fromUtf8(c.taken)});
        ExpectSameWalk(WalkInPieces(c.xml), walked);
    }
}

TEST(XmlElementWalk, ADocumentNotInItsEncodingSaysSoAndReadsInAnother)
{
    const QByteArray latin1 = "<r><text>caf\xe9</text></r>";
    // Not UTF-8, which a document that declares nothing is read in.
    CRecordingWalk failed;
    const CXmlWalkResult first = WalkXml(latin1, QString(), failed);
    EXPECT_FALSE(first.bRead);
    // This flag lets a caller tell a wrong encoding from broken markup and try again with another
    // CXmlCharset, as the cases below do.
    EXPECT_TRUE(first.bNotInItsEncoding);
    // Read in an encoding it does not declare; one it declares comes first unless overridden.
    struct Case {
        QByteArray xml;
        // A name and whether it overrides the document's own declaration. With false, a declared
        // UTF-8 still wins and the document fails; with true, the given name is used in its place.
        CXmlCharset charset;
        bool read;
        // In the case declared as ISO-8859-1, the bytes C3 A9 have to read as two characters. They
        // would be a single one in UTF-8, which is offered but does not override the declaration.
        const char* text;
    } cases[] = {
        {latin1, {"ISO-8859-1", false}, true, "caf\u00e9"},
        {"<?xml version='1.0' encoding='UTF-8'?>" + latin1, {"ISO-8859-1", false}, false, ""},
        {"<?xml version='1.0' encoding='UTF-8'?>" + latin1, {"windows-1252", true}, true, "caf\u00e9"},
        {"<?xml version='1.0' encoding='ISO-8859-1'?><r><text>\xc3\xa9</text></r>", {"UTF-8", false}, true,
         "\u00c3\u00a9"},
        {latin1, {"no-such-encoding", false}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml.toStdString() + " in " + c.charset.name.toStdString());
        // A new walk for each case, because a record left from an earlier one would add to the
        // list compared below.
        CRecordingWalk walk;
        const CXmlWalkResult result = WalkXml(c.xml, QString(), walk, c.charset);
        EXPECT_EQ(result.bRead, c.read);
        if (c.read)
            EXPECT_EQ(walk.taken, QStringList{"text{} '" + QString::fromUtf8(c.text) + "'"});
        else
            EXPECT_TRUE(result.bNotInItsEncoding);
    }
    // A document that fails for another reason does not say so.
    CRecordingWalk other;
    // The closing tag does not match, but every byte is valid UTF-8, so trying another encoding
    // would not help.
    EXPECT_FALSE(WalkXml("<r><text>x</r>", QString(), other).bNotInItsEncoding);
}

TEST(XmlElementWalk, ADocumentWithADoctypeIsReadWithItsEntities)
{
    QTemporaryDir dir;
    // In the nested case, a reads as "A&" and b as two of those and "<", so &b; gives "A&A&<". The
    // attribute adds two more ampersands from &amp; and &#38;, which makes "[A&A&<&&]".
    struct Case {
        const char* name;
        QByteArray xml;
        const char* taken;
    } cases[] = {
        {"an internal subset", "<!DOCTYPE r [<!ENTITY e 'E&amp;'>]><r><text>a&e;b</text></r>", "text{} 'aE&b'"},
        {"after blanks, without a declaration", " \n\t<!DOCTYPE r [<!ENTITY e 'E'>]><r><take><x v='&e;'/></take></r>",
         "take{} '' [x{} v=E '']"},
        {"references nested, in texts and attributes",
         "<!DOCTYPE r [<!ENTITY a 'A&#38;#38;'><!ENTITY b '&a;&a;&#38;#x3c;'>]><r><take v='[&b;&amp;&#38;]'><t>x&b;y</t></take></r>",
         "take{} v=[A&A&<&&] '' [t{} 'xA&A&<y']"},
        {"after the declaration, naming an external subset that is never loaded",
         "<?xml version='1.0'?><!DOCTYPE r SYSTEM 'http://evil.example/r.dtd'><r><text>t</text></r>", "text{} 't'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("doctype.xml");
        ASSERT_TRUE(WriteTestFile(path, c.xml));
        // All three ways run before the loop body starts, each with a record of its own, and are
        // held to the same expectation.
        for (const CWalked& walked : {WalkMemory(c.xml), WalkFile(path), WalkInPieces(c.xml)}) {
            EXPECT_TRUE(walked.result.bRead) << walked.result.strError.toStdString();
            EXPECT_EQ(walked.taken, QStringList({QString::fromUtf8(c.taken)}));
            EXPECT_EQ(walked.starts.front(), "0:r"); // nothing was walked twice
        }
    }
}

TEST(XmlElementWalk, EntityTextIsHeldToOneBudgetForTheWholeDocument)
{
    // An internal entity of 1000 characters, referenced refs times in each of the elements'
    // texts and in one attribute. The budget of these documents is a little over 1 MB (8
    // times a few kilobytes and 1 MB); a skipped element's text counts as much as a taken one.
    struct Case {
        const char* name;
        int refs;
        int elements;
        const char* element;
        bool exceeded;
    } cases[] = {
        {"a few hundred kilobytes in all", 100, 3, "text", false},
        {"one text past the budget", 1200, 1, "text", true},
        {"each text within, together past it", 400, 3, "text", true},
        {"texts passed over, together past it", 400, 3, "skip", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray refs;
        for (int i = 0; i < c.refs; ++i)
            refs += "&e;";
        // The entity is declared once and each use costs 3 bytes, so the documents stay at a few
        // kilobytes while their expanded text passes a megabyte.
        QByteArray xml = "<!DOCTYPE r [<!ENTITY e '" + QByteArray(1000, 'x') + "'>]><r>";
        for (int i = 0; i < c.elements; ++i)
            xml += QByteArray("<") + c.element + ">" + refs + "</" + c.element + ">";
        xml += "<take><a v='" + refs + "'/></take></r>";
        for (const CWalked& walked : {WalkMemory(xml), WalkInPieces(xml)}) {
            EXPECT_EQ(walked.result.bTextBudgetExceeded, c.exceeded);
            // Going past the budget fails the whole read; unlike the DOM, the walk does not return
            // shortened text as a success.
            EXPECT_EQ(walked.result.bRead, !c.exceeded) << walked.result.strError.toStdString();
            if (c.exceeded)
                continue;
            // One line for each text element and one for the take at the end, which holds the
            // attribute.
            ASSERT_EQ(walked.taken.size(), c.elements + 1);
            // The literal is the line with an empty value, 21 characters long. With 100 references
            // the whole line must be 100021, so the expansion in an attribute is complete.
            EXPECT_EQ(walked.taken.back().size(), QString("take{} '' [a{} v= '']").size() + 1000 * c.refs);
        }
    }
}

TEST(XmlElementWalk, AnAbortedFileWalkFails)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.xml");
    ASSERT_TRUE(WriteTestFile(path, "<r><text>x</text></r>"));
    // Set before the walk starts, with a file that is well-formed, so that the failure can only
    // come from the flag.
    std::atomic<bool> abort{true};
    CRecordingWalk walk;
    const CXmlWalkResult result = WalkXmlFile(path, walk, &abort);
    EXPECT_FALSE(result.bRead);
    // The exact text matters here: it tells an abort from a document that could not be read.
    EXPECT_EQ(result.strError, "aborted");
    EXPECT_TRUE(walk.taken.isEmpty());
}

// A child of a child kept whole keeps its name and attributes (chapter marks are written
// so), not its text or anything deeper, which count only for the child's text; a child
// holds at most kMaxGrandchildren of them.
TEST(XmlElementWalk, GrandchildrenKeepTheirNamesAndAttributes)
{
    // Notes one line for each child of a taken element, followed by its grandchildren. It differs
    // from CRecordingWalk in that it marks a grandchild that carries text or children of its own.
    struct CGrandchildWalk : CXmlElementWalk {
        XmlElementAction Enter(int, const CXmlElementName& name) override
        {
            return name.localName == "take" ? XmlElementAction::TakeChildren : XmlElementAction::Descend;
        }
        bool KeepsChildrenOf(const CXmlElementName& child) const override { return child.localName == "list"; }
        void Take(const CXmlElement& element) override
        {
            for (const CXmlElement& child : element.children) {
                QStringList line{QString::fromStdString(child.qualifiedName) + " '" + child.Text() + "'"};
                for (const CXmlElement& grandchild : child.children) {
                    QString text = QString::fromStdString(grandchild.qualifiedName) + "{" +
                                   QString::fromUtf8(grandchild.namespaceUri.data(), grandchild.namespaceUri.size()) + "}";
                    for (const CXmlAttributeValue& a : grandchild.attributes)
                        text += " " + QString::fromStdString(a.name) + "=" + QString::fromStdString(a.value);
                    // No expected line contains "(more)", so text or deeper elements kept with a
                    // grandchild would fail the comparison.
                    line << text + (grandchild.children.empty() && grandchild.text.empty() ? "" : " (more)");
                }
                lines << line.join(" | ");
            }
        }
        bool GoOn() const override { return true; }
        QStringList lines;
    } walk;
    QByteArray many = "<take><list>";
    // Ten more than a child may hold, to see the surplus left out.
    for (size_t i = 0; i < kMaxGrandchildren + 10; ++i)
        many += "<m/>";
    many += "</list></take>";
    const QByteArray xml = "<r xmlns:p='urn:p'><take><list a='1'>one<p:mark start='0' title='A &amp; B'>t<deep x='1'/></p:mark>"
                           "two<p:mark start='5'/></list><plain>text</plain></take></r>";
    ASSERT_TRUE(WalkXml(xml, QString(), walk).bRead);
    // The child's text still runs through its marks: "one", then "t" from the first mark, then
    // "two" give "onettwo". The element plain has no grandchildren because KeepsChildrenOf refuses
    // it.
    EXPECT_EQ(walk.lines, QStringList({"list 'onettwo' | p:mark{urn:p} start=0 title=A & B | p:mark{urn:p} start=5",
                                       "plain 'text'"}));
    struct CCountingWalk : CXmlElementWalk {
        XmlElementAction Enter(int, const CXmlElementName& name) override
        {
            return name.localName == "take" ? XmlElementAction::TakeChildren : XmlElementAction::Descend;
        }
        bool KeepsChildrenOf(const CXmlElementName&) const override { return true; }
        // Relies on the taken element having at least one child, which the document built above
        // provides with its single list.
        void Take(const CXmlElement& element) override { count = element.children.front().children.size(); }
        bool GoOn() const override { return true; }
        size_t count = 0;
    } counting;
    ASSERT_TRUE(WalkXml(many, QString(), counting).bRead);
    // Exactly the maximum is kept, and the read above succeeded: grandchildren past the limit are
    // dropped without failing the document.
    EXPECT_EQ(counting.count, kMaxGrandchildren);
}
