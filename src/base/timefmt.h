#pragma once
// Time as the program keeps it: milliseconds since 1970 in memory, RFC 3339 text in stored records,
// month and day names in English whatever the locale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace timefmt {

// Milliseconds since 1970-01-01 UTC; a clock before 1970 fails with "System clock invalid".
core::Result<std::int64_t> now_ms();

// "2025-03-01T09:30:05+00:00" from whole seconds since 1970 (negative counts as 0).
std::string rfc3339_utc_seconds(std::int64_t seconds);
// "2025-03-01T09:30:05.123+00:00" from milliseconds since 1970, the fraction left out when it is
// zero (the shortest text that holds the time exactly).
std::string rfc3339_utc_ms_shortest(std::int64_t ms);
// "2025-03-01T09:30:05.123Z" style with milliseconds, UTC.
std::string rfc3339_from_ms(std::int64_t ms);

// Parses "YYYY-MM-DDTHH:MM:SS[.fff](Z|+HH:MM|-HH:MM)" (also a space or lower-case t/z); nothing when malformed.
std::optional<std::int64_t> parse_rfc3339(std::string_view text);

struct CivilTime {
  int year = 1970, month = 1, day = 1;  // month 1..12
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int weekday = 4;  // 0 = Sunday
};

// Broken-down time in UTC, or in the machine's local time zone.
CivilTime utc(std::int64_t ms);
CivilTime local(std::int64_t ms);

// Days since 1970-01-01 of a calendar date (proleptic Gregorian), and back.
std::int64_t days_from_civil(int year, int month, int day);

std::string_view month_name(int month);            // "January" .. "December"
std::string_view month_short_name(int month);      // "Jan" .. "Dec"
std::string_view weekday_short_name(int weekday);  // "Sun" .. "Sat"

}  // namespace timefmt
