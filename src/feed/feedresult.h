// What one fetch read from a feed, before it is merged into its podcast on the UI thread.
#pragma once

#include "store/episode.h"
#include "store/podcastdefs.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

struct CFeedResult {
    int nStatus = FETCH_FAILED;
    // m_bLoaded was false when the fetch started: this is the podcast's first fetch.
    bool bFirstFetch = false;
    // The podcast folder the local paths were formed with.
    QString strFolder;
    // Channel fields; unset when the feed had no such element (the podcast keeps its value).
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<CTimeValue> published;
    // The newest item date seen (audio or not); 0 when none.
    CTimeValue timeNewest = 0;
    // The audio items in document order.
    std::vector<std::unique_ptr<CEpisode>> items;
};
