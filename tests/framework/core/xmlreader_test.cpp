/*
 * Drives CXmlReader over small documents, from a file and from memory, and checks what it reports
 * at each step. ReadChildren shows the usual order of calls: Read up to the document element, step
 * inside, then Expand and Skip child by child until the depth falls back to 0. Opening and reading
 * are checked apart, because the malformed documents here are accepted by OpenXml and refused only
 * when read. EntityDocument builds documents that are short in bytes but long once their entity
 * references are replaced, to probe the reader's text budget.
 */
#include "framework/core/xmlreader.h"

#include "testfile.h"
#include "xmlcases.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Walks the document element's children: each element is expanded and noted as
// "name=first four characters of its text", then passed over.
QStringList ReadChildren(CXmlReader& reader)
{
    QStringList read;
    while (reader.Read() && !reader.IsElement()) {
    }
    EXPECT_EQ(reader.GetDepth(), 0);
    // Steps inside the element. Skip then keeps the loop on its children at depth 1, and the end
    // tag, back at depth 0, stops it.
    bool more = reader.Read();
    while (more && reader.GetDepth() > 0) {
        if (reader.IsElement()) {
            const CXmlNode node = reader.Expand();
            read << node.GetNodeName() + "=" + node.GetText().left(4);
        }
        // Expand leaves the reader on the element, so it is Skip that moves on. It also passes the
        // text between children, which therefore adds nothing to the list.
        more = reader.Skip();
    }
    EXPECT_TRUE(reader.ReadToEnd()) << reader.GetError().toStdString();
    return read;
}

// A document with an internal entity of `entityBytes` characters, referenced `refs` times in
// each of `elements` elements' text and in one attribute of the last.
QByteArray EntityDocument(int entityBytes, int refs, int elements)
{
    QByteArray xml = "<!DOCTYPE r [<!ENTITY e '" + QByteArray(entityBytes, 'x') + "'>]><r>";
    QByteArray refsText;
    for (int i = 0; i < refs; ++i)
        refsText += "&e;";
    for (int i = 0; i < elements; ++i)
        xml += "<t>" + refsText + "</t>";
    // The attribute holds the same references as one element, so the replaced text comes to
    // entityBytes * refs * (elements + 1) characters.
    xml += "<a v='" + refsText + "'/></r>";
    return xml;
}

} // namespace

TEST(XmlReader, WalksExpandsAndSkipsFromAFileAndFromMemory)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("stream.xml");
    QByteArray xml = "<?xml version='1.0'?>\n<!-- before -->\n<r>\n  <a>1</a>\n  <b>2<c/>tail</b>\n  <big><![CDATA[";
    xml += QByteArray(100000, 'x'); // spans many parser blocks
    xml += "]]></big>\n  text <d/>\n</r>\n<!-- after -->";
    ASSERT_TRUE(WriteTestFile(path, xml));

    for (bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        CXmlReader reader;
        ASSERT_TRUE(fromFile ? reader.OpenFile(path) : reader.OpenXml(xml));
        // The text of b joins "2" and "tail" around the nested c into "2tail", cut to four
        // characters; the loose "text" before d belongs to no child and is absent.
        EXPECT_EQ(ReadChildren(reader), QStringList({"a=1", "b=2tai", "big=xxxx", "d="}));
        EXPECT_FALSE(reader.Failed());
    }
}

TEST(XmlReader, ElementsAndTheirStartsReadAsTheDomShowsThem)
{
    CXmlReader reader;
    ASSERT_TRUE(reader.OpenXml("<rss><channel><itunes:summary> s &amp; t </itunes:summary><e/><f></f></channel></rss>"));
    ASSERT_TRUE(reader.Read());
    EXPECT_TRUE(reader.GetNode().IsNamed("rss"));
    ASSERT_TRUE(reader.Read());
    EXPECT_EQ(reader.GetDepth(), 1);
    EXPECT_FALSE(reader.IsEmptyElement());
    ASSERT_TRUE(reader.Read());
    EXPECT_EQ(reader.GetNode().GetNodeName(), "itunes:summary"); // an undeclared prefix is kept
    // The text comes back trimmed and with its entity decoded. Expand does not advance, so the
    // Skip below goes from the summary to e.
    EXPECT_EQ(reader.Expand().GetText(), "s & t");
    ASSERT_TRUE(reader.Skip());
    EXPECT_TRUE(reader.IsEmptyElement());
    ASSERT_TRUE(reader.Skip());
    EXPECT_TRUE(reader.GetNode().IsNamed("f"));
    // Only the self-closed form counts as empty: f has no content either, but it has its own end
    // tag.
    EXPECT_FALSE(reader.IsEmptyElement());
    EXPECT_TRUE(reader.ReadToEnd());
}

TEST(XmlReader, WhiteSpaceBeforeTheDeclarationIsPassedOver)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray xml;
        bool reads;
    } cases[] = {
        {"a blank line", "\n<?xml version='1.0'?><r><a>1</a></r>", true},
        {"blanks of every kind", " \t\r\n\n<?xml version='1.0' encoding='ISO-8859-1'?><r><a>\xe9</a></r>", true},
        {"after a byte order mark", "\xEF\xBB\xBF\r\n<?xml version='1.0'?><r><a>1</a></r>", true},
        {"more than a block of blanks", QByteArray(5000, '\n') + "<?xml version='1.0'?><r><a>1</a></r>", false},
        {"text before the declaration", "x\n<?xml version='1.0'?><r/>", false},
        {"a declaration after a comment", "<!-- c --><?xml version='1.0'?><r/>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("blank.xml");
        ASSERT_TRUE(WriteTestFile(path, c.xml));
        for (bool fromFile : {true, false}) {
            CXmlReader reader;
            ASSERT_TRUE(fromFile ? reader.OpenFile(path) : reader.OpenXml(c.xml));
            EXPECT_EQ(reader.ReadToEnd(), c.reads) << fromFile << " " << reader.GetError().toStdString();
        }
    }
    CXmlReader latin1;
    // Taken by position, so the ISO-8859-1 case has to stay second in the table. Its lone byte E9
    // is not valid UTF-8 and becomes U+00E9 only if the declared encoding is honoured.
    ASSERT_TRUE(latin1.OpenXml(cases[1].xml));
    ASSERT_EQ(ReadChildren(latin1), QStringList({QString::fromUtf8("a=\xc3\xa9")})); // the declaration still counts
}

TEST(XmlReader, DocumentsThatAreNotWellFormedFailWithAReason)
{
    for (const char* xml : kNotWellFormedXml) {
        CXmlReader reader;
        ASSERT_TRUE(reader.OpenXml(QByteArray(xml))) << xml;
        EXPECT_FALSE(reader.ReadToEnd()) << xml;
        EXPECT_TRUE(reader.Failed()) << xml;
        EXPECT_FALSE(reader.GetError().isEmpty()) << xml;
        EXPECT_FALSE(reader.GetNode()) << xml;
    }
    CXmlReader mismatch;
    ASSERT_TRUE(mismatch.OpenXml("<a>\n<b>\n</a>"));
    mismatch.ReadToEnd();
    EXPECT_TRUE(mismatch.GetError().startsWith("line 3: ")) << mismatch.GetError().toStdString();

    CXmlReader absent;
    EXPECT_FALSE(absent.OpenFile(QTemporaryDir().filePath("absent.xml")));
    EXPECT_TRUE(absent.Failed());
    EXPECT_FALSE(absent.GetError().isEmpty());
}

TEST(XmlReader, EntityTextIsHeldToOneBudgetForTheWholeDocument)
{
    // The budget of these documents is a little over 1 MB (8 times a few kilobytes + 1 MB).
    struct Case {
        const char* name;
        int refs;
        int elements;
        bool exceeded;
    } cases[] = {
        {"a few hundred kilobytes in all", 100, 3, false},
        {"one text past the budget", 1200, 1, true},
        {"each text within, together past it", 400, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With 400 references and 3 elements the document is about 6 kB, so its budget is near 1.1
        // million; each text has 400,000 characters, and the three with the attribute make 1.6
        // million.
        const QByteArray xml = EntityDocument(1000, c.refs, c.elements);
        CXmlReader reader;
        ASSERT_TRUE(reader.OpenXml(xml));
        qsizetype total = 0;
        while (reader.Read()) {
            // Read goes on into the content of an expanded element, and the depth test keeps that
            // content from being counted twice.
            if (!reader.IsElement() || reader.GetDepth() != 1)
                continue;
            const CXmlNode node = reader.Expand();
            total += node.IsNamed("a") ? node.GetAttributes().GetItem(0).GetValue().size() : node.GetText().size();
        }
        // Passing the budget does not fail the document: reading runs to the end, and
        // IsTextBudgetExceeded tells that text was held back.
        EXPECT_FALSE(reader.Failed()) << reader.GetError().toStdString();
        EXPECT_EQ(reader.IsTextBudgetExceeded(), c.exceeded);
        const qsizetype budget = 8 * xml.size() + (1 << 20);
        if (c.exceeded)
            EXPECT_LE(total, budget);
        else
            EXPECT_EQ(total, 1000 * c.refs * (c.elements + 1));
    }
}
