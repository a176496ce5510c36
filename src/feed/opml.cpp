/*
 * Turns OPML bytes into a flat list of feeds, sorts such a list into new, already known and
 * refused entries, and writes a list out as OPML. The three operations share no state and pass
 * only COpmlFeed values. Parsing checks that an address is present, not what kind it is, so parsed
 * feeds need ChooseNewFeeds before anything subscribes to them. Folders are not kept: nested
 * outlines come out side by side, and the writer puts each feed directly under the body.
 */
#include "feed/opml.h"

#include "feed/feedaddress.h"
#include "framework/core/xmldom.h"

#include <QSet>
#include <QXmlStreamWriter>
#include <algorithm>

namespace {

// An absent attribute and an empty one both give an empty string; ParseOpml treats them alike.
QString AttributeValue(const CXmlNode& node, std::string_view name)
{
    const CXmlAttributeList attributes = node.GetAttributes();
    for (long i = 0; i < attributes.GetLength(); ++i)
        if (const CXmlAttribute attribute = attributes.GetItem(i); attribute.IsNamed(name))
            return attribute.GetValue();
    return {};
}

// Characters XML 1.0 cannot hold at all (most control characters, lone surrogates) would
// make the written list unreadable; they are left out.
QString XmlText(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid pair is copied whole and the extra ++i steps over its low half, which the next
        // pass would otherwise drop as a lone surrogate.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            clean += c;
            clean += text[++i];
        } else if (!c.isSurrogate() && (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r') &&
                   c.unicode() != 0xFFFE && c.unicode() != 0xFFFF) {
            clean += c;
        }
    }
    return clean;
}

} // namespace

bool ParseOpml(const QByteArray& data, std::vector<COpmlFeed>& feeds, QString* pError)
{
    // Cleared before parsing, so a failed call leaves an empty list rather than the caller's old
    // entries.
    feeds.clear();
    CXmlDocument document;
    if (!document.LoadXml(data)) {
        if (pError)
            *pError = document.GetError();
        return false;
    }
    const CXmlNode root = document.GetDocumentElement();
    if (!root || !root.IsNamed("opml")) {
        if (pError)
            *pError = QStringLiteral("not an OPML document");
        return false;
    }
    // Outlines nest as deep as the parser allows; walked with a stack of our own rather
    // than by recursion.
    std::vector<CXmlNode> pending;
    const CXmlNodeList top = root.GetChildNodes();
    for (long i = 0; i < top.GetLength(); ++i)
        if (const CXmlNode child = top.GetItem(i); child.IsNamed("body"))
            pending.push_back(child);
    // The stack is popped from the back, so the first body has to lie last.
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        const CXmlNode node = pending.back();
        pending.pop_back();
        // An outline without an address, such as a folder, adds no feed, but its children are
        // still walked below.
        if (node.IsNamed("outline")) {
            const QString url = AttributeValue(node, "xmlUrl").trimmed();
            if (!url.isEmpty()) {
                QString title = AttributeValue(node, "title").trimmed();
                if (title.isEmpty())
                    title = AttributeValue(node, "text").trimmed();
                feeds.push_back(COpmlFeed{title, url});
            }
        }
        // Children in document order: pushed last to first.
        std::vector<CXmlNode> children;
        const CXmlNodeList nodes = node.GetChildNodes();
        for (long i = 0; i < nodes.GetLength(); ++i)
            if (const CXmlNode child = nodes.GetItem(i); child.IsNamed("outline"))
                children.push_back(child);
        // With A holding B and C, and D after A, the stack goes from D, A to D, C, B, so the feeds
        // come out as A, B, C, D.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return true;
}

QByteArray WriteOpml(const std::vector<COpmlFeed>& feeds)
{
    QByteArray data;
    QXmlStreamWriter writer(&data);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("opml"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    writer.writeStartElement(QStringLiteral("head"));
    writer.writeTextElement(QStringLiteral("title"), QStringLiteral("Podcast subscriptions"));
    writer.writeEndElement();
    writer.writeStartElement(QStringLiteral("body"));
    for (const COpmlFeed& feed : feeds) {
        const QString title = XmlText(feed.strTitle.isEmpty() ? feed.strXmlUrl : feed.strTitle);
        writer.writeEmptyElement(QStringLiteral("outline"));
        writer.writeAttribute(QStringLiteral("type"), QStringLiteral("rss"));
        writer.writeAttribute(QStringLiteral("text"), title);
        writer.writeAttribute(QStringLiteral("title"), title);
        writer.writeAttribute(QStringLiteral("xmlUrl"), XmlText(feed.strXmlUrl));
    }
    // Also closes the body and opml elements, which are still open here.
    writer.writeEndDocument();
    return data;
}

COpmlChoice ChooseNewFeeds(const std::vector<COpmlFeed>& feeds, const QStringList& subscribedUrls)
{
    COpmlChoice choice;
    // Addresses compare as feeds do: written differently, one feed is one subscription.
    QSet<QString> known;
    for (const QString& url : subscribedUrls)
        known.insert(FeedIdentity(url));
    // Taken by value because the address is rewritten before it is classified, compared and
    // stored.
    for (COpmlFeed feed : feeds) {
        feed.strXmlUrl = FeedAddressFromLink(feed.strXmlUrl);
        if (ClassifyFeedAddress(feed.strXmlUrl) != CFeedAddressKind::Network) {
            ++choice.nRefused;
            continue;
        }
        const QString identity = FeedIdentity(feed.strXmlUrl);
        if (known.contains(identity)) {
            ++choice.nAlreadySubscribed;
        } else {
            // Makes a repeat later in the list count as already subscribed: with A subscribed, the
            // list B, B, A gives one new feed and nAlreadySubscribed 2.
            known.insert(identity);
            choice.newFeeds.push_back(feed);
        }
    }
    return choice;
}
