/*
 * Pins how AgeString joins a number of years to the Russian word that goes with it. One test
 * compares chosen numbers with their exact text; the other walks the whole 16-bit range and checks
 * the shape of the text, so which word belongs to which number is settled by the table alone.
 */
#include "AgeString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(AgeString, ChoosesTheAgreeingWord) {
    const struct {
        std::int16_t years;
        // The last digit of the magnitude picks the word: 1 takes "год", 2 to 4 take "года", the
        // rest "лет". The values 11 to 14 take "лет" instead, but 111 to 114, -11 and -12 follow
        // their last digit.
        const char* text;
    } cases[] = {
        {0, "0 лет"},           {1, "1 год"},         {2, "2 года"},
        {3, "3 года"},          {4, "4 года"},        {5, "5 лет"},
        {9, "9 лет"},           {10, "10 лет"},       {11, "11 лет"},
        {12, "12 лет"},         {13, "13 лет"},       {14, "14 лет"},
        {15, "15 лет"},         {19, "19 лет"},       {20, "20 лет"},
        {21, "21 год"},         {22, "22 года"},      {24, "24 года"},
        {25, "25 лет"},         {31, "31 год"},       {34, "34 года"},
        {51, "51 год"},         {90, "90 лет"},       {100, "100 лет"},
        {101, "101 год"},       {102, "102 года"},    {110, "110 лет"},
        {111, "111 год"},       {112, "112 года"},    {113, "113 года"},
        {114, "114 года"},      {115, "115 лет"},     {120, "120 лет"},
        {121, "121 год"},       {-1, "-1 год"},       {-2, "-2 года"},
        {-5, "-5 лет"},         {-11, "-11 год"},     {-12, "-12 года"},
        {-20, "-20 лет"},       {-125, "-125 лет"},   {32767, "32767 лет"},
        {-32768, "-32768 лет"}, {32761, "32761 год"}, {-32764, "-32764 года"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kelvora::AgeString(c.years), std::string(c.text)) << "years " << c.years;
    }
}

// Every number from -32768 to 32767 is the decimal number, one blank and one of the words.
TEST(AgeString, EveryInt16IsNumberBlankWord) {
    // The counter is an int because an int16_t could never exceed 32767 and the loop would not
    // end.
    for (int n = -32768; n <= 32767; ++n) {
        const std::string text = kelvora::AgeString(static_cast<std::int16_t>(n));
        const std::string number = std::to_string(n);
        ASSERT_EQ(text.compare(0, number.size(), number), 0) << n;
        // The assertion above ensures the text is at least as long as the number, so substr cannot
        // throw here.
        const std::string word = text.substr(number.size());
        ASSERT_TRUE(word == " год" || word == " года" || word == " лет") << n << " -> " << text;
    }
}

} // namespace
