// What one fetch read from a feed, before it is merged into its podcast on the UI thread.
#pragma once

#include "store/episode.h"
#include "store/podcastdefs.h"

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
    // On a re-read, the episodes the podcast had when the fetch started, by enclosure
    // address (the first from the head for an address). An item whose description is the
    // one such an episode was read with shares that episode's texts instead of cleaning the
    // same HTML again: a re-read of an unchanged feed builds no new description texts.
    struct CKnownTexts {
        QString strRawDescription;
        QString strDescription;
        QString strSummary;
    };
    QHash<QString, CKnownTexts> known;
    // Why the read failed, short enough for the podcast's row ("HTTP 404", "not a podcast
    // feed", "line 3: ..."); empty after a successful read.
    QString strError;
    // Set when strUrl was an HTML page naming its feed and that feed was read: its address.
    QString strFeedUrl;
    // Channel fields; unset when the feed had no such element (the podcast keeps its value).
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<CTimeValue> published;
    // The newest item date seen (audio or not); 0 when none.
    CTimeValue timeNewest = 0;
    // The audio and video items in document order; their local paths are formed at merge time.
    std::vector<std::unique_ptr<CEpisode>> items;
};
