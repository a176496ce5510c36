// What a feed address the user gives (or an imported subscription list names) can be: an
// address the system can fetch, or a text it must refuse before anything is subscribed.
#pragma once

#include <QString>

enum class CFeedAddressKind {
    Invalid,   // no scheme the system fetches, no host, blanks or control characters inside
    Network,   // an http, https or ftp URL with a host
    LocalFile, // a path or a file:// URL of a file that exists
};

CFeedAddressKind ClassifyFeedAddress(const QString& strAddress);

// A podcast link as web pages write them, the http(s) address it names: "feed://",
// "itpc://", "pcast://" and "podcast://" stand for "http://" ("feed://https://..." and
// "feed:https://..." for the address after the prefix). Any other text is returned as it is.
QString FeedAddressFromLink(const QString& strAddress);

// The form of a feed address by which two addresses of one feed compare equal: scheme and
// host in lower case, the scheme's default port left out, the path without trailing "/",
// no fragment; a local file as its clean absolute path. Anything else stays as it is.
QString FeedIdentity(const QString& strAddress);

// The server a network address is read from ("https://host:port", lower case, the port
// always given); empty for a local file or a text that is no such address.
QString FeedServer(const QString& strAddress);
