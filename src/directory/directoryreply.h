// The replies of the podcast directories read into results. A reply is written by whoever
// answers at the directory's address, so every field is checked: texts lose their control
// characters and are cut to a bounded length, addresses must be http or https, counts must
// be numbers, and a reply holds at most kMaxDirectoryResults results.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// One podcast a directory knows.
struct CDirectoryResult {
    QString strTitle;
    QString strAuthor;
    QString strArtworkUrl;  // empty when the directory gave none usable
    int nEpisodeCount = -1; // -1: the directory does not say
    QString strFeedUrl;     // empty only for an iTunes result that needs a lookup
    QString strItunesId;    // iTunes: the collection id, to look the feed address up by
    QString strDirectory;   // the name of the directory that found it
};

constexpr qsizetype kMaxDirectoryResults = 200;
constexpr qsizetype kMaxDirectoryText = 500;

// What one reply gave: the results, or why it could not be read (then no results).
struct CDirectoryReply {
    std::vector<CDirectoryResult> results;
    QString strError; // empty when the reply was read
};

// iTunes Search and its lookup: {"resultCount", "results": [{"collectionId",
// "collectionName", "artistName", "feedUrl", "artworkUrl600", "trackCount"}]}. A result
// without a usable feed address but with a collection id is kept for a lookup; one with
// neither is left out.
CDirectoryReply ParseItunesReply(const QByteArray& body);
// gpodder.net and mygpo: [{"url", "title", "author", "logo_url"}].
CDirectoryReply ParseGpodderReply(const QByteArray& body);
// Podcast Index: {"status", "feeds": [{"title", "url", "author", "image", "episodeCount"}]};
// a "status" of "false" is a refusal, named by its "description".
CDirectoryReply ParsePodcastIndexReply(const QByteArray& body);

// A text of a reply as it may be shown on one line: control characters (tabs and line
// breaks among them) as blanks, runs of blanks as one, trimmed, at most kMaxDirectoryText
// characters.
QString CleanDirectoryText(const QString& text);
