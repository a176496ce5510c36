// What the developer tools that read a feed share: the podcast printed as one JSON object,
// and a download root that is never the user's own.
#pragma once

class CPodcast;
class QString;
class QTemporaryDir;

// Prints the podcast and its episodes as one JSON object (UTF-8) and a line feed to
// standard output.
void PrintPodcastJson(const CPodcast& podcast);

// The download root is made below the application folder: without MEDIAHOST_HOME that is
// home, a temporary folder, never the user's own data folder. False, with a message naming
// the tool, when home is needed and could not be made.
bool UseHomeUnlessSet(const QTemporaryDir& home, const char* tool);

// A podcast of the address, fetched once through the real fetch path. It lives until the
// process ends (EndToolProcess).
CPodcast& FetchPodcast(const QString& source);

// Ends the process once the output is written, removing home (when it was used): the
// records are freed by the process end, since tearing down a large feed's records one by
// one takes about as long as reading them.
[[noreturn]] void EndToolProcess(int exitCode, QTemporaryDir& home);
