/*
 * Reads the program's settings from the application profile and replaces values that are out of
 * range, so that callers need not check them again. Each reader asks the profile anew at its call;
 * no value is cached here. Two date rules, one for checking episodes and one for keeping history,
 * compare a stored local date with the current time. Both may also rewrite that date when they
 * answer, so asking twice can give two different answers.
 */
#include "store/settings.h"

#include "framework/core/profile.h"

#include <QStringList>
#include <algorithm>

namespace {

constexpr CTimeValue kDay = 86400;

// Stores today's local date under entry. A profile that cannot be written keeps its old
// date; the caller's result stands either way.
void StoreToday(QLatin1StringView entry, CTimeValue now)
{
    const QString today = FormatLocalTime(now, PROFILE_DATE_FORMAT);
    // An empty text would read back as -1, "no date", and wipe out the running period, so the old
    // entry stays instead.
    if (!today.isEmpty())
        AfxGetProfile()->WriteProfileString(SECTION_POD_STATUS, entry, today);
}

// The reference time stored under entry; -1 for an empty or unusable entry.
CTimeValue ReadStoredDate(QLatin1StringView entry)
{
    return ReadProfileDate(AfxGetProfile()->GetProfileString(SECTION_POD_STATUS, entry, QString()));
}

// A count of section "Settings" that must be above 0; fallback when it is not (or absent).
int PositiveSetting(QLatin1StringView entry, int fallback)
{
    const int value = AfxGetProfile()->GetProfileInt(SECTION_SETTINGS, entry, fallback);
    return value > 0 ? value : fallback;
}

} // namespace

// The transfers' own defaults (curlhandle.h) are the profile's defaults above: the same feed
// time-out, low-speed limit and time, and retry wait.
static_assert(kDefaultFeedTimeoutSeconds == DEFAULT_FEED_TIMEOUT);
static_assert(kDefaultLowSpeedLimit == DEFAULT_LOW_SPEED_LIMIT);
static_assert(kDefaultLowSpeedTime == DEFAULT_LOW_SPEED_TIME);
static_assert(kDefaultRetryDelayMs == DEFAULT_RETRY_DELAY);

CNetworkSettings ReadNetworkSettings()
{
    IAppProfile* profile = AfxGetProfile();
    CNetworkSettings settings;
    settings.strUserAgent = profile->GetProfileString(SECTION_NETWORK, ENTRY_USER_AGENT, QString()).trimmed();
    settings.strProxy = profile->GetProfileString(SECTION_NETWORK, ENTRY_PROXY, QString()).trimmed();
    // The profile is asked with 0 as its default, so an absent entry, a 0 and a negative value all
    // end in the fallback.
    auto positive = [profile](QLatin1StringView entry, long fallback) {
        const int value = profile->GetProfileInt(SECTION_NETWORK, entry, 0);
        return value > 0 ? static_cast<long>(value) : fallback;
    };
    settings.nFeedTimeoutSeconds = positive(ENTRY_FEED_TIMEOUT, DEFAULT_FEED_TIMEOUT);
    settings.nLowSpeedLimit = positive(ENTRY_LOW_SPEED_LIMIT, DEFAULT_LOW_SPEED_LIMIT);
    settings.nLowSpeedTime = positive(ENTRY_LOW_SPEED_TIME, DEFAULT_LOW_SPEED_TIME);
    settings.nRetryDelayMs = positive(ENTRY_RETRY_DELAY, DEFAULT_RETRY_DELAY);
    return settings;
}

unsigned ReadMaxFeedFetches()
{
    const int value = AfxGetProfile()->GetProfileInt(SECTION_SETTINGS, ENTRY_MAX_FEED_FETCHES, DEFAULT_MAX_FEED_FETCHES);
    // A value above the limit is cut to the limit, while 0 or less gives the default.
    return static_cast<unsigned>(value > 0 ? std::min(value, MAX_FEED_FETCHES_LIMIT) : DEFAULT_MAX_FEED_FETCHES);
}

int ReadCheckInterval()
{
    const int value = AfxGetProfile()->GetProfileInt(SECTION_SETTINGS, ENTRY_CHECK_INTERVAL, DEFAULT_CHECK_INTERVAL);
    // Unlike the counts above, 0 is kept as a valid choice; NextCheckDue answers -1 for an
    // interval of 0.
    return value < 0 ? DEFAULT_CHECK_INTERVAL : value;
}

// Gives the time of the next check, or -1 for none. With last 1000 and interval 500, now 1200
// gives 1500, and now 2000 gives 2000, as an overdue check is due at once. With now 900 the clock
// was set back, so a whole interval runs from now: 1400.
qint64 NextCheckDue(qint64 lastCheckMs, qint64 intervalMs, qint64 nowMs)
{
    if (intervalMs <= 0)
        return -1;
    if (nowMs < lastCheckMs)
        return nowMs + intervalMs;
    return std::max(lastCheckMs + intervalMs, nowMs);
}

int ReadCleanupDefault(QLatin1StringView entry)
{
    return std::clamp(AfxGetProfile()->GetProfileInt(SECTION_SETTINGS, entry, 0), 0, CLEANUP_LIMIT);
}

qsizetype ReadMaxFeedItems() { return PositiveSetting(ENTRY_MAX_FEED_ITEMS, DEFAULT_MAX_FEED_ITEMS); }

int ReadMaxFeedPages() { return PositiveSetting(ENTRY_MAX_FEED_PAGES, DEFAULT_MAX_FEED_PAGES); }

int ReadPlayedThreshold()
{
    const int value = AfxGetProfile()->GetProfileInt(SECTION_SETTINGS, ENTRY_PLAYED_THRESHOLD, DEFAULT_PLAYED_THRESHOLD);
    // A value above the maximum gives the default here, not the maximum; 0 is valid.
    return value >= 0 && value <= MAX_PLAYED_THRESHOLD ? value : DEFAULT_PLAYED_THRESHOLD;
}

QString HistoryItemEntry(int index) { return ENTRY_HISTORY_ITEM + QString::number(index); }

// Splits at the hyphens, so "2027-1-5" passes 2027, 1 and 5 to LocalMidnight. Missing fields count
// as 0 and extra ones are ignored. Callers test for a result below 0.
CTimeValue ReadProfileDate(const QString& text)
{
    if (text.isEmpty())
        return -1;
    const QStringList fields = text.split(u'-');
    auto field = [&](qsizetype i) { return i < fields.size() ? DecimalToInt(fields[i]) : 0; };
    const CTimeValue t = LocalMidnight(field(0), field(1), field(2));
    // Times before 1970 are not representable for the platform the dates come from.
    return t < 0 ? -1 : t;
}

BOOL CanUpdate(CTimeValue now)
{
    const CTimeValue last = ReadStoredDate(ENTRY_EPISODES_CHECK_TIME);
    CTimeValue period = 0;
    bool scheduled = true;
    switch (AfxGetProfile()->GetProfileInt(SECTION_POD_STATUS, ENTRY_EPISODES_CHECK, DEFAULT_EPISODES_CHECK)) {
    case CHECK_DAILY: period = kDay; break;
    case CHECK_WEEKLY: period = 7 * kDay; break;
    case CHECK_MONTHLY: period = 30 * kDay; break;
    default: scheduled = false; break; // an update at every start
    }
    // The stored date stands for its midnight, so a daily check made on Monday at 23:00 is due
    // again just after Tuesday's midnight, not 24 hours later.
    if (last < 0 || !scheduled || now - last > period) {
        // Stored before the caller updates anything, so an update that then fails still counts for
        // this period.
        StoreToday(ENTRY_EPISODES_CHECK_TIME, now);
        return TRUE;
    }
    return FALSE;
}

BOOL KeepHistory(CTimeValue now)
{
    const CTimeValue start = ReadStoredDate(ENTRY_EPISODES_HISTORY_TIME);
    // With no usable start date the period begins today, and nothing is dropped yet.
    if (start < 0) {
        StoreToday(ENTRY_EPISODES_HISTORY_TIME, now);
        return TRUE;
    }
    CTimeValue retention = 0;
    switch (AfxGetProfile()->GetProfileInt(SECTION_POD_STATUS, ENTRY_EPISODES_HISTORY, DEFAULT_EPISODES_HISTORY)) {
    case HISTORY_SEVEN_DAYS: retention = 7 * kDay; break;
    case HISTORY_THIRTY_DAYS: retention = 30 * kDay; break;
    case HISTORY_ONE_YEAR: retention = 365 * kDay; break;
    // Any other setting keeps the history without limit and leaves the start date alone, so a
    // limit chosen later counts from that old date.
    default: return TRUE;
    }
    if (now - start > retention) {
        // The new period starts together with the FALSE answer: a second call would answer TRUE,
        // so the caller must hold on to the first result.
        StoreToday(ENTRY_EPISODES_HISTORY_TIME, now);
        return FALSE;
    }
    return TRUE;
}
