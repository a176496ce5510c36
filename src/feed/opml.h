// Subscription lists in OPML, the form podcast programs exchange them in: reading the feed
// addresses of a list, choosing which of them to subscribe to, and writing a list.
#pragma once

#include "framework/core/export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// One feed of a subscription list.
struct COpmlFeed {
    QString strTitle;  // the outline's title, else its text; may be empty
    QString strXmlUrl; // the feed address, trimmed
    friend bool operator==(const COpmlFeed&, const COpmlFeed&) = default;
};

// Reads the feeds of an OPML document: every outline below the body, nested outlines too,
// that has a non-empty xmlUrl, in document order. Parsed with the feed DOM's safe options.
// FALSE, with the reason in *pError, when the bytes are not a well-formed document whose
// root is "opml".
bool ParseOpml(const QByteArray& data, std::vector<COpmlFeed>& feeds, QString* pError = nullptr);

// An OPML 2.0 document listing the feeds, each as an outline of type "rss" with its text,
// title and xmlUrl, UTF-8.
QByteArray WriteOpml(const std::vector<COpmlFeed>& feeds);

// Which feeds of a list a subscription would add: those with an address the system fetches
// over the network (http, https, ftp; a list from elsewhere never makes it read local files),
// not subscribed yet and not earlier in the same list (addresses compared by FeedIdentity).
struct COpmlChoice {
    std::vector<COpmlFeed> newFeeds;
    int nAlreadySubscribed = 0;
    int nRefused = 0; // addresses that cannot be subscribed to
};
PODCAST_API COpmlChoice ChooseNewFeeds(const std::vector<COpmlFeed>& feeds, const QStringList& subscribedUrls);
