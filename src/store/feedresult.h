// What one fetch read from a feed, before it is merged into its podcast on the UI thread.
#pragma once

#include "store/episode.h"
#include "store/podcastdefs.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

struct CFeedResult {
    // The address to read: the podcast's m_strUrl when the fetch started.
    QString strUrl;
    int nStatus = FETCH_FAILED;
    // m_bLoaded was false when the fetch started: this is the podcast's first fetch.
    bool bFirstFetch = false;
    // On a re-read, the episodes the podcast had once a body came, by enclosure
    // address (the first from the head for an address). An item whose description has the
    // key such an episode was read with shares that episode's texts instead of converting
    // and cleaning the same HTML again: a re-read of an unchanged feed builds no new
    // description texts. Notes written as the episode keeps them are shared likewise.
    struct CKnownTexts {
        QString strDescription;
        QString strSummary;
        QString strDescriptionKey;
        QString strNotes;
    };
    QHash<QString, CKnownTexts> known;
    // When the read must have ended (counted from the request; from its start when its
    // server answers, see src/feed/feedfetch.cpp).
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
    // When the fetch was asked for (QDeadlineTimer::current() milliseconds).
    qint64 nRequestedMs = 0;
    // Why the read failed, in short ("HTTP 404 Not Found", "timed out"); empty on success.
    QString strError;

    // ---- The transfer (feedfetch.cpp) -------------------------------------------------
    // The document as the fetch received it over the network; when set, LoadFeed reads it
    // instead of loading strUrl itself.
    std::optional<QByteArray> document;
    // Sent with the request: the validators of the podcast's last successful read. Set
    // from the response: its own (empty when the server gave none).
    QString strETag;
    QString strLastModified;
    // The server answered 304, or sent the very body the podcast was last read from: the
    // feed is unchanged, nothing was read.
    bool bNotModified = false;
    // Sent: the hash of the body the podcast was last read from (re-reads only). Set from
    // the read: the hash of its body; empty for a file.
    QString strLastBodyHash;
    QString strBodyHash;
    // The address the podcast should move to: where permanent redirects led, or the
    // announced new address that read instead of strUrl. Empty: no move.
    QString strMovedTo;
    // Tried before strUrl: the new address the feed announced at the last read.
    QString strCandidateUrl;
    // The channel's itunes:new-feed-url, trimmed (read by the reader).
    QString strNewFeedUrl;
    // The Content-Type the server gave the document; empty for a file.
    QString strContentType;
    // Set by the reader when strUrl is an HTML page that names a feed: that feed's address.
    // The fetch reads it once, as a feed only, and moves the podcast there when it reads.
    QString strFeedLink;
    // Channel fields; unset when the feed had no such element (the podcast keeps its value).
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<CTimeValue> published;
    // The channel's artwork (itunes:image, else the RSS image; bItunesImage: from the first)
    // and whether it is serial (itunes:type); unset when the feed has no such element.
    std::optional<QString> image;
    bool bItunesImage = false;
    std::optional<bool> serial;
    // The next page of a paged feed (atom:link rel="next" of the channel); empty when none.
    // For a read of older pages: the page it starts at.
    QString strNextPage;
    // A read of the older pages of a paged feed on the user's request, from strNextPage on
    // (CPodcast::StartFetch): the first page is not read, and the items the podcast does not
    // have yet join it as older episodes.
    bool bOlderPages = false;
    // Where the reading of a paged feed's pages stopped before the end of their chain (at
    // the bounds of one read, or at a page that failed): the page to go on from, which is
    // the page whose items were not all taken, or else the next page. Empty when the chain
    // ended (no next page, a page read before, an address that is no http or https one).
    QString strOlderPage;
    // The newest item date seen (audio or not); 0 when none.
    CTimeValue timeNewest = 0;
    // The audio and video items in document order; their local paths are formed at merge time.
    std::vector<std::unique_ptr<CEpisode>> items;
    // The most items a read keeps (the newest; 0: no limit), and how many audio and video
    // items it left out for it.
    qsizetype nMaxItems = 0;
    qsizetype nItemsLeftOut = 0;
    // The most pages of a paged feed the read takes: a first read's first page included, a
    // read of older pages from where it starts (0: none beyond the first).
    int nMaxPages = 0;
    // While reading, once items were left out: the date of the oldest item kept.
    std::optional<CTimeValue> oldestKept;
};
