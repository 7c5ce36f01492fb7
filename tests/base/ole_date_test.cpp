#include "base/ole_date.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace movanta::base {
namespace {

DateTimeFields at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return DateTimeFields{y, mo, d, h, mi, s, ms};
}

TEST(OleDate, KnownDates) {
    struct Case {
        DateTimeFields fields;
        double value;
    };
    const std::vector<Case> cases = {
        {at(1899, 12, 30), 0.0},
        {at(1899, 12, 31), 1.0},
        {at(1900, 1, 1), 2.0},
        {at(1900, 3, 1), 61.0},     // 1900 is no leap year
        {at(2000, 3, 1), 36586.0},  // 2000 is one
        {at(2024, 1, 1, 12), 45292.5},
        {at(2024, 1, 1, 6), 45292.25},
        // Before the epoch the day counts down, the time of day still up.
        {at(1899, 12, 29), -1.0},
        {at(1899, 12, 29, 6), -1.25},
        {at(1899, 12, 28, 18), -2.75},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(toOleDate(c.fields), c.value) << c.value;
        EXPECT_EQ(fromOleDate(c.value), c.fields) << c.value;
    }
}

TEST(OleDate, FieldsOutsideTheirRangeRollOver) {
    EXPECT_DOUBLE_EQ(toOleDate(at(2023, 13, 1)), toOleDate(at(2024, 1, 1)));
    EXPECT_DOUBLE_EQ(toOleDate(at(2024, 0, 1)), toOleDate(at(2023, 12, 1)));
    EXPECT_DOUBLE_EQ(toOleDate(at(2024, 1, 32)), toOleDate(at(2024, 2, 1)));
    EXPECT_DOUBLE_EQ(toOleDate(at(2024, 1, 1, 24)), toOleDate(at(2024, 1, 2)));
}

TEST(OleDate, RoundsToTheNearestMillisecondWithCarry) {
    const double day = 45292.0;  // 2024-01-01
    const double ms = 1.0 / 86'400'000.0;
    EXPECT_EQ(fromOleDate(day + 1.0 - 0.4 * ms), at(2024, 1, 2));
    EXPECT_EQ(fromOleDate(day + 1.0 - 0.6 * ms), at(2024, 1, 1, 23, 59, 59, 999));
    EXPECT_EQ(fromOleDate(day + 0.5 + 0.6 * ms), at(2024, 1, 1, 12, 0, 0, 1));
    // The last day of a year carries into the next year.
    EXPECT_EQ(fromOleDate(toOleDate(at(2023, 12, 31)) + 1.0 - 0.4 * ms), at(2024, 1, 1));
    // Before the epoch a carry also reaches the following day.
    EXPECT_EQ(fromOleDate(-1.0 - (1.0 - 0.4 * ms)), at(1899, 12, 30));
}

TEST(OleDate, EveryMillisecondSurvivesTheRoundTrip) {
    std::mt19937 rng(20240101);
    std::uniform_int_distribution<int> year(1900, 2200), month(1, 12), day(1, 28), hour(0, 23),
        minsec(0, 59), milli(0, 999);
    for (int i = 0; i < 20000; ++i) {
        const DateTimeFields f =
            at(year(rng), month(rng), day(rng), hour(rng), minsec(rng), minsec(rng), milli(rng));
        ASSERT_EQ(fromOleDate(toOleDate(f)), f) << formatLongMs(toOleDate(f));
    }
}

TEST(OleDate, NonFiniteGivesTheEpoch) {
    EXPECT_EQ(fromOleDate(std::numeric_limits<double>::quiet_NaN()), DateTimeFields{});
    EXPECT_EQ(fromOleDate(std::numeric_limits<double>::infinity()), DateTimeFields{});
    (void)formatLong(1e300);  // clamped, must not overflow
}

TEST(OleDate, Formats) {
    const double d = toOleDate(at(2024, 1, 2, 3, 4, 5, 67));
    EXPECT_EQ(formatCompact(d), "20240102030405");
    EXPECT_EQ(formatLong(d), "2024-01-02 03:04:05");
    EXPECT_EQ(formatLongMs(d), "2024-01-02 03:04:05.067");
    EXPECT_EQ(formatCompact(45292.5), "20240101120000");
}

TEST(OleDate, NowIsTheLocalTime) {
    const time_t t = time(nullptr);
    tm local{};
    localtime_r(&t, &local);
    const double expected = toOleDate(at(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                         local.tm_hour, local.tm_min, local.tm_sec));
    EXPECT_NEAR(oleNow(), expected, 5.0 / 86400.0);
}

}  // namespace
}  // namespace movanta::base
