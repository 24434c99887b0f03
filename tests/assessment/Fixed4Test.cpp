/*
 * Checks a fixed-point number kept as a 64-bit count of ten-thousandths. The cases follow a
 * value's path: conversion from doubles and whole numbers, addition and subtraction, then flooring
 * and comparison with whole numbers. Expected results are given as raw counts, so no second
 * rounding can hide an error, and results beyond the 64-bit range must stop at its ends instead of
 * wrapping.
 */
#include "Fixed4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using kelvora::Fixed4;

namespace {

struct Conversion {
    double in;
    std::int64_t raw;
};

// Doubles converted to ten-thousandths. The exact binary value decides: 5e-05 lies a
// hair above the halfway point and 0.00035 a hair below, although x * 10000 rounds to
// exactly 0.5 and 3.5 in both cases. Exactly representable halves (1/32, 3/32) go to even.
TEST(Fixed4, ConvertsDoublesToTheNearestTenThousandthTiesToEven) {
    // The last two inputs lie on either side of the halfway point 1099511627783.5, so they must
    // round to different neighbours although they differ by only about a hundred-millionth. Each
    // negative case mirrors its positive one, as ties to even ignore the sign.
    const Conversion cases[] = {
        {0.0, 0},
        {12.5, 125000},
        {51.11, 511100},
        {34.325, 343250},
        {33.99999999999999, 340000},
        {29.999999999999993, 300000},
        {-124.96, -1249600},
        {0.03125, 312},   // 312.5: tie, to even
        {0.09375, 938},   // 937.5: tie, to even
        {-0.03125, -312}, // -312.5: tie, to even
        {-0.09375, -938},
        {5e-05, 1},
        {0.00025, 3},
        {0.00035, 3},
        {-0.00035, -3},
        {109951162.77835, 1099511627783},
        {109951162.77835001, 1099511627784},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fixed4::fromDouble(c.in).raw(), c.raw) << "input " << c.in;
    }
}

TEST(Fixed4, ConversionSaturatesInsteadOfOverflowing) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(Fixed4::fromDouble(1e300).raw(), kMax);
    EXPECT_EQ(Fixed4::fromDouble(-1e300).raw(), kMin);
    EXPECT_EQ(Fixed4::fromDouble(INFINITY).raw(), kMax);
    EXPECT_EQ(Fixed4::fromDouble(-INFINITY).raw(), kMin);
    // NaN has no nearest value and no sign to saturate towards, so it is pinned to zero.
    EXPECT_EQ(Fixed4::fromDouble(NAN).raw(), 0);
    EXPECT_EQ(Fixed4::fromInt(kMax).raw(), kMax);
    EXPECT_EQ(Fixed4::fromInt(kMin).raw(), kMin);
    EXPECT_EQ((Fixed4::fromRaw(kMax) + Fixed4::fromRaw(1)).raw(), kMax);
    EXPECT_EQ((Fixed4::fromRaw(kMin) - Fixed4::fromRaw(1)).raw(), kMin);
    // Operands of opposite sign cannot overflow in an addition, so this one must give the plain
    // sum and not a saturated end.
    EXPECT_EQ((Fixed4::fromRaw(kMin) + Fixed4::fromRaw(kMax)).raw(), -1);
}

// The overflow checks at their exact edges: the last result that fits is kept, the first
// that does not saturates.
TEST(Fixed4, ArithmeticSaturatesExactlyAtTheEdges) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    // The largest whole number whose scaled value still fits, 922337203685477. One more, times
    // 10000, would pass the maximum by 4193.
    constexpr std::int64_t kLastWhole = kMax / Fixed4::kScale;
    const auto raw = [](std::int64_t r) { return Fixed4::fromRaw(r); };
    // The first sum reaches the maximum by itself and the second would pass it by one. Both expect
    // the same value, so a check that is off by one the other way shows up in the pairs as a
    // wrapped result.
    EXPECT_EQ((raw(kMax - 1) + raw(1)).raw(), kMax);
    EXPECT_EQ((raw(kMax - 1) + raw(2)).raw(), kMax);
    EXPECT_EQ((raw(kMin + 1) + raw(-1)).raw(), kMin);
    EXPECT_EQ((raw(kMin + 1) + raw(-2)).raw(), kMin);
    EXPECT_EQ((raw(-1) - raw(kMax)).raw(), kMin);
    EXPECT_EQ((raw(-2) - raw(kMax)).raw(), kMin);
    // The minimum has no positive counterpart in 64 bits, so subtraction cannot be done by adding
    // the negated operand. Here 0 minus the minimum is one too large and saturates, while -1 minus
    // the minimum fits exactly.
    EXPECT_EQ((raw(0) - raw(kMin)).raw(), kMax);
    EXPECT_EQ((raw(-1) - raw(kMin)).raw(), kMax);
    EXPECT_EQ((raw(5) - raw(7)).raw(), -2);
    EXPECT_EQ(Fixed4::fromInt(kLastWhole).raw(), kLastWhole * Fixed4::kScale);
    EXPECT_EQ(Fixed4::fromInt(kLastWhole + 1).raw(), kMax);
    EXPECT_EQ(Fixed4::fromInt(-kLastWhole).raw(), -kLastWhole * Fixed4::kScale);
    EXPECT_EQ(Fixed4::fromInt(-kLastWhole - 1).raw(), kMin);
    EXPECT_EQ(Fixed4::fromInt(0).raw(), 0);
    EXPECT_EQ(Fixed4::fromInt(-3).raw(), -30000);
}

TEST(Fixed4, AdditionAndSubtractionAreExact) {
    // 70.53999999999999 and 40.54 are what the women's formulas give for a difference
    // that is exactly 30; in plain doubles it comes out as 29.999999999999993.
    const double biological = 70.53999999999999;
    const double due = 40.54;
    // Fatal on purpose of the proof: if the plain doubles did not fall short of 30, the exact
    // results below would show nothing.
    ASSERT_LT(biological - due, 30.0);
    const Fixed4 a = Fixed4::fromDouble(biological);
    const Fixed4 b = Fixed4::fromDouble(due);
    // Rounding happens once per operand, to 705400 and 405400, and the subtraction is then
    // integer. That matters for grading, where 30 and a hair less than 30 get different grades.
    EXPECT_EQ((a - b).raw(), 300000);
    EXPECT_EQ((a + b).raw(), 1110800);
    EXPECT_TRUE((a - b) == 30);
    EXPECT_EQ((Fixed4::fromRaw(-7) - Fixed4::fromRaw(5)).raw(), -12);
}

// Rounding goes towards minus infinity, so even a raw -1 counts as year -1, while exactly -10000
// is also -1. For the lowest raw value the division drops a remainder, hence the extra -1 in its
// row.
TEST(Fixed4, FloorGivesWholeYears) {
    const struct {
        std::int64_t raw;
        std::int64_t floor;
    } cases[] = {
        {340000, 34},
        {339999, 33},
        {0, 0},
        {-1, -1},
        {-1249600, -125},
        {-10000, -1},
        {-10001, -2},
        {9999, 0},
        {std::numeric_limits<std::int64_t>::min(),
         std::numeric_limits<std::int64_t>::min() / 10000 - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fixed4::fromRaw(c.raw).floorWhole(), c.floor) << "raw " << c.raw;
    }
}

TEST(Fixed4, ComparesExactlyWithWholeNumbers) {
    const Fixed4 three = Fixed4::fromRaw(30000);
    const Fixed4 justBelow = Fixed4::fromRaw(29999);
    const Fixed4 minusThree = Fixed4::fromRaw(-30000);
    const Fixed4 justBelowMinusThree = Fixed4::fromRaw(-30001);
    EXPECT_TRUE(three == 3);
    EXPECT_TRUE(three >= 3);
    EXPECT_FALSE(three < 3);
    EXPECT_TRUE(justBelow < 3);
    EXPECT_TRUE(justBelow > 2);
    EXPECT_TRUE(minusThree == -3);
    EXPECT_TRUE(minusThree <= -3);
    EXPECT_TRUE(justBelowMinusThree < -3);
    EXPECT_TRUE(justBelowMinusThree > -4);
    // Near the ends of the range, without scaling the whole number.
    const Fixed4 top = Fixed4::fromRaw(std::numeric_limits<std::int64_t>::max());
    // Multiplying this whole number by the scale would overflow, so the comparison has to work
    // without it. The raw maximum is worth only about 9.2e14 as a number, well below the integer
    // it is compared with.
    EXPECT_TRUE(top < std::numeric_limits<std::int64_t>::max());
    // The division drops the fraction .5807, so the top value lies just above this whole number.
    EXPECT_TRUE(top > std::numeric_limits<std::int64_t>::max() / 10000);
    const Fixed4 bottom = Fixed4::fromRaw(std::numeric_limits<std::int64_t>::min());
    EXPECT_TRUE(bottom > std::numeric_limits<std::int64_t>::min());
    EXPECT_TRUE(bottom < std::numeric_limits<std::int64_t>::min() / 10000);
}

} // namespace
