// Date-times are doubles counting days since 1899-12-30 00:00 local time, with
// the time of day as the fraction: the stamp stored in records and on the wire.
#pragma once

#include <cstdint>
#include <string>

namespace movanta::base {

struct DateTimeFields {
    int year = 1899;
    int month = 12;  // 1..12
    int day = 30;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool operator==(const DateTimeFields&) const = default;
};

/// Calendar fields → date-time (no range check beyond what the calendar needs).
double toOleDate(const DateTimeFields& f);

/// Date-time → calendar fields, rounded to the nearest millisecond.
DateTimeFields fromOleDate(double d);

/// A date-time as whole microseconds since 1899-12-30 00:00 (a linear count,
/// unlike the date-time double before the epoch), rounded to the nearest
/// microsecond; for formats that carry microseconds. Not finite or beyond
/// about year 275000 is clamped.
int64_t oleToMicroseconds(double d);
double microsecondsToOle(int64_t us);

/// Days since 1899-12-30 of a calendar date (no range check), and back.
int64_t dayNumber(int year, int month, int day);
void dateOfDay(int64_t day, int& year, int& month, int& dayOfMonth);

/// The current local time.
double oleNow();

/// "yyyymmddhhnnss", e.g. 20240101120000 — the stem of record file names.
std::string formatCompact(double d);

/// "yyyy-mm-dd hh:nn:ss".
std::string formatLong(double d);

/// "yyyy-mm-dd hh:nn:ss.zzz".
std::string formatLongMs(double d);

}  // namespace movanta::base
