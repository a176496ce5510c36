/*
 * Recognizes an HTML page and picks the feed address out of it. IsHtmlPage accepts the declared
 * media type first and otherwise looks past the prologue at the bytes of the first element,
 * without parsing the document. FindFeedLink does parse it, walks the elements in document order
 * and resolves the first usable feed link against the page's own address.
 */
#include "feed/feeddiscovery.h"

#include "framework/core/curlhandle.h"
#include "framework/core/xmldom.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <vector>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The type of a Content-Type header or type attribute: no parameters, lower case.
QString MediaType(const QString& type) { return type.section(u';', 0, 0).trimmed().toLower(); }

// Whether the first element of a document is html: declarations, comments, processing
// instructions and white space before it are passed over.
bool FirstElementIsHtml(QByteArrayView text)
{
    // The byte order mark is not a blank, so left in place it would fail the test for "<".
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    for (;;) {
        while (!text.isEmpty() && IsBlank(text.front()))
            text = text.sliced(1);
        if (!text.startsWith('<'))
            return false;
        // The longest opening comes first: "<!--" also starts with "<!", and a ">" inside a
        // comment would then end it too early.
        const char* end = text.startsWith("<!--") ? "-->" : text.startsWith("<?") ? "?>" : text.startsWith("<!") ? ">" : nullptr;
        if (!end)
            break;
        const qsizetype close = text.indexOf(QByteArrayView(end));
        if (close < 0)
            return false;
        text = text.sliced(close + qstrlen(end));
    }
    // Five characters hold the name and its delimiter: "<html>" and "<html lang" match, "<htmlx>"
    // does not.
    const QByteArrayView name = text.sliced(1, std::min<qsizetype>(text.size() - 1, 5));
    return name.size() >= 4 && QByteArrayView(name.first(4)).compare("html", Qt::CaseInsensitive) == 0 &&
           (name.size() == 4 || IsBlank(name[4]) || name[4] == '>' || name[4] == '/');
}

bool IsFeedLink(const CXmlNode& link)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    bool alternate = false;
    bool feedType = false;
    const CXmlAttributeList attributes = link.GetAttributes();
    for (long i = 0; i < attributes.GetLength(); ++i) {
        const CXmlAttribute attribute = attributes.GetItem(i);
        if (attribute.IsNamed("rel")) {
            // The value is a list of words, so "alternate home" counts as well.
            alternate = attribute.GetValue().split(blanks, Qt::SkipEmptyParts).contains(u"alternate", Qt::CaseInsensitive);
        } else if (attribute.IsNamed("type")) {
            const QString type = MediaType(attribute.GetValue());
            feedType = type == u"application/rss+xml" || type == u"application/atom+xml";
        }
    }
    return alternate && feedType;
}

QString Href(const CXmlNode& link)
{
    const CXmlAttributeList attributes = link.GetAttributes();
    for (long i = 0; i < attributes.GetLength(); ++i)
        if (attributes.GetItem(i).IsNamed("href"))
            return attributes.GetItem(i).GetValue().trimmed();
    return {};
}

// The first element named link that names a feed, in document order.
QString FirstFeedHref(const CXmlNode& root)
{
    // Depth first without recursion: a page may nest as deep as the parser lets it.
    std::vector<std::pair<CXmlNodeList, long>> stack;
    stack.emplace_back(CXmlNodeList({root.get()}), 0);
    while (!stack.empty()) {
        auto& [nodes, next] = stack.back();
        if (next >= nodes.GetLength()) {
            stack.pop_back();
            continue;
        }
        // next moves on before the push below, which may reallocate the stack and invalidate both
        // references.
        const CXmlNode node = nodes.GetItem(next++);
        if (node.IsNamed("link") && IsFeedLink(node)) {
            // A feed link without an address is passed over and the search goes on.
            const QString href = Href(node);
            if (!href.isEmpty())
                return href;
        }
        // Children go on top of the stack, so they are visited before the node's next sibling.
        if (node.HasChildNodes())
            stack.emplace_back(node.GetChildNodes(), 0);
    }
    return {};
}

} // namespace

bool IsHtmlPage(const QByteArray& data, const QString& contentType)
{
    return MediaType(contentType) == u"text/html" || FirstElementIsHtml(data);
}

QString FindFeedLink(const QByteArray& html, const QString& pageUrl)
{
    CXmlDocument page;
    if (!page.LoadHtml(html, pageUrl) || !page.GetDocumentElement())
        return {};
    const QString href = FirstFeedHref(page.GetDocumentElement());
    if (href.isEmpty())
        return {};
    const QUrl base = IsPlainLocalPath(pageUrl) ? QUrl::fromLocalFile(QFileInfo(pageUrl).absoluteFilePath()) : QUrl(pageUrl);
    // On a page at /a/page, "feed.xml" becomes /a/feed.xml; an absolute href replaces the base.
    const QUrl feed = base.resolved(QUrl(href));
    return feed.isValid() ? QString::fromUtf8(feed.toEncoded()) : QString();
}
