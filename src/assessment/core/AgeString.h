#pragma once

#include <cstdint>
#include <string>

namespace kelvora {

// A whole number of years as Russian text (UTF-8): the number, one blank and the agreeing
// word "год", "года" or "лет". Only the last digit and the range 10..20 decide the word:
// 111 gives "год" and 112 "года"; negative numbers are never forced to "лет".
std::string AgeString(std::int16_t years);

} // namespace kelvora
