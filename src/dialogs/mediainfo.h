// The episode list's information command: technical details and tags of an episode file in
// the movie or the music information dialog, read through the host's media probe, its
// metadata reader and its music-tag library.
#pragma once

#include "framework/core/types.h"
#include "host/musictaginfo.h"

#include <QString>

class CWnd;
struct BrellinMetaInfo;

// Results of ReadMediaMetaInfo.
constexpr int META_READ_NONE = 0;      // nothing to show
constexpr int META_READ_FILLED = 1;    // the record was filled: show it, write changes back
constexpr int META_READ_MUSICTAG = 2;  // the music-tag library reads this file better

// "mm:ss", or "hh:mm:ss" from one hour on, of a duration in milliseconds; whole days are
// dropped (24 hours shows 00:00).
QString FormatMediaDuration(double dMilliseconds);

// The title shown for a file read through the metadata reader: its file name without the
// last extension ("/a/Talk.WMA" -> "Talk"); a name without a dot stays whole.
QString MediaTitleFromPath(const QString& strPath);

// The media metadata reader: probes the file and fills the tag record (path, title, sizes,
// tags, stream facts) for the music dialog. Returns one of the META_READ_* results.
int ReadMediaMetaInfo(const QString& strPath, MUSIC_TAG_INFO* pInfo);

// The tags to write back after the music dialog closed with OK: only the texts (artist,
// title, album, year, genre, comment) and the track that differ between the record the
// dialog was opened with and the record it returned; everything else stays absent, which
// ChangeMediaMetaInfo keeps as it is. FALSE when nothing differs (nothing to write).
BOOL MakeMetaWriteBack(const MUSIC_TAG_INFO& shown, const MUSIC_TAG_INFO& returned, BrellinMetaInfo* pMeta);

// The music information flow for a file: reads it (MP3 and Ogg with the music-tag library,
// anything else with the metadata reader) and shows CMusicInfoDlg; for files read as
// metadata, OK writes the changed tags back. An empty path or an unreadable file shows
// nothing.
void ShowMusicInfo(const QString& strPath, CWnd* pParentWnd = nullptr);

// The information flow for an episode file that is known to exist (the command has run
// LocateFile): a video (nKind MEDIA_VIDEO) is probed and shown in CMovieInfoDlg, or string
// 11564 with the stop icon when the probe rejects it; any other kind runs ShowMusicInfo.
constexpr UINT IDS_MEDIA_INFO_FAILED = 11564;
void ShowMediaInfo(const QString& strPath, int nKind, CWnd* pParentWnd = nullptr);
