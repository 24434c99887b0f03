/*
 * Checks how typed text becomes a 32-bit whole number. leadingNumber reads the number at the start
 * of a text as a finite double, roundHalfEven rounds a double and clamps it to the range, and
 * readWholeNumber gives the result of both for a text. The tables test the joined result, very
 * long texts and the rounding alone.
 */
#include "aids/core/NumberReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using kelvora::aids::leadingNumber;
using kelvora::aids::readWholeNumber;
using kelvora::aids::roundHalfEven;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(NumberReader, ReadsTheLeadingNumberRoundedHalfToEven) {
    const struct {
        const char* text;
        std::int32_t whole;
    } cases[] = {
        {"", 0},          {"abc", 0},      {"-", 0},
        {"+", 0},         {".", 0},        {"e5", 0},
        {"40", 40},       {"040", 40},     {"-5", -5},
        {"+7", 7},        {"  7", 7},      {"\t12", 12},
        {"2.5", 2},       {"3.5", 4},      {"-2.5", -2},
        {"-3.5", -4},     {"0.5", 0},      {"1.5", 2},
        {"2.51", 3},      {".5", 0},       {".51", 1},
        {"5.", 5},        {"1e2", 100},    {"1E2", 100},
        {"1e+2", 100},    {"25e-1", 2},    {"35e-1", 4},
        {"1e", 1},        {"1e+", 1},      {"2ex", 2},
        {"12abc", 12},    {"12 34", 12},   {"1.2.3", 1},
        {"9e99", kMax},   {"-9e99", kMin}, {"1e400", kMax},
        {"-1e400", kMin}, {"1e-400", 0},   {"0e999999999999", 0},
        {"inf", 0},       {"-inf", 0},     {"INFINITY", 0},
        {"nan", 0},       {"NaN(1)", 0},   {"0x10", 0},
        {"0X1p4", 0},     {"1,5", 1},      {"\xd0\x9f", 0}, // a Cyrillic letter
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readWholeNumber(c.text), c.whole) << '"' << c.text << '"';
    }
}

TEST(NumberReader, LongTextsStayFiniteAndExact) {
    const std::string nines(5000, '9');
    EXPECT_EQ(readWholeNumber(nines), kMax);
    EXPECT_EQ(readWholeNumber("-" + nines), kMin);
    EXPECT_EQ(readWholeNumber(std::string(5000, '0') + "42"), 42);
    EXPECT_EQ(readWholeNumber("0." + std::string(5000, '0') + "1"), 0);
    // Many digits beyond the point do not change a value that is not near a half.
    EXPECT_EQ(readWholeNumber("7." + std::string(5000, '3')), 7);
    // 400 digits then an exponent that brings them back down into range.
    EXPECT_DOUBLE_EQ(leadingNumber("1" + std::string(400, '0') + "e-398"), 100.0);
    EXPECT_DOUBLE_EQ(leadingNumber("0." + std::string(400, '0') + "1e402"), 10.0);
    // This exponent has 20 digits and does not fit a 64-bit integer; the result stops at the
    // largest double instead of becoming infinite.
    EXPECT_EQ(leadingNumber(std::string(400, '9') + "e99999999999999999999"),
              std::numeric_limits<double>::max());
    EXPECT_EQ(leadingNumber("1e-99999999999999999999"), 0.0);
    EXPECT_TRUE(std::isfinite(leadingNumber(std::string(1 << 20, '8'))));
}

// Halves go to the even neighbour at the ends of the range too: -2147483647.5 lies between
// -2147483647 and -2147483648 and goes to the latter, which is kMin.
TEST(NumberReader, RoundsHalfToEvenWithinTheWholeNumberRange) {
    const struct {
        double value;
        std::int32_t whole;
    } cases[] = {{0.0, 0},
                 {0.49, 0},
                 {0.5, 0},
                 {1.5, 2},
                 {2.5, 2},
                 {12.5, 12},
                 {13.5, 14},
                 {12.51, 13},
                 {-0.5, 0},
                 {-1.5, -2},
                 {-2.4, -2},
                 {2147483647.4, kMax},
                 {4e9, kMax},
                 {-4e9, kMin},
                 {-2147483648.0, kMin},
                 {-2147483647.5, kMin},
                 {2147483646.5, 2147483646}};
    for (const auto& c : cases) {
        EXPECT_EQ(roundHalfEven(c.value), c.whole) << c.value;
    }
    // NaN has no order, so clamping by comparison alone would not catch it, and converting it to
    // an integer is undefined in C++.
    EXPECT_EQ(roundHalfEven(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(roundHalfEven(std::numeric_limits<double>::infinity()), kMax);
}

} // namespace
