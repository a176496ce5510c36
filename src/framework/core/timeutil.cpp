/*
 * Converts between seconds, local calendar fields and text through the C library, and reads
 * decimal integers with one template shared by the int and qint64 versions. The reading stops at
 * the first non-digit, so "12ab" gives 12.
 */
#include "framework/core/timeutil.h"

#include <cerrno>
#include <ctime>
#include <limits>

CTimeValue GetCurrentTime() { return static_cast<CTimeValue>(std::time(nullptr)); }

QString FormatLocalTime(CTimeValue t, const char* format)
{
    time_t tt = static_cast<time_t>(t);
    struct tm local {};
    if (!localtime_r(&tt, &local))
        return {};
    char buffer[128];
    size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    // strftime returns 0 when the text and its terminator do not fit the buffer, and also when the
    // format produces nothing; both give an empty string.
    if (n == 0)
        return {};
    return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(n));
}

CTimeValue LocalMidnight(int year, int month, int day)
{
    struct tm local {};
    // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_isdst = -1;
    errno = 0;
    time_t t = std::mktime(&local);
    if (t == static_cast<time_t>(-1) && errno != 0)
        return -1;
    return static_cast<CTimeValue>(t);
}

namespace {

template <typename T>
T ReadDecimal(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulate as a negative number so that the minimum value fits.
    T value = 0;
    bool overflow = false;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        T digit = static_cast<T>(text[i].unicode() - u'0');
        // Tests before multiplying, since signed overflow is undefined. For int at -214748364,
        // digit 8 gives the bound -214748364 and passes, reaching the minimum exactly; digit 9
        // gives -214748363 and overflows.
        if (value < (std::numeric_limits<T>::min() + digit) / 10)
            overflow = true;
        if (!overflow)
            value = value * 10 - digit;
    }
    if (overflow)
        return negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    if (negative)
        return value;
    // The minimum has no positive counterpart, so "2147483648" read as int gives 2147483647.
    return value == std::numeric_limits<T>::min() ? std::numeric_limits<T>::max() : -value;
}

} // namespace

int DecimalToInt(QStringView text) { return ReadDecimal<int>(text); }
qint64 DecimalToInt64(QStringView text) { return ReadDecimal<qint64>(text); }
