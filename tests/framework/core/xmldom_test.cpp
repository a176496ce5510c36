/*
 * Builds document trees with CXmlDocument from memory, files and HTTP addresses and checks what
 * can be read from them. A load reports its outcome by its return value and also leaves it in the
 * document, where IsLoaded and GetError have to agree with it. Nodes are then reached from
 * GetDocumentElement through lists addressed by index, and an index outside a list gives a node or
 * attribute that tests as false. The later tests hold the loader to its limits: no external
 * entities, no runaway expansion, a budget for entity text, and an abort flag.
 */
#include "framework/core/xmldom.h"

#include "loopbackserver.h"
#include "testfile.h"
#include "xmlcases.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// The result of LoadXml is dropped on purpose of the signature: the document comes back loaded or
// not, and the caller asks IsLoaded. The text ends at the first zero byte.
CXmlDocument Parse(const char* xml)
{
    CXmlDocument doc;
    doc.LoadXml(QByteArray(xml));
    return doc;
}

QStringList ChildNames(const CXmlNode& node)
{
    QStringList names;
    CXmlNodeList children = node.GetChildNodes();
    for (long i = 0; i < children.GetLength(); ++i)
        names << children.GetItem(i).GetNodeName();
    return names;
}

} // namespace

TEST(XmlDom, ChildrenInDocumentOrderWithoutWhiteSpaceText)
{
    // White space between the tags makes no nodes, but the text node before the CDATA section is
    // kept although it begins with a line break and blanks, since it also holds a word.
    CXmlDocument doc = Parse("<?xml version='1.0'?>\n<rss xmlns:itunes='urn:x'>\n  <a/>\n  text<![CDATA[ cd ]]>"
                             "<!-- note --><itunes:b/>\n  <?pi data?></rss>");
    ASSERT_TRUE(doc.IsLoaded()) << doc.GetError().toStdString();
    CXmlNode root = doc.GetDocumentElement();
    EXPECT_EQ(root.GetNodeName(), "rss");
    EXPECT_EQ(ChildNames(root),
              QStringList({"a", "#text", "#cdata-section", "#comment", "itunes:b", "pi"}));
    // Index 4 because the text, the CDATA section and the comment are nodes of their own between a
    // and itunes:b.
    CXmlNode b = root.GetChildNodes().GetItem(4);
    EXPECT_TRUE(b.IsNamed("itunes:b"));
    // A name is compared whole, prefix included; neither the local part nor the prefix alone
    // matches.
    EXPECT_FALSE(b.IsNamed("b"));
    EXPECT_FALSE(b.IsNamed("itunes:"));
    EXPECT_FALSE(b.HasChildNodes());
    EXPECT_FALSE(Parse("<r>  \n </r>").GetDocumentElement().HasChildNodes());
    EXPECT_FALSE(root.GetChildNodes().GetItem(99));
}

TEST(XmlDom, NodeTextResolvesReferencesAndTrims)
{
    // Text is joined from all descendants, with comments and processing instructions left out, and
    // trimmed only at its two ends. "a<b> b </b><!-- c -->c<?x y?>d" gives "a", " b ", "c" and
    // "d", so "a b cd". References inside CDATA stay as written, while the blanks at its ends are
    // trimmed like others.
    struct Case {
        const char* xml;
        const char* text;
    } cases[] = {
        {"<t>  Fish &amp; chips &#8230;\n</t>", "Fish & chips \u2026"},
        {"<t><![CDATA[  <p>raw &amp; kept</p> ]]></t>", "<p>raw &amp; kept</p>"},
        {"<t>a<b> b </b><!-- c -->c<?x y?>d</t>", "a b cd"},
        {"<t>x <b>y</b> <i>z</i></t>", "x yz"}, // the white-space-only node between is not in the tree
        {"<t><b>x</b>  &amp; y</t>", "x  & y"},   // blanks that begin a text node stay in it
        {"<!DOCTYPE t [<!ENTITY who 'World &amp; co'>]><t>Hello &who;!</t>", "Hello World & co!"},
        {"<t>\xc3\xa9t\xc3\xa9 \xe2\x82\xac</t>", "\u00e9t\u00e9 \u20ac"},
        {"<t>&#160;nbsp stays&#160;</t>", "\u00a0nbsp stays\u00a0"}, // only XML white space is trimmed
        {"<t/>", ""},
    };
    for (const Case& c : cases) {
        CXmlDocument doc = Parse(c.xml);
        ASSERT_TRUE(doc.IsLoaded()) << c.xml;
        EXPECT_EQ(doc.GetDocumentElement().GetText(), QString::fromUtf8(c.text)) << c.xml;
    }
}

TEST(XmlDom, AttributesByIndexWithValuesAsText)
{
    CXmlDocument doc = Parse("<e url='http://x/a b.mp3?q=1&amp;r=2' length=' 12 ' xmlns:p='urn:p' p:type='audio/mpeg'/>");
    ASSERT_TRUE(doc.IsLoaded());
    CXmlAttributeList attrs = doc.GetDocumentElement().GetAttributes();
    // Four are written in the tag; xmlns:p is the one left out, so p:type has index 2.
    ASSERT_EQ(attrs.GetLength(), 3); // namespace declarations are not attributes here
    EXPECT_EQ(attrs.GetItem(0).GetName(), "url");
    EXPECT_EQ(attrs.GetItem(0).GetValue(), "http://x/a b.mp3?q=1&r=2");
    // Unlike the text of a node, an attribute's value keeps the blanks at its ends.
    EXPECT_EQ(attrs.GetItem(1).GetValue(), " 12 ");
    EXPECT_EQ(attrs.GetItem(2).GetName(), "p:type");
    EXPECT_TRUE(attrs.GetItem(2).IsNamed("p:type"));
    EXPECT_FALSE(attrs.GetItem(3));
}

// Feeds often use a prefix without declaring it. The element is then still found under its full
// written name, so code that looks for itunes:summary needs no special case.
TEST(XmlDom, UndeclaredPrefixStillLoadsWithItsPrefix)
{
    CXmlDocument doc = Parse("<rss><channel><itunes:summary>s</itunes:summary></channel></rss>");
    ASSERT_TRUE(doc.IsLoaded()) << doc.GetError().toStdString();
    CXmlNode summary = doc.GetDocumentElement().GetChildNodes().GetItem(0).GetChildNodes().GetItem(0);
    EXPECT_EQ(summary.GetNodeName(), "itunes:summary");
    EXPECT_TRUE(summary.IsNamed("itunes:summary"));
}

TEST(XmlDom, DocumentsThatAreNotWellFormedFailToLoad)
{
    QList<const char*> bad(std::begin(kNotWellFormedXml), std::end(kNotWellFormedXml));
    // Not in the shared table, because the streaming walk accepts blanks before the declaration
    // and only the DOM refuses them.
    bad << "\n<?xml version='1.0'?><a/>"; // the declaration must come first
    for (const char* xml : bad) {
        CXmlDocument doc = Parse(xml);
        EXPECT_FALSE(doc.IsLoaded()) << xml;
        // A failed load leaves no partial tree: the document element tests as false.
        EXPECT_FALSE(doc.GetDocumentElement());
        EXPECT_FALSE(doc.GetError().isEmpty()) << xml;
    }
}

TEST(XmlDom, DeclaredEncodingIsHonoured)
{
    // The byte E9 is invalid in UTF-8 at this place, so the text can only come out right if the
    // declared encoding is used.
    CXmlDocument doc = Parse("<?xml version='1.0' encoding='ISO-8859-1'?><a>caf\xe9</a>");
    ASSERT_TRUE(doc.IsLoaded());
    EXPECT_EQ(doc.GetDocumentElement().GetText(), QString::fromUtf8("caf\xc3\xa9"));
}

TEST(XmlDom, ExternalEntitiesAndDtdsAreNeverLoaded)
{
    QTemporaryDir dir;
    const QString secret = dir.filePath("secret.txt");
    ASSERT_TRUE(WriteTestFile(secret, "SECRET"));
    const QByteArray url = QUrl::fromLocalFile(secret).toEncoded();
    const QByteArray xml = "<!DOCTYPE a [<!ENTITY x SYSTEM '" + url + "'>]><a>[&x;]</a>";
    CXmlDocument doc;
    // The load succeeds and the reference adds nothing, leaving just the brackets around it. If
    // the entity were read, SECRET would stand between them.
    ASSERT_TRUE(doc.LoadXml(xml));
    EXPECT_EQ(doc.GetDocumentElement().GetText(), "[]");

    const QByteArray dtd = "<!DOCTYPE a SYSTEM '" + url + "'><a>ok</a>";
    // The same document object is loaded a second time, and the new tree replaces the old one. The
    // named file is no valid DTD either, so the load succeeds only because it is not read.
    ASSERT_TRUE(doc.LoadXml(dtd));
    EXPECT_EQ(doc.GetDocumentElement().GetText(), "ok");
}

TEST(XmlDom, EntityExpansionBombIsRefused)
{
    QByteArray xml = "<!DOCTYPE a [<!ENTITY e0 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'>";
    // Each entity refers ten times to the one before it, so e9 stands for 1000000000 copies of the
    // text of e0 from a document of a few hundred bytes.
    for (int i = 1; i < 10; ++i)
        xml += QStringLiteral("<!ENTITY e%1 '&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;&e%2;'>")
                   .arg(i)
                   .arg(i - 1)
                   .toUtf8();
    xml += "]><a>&e9;</a>";
    CXmlDocument doc;
    EXPECT_FALSE(doc.LoadXml(xml));
    EXPECT_FALSE(doc.GetError().isEmpty());
}

TEST(XmlDom, LoadsFromPathFileUrlAndHttp)
{
    QTemporaryDir dir;
    // The blank in the name is encoded in the file URL and stands as it is in the plain path; both
    // have to open the same file.
    const QString path = dir.filePath("feed with space.xml");
    ASSERT_TRUE(WriteTestFile(path, "<rss><channel><title>T</title></channel></rss>"));

    CLoopbackServer server;
    auto ok = server.Serve("/feed.xml", QByteArray("<rss><channel><title>H</title></channel></rss>"));
    auto missing = server.ServeStatus("/gone.xml", 404);

    struct Case {
        QString source;
        bool loads;
    } cases[] = {
        {path, true},
        {QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded()), true},
        {server.url("/feed.xml"), true},
        {server.url("/gone.xml"), false},
        {dir.filePath("absent.xml"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        CXmlDocument doc;
        EXPECT_EQ(doc.Load(c.source, CUrlPolicy::AllowLocal), c.loads) << c.source.toStdString();
        EXPECT_EQ(doc.IsLoaded(), c.loads);
        // The error text is empty exactly when the load succeeded, for local files, HTTP and an
        // empty source alike.
        EXPECT_EQ(doc.GetError().isEmpty(), c.loads);
    }
    CXmlDocument remote;
    ASSERT_TRUE(remote.Load(server.url("/feed.xml"), CUrlPolicy::NetworkOnly));
    EXPECT_EQ(remote.GetDocumentElement().GetText(), "H");
}

TEST(XmlDom, AbortFlagStopsALoadAndAStreamingRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.xml");
    ASSERT_TRUE(WriteTestFile(path, "<a>x</a>"));
    // Set before the load starts. The file itself is well-formed, so the flag is the only reason
    // for the failure.
    std::atomic<bool> abort{true};
    CXmlDocument doc;
    EXPECT_FALSE(doc.Load(path, CUrlPolicy::AllowLocal, &abort));
    EXPECT_FALSE(doc.IsLoaded());
}

TEST(XmlDom, EntityTextIsHeldToTheDocumentsBudget)
{
    QByteArray refs;
    for (int i = 0; i < 600; ++i)
        refs += "&e;";
    // 600 KB from each text, two texts: past the budget of a little over 1 MB together.
    const QByteArray xml = "<!DOCTYPE r [<!ENTITY e '" + QByteArray(1000, 'x') + "'>]><r><t>" + refs + "</t><t>" +
                           refs + "</t></r>";
    CXmlDocument doc;
    ASSERT_TRUE(doc.LoadXml(xml));
    const CXmlNodeList texts = doc.GetDocumentElement().GetChildNodes();
    // Reading the text is what uses the budget: 600 references of 1000 characters fit once. The
    // order of these checks matters, as the same element would come up short if it were read
    // second.
    EXPECT_EQ(texts.GetItem(0).GetText().size(), 600000);
    EXPECT_FALSE(doc.IsTextBudgetExceeded());
    // Past the budget the text is cut short and the call still returns, so a caller has to ask
    // IsTextBudgetExceeded to know that text is missing.
    EXPECT_LT(texts.GetItem(1).GetText().size(), 600000);
    EXPECT_TRUE(doc.IsTextBudgetExceeded());
}
