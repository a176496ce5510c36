// Finding the feed of a web page. The address a user has for a podcast is often its web
// page, which names its feed in the head: <link rel="alternate"
// type="application/rss+xml" href="...">.
#pragma once

#include <QByteArray>
#include <QString>

// True for an HTML page: served as text/html, or with html as its first element.
bool IsHtmlPage(const QByteArray& data, const QString& contentType);

// The address of the first RSS or Atom feed the page names, resolved against the page's
// own address (a URL or a plain path); empty when it names none.
QString FindFeedLink(const QByteArray& html, const QString& pageUrl);
