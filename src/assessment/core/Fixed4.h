#pragma once

#ifndef Q_MOC_RUN // moc (Qt 6.4) cannot parse the C++20 header <compare>
#include <compare>
#endif
#include <cstdint>

namespace kelvora {

// A signed fixed-point number with exactly four decimal places, held as a count of
// ten-thousandths (12.5 is held as 125000).
//
// Conversion from a double rounds to the nearest ten-thousandth of the double's exact
// value, ties to even. Addition, subtraction and comparison (with another Fixed4 or with
// a whole number) are exact. Results that leave the range of the 64-bit count saturate
// at its ends instead of wrapping; a NaN converts to zero.
class Fixed4 {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Fixed4() = default;

    static constexpr Fixed4 fromRaw(std::int64_t tenThousandths) {
        Fixed4 f;
        f.raw_ = tenThousandths;
        return f;
    }
    static Fixed4 fromDouble(double value);
    static Fixed4 fromInt(std::int64_t whole);

    constexpr std::int64_t raw() const { return raw_; }
    double toDouble() const { return static_cast<double>(raw_) / static_cast<double>(kScale); }

    // The largest whole number not greater than this value (floor), e.g. -124.96 gives -125.
    std::int64_t floorWhole() const;

    friend Fixed4 operator+(Fixed4 a, Fixed4 b);
    friend Fixed4 operator-(Fixed4 a, Fixed4 b);

    friend constexpr bool operator==(Fixed4 a, Fixed4 b) = default;
    friend constexpr std::strong_ordering operator<=>(Fixed4 a, Fixed4 b) {
        return a.raw_ <=> b.raw_;
    }
    // Exact comparison with a whole number, without scaling it (which could overflow).
    friend std::strong_ordering operator<=>(Fixed4 a, std::int64_t whole);
    friend bool operator==(Fixed4 a, std::int64_t whole) { return (a <=> whole) == 0; }

private:
    std::int64_t raw_ = 0;
};

} // namespace kelvora
