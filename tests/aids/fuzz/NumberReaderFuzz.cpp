// libFuzzer target for the value popup's number reader: any bytes at all must give a finite
// number and a whole number that is that number rounded, and a plain run of digits must read
// as itself. Built by the `fuzz` preset (clang); run by `tools/dev fuzz`, never by ctest.

#include "aids/core/NumberReader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double number = kelvora::aids::leadingNumber(text);
    if (!std::isfinite(number)) {
        __builtin_trap();
    }
    const std::int32_t whole = kelvora::aids::readWholeNumber(text);
    if (whole != kelvora::aids::roundHalfEven(number)) {
        __builtin_trap();
    }
    if (std::fabs(number - whole) > 0.5 && std::fabs(number) < 2e9) {
        __builtin_trap();
    }

    // Up to nine digits followed by nothing that could continue a number read as themselves.
    std::size_t digits = 0;
    std::int64_t plain = 0;
    while (digits < size && digits < 10 && text[digits] >= '0' && text[digits] <= '9') {
        plain = plain * 10 + (text[digits] - '0');
        ++digits;
    }
    const bool ends =
        digits == size || (text[digits] != '.' && text[digits] != 'e' && text[digits] != 'E' &&
                           !(text[digits] >= '0' && text[digits] <= '9'));
    if (digits > 0 && digits <= 9 && ends && whole != plain) {
        __builtin_trap();
    }
    return 0;
}
