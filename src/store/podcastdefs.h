// Status codes, media kinds, window messages and command ids of the system. The message
// numbers and their wParam/lParam meanings are the interface to the host: keep them exact.
#pragma once

#include "framework/core/types.h"

// Episode download status (CEpisode::m_nStatus).
constexpr int EPISODE_NONE = 0;
constexpr int EPISODE_WAITING = 1;
constexpr int EPISODE_DOWNLOADING = 2;
constexpr int EPISODE_DOWNLOADED = 3;
constexpr int EPISODE_FAILED = 4;

// Feed fetch result (CPodcast::m_nStatus).
constexpr int FETCH_OK = 0;
constexpr int FETCH_FAILED = 2;

// Media kinds (CEpisode::m_nKind).
constexpr int MEDIA_OTHER = 0;
constexpr int MEDIA_VIDEO = 1;
constexpr int MEDIA_AUDIO = 2;
constexpr int MEDIA_DOCUMENT = 3;

// Play modes of OnNext / OnPrev.
constexpr int PLAY_REPEAT_ALL = 0;
constexpr int PLAY_NORMAL = 1;
constexpr int PLAY_REPEAT_ONE = 2;
constexpr int PLAY_SHUFFLE = 3;

// Window messages.
constexpr UINT WM_CONVERT_PROGRESS = 0x790;
constexpr UINT WM_HOST_SEND_TO_PHONE = 0xC48;
constexpr UINT WM_HOST_LIST_CREATED = 0xC4A;
constexpr UINT WM_HOST_CAN_SEND = 0xC4D;
constexpr UINT WM_HOST_MIXED_MEDIA = 0xC4E;
constexpr UINT WM_HOST_GET_TARGETS = 0xC50;
constexpr UINT WM_HOST_SEND_FILES = 0xC51;
constexpr UINT WM_HOST_QUERY_PHONE = 0xC7A;
constexpr UINT WM_PODCAST_OPEN_SETTING = 0xC7D;
constexpr UINT WM_HOST_DROP_QUERY = 0xC84;
constexpr UINT WM_HOST_SEND_FILES_TO = 0xDC5;
constexpr UINT WM_HOST_NEW_FILES = 0xDC6;
constexpr UINT WM_HOST_PLAY_REQUEST = 0xDC8;
constexpr UINT WM_PODCAST_EPISODE_CHANGED = WM_USER + 5000; // 0x1788
constexpr UINT WM_PODCAST_FETCHED = WM_USER + 5001;         // 0x1789
constexpr UINT WM_CONVERT_ERROR = WM_USER + 5002;           // 0x178A
// Sent to the host main window when a feed fetch or a download failed: wParam the address
// of a text naming what failed and why (valid during the call), lParam 0. The host shows it
// where the user sees it.
constexpr UINT WM_HOST_SHOW_FAILURE = WM_USER + 5003;       // 0x178B
// To the podcast list: something the archive keeps changed (see store/archivesaver.h).
constexpr UINT WM_PODCAST_ARCHIVE_CHANGED = WM_USER + 5004; // 0x178C
// To the podcast list: a save ended; lParam a heap CArchiveResult the receiver owns.
constexpr UINT WM_PODCAST_ARCHIVE_SAVED = WM_USER + 5005;   // 0x178D
// Sent to the host main window when a check found new episodes of a podcast (episodes of a
// re-read that the podcast did not have; never those of its first read): wParam the address
// of a CNewEpisodesNote, valid during the call; lParam 0. A host tells the user (a desktop
// notification).
constexpr UINT WM_HOST_NEW_EPISODES = WM_USER + 11770; // 0x31FA
// Sent to the host main window with a note for where the user sees it (the status bar):
// wParam the address of the text, valid during the call; lParam 0.
constexpr UINT WM_HOST_SHOW_STATUS = WM_USER + 11771; // 0x32BB
// Posted to the windows that listen to the artwork cache (download/artworkcache.h) when a
// picture has been written to it: wParam 0, lParam 0; the receiver asks the cache again.
constexpr UINT WM_PODCAST_ARTWORK_READY = WM_USER + 11890; // 0x3272
// Sent to the host main window when the artwork cache has a new picture, so that a host
// showing the playing episode's artwork (GetNowPlaying) looks again: wParam 0, lParam 0.
constexpr UINT WM_HOST_ARTWORK_CHANGED = WM_USER + 11891; // 0x3273
// Sent to the host main window with the outcome of the last synchronisation, to be shown
// lastingly (not as a passing note) until the next one: wParam the address of the text,
// valid during the call, empty when synchronisation is off; lParam 0.
constexpr UINT WM_HOST_SHOW_SYNC_STATUS = WM_USER + 11818; // 0x322A

// Columns named by WM_PODCAST_EPISODE_CHANGED.
constexpr int EPISODE_COLUMN_STATUS = 0;
constexpr int EPISODE_COLUMN_DURATION = 3;
constexpr int EPISODE_COLUMN_SIZE = 5;

// Command ids.
constexpr UINT ID_HOST_STOP_PLAYBACK = 2662;
constexpr UINT ID_PODCAST_GET = 11521;
constexpr UINT ID_PODCAST_CANCEL = 11522;
constexpr UINT ID_EPISODE_MARK = 11523;
constexpr UINT ID_EPISODE_UNMARK = 11524;
constexpr UINT ID_PODCAST_DESCRIPTION = 11525;
constexpr UINT ID_PODCAST_REMOVE = 11526;
constexpr UINT ID_PODCAST_OPEN = 11527;
constexpr UINT ID_PODCAST_SETTING = 11528;
constexpr UINT ID_EPISODE_PLAY = 11529;
constexpr UINT ID_EPISODE_TO_PHONE = 11530;
constexpr UINT ID_EPISODE_INFO = 11531;
constexpr UINT ID_PODCAST_UPDATE = 11561;
constexpr UINT ID_EPISODE_EDIT = 11568;
constexpr UINT ID_EPISODE_CONVERT = 11569;
constexpr UINT ID_EPISODE_SEND_FIRST = 11587;
constexpr UINT ID_EPISODE_SEND_LAST = 11637;
constexpr UINT ID_PODCAST_HISTORY = 11653;
constexpr UINT ID_HISTORY_COPY_URL = 11659;
constexpr UINT ID_HISTORY_DELETE = 11660;
constexpr UINT ID_HISTORY_DELETE_CHECKED = 11661;
constexpr UINT ID_HISTORY_DELETE_ALL = 11662;
constexpr UINT ID_EPISODE_OPEN_FOLDER = 11674;
// The listener's state: the selected episodes marked played, not played or new again, and
// every episode of the selected podcasts marked played.
constexpr UINT ID_EPISODE_MARK_PLAYED = 11750;
constexpr UINT ID_EPISODE_MARK_UNPLAYED = 11751;
constexpr UINT ID_EPISODE_MARK_NEW = 11752;
constexpr UINT ID_PODCAST_MARK_ALL_PLAYED = 11753;
// One synchronisation with the [Sync] server now (CPodcastPanel).
constexpr UINT ID_PODCAST_SYNC_NOW = 11815;
// The selected podcasts' older pages read now (CPodcastList): a paged feed whose pages were
// not all read.
constexpr UINT ID_PODCAST_LOAD_OLDER = 11960;

// Heap list of heap strings carried by WM_HOST_NEW_FILES (the receiver owns it) and the
// sender-owned lists of the sent host messages.
#include <QStringList>
using CStringList = QStringList;

// What WM_HOST_NEW_EPISODES tells: how many new episodes a check found of which podcast.
struct CNewEpisodesNote {
    const void* pPodcast = nullptr; // the CPodcast, to tell podcasts apart; not to be kept
    QString strTitle;               // the podcast's title (its address when it has none)
    QString strUrl;                 // its feed address
    int nCount = 0;
};

// WM_HOST_DROP_QUERY: lParam is a zero-terminated UTF-16 buffer (char16_t) of this many
// characters, into which the host writes the name of a named target (answer 1).
constexpr int HOST_DROP_TARGET_CHARS = 128;
