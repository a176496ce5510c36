// Size texts of the episode list's size column.
#pragma once

#include "framework/core/export.h"

#include <QString>

// "" for 0; "N B" below 1,000 (and for negative sizes); "N.N KB" (size / 1024) below
// 1,000,000; "N.N MB" (size / 1048576) above; every ".0" removed ("1.0 KB" -> "1 KB").
// The thresholds are decimal while the divisors are binary.
PODCAST_API QString FormatFileSize(qint64 size);
