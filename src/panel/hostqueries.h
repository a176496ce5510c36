// What the host asks the panel about its episodes: the one the player plays now (for the
// desktop's media controls), and the name a downloaded file is sent under.
#pragma once

#include "framework/core/export.h"

#include <QString>

struct CNowPlaying {
    // Identifies the episode for as long as it is known: the podcast's feed address and the
    // item's guid, or its media address when it has none.
    QString strKey;
    QString strTitle;   // the episode's title
    QString strPodcast; // the podcast's title
    QString strFile;    // the file the player was given
    // The episode's artwork as the artwork cache holds it, else the podcast's, else a
    // picture in the podcast's download folder (cover or folder, .jpg, .jpeg or .png), as
    // media players find album art; empty when there is none. A picture the cache does not
    // hold yet is fetched, and the host hears WM_HOST_ARTWORK_CHANGED when it arrives.
    QString strArtwork;
};

// The episode the player plays now (the panel's g_pNowPlaying); false, with info untouched,
// when nothing plays.
PODCAST_API bool GetNowPlaying(CNowPlaying& info);

// The file name under which a file is sent to a target folder: for the downloaded file of a
// known episode "<podcast> - <episode>.<extension>" (download/downloadfolder.h,
// SentFileName); for any other file (a converted copy, a file of the user's) its own name.
PODCAST_API QString GetSentFileName(const QString& path);
