#include "base/ole_date.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace movanta::base {

namespace {

constexpr int64_t kMsPerDay = 86'400'000;

// Serial day number of a proleptic Gregorian date (days since 1970-01-01).
constexpr int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    int64_t year;
    int month;
    int day;
};

constexpr Civil civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

constexpr int64_t kEpoch = daysFromCivil(1899, 12, 30);

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Far beyond any real stamp (about year 275000), yet small enough that the
// millisecond arithmetic below cannot overflow.
constexpr double kDayLimit = 1e8;

}  // namespace

double toOleDate(const DateTimeFields& f) {
    // Months outside 1..12 roll into neighbouring years; days, hours and so
    // on simply add up, which is what the calendar needs.
    const int64_t monthIndex = static_cast<int64_t>(f.month) - 1;
    const int64_t year = f.year + floorDiv(monthIndex, 12);
    const int64_t month = monthIndex - floorDiv(monthIndex, 12) * 12 + 1;
    int64_t days = daysFromCivil(year, month, 1) + (static_cast<int64_t>(f.day) - 1) - kEpoch;
    int64_t ms = static_cast<int64_t>(f.hour) * 3'600'000 +
                 static_cast<int64_t>(f.minute) * 60'000 + static_cast<int64_t>(f.second) * 1'000 +
                 f.millisecond;
    days += floorDiv(ms, kMsPerDay);
    ms -= floorDiv(ms, kMsPerDay) * kMsPerDay;
    const double time = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
    // Before the epoch the day counts down but the time of day still counts
    // up: 1899-12-29 06:00 is -1.25.
    return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

DateTimeFields fromOleDate(double d) {
    if (!std::isfinite(d)) return {};
    if (d > kDayLimit) d = kDayLimit;
    if (d < -kDayLimit) d = -kDayLimit;
    const double whole = std::trunc(d);
    int64_t days = static_cast<int64_t>(whole);
    const double frac = std::fabs(d - whole);
    int64_t ms = std::llround(frac * static_cast<double>(kMsPerDay));
    if (ms >= kMsPerDay) {  // 23:59:59.9996 rounds into the next day
        ms -= kMsPerDay;
        ++days;
    }
    const Civil c = civilFromDays(days + kEpoch);
    DateTimeFields f;
    f.year = static_cast<int>(c.year);
    f.month = c.month;
    f.day = c.day;
    f.hour = static_cast<int>(ms / 3'600'000);
    f.minute = static_cast<int>(ms / 60'000 % 60);
    f.second = static_cast<int>(ms / 1'000 % 60);
    f.millisecond = static_cast<int>(ms % 1'000);
    return f;
}

int64_t oleToMicroseconds(double d) {
    constexpr double kUsPerDay = 86'400'000'000.0;
    if (!std::isfinite(d)) return 0;
    d = std::clamp(d, -kDayLimit, kDayLimit);
    const double whole = std::trunc(d);
    const double frac = std::fabs(d - whole);
    return static_cast<int64_t>(whole) * static_cast<int64_t>(kUsPerDay) +
           std::llround(frac * kUsPerDay);
}

double microsecondsToOle(int64_t us) {
    constexpr int64_t kUsPerDay = 86'400'000'000;
    const int64_t days = floorDiv(us, kUsPerDay);
    const double time = static_cast<double>(us - days * kUsPerDay) / static_cast<double>(kUsPerDay);
    return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

int64_t dayNumber(int year, int month, int day) { return daysFromCivil(year, month, day) - kEpoch; }

void dateOfDay(int64_t day, int& year, int& month, int& dayOfMonth) {
    const Civil c = civilFromDays(day + kEpoch);
    year = static_cast<int>(c.year);
    month = c.month;
    dayOfMonth = c.day;
}

double oleNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    DateTimeFields f;
    f.year = local.tm_year + 1900;
    f.month = local.tm_mon + 1;
    f.day = local.tm_mday;
    f.hour = local.tm_hour;
    f.minute = local.tm_min;
    f.second = local.tm_sec;
    f.millisecond = static_cast<int>(ts.tv_nsec / 1'000'000);
    return toOleDate(f);
}

std::string formatCompact(double d) {
    const DateTimeFields f = fromOleDate(d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", f.year, f.month, f.day, f.hour,
                  f.minute, f.second);
    return buf;
}

std::string formatLong(double d) {
    const DateTimeFields f = fromOleDate(d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                  f.minute, f.second);
    return buf;
}

std::string formatLongMs(double d) {
    const DateTimeFields f = fromOleDate(d);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", f.year, f.month, f.day,
                  f.hour, f.minute, f.second, f.millisecond);
    return buf;
}

}  // namespace movanta::base
