// The update schedule and the history retention over a temporary INI profile, in a fixed
// time zone and at fixed times.
#include "framework/core/profile.h"
#include "store/settings.h"
#include "archivetestutil.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

// 2024-03-15 10:00 in Berlin.
CTimeValue Now() { return LocalMidnight(2024, 3, 15) + 10 * 3600; }

// Each test runs on a new fixture object, so it starts with an empty directory and a profile of
// its own. The functions under test take no profile argument; they reach this one through the
// pointer that SetUp hands to AfxSetProfile.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last argument overwrites a TZ already in the environment, and tzset makes the C
        // library take up the new zone. Both must come before the first local midnight is worked
        // out, or the expected values would depend on the machine.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        ASSERT_TRUE(m_dir.isValid());
        m_pProfile = std::make_unique<CIniProfile>(m_dir.filePath(QStringLiteral("profile.ini")));
        AfxSetProfile(m_pProfile.get());
    }
    // TearDown runs before the fixture's members are destroyed, so the global pointer is cleared
    // while the profile it points to still exists.
    void TearDown() override { AfxSetProfile(nullptr); }

    // An absent value writes nothing and does not remove an older entry, so a loop over cases has
    // to delete the entry first.
    void Set(QLatin1StringView entry, std::optional<int> value)
    {
        if (value)
            m_pProfile->WriteProfileInt(SECTION_POD_STATUS, entry, *value);
    }
    // A null date leaves the entry out, while "" writes an empty one; the tables use both.
    void SetDate(QLatin1StringView entry, const char* date)
    {
        if (date)
            m_pProfile->WriteProfileString(SECTION_POD_STATUS, entry, QString::fromLatin1(date));
    }
    // The marker given as the default tells a missing entry from one that is present but empty.
    QString Date(QLatin1StringView entry)
    {
        return m_pProfile->GetProfileString(SECTION_POD_STATUS, entry, QStringLiteral("<absent>"));
    }

    // Declared before the profile, so it is destroyed after it and the INI file's directory
    // outlives the object using it.
    QTemporaryDir m_dir;
    std::unique_ptr<CIniProfile> m_pProfile;
};

TEST_F(SettingsTest, StoredDatesReadAsLocalMidnightOfTheirFirstThreeFields)
{
    struct DateCase {
        const char* text;
        CTimeValue expected;
    };
    // Text without a usable date gives -1, and so does a date whose local midnight is negative:
    // 1970-01-01 in Berlin is -3600. A day later it is 86400 - 3600 = 82800, the first midnight
    // that counts.
    const std::vector<DateCase> cases = {
        {"2007-09-10", LocalMidnight(2007, 9, 10)},
        {"2007-9-10", LocalMidnight(2007, 9, 10)},
        {"2007-09-10-later text", LocalMidnight(2007, 9, 10)},
        {" 2007-09-10x", LocalMidnight(2007, 9, 10)},
        {"2024-07-01", LocalMidnight(2024, 7, 1)}, // summer time
        {"2007-09", LocalMidnight(2007, 8, 31)},   // day 0: the day before the first
        {"", -1},
        {"1969-12-31", -1},
        {"1970-01-01", -1}, // local midnight in Berlin is an hour before 1970 UTC
        {"1970-01-02", 82800},
        {"not a date", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadProfileDate(QString::fromLatin1(c.text)), c.expected) << c.text;
    // The table takes its expected values from LocalMidnight, so this fixed number checks that
    // helper on its own.
    EXPECT_EQ(LocalMidnight(2007, 9, 10), 1189375200); // 2007-09-09 22:00 UTC
}

// When an update is due, storedAfter is the date of now; otherwise it is the stored text,
// unchanged down to any extra field.
struct ScheduleCase {
    const char* name;
    std::optional<int> schedule; // absent: the default (daily)
    const char* stored;          // nullptr: no entry
    CTimeValue now;
    BOOL due;
    const char* storedAfter;
};

TEST_F(SettingsTest, CanUpdateFollowsTheSchedule)
{
    // A period has to be exceeded, not just reached: 86400 seconds after the stored midnight the
    // daily check is not due, one second later it is. The week from 2024-03-25 to 2024-04-01 lasts
    // 604800 - 3600 = 601200 seconds, so one second past that midnight is too early and 3601
    // seconds past it gives 604801, which is due. Schedule values outside 0 to 2 are due whatever
    // date is stored.
    const std::vector<ScheduleCase> cases = {
        {"first run", std::nullopt, nullptr, Now(), TRUE, "2024-03-15"},
        {"empty entry", std::nullopt, "", Now(), TRUE, "2024-03-15"},
        {"weekly, six days ago", 1, "2024-03-09", Now(), FALSE, "2024-03-09"},
        {"weekly, eight days ago", 1, "2024-03-07", Now(), TRUE, "2024-03-15"},
        {"daily, yesterday", 0, "2024-03-14", Now(), TRUE, "2024-03-15"},
        {"daily, today", 0, "2024-03-15", Now(), FALSE, "2024-03-15"},
        {"default daily, today", std::nullopt, "2024-03-15", Now(), FALSE, "2024-03-15"},
        {"daily, exactly one day later", 0, "2024-03-14", LocalMidnight(2024, 3, 15), FALSE, "2024-03-14"},
        {"daily, one second more", 0, "2024-03-14", LocalMidnight(2024, 3, 15) + 1, TRUE, "2024-03-15"},
        {"monthly, 29 days ago", 2, "2024-02-15", Now(), FALSE, "2024-02-15"},
        {"monthly, 31 days ago", 2, "2024-02-13", Now(), TRUE, "2024-03-15"},
        {"other value, today", 7, "2024-03-15", Now(), TRUE, "2024-03-15"},
        {"other value, stored in the future", -1, "2030-01-01", Now(), TRUE, "2024-03-15"},
        {"fourth field", 1, "2024-03-09-extra", Now(), FALSE, "2024-03-09-extra"},
        {"before 1970 counts as empty", 1, "1969-07-20", Now(), TRUE, "2024-03-15"},
        {"not a date counts as empty", 1, "yesterday", Now(), TRUE, "2024-03-15"},
        // Summer time begins on 2024-03-31: that week is an hour short, and the period is
        // counted in seconds.
        {"weekly across the clock change", 1, "2024-03-25", LocalMidnight(2024, 4, 1) + 1, FALSE, "2024-03-25"},
        {"weekly across it, an hour on", 1, "2024-03-25", LocalMidnight(2024, 4, 1) + 3601, TRUE, "2024-04-01"},
    };
    for (const auto& c : cases) {
        // All rows share one profile, and the setters skip absent values, so without these
        // deletions a row would inherit the entries of the row before.
        m_pProfile->DeleteProfileEntry(SECTION_POD_STATUS, ENTRY_EPISODES_CHECK);
        m_pProfile->DeleteProfileEntry(SECTION_POD_STATUS, ENTRY_EPISODES_CHECK_TIME);
        Set(ENTRY_EPISODES_CHECK, c.schedule);
        SetDate(ENTRY_EPISODES_CHECK_TIME, c.stored);
        // CanUpdate also stores the new date when it returns TRUE, so it is called once per row
        // and the entry is read only afterwards.
        EXPECT_EQ(CanUpdate(c.now), c.due) << c.name;
        EXPECT_EQ(Date(ENTRY_EPISODES_CHECK_TIME), QString::fromLatin1(c.storedAfter)) << c.name;
    }
}

// The default for now is evaluated as each row is built, inside the test body and thus after SetUp
// has set the time zone.
struct RetentionCase {
    const char* name;
    std::optional<int> retention; // absent: the default (for ever)
    const char* stored;
    BOOL keep;
    const char* storedAfter;
    CTimeValue now = Now();
};

// The start of a retention period stored as 2023-03-15: exactly 365 days before
// 2024-03-14 00:00 (the leap day lies between).
constexpr CTimeValue kDay = 86400;
// A function, because a constant at namespace scope would be computed before SetUp sets the time
// zone.
CTimeValue YearStart() { return LocalMidnight(2023, 3, 15); }

TEST_F(SettingsTest, KeepHistoryFollowsTheRetention)
{
    // Without a usable date there is nothing to expire: the history is kept and today's date
    // starts the period. A row that keeps the history on a valid date leaves that date alone, and
    // a row that drops it stores the date of now.
    const std::vector<RetentionCase> cases = {
        {"first run", std::nullopt, nullptr, TRUE, "2024-03-15"},
        {"seven days, eight days ago", 0, "2024-03-07", FALSE, "2024-03-15"},
        {"seven days, six days ago", 0, "2024-03-09", TRUE, "2024-03-09"},
        {"thirty days, 29 days ago", 1, "2024-02-15", TRUE, "2024-02-15"},
        {"thirty days, 31 days ago", 1, "2024-02-13", FALSE, "2024-03-15"},
        {"a year, 364 days ago", 2, "2023-03-17", TRUE, "2023-03-17"},
        {"a year, 367 days ago", 2, "2023-03-14", FALSE, "2024-03-15"},
        // The boundary in whole seconds: a period of 365 days ends strictly after them.
        {"a year, 364 days on", 2, "2023-03-15", TRUE, "2023-03-15", YearStart() + 364 * kDay},
        {"a year, exactly 365 days on", 2, "2023-03-15", TRUE, "2023-03-15", YearStart() + 365 * kDay},
        {"a year, a second more", 2, "2023-03-15", FALSE, "2024-03-14", YearStart() + 365 * kDay + 1},
        {"a year, 366 days on", 2, "2023-03-15", FALSE, "2024-03-15", YearStart() + 366 * kDay},
        {"default never drops", std::nullopt, "2000-01-01", TRUE, "2000-01-01"},
        {"setting 3 never drops", 3, "1999-05-05", TRUE, "1999-05-05"},
        {"setting 3, no date yet", 3, nullptr, TRUE, "2024-03-15"},
        {"fourth field", 0, "2024-03-07-x", FALSE, "2024-03-15"},
        {"before 1970 counts as empty", 0, "1960-01-01", TRUE, "2024-03-15"},
    };
    for (const auto& c : cases) {
        // The row "default never drops" follows rows with retention 2; with that value left over,
        // its date from 2000 would count as expired.
        m_pProfile->DeleteProfileEntry(SECTION_POD_STATUS, ENTRY_EPISODES_HISTORY);
        m_pProfile->DeleteProfileEntry(SECTION_POD_STATUS, ENTRY_EPISODES_HISTORY_TIME);
        Set(ENTRY_EPISODES_HISTORY, c.retention);
        SetDate(ENTRY_EPISODES_HISTORY_TIME, c.stored);
        EXPECT_EQ(KeepHistory(c.now), c.keep) << c.name;
        EXPECT_EQ(Date(ENTRY_EPISODES_HISTORY_TIME), QString::fromLatin1(c.storedAfter)) << c.name;
    }
}

// The first call finds the date more than seven days old and moves it to 2024-03-15. The second, a
// day later, is only 34 hours into the new period, so it keeps the history and does not move the
// date again.
TEST_F(SettingsTest, AnExpiredRetentionStartsANewPeriodThatKeepsTheNextDay)
{
    Set(ENTRY_EPISODES_HISTORY, 0);
    SetDate(ENTRY_EPISODES_HISTORY_TIME, "2024-03-07");
    EXPECT_FALSE(KeepHistory(Now()));
    EXPECT_TRUE(KeepHistory(Now() + 86400));
    EXPECT_EQ(Date(ENTRY_EPISODES_HISTORY_TIME), QStringLiteral("2024-03-15"));
}

// A profile whose writes fail, like a read-only store.
class CReadOnlyProfile : public CIniProfile {
public:
    using CIniProfile::CIniProfile;
    // Only the writing of strings fails; reading is inherited, so dates already in the file stay
    // visible.
    bool WriteProfileString(const QString&, const QString&, const QString&) override { return false; }
};

TEST_F(SettingsTest, AnUnwritableProfileKeepsItsDatesAndTheResultStands)
{
    Set(ENTRY_EPISODES_CHECK, 1);
    SetDate(ENTRY_EPISODES_CHECK_TIME, "2024-03-01");
    Set(ENTRY_EPISODES_HISTORY, 0);
    SetDate(ENTRY_EPISODES_HISTORY_TIME, "2024-03-01");
    // The entries written above must be in the file by now, because the second profile reads them
    // from the same path. The global pointer is stale until the next AfxSetProfile, so no profile
    // function may be called in between.
    m_pProfile.reset();
    CReadOnlyProfile profile(m_dir.filePath(QStringLiteral("profile.ini")));
    AfxSetProfile(&profile);
    // Both dates are two weeks old, past the seven days of either setting, so the answers are the
    // same as with a writable profile.
    EXPECT_TRUE(CanUpdate(Now()));
    EXPECT_FALSE(KeepHistory(Now()));
    EXPECT_EQ(profile.GetProfileString(SECTION_POD_STATUS, ENTRY_EPISODES_CHECK_TIME, {}), QStringLiteral("2024-03-01"));
    EXPECT_EQ(profile.GetProfileString(SECTION_POD_STATUS, ENTRY_EPISODES_HISTORY_TIME, {}),
              QStringLiteral("2024-03-01"));
    // The local profile ends with this function, before TearDown runs, so the pointer has to be
    // cleared here.
    AfxSetProfile(nullptr);
}

// Times are in milliseconds and all come in as arguments, so no profile is needed. The due time is
// last + interval, but never earlier than now: 0 + 15 minutes seen at minute 100 gives 100. If now
// lies before last, counting starts from now: 10 + 30 = 40 minutes, not 50 + 30 = 80.
TEST(CheckInterval, NextCheckIsDueAnIntervalAfterTheLastOrAtOnceWhenMissed)
{
    constexpr qint64 kMinute = 60000;
    struct Case {
        const char* name;
        qint64 last;
        qint64 interval;
        qint64 now;
        qint64 due;
    };
    const Case cases[] = {
        {"off", 1000, 0, 5000, -1},
        {"a negative interval is off", 1000, -kMinute, 5000, -1},
        {"just after the last check", 1000, 60 * kMinute, 1000, 1000 + 60 * kMinute},
        {"half way", 0, 60 * kMinute, 30 * kMinute, 60 * kMinute},
        {"exactly due", 0, 15 * kMinute, 15 * kMinute, 15 * kMinute},
        {"missed while asleep: at once", 0, 15 * kMinute, 100 * kMinute, 100 * kMinute},
        {"clock went back: an interval from now", 50 * kMinute, 30 * kMinute, 10 * kMinute, 40 * kMinute},
        {"a shorter interval set since: at once", 0, 15 * kMinute, 20 * kMinute, 20 * kMinute},
        {"a day", 0, 1440 * kMinute, kMinute, 1440 * kMinute},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextCheckDue(c.last, c.interval, c.now), c.due) << c.name;
}

TEST_F(SettingsTest, CheckIntervalAndCleanUpDefaultsReadFromTheSettingsSection)
{
    struct Case {
        std::optional<int> stored;
        int interval;
        int cleanup;
    };
    // The same number goes into both entries but is read by different rules. Absent or negative
    // gives the default interval and a clean-up of 0, while a stored 0 stays 0 for both. 100000
    // passes unchanged as an interval but is cut to CLEANUP_LIMIT for the clean-up.
    const Case cases[] = {
        {std::nullopt, DEFAULT_CHECK_INTERVAL, 0}, {0, 0, 0}, {15, 15, 15},
        {-5, DEFAULT_CHECK_INTERVAL, 0},           {100000, 100000, CLEANUP_LIMIT},
    };
    for (const Case& c : cases) {
        for (QLatin1StringView entry : {ENTRY_CHECK_INTERVAL, ENTRY_CLEANUP_KEEP}) {
            m_pProfile->DeleteProfileEntry(SECTION_SETTINGS, entry);
            if (c.stored)
                m_pProfile->WriteProfileInt(SECTION_SETTINGS, entry, *c.stored);
        }
        EXPECT_EQ(ReadCheckInterval(), c.interval) << c.stored.value_or(-999);
        EXPECT_EQ(ReadCleanupDefault(ENTRY_CLEANUP_KEEP), c.cleanup) << c.stored.value_or(-999);
    }
}

TEST(SettingsNames, StoredEntryNamesAreKeptAsHostsWriteThem)
{
    // The spelling is part of the stored format: with another one, values already saved under this
    // name would no longer be found.
    EXPECT_EQ(QString(ENTRY_EPISODES_DOWNLOAD), QStringLiteral("POD_EPISODES_DOWNLAOD"));
    EXPECT_EQ(HistoryItemEntry(0), QStringLiteral("HistoryItem0"));
    EXPECT_EQ(HistoryItemEntry(9), QStringLiteral("HistoryItem9"));
}

} // namespace
