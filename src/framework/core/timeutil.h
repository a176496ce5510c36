// Text and time helpers with the platform semantics the system relies on: local time by
// the C library's conversion (TZ honoured, daylight saving decided by the platform),
// strftime-style formatting into a 128-character buffer, and the C decimal-to-integer reading.
#pragma once

#include <QString>
#include <cstdint>

// Seconds since 1970-01-01 00:00 UTC; 0 means no date.
using CTimeValue = qint64;

CTimeValue GetCurrentTime();

// Formats t in local time with a strftime format; empty when t cannot be converted.
QString FormatLocalTime(CTimeValue t, const char* format);

// Local midnight at the start of year-month-day (day and month overflow normalised as
// mktime does). Returns -1 when the platform cannot represent it.
CTimeValue LocalMidnight(int year, int month, int day);

// The C library's decimal reading (wtoi): leading white space, an optional sign, digits;
// 0 when no digits follow. Saturates at the type's limits.
int DecimalToInt(QStringView text);
qint64 DecimalToInt64(QStringView text);
