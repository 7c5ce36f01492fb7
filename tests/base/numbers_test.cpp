#include "base/numbers.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace movanta::base {
namespace {

TEST(Numbers, ParseInt) {
    struct Case {
        std::string text;
        std::optional<int32_t> value;
    };
    const std::vector<Case> cases = {
        {"0", 0},
        {" 12 ", 12},
        {"\t-34\t", -34},
        {"+7", 7},
        {"-0", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"1.5", std::nullopt},
        {"12abc", std::nullopt},
        {"1 2", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"- 1", std::nullopt},
        {"0x10", std::nullopt},
        {"\n1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseInt(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(intOr("x", 5), 5);
}

TEST(Numbers, ParseHex) {
    struct Case {
        std::string text;
        std::optional<uint32_t> value;
    };
    const std::vector<Case> cases = {
        {"0", 0u},
        {"ff", 0xFFu},
        {"Ff", 0xFFu},
        {"0x140", 0x140u},
        {"0X140", 0x140u},
        {"$140", 0x140u},
        {"FFFFFFFF", 0xFFFFFFFFu},
        {"00000001", 1u},
        {"100000000", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"g", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"0x0x1", std::nullopt},
        {"12 34", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseHex(c.text), c.value) << '"' << c.text << '"';
}

TEST(Numbers, ParseDouble) {
    struct Case {
        std::string text;
        std::optional<double> value;
    };
    const std::vector<Case> cases = {
        {"1.5", 1.5},
        {"-2", -2.0},
        {"+2.5", 2.5},
        {" 3.25 ", 3.25},
        {"1e3", 1000.0},
        {"1E-2", 0.01},
        {".5", 0.5},
        {"-.5", -0.5},
        {"5.", 5.0},
        {"0", 0.0},
        {"", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"nan", std::nullopt},
        {"NaN", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"infinity", std::nullopt},
        {"1e999", std::nullopt},
        {"1,5", std::nullopt},
        {"1e", std::nullopt},
        {"abc", std::nullopt},
        {"1.5x", std::nullopt},
        {"+-1", std::nullopt},
        {"0x10", std::nullopt},
        {"e3", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDouble(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(doubleOr("x", 2.5), 2.5);
}

TEST(Numbers, FormatFixedAndGeneral) {
    EXPECT_EQ(formatFixed(50, 2), "50.00");
    EXPECT_EQ(formatFixed(1.005, 0), "1");
    EXPECT_EQ(formatFixed(-0.125, 2), "-0.12");  // round half to even, like %.2f
    EXPECT_EQ(formatFixed(2.5, 0), "2");
    EXPECT_EQ(formatFixed(1e20, 1), "100000000000000000000.0");

    struct Case {
        double v;
        int digits;
        std::string text;
    };
    const std::vector<Case> cases = {
        {1.0, 6, "1"},
        {0.1, 6, "0.1"},
        {0.5, 6, "0.5"},
        {-2.25, 6, "-2.25"},
        {0.0, 6, "0"},
        {123456.0, 6, "123456"},
        {1234567.0, 6, "1.23457E+06"},
        {123456789.0, 6, "1.23457E+08"},
        {1.23456789e12, 6, "1.23457E+12"},
        {0.0001, 6, "0.0001"},
        {0.00001234, 6, "1.234E-05"},
        {1e100, 6, "1E+100"},
        {3.14159265, 3, "3.14"},
        {100.0, 2, "1E+02"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatGeneral(c.v, c.digits), c.text) << c.v;
}

TEST(Numbers, FormattingIgnoresTheLocale) {
    // A comma locale must not leak into stored or displayed numbers.
    const char* old = setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    bool switched = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "de_DE"})
        if ((switched = setlocale(LC_NUMERIC, name) != nullptr)) break;
    if (!switched) GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(formatFixed(1.5, 1), "1.5");
    EXPECT_EQ(formatGeneral(1.5, 6), "1.5");
    EXPECT_EQ(parseDouble("1.5"), 1.5);
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Numbers, FormatExponent) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double v;
        int digits, exponentDigits;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0.690871, 5, 1, "6.9087E-1"},
        {123.456, 5, 1, "1.2346E+2"},
        {123.456, 3, 1, "1.23E+2"},
        {-0.00123456, 3, 1, "-1.23E-3"},
        {1.0, 3, 1, "1.00E+0"},
        {0.0, 3, 1, "0.00E+0"},
        {9.9996, 4, 1, "1.000E+1"},  // rounding carries into the exponent
        {2.5e-12, 3, 1, "2.50E-12"},
        {1e100, 2, 1, "1.0E+100"},
        {1.0, 1, 1, "1E+0"},
        {12.0, 3, 2, "1.20E+01"},
        {12.0, 3, 4, "1.20E+0001"},
        {inf, 3, 1, "INF"},
        {-inf, 3, 1, "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), 3, 1, "NAN"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatExponent(c.v, c.digits, c.exponentDigits), c.text) << c.v;
}

TEST(Numbers, FormatHex) {
    EXPECT_EQ(formatHex(0x140, 4), "0140");
    EXPECT_EQ(formatHex(0xABCDEF, 8), "00ABCDEF");
    EXPECT_EQ(formatHex(0xFFFFFFFF, 2), "FFFFFFFF");  // never cut
    EXPECT_EQ(formatHex(0, 0), "0");
}

TEST(Numbers, TruncToIntSaturates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double v;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {1.9, 1},
        {-1.9, -1},
        {-0.5, 0},
        {2147483647.9, std::numeric_limits<int32_t>::max()},
        {-2147483648.9, std::numeric_limits<int32_t>::min()},
        {1e20, std::numeric_limits<int32_t>::max()},
        {-1e20, std::numeric_limits<int32_t>::min()},
        {inf, std::numeric_limits<int32_t>::max()},
        {-inf, std::numeric_limits<int32_t>::min()},
        {nan, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(truncToInt(c.v), c.expected) << c.v;
}

}  // namespace
}  // namespace movanta::base
