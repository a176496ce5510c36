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
