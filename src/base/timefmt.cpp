/*
 * Converts between milliseconds since 1970, calendar fields and RFC 3339 text. Formatting splits a
 * count into days and a time of day, then turns the days into a date; parsing checks the text by
 * position and takes the reverse path through days_from_civil. Both directions use a floored
 * division, so times before 1970 split correctly. The local variant leaves the calendar work to
 * the C library and its time zone.
 */
#include "base/timefmt.h"

#include <fmt/core.h>

#include <chrono>
#include <ctime>

namespace timefmt {
namespace {

constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
constexpr std::string_view kMonthsShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kDaysShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Rounds towards negative infinity, where C++ division truncates towards zero. For -1 ms,
// floor_div(-1, 1000) is -1, leaving 999 ms in the second before 1970; truncation would give
// second 0 and a millisecond of -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Inverse of days_from_civil. Years are counted from 1 March, so the leap day falls at the end of
// the year and month lengths follow one formula. The shift makes day 0 the 1st of March of year 0,
// and 146097 is the number of days in a 400-year Gregorian cycle.
void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  std::int64_t era = floor_div(z, 146097);
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t yy = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2 ? 1 : 0));
}

// Only ever clears ok and never sets it, so a caller can read several fields in a row and test the
// flag once. Text that is too short clears it too, without reading past the end.
int digits(std::string_view s, std::size_t pos, std::size_t n, bool& ok) {
  int v = 0;
  if (pos + n > s.size()) {
    ok = false;
    return 0;
  }
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') {
      ok = false;
      return 0;
    }
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

core::Result<std::int64_t> now_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  if (ms < 0) return core::fail_other("System clock invalid");
  return static_cast<std::int64_t>(ms);
}

std::int64_t days_from_civil(int year, int month, int day) {
  std::int64_t y = year - (month <= 2 ? 1 : 0);
  std::int64_t era = floor_div(y, 400);
  std::int64_t yoe = y - era * 400;
  // March is month 0 here, and January and February are months 10 and 11 of the previous year. The
  // next line gives the days before the month: April is 1, so (153 + 2) / 5 = 31, the length of
  // March.
  std::int64_t mp = month > 2 ? month - 3 : month + 9;
  std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilTime utc(std::int64_t ms) {
  CivilTime t;
  std::int64_t secs = floor_div(ms, 1000);
  t.millisecond = static_cast<int>(ms - secs * 1000);
  std::int64_t days = floor_div(secs, 86400);
  std::int64_t rem = secs - days * 86400;
  civil_from_days(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rem / 3600);
  t.minute = static_cast<int>((rem % 3600) / 60);
  t.second = static_cast<int>(rem % 60);
  // Adding 11 keeps the sum positive, as the remainder of a negative day count can be as low as
  // -6. Day 0 gives 11 % 7 = 4, and day -1 gives 10 % 7 = 3, a Wednesday.
  t.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return t;
}

CivilTime local(std::int64_t ms) {
  std::time_t secs = static_cast<std::time_t>(floor_div(ms, 1000));
  std::tm tm{};
  if (localtime_r(&secs, &tm) == nullptr) return utc(ms);
  CivilTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.millisecond = static_cast<int>(ms - floor_div(ms, 1000) * 1000);
  t.weekday = tm.tm_wday;
  return t;
}

std::string rfc3339_utc_seconds(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  CivilTime t = utc(seconds * 1000);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}+00:00", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string rfc3339_utc_ms_shortest(std::int64_t ms) {
  if (ms < 0) ms = 0;
  std::string whole = rfc3339_utc_seconds(ms / 1000);
  const std::int64_t fraction = ms % 1000;
  if (fraction == 0) return whole;
  // The fraction belongs before the "+00:00" that rfc3339_utc_seconds appended, and the only plus
  // sign in that text starts the zone.
  const std::size_t zone = whole.rfind('+');
  return whole.substr(0, zone) + fmt::format(".{:03}", fraction) + whole.substr(zone);
}

std::string rfc3339_from_ms(std::int64_t ms) {
  CivilTime t = utc(ms);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", t.year, t.month, t.day, t.hour, t.minute, t.second,
                     t.millisecond);
}

std::optional<std::int64_t> parse_rfc3339(std::string_view s) {
  bool ok = true;
  int y = digits(s, 0, 4, ok), mo = digits(s, 5, 2, ok), d = digits(s, 8, 2, ok);
  int h = digits(s, 11, 2, ok), mi = digits(s, 14, 2, ok), se = digits(s, 17, 2, ok);
  // The length test comes before the indexing, so short text never reaches s[16]. Twenty
  // characters are the 19 of date and time plus at least a Z.
  if (!ok || s.size() < 20 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
      s[13] != ':' || s[16] != ':')
    return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return std::nullopt;
  std::size_t pos = 19;
  int frac_ms = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    std::size_t start = pos;
    int scale = 100;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      frac_ms += (s[pos] - '0') * scale;
      // After three digits the scale is 0, so further digits are consumed but add nothing: ".1239"
      // gives 123 ms, cut rather than rounded.
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  if (pos >= s.size()) return std::nullopt;
  int offset_min = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int sign = s[pos] == '+' ? 1 : -1;
    int oh = digits(s, pos + 1, 2, ok), om = digits(s, pos + 4, 2, ok);
    if (!ok || pos + 3 >= s.size() || s[pos + 3] != ':' || oh > 23 || om > 59) return std::nullopt;
    offset_min = sign * (oh * 60 + om);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  std::int64_t days = days_from_civil(y, mo, d);
  // The offset is subtracted to get UTC: 01:00:00+02:00 gives 3600 - 7200 = -3600, which takes the
  // sum into the previous day.
  const int clock_seconds = h * 3600 + mi * 60 + se - offset_min * 60;  // within a day and its offset
  std::int64_t secs = days * 86400 + clock_seconds;
  return secs * 1000 + frac_ms;
}

std::string_view month_name(int month) { return month >= 1 && month <= 12 ? kMonths[month - 1] : ""; }
std::string_view month_short_name(int month) { return month >= 1 && month <= 12 ? kMonthsShort[month - 1] : ""; }
std::string_view weekday_short_name(int weekday) { return weekday >= 0 && weekday <= 6 ? kDaysShort[weekday] : ""; }

}  // namespace timefmt
