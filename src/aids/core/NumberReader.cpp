#include "aids/core/NumberReader.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace kelvora::aids {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

double leadingNumber(std::string_view text) {
    // Find the longest prefix of the form [blanks][sign]digits[.digits][e[sign]digits]
    // ourselves, then let the standard library convert exactly that, so that none of its
    // own extras ("inf", "nan", hexadecimal) can slip in.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t start = i; // from_chars takes no "+", so the sign stays outside
    std::size_t digits = 0;
    std::size_t firstSignificant = std::string_view::npos; // index of the first non-zero digit
    std::size_t point = std::string_view::npos;
    while (i < text.size() && isDigit(text[i])) {
        if (text[i] != '0' && firstSignificant == std::string_view::npos) {
            firstSignificant = i;
        }
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        point = i;
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            if (text[i] != '0' && firstSignificant == std::string_view::npos) {
                firstSignificant = i;
            }
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0.0;
    }
    const std::size_t mantissaEnd = i;
    std::size_t end = i;
    // The exponent counts only when digits follow the "e" (and its sign).
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            negativeExponent = text[j] == '-';
            ++j;
        }
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) {
                if (exponent < 1'000'000'000) { // saturates; far beyond any double
                    exponent = exponent * 10 + (text[j] - '0');
                }
                ++j;
            }
            if (negativeExponent) {
                exponent = -exponent;
            }
            end = j;
        }
    }
    if (firstSignificant == std::string_view::npos) {
        return negative ? -0.0 : 0.0;
    }

    const std::string_view number = text.substr(start, end - start);
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                           std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double. Which one follows from the decimal
        // exponent of the first significant digit.
        const std::size_t integerEnd = point == std::string_view::npos ? mantissaEnd : point;
        long long magnitude = 0;
        if (firstSignificant < integerEnd) {
            magnitude = static_cast<long long>(integerEnd - firstSignificant) - 1;
        } else {
            magnitude = -static_cast<long long>(firstSignificant - point);
        }
        value = magnitude + exponent > 0 ? std::numeric_limits<double>::max() : 0.0;
    } else if (ec != std::errc() || !std::isfinite(value)) {
        value = 0.0;
    }
    return negative ? -value : value;
}

std::int32_t roundHalfEven(double value) {
    constexpr double kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= kLowest) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (value >= kHighest) {
        return std::numeric_limits<std::int32_t>::max();
    }
    // The default rounding mode, which the program never changes, rounds halves to even.
    return static_cast<std::int32_t>(std::nearbyint(value));
}

std::int32_t readWholeNumber(std::string_view text) {
    return roundHalfEven(leadingNumber(text));
}

} // namespace kelvora::aids
