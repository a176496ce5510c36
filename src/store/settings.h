// The profile entries of the podcast store and the two date rules built on them: the update
// schedule (CanUpdate) and the history retention (KeepHistory). Entries are read and written
// through AfxGetProfile().
#pragma once

#include "framework/core/curlhandle.h"
#include "framework/core/export.h"
#include "framework/core/timeutil.h"
#include "framework/core/types.h"

#include <QLatin1StringView>
#include <QString>

// Section "POD_STATUS": options written by the host's settings screens, and the dates this
// system writes.
inline constexpr QLatin1StringView SECTION_POD_STATUS{"POD_STATUS"};
// Update schedule, with the local date of the last scheduled update.
inline constexpr QLatin1StringView ENTRY_EPISODES_CHECK{"POD_EPISODES_CHECK"};
inline constexpr QLatin1StringView ENTRY_EPISODES_CHECK_TIME{"POD_EPISODES_CHECK_TIME"};
constexpr int CHECK_DAILY = 0;
constexpr int CHECK_WEEKLY = 1;
constexpr int CHECK_MONTHLY = 2; // any other value: at every start
constexpr int DEFAULT_EPISODES_CHECK = CHECK_DAILY;
// History retention, with the local date on which the current period began.
inline constexpr QLatin1StringView ENTRY_EPISODES_HISTORY{"POD_EPISODES_HISTORY"};
inline constexpr QLatin1StringView ENTRY_EPISODES_HISTORY_TIME{"POD_EPISODES_HISTORY_TIME"};
constexpr int HISTORY_SEVEN_DAYS = 0;
constexpr int HISTORY_THIRTY_DAYS = 1;
constexpr int HISTORY_ONE_YEAR = 2;
constexpr int HISTORY_FOR_EVER = 3; // as any other value
constexpr int DEFAULT_EPISODES_HISTORY = HISTORY_FOR_EVER;
// Downloads after a podcast's first fetch. The stored name is spelled so on purpose: hosts
// write it under this name.
inline constexpr QLatin1StringView ENTRY_EPISODES_DOWNLOAD{"POD_EPISODES_DOWNLAOD"};
constexpr int DOWNLOAD_ALL = 0;
constexpr int DOWNLOAD_NEWEST = 1; // any other value: none
constexpr int DOWNLOAD_NONE = 2;
constexpr int DEFAULT_EPISODES_DOWNLOAD = DOWNLOAD_NEWEST;

// Section "Settings": non-zero removes podcasts without asking.
inline constexpr QLatin1StringView SECTION_SETTINGS{"Settings"};
inline constexpr QLatin1StringView ENTRY_NO_QUERY_PODCAST_REMOVE{"NoQueryPodcastRemove"};
constexpr int DEFAULT_NO_QUERY_PODCAST_REMOVE = 0;
// Section "Settings": the folder below which the podcasts' folders are made, an absolute
// path; empty or absent: the download root. The archive stays in the download root.
inline constexpr QLatin1StringView ENTRY_DOWNLOAD_FOLDER{"DownloadFolder"};
// Section "Settings": downloads per podcast and per server, where the system setting
// MAX_CONNECTIONS_PER_SERVER is not given (the host applies it).
inline constexpr QLatin1StringView ENTRY_MAX_CONNECTIONS{"MaxConnectionsPerServer"};
constexpr int MAX_CONNECTIONS_LIMIT = 16;
// Section "Settings": how many feeds a check reads at a time (no more than the per-server
// download limit of them from one server); the others wait their turn. 1 to 64.
inline constexpr QLatin1StringView ENTRY_MAX_FEED_FETCHES{"MaxFeedFetches"};
constexpr int DEFAULT_MAX_FEED_FETCHES = 8;
constexpr int MAX_FEED_FETCHES_LIMIT = 64;
unsigned ReadMaxFeedFetches();
// Section "Settings": the most items one read of a feed keeps, the newest by date; the
// older ones are left out (and the podcast says how many). Not above 0: the default.
inline constexpr QLatin1StringView ENTRY_MAX_FEED_ITEMS{"MaxFeedItems"};
// 10,000 items of realistic size take about 60 MB, so a feed at the document size limit
// read from the network stays near 600 MB in all.
constexpr int DEFAULT_MAX_FEED_ITEMS = 10000;
qsizetype ReadMaxFeedItems();
// Section "Settings": the most pages of a paged feed one read takes: its first read (the
// first page included), or one load of its older pages on the user's request. Not above
// 0: the default.
inline constexpr QLatin1StringView ENTRY_MAX_FEED_PAGES{"MaxFeedPages"};
constexpr int DEFAULT_MAX_FEED_PAGES = 50;
int ReadMaxFeedPages();
// Section "Settings": an episode played to within this many seconds of its end counts as
// played (its position is not kept). 0 to 3600; absent or out of range: the default.
inline constexpr QLatin1StringView ENTRY_PLAYED_THRESHOLD{"PlayedThreshold"};
constexpr int DEFAULT_PLAYED_THRESHOLD = 15;
constexpr int MAX_PLAYED_THRESHOLD = 3600;
int ReadPlayedThreshold();

// Section "Settings": a check of all podcasts every this many minutes while the application
// runs (besides the update schedule at start); 0 turns it off. Absent or negative: 60.
inline constexpr QLatin1StringView ENTRY_CHECK_INTERVAL{"CheckInterval"};
constexpr int DEFAULT_CHECK_INTERVAL = 60;
PODCAST_API int ReadCheckInterval();
// When the next check of all podcasts is due, in milliseconds of the same clock as the
// arguments: an interval after the last check, or now when that is past (a check missed
// while the computer slept is made up at once). A clock that went back before the last check
// counts the interval from now. -1 when the interval is not above 0 (no periodic checks).
qint64 NextCheckDue(qint64 lastCheckMs, qint64 intervalMs, qint64 nowMs);

// Section "Settings": the clean-up defaults of podcasts that have no rule of their own. Keep
// at most this many downloaded episodes of a podcast, the newest; and delete a played
// episode's download this many days after it was last played. 0 (the default): no limit.
inline constexpr QLatin1StringView ENTRY_CLEANUP_KEEP{"CleanupKeep"};
inline constexpr QLatin1StringView ENTRY_CLEANUP_PLAYED_DAYS{"CleanupPlayedDays"};
// The most a clean-up rule can say: beyond it nothing is ever deleted anyway.
constexpr int CLEANUP_LIMIT = 9999;
// The profile's value of a clean-up default, within 0 to CLEANUP_LIMIT.
PODCAST_API int ReadCleanupDefault(QLatin1StringView entry);

// Section "Podcast URL": the subscribe dialog's address history, "HistoryItem0" (newest) to
// "HistoryItem9", and under "HistoryItem" alone the last text of its address field.
inline constexpr QLatin1StringView SECTION_PODCAST_URL{"Podcast URL"};
inline constexpr QLatin1StringView ENTRY_HISTORY_ITEM{"HistoryItem"};
constexpr int HISTORY_ITEM_COUNT = 10;
QString HistoryItemEntry(int index);

// Section "Network": how the system talks to servers. Text entries; an empty or absent one
// keeps the default.
inline constexpr QLatin1StringView SECTION_NETWORK{"Network"};
// The User-Agent header of every request; default "mediahost/<version>".
inline constexpr QLatin1StringView ENTRY_USER_AGENT{"UserAgent"};
// A proxy for every request ("http://host:port", "socks5://host:port"); empty: libcurl's own
// proxy environment variables apply.
inline constexpr QLatin1StringView ENTRY_PROXY{"Proxy"};
// Integer entries: the overall deadline of one feed fetch in seconds, and the low-speed rule
// of downloads (a transfer slower than LowSpeedLimit bytes per second for LowSpeedTime
// seconds fails).
inline constexpr QLatin1StringView ENTRY_FEED_TIMEOUT{"FeedTimeout"};
constexpr int DEFAULT_FEED_TIMEOUT = 120;
inline constexpr QLatin1StringView ENTRY_LOW_SPEED_LIMIT{"LowSpeedLimit"};
constexpr int DEFAULT_LOW_SPEED_LIMIT = 1024;
inline constexpr QLatin1StringView ENTRY_LOW_SPEED_TIME{"LowSpeedTime"};
constexpr int DEFAULT_LOW_SPEED_TIME = 60;
// Integer entry: the wait in milliseconds before a failed transfer is tried again (the third
// try waits twice as long); a server's Retry-After takes its place.
inline constexpr QLatin1StringView ENTRY_RETRY_DELAY{"RetryDelay"};
constexpr int DEFAULT_RETRY_DELAY = 1000;

// The "Network" section as the transfers use it; an entry that is empty, absent or (for the
// numbers) not above 0 keeps its default. Read at the start of each fetch and download, so
// a changed setting applies from the next one on.
CNetworkSettings ReadNetworkSettings();

// Stored dates are local calendar dates in this form.
inline constexpr const char* PROFILE_DATE_FORMAT = "%Y-%m-%d";

// Reads a stored date: the text split at "-", the first three fields as decimal year, month
// and day (not a number or missing: 0), giving local midnight at the start of that day.
// -1 when the text is empty or names a day the platform cannot convert (before 1970).
CTimeValue ReadProfileDate(const QString& text);

// The update schedule: TRUE when the scheduled update of all podcasts is due at now, in
// which case today's date is stored as the last update.
BOOL CanUpdate(CTimeValue now = GetCurrentTime());

// The history retention: FALSE when the retention period ran out at now (the archive save
// then drops the podcasts) and a new period begins today.
BOOL KeepHistory(CTimeValue now = GetCurrentTime());
