/*
 * Chooses the word by the last digit, then overrides it for 10 to 20.
 */
#include "AgeString.h"

namespace kelvora {

std::string AgeString(std::int16_t years) {
    std::string text = std::to_string(years);
    const char last = text.back();
    const char* word = "лет";
    if (last == '1') {
        word = "год";
    } else if (last == '2' || last == '3' || last == '4') {
        word = "года";
    }
    // Without this, 11 would take "год" from its last digit.
    if (years > 9 && years < 21) {
        word = "лет";
    }
    text += ' ';
    text += word;
    return text;
}

} // namespace kelvora
