#pragma once

// Reading a typed number, as the value popup does: plain C++, no window code.

#include <cstdint>
#include <string_view>

namespace kelvora::aids {

// The leading decimal number of a text: optional blanks, an optional sign, digits with an
// optional "." and fraction, and an optional exponent ("e" or "E", optional sign, digits).
// A text that does not begin so reads as 0, and so do "inf", "nan" and hexadecimal forms
// (only the leading "0" of "0x10" is a number). The result is always finite: a number too
// large for a double reads as the largest double of its sign.
double leadingNumber(std::string_view text);

// A real number rounded to the nearest whole number, halves to the even neighbour
// (2.5 gives 2, 3.5 gives 4), limited to the range of a 32-bit signed whole number.
std::int32_t roundHalfEven(double value);

// The leading number of a text as a whole number: roundHalfEven(leadingNumber(text)).
std::int32_t readWholeNumber(std::string_view text);

} // namespace kelvora::aids
