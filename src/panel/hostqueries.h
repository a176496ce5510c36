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
    // A picture of the podcast in its download folder (cover or folder, .jpg, .jpeg or
    // .png), as media players find album art; empty when there is none.
    QString strArtwork;
};

// The episode the player plays now (the panel's g_pNowPlaying); false, with info untouched,
// when nothing plays.
PODCAST_API bool GetNowPlaying(CNowPlaying& info);

// The file name under which a file is sent to a target folder: for the downloaded file of a
// known episode "<podcast> - <episode>.<extension>" (download/downloadfolder.h,
// SentFileName); for any other file (a converted copy, a file of the user's) its own name.
PODCAST_API QString GetSentFileName(const QString& path);
