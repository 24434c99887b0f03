#include "Fixed4.h"

#include <cmath>
#include <limits>

namespace kelvora {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// 2^63 as a double; every double below it in magnitude fits the 64-bit count.
constexpr double kTwo63 = 9223372036854775808.0;

// Overflow-checked 64-bit arithmetic: the compiler's builtins where there are some, plain
// range checks elsewhere (MSVC). Each returns true when the exact result does not fit.
bool addOverflows(std::int64_t a, std::int64_t b, std::int64_t* out) {
#if (defined(__GNUC__) || defined(__clang__)) && !defined(KELVORA_PORTABLE_OVERFLOW)
    return __builtin_add_overflow(a, b, out);
#else
    if ((b > 0 && a > kMax - b) || (b < 0 && a < kMin - b)) {
        return true;
    }
    *out = a + b;
    return false;
#endif
}

bool subOverflows(std::int64_t a, std::int64_t b, std::int64_t* out) {
#if (defined(__GNUC__) || defined(__clang__)) && !defined(KELVORA_PORTABLE_OVERFLOW)
    return __builtin_sub_overflow(a, b, out);
#else
    if ((b < 0 && a > kMax + b) || (b > 0 && a < kMin + b)) {
        return true;
    }
    *out = a - b;
    return false;
#endif
}

bool mulOverflows(std::int64_t a, std::int64_t b, std::int64_t* out) {
#if (defined(__GNUC__) || defined(__clang__)) && !defined(KELVORA_PORTABLE_OVERFLOW)
    return __builtin_mul_overflow(a, b, out);
#else
    if (a != 0 && b != 0) {
        if (a > 0 ? (b > 0 ? a > kMax / b : b < kMin / a) : (b > 0 ? a < kMin / b : a < kMax / b)) {
            return true;
        }
    }
    *out = a * b;
    return false;
#endif
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (addOverflows(a, b, &out)) {
        return b > 0 ? kMax : kMin;
    }
    return out;
}

std::int64_t saturatingSub(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (subOverflows(a, b, &out)) {
        return b < 0 ? kMax : kMin;
    }
    return out;
}

// Nearest integer to the exact value of x * 10000, ties to even. The product of two
// doubles is generally not a double; fma gives its rounding error exactly, which decides
// the one case where the rounded product and the exact product round differently: a
// rounded product that lies exactly halfway between two integers.
double roundScaled(double x) {
    const double scale = static_cast<double>(Fixed4::kScale);
    const double p = x * scale;
    if (!std::isfinite(p) || std::fabs(p) >= 4503599627370496.0 /* 2^52 */) {
        // Every double of this size is a whole number already (or infinite).
        return p;
    }
    const double err = std::fma(x, scale, -p); // x * scale == p + err, exactly
    const double n = std::nearbyint(p);        // ties to even in the default mode
    const double frac = p - n;                 // exact
    // Only a rounded product exactly halfway between two integers can hide which side the
    // exact product lies on; the sign of the error tells.
    if (frac == 0.5 && err > 0) {
        return n + 1;
    }
    if (frac == -0.5 && err < 0) {
        return n - 1;
    }
    return n;
}

} // namespace

Fixed4 Fixed4::fromDouble(double value) {
    if (std::isnan(value)) {
        return Fixed4{};
    }
    const double r = roundScaled(value);
    if (r >= kTwo63) {
        return fromRaw(kMax);
    }
    if (r < -kTwo63) {
        return fromRaw(kMin);
    }
    return fromRaw(static_cast<std::int64_t>(r));
}

Fixed4 Fixed4::fromInt(std::int64_t whole) {
    std::int64_t out = 0;
    if (mulOverflows(whole, kScale, &out)) {
        return fromRaw(whole > 0 ? kMax : kMin);
    }
    return fromRaw(out);
}

std::int64_t Fixed4::floorWhole() const {
    std::int64_t q = raw_ / kScale;
    if (raw_ % kScale < 0) {
        --q;
    }
    return q;
}

Fixed4 operator+(Fixed4 a, Fixed4 b) {
    return Fixed4::fromRaw(saturatingAdd(a.raw_, b.raw_));
}

Fixed4 operator-(Fixed4 a, Fixed4 b) {
    return Fixed4::fromRaw(saturatingSub(a.raw_, b.raw_));
}

std::strong_ordering operator<=>(Fixed4 a, std::int64_t whole) {
    const std::int64_t w = a.floorWhole();
    if (w != whole) {
        return w <=> whole;
    }
    // Same whole part: the value equals the whole number only without a fraction.
    return (a.raw_ % Fixed4::kScale == 0) ? std::strong_ordering::equal
                                          : std::strong_ordering::greater;
}

} // namespace kelvora
