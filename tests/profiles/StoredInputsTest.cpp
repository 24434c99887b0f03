// The one table between the inputs and a profile's 36 stored texts.

#include "profiles/store/StoredInputs.h"
#include "ProfileFixture.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using kelvora::Sex;
using kelvora::assessment::Input;
using kelvora::assessment::InputValues;
using kelvora::profiles::kSavedControls;
using kelvora::profiles::storedTexts;
using kelvora::profiles::valueKey;
using kelvora::profiles::withStoredTexts;

// Stored positions 0 to 26 are the answers, 27 is health, 28 and 29 are the male and female
// options, and 30 to 35 the sliders: 27 + 1 + 2 + 6 = 36 texts. Female therefore stores "False" at
// 28 and "True" at 29.
InputValues sample() {
    InputValues v;
    v.answers[0] = true;
    v.answers[25] = true;
    v.health = 2;
    v.sex = Sex::Female;
    v.sliders = {40, 70, 12, 8, 30, 15};
    return v;
}

TEST(StoredInputs, TextsGoUnderTheirKeysInStoredOrder) {
    QStringList keys;
    for (int i = 0; i < kSavedControls; ++i) {
        keys << valueKey(i);
    }
    EXPECT_EQ(keys, storedValueKeys());

    const auto texts = storedTexts(sample());
    QStringList got(texts.begin(), texts.end());
    QStringList expected;
    for (int i = 0; i < 27; ++i) {
        expected << (i == 0 || i == 25 ? "1" : "0");
    }
    expected << "2"
             << "False"
             << "True"
             << "40"
             << "70"
             << "12"
             << "8"
             << "30"
             << "15";
    EXPECT_EQ(got, expected);
}

TEST(StoredInputs, ReadingBackGivesTheSameValues) {
    // Each set is read over two starts. Where these differ, a text that was skipped leaves the
    // start's own value behind and one of the comparisons fails.
    for (const InputValues& v : {sample(), InputValues{}}) {
        const auto texts = storedTexts(v);
        EXPECT_EQ(withStoredTexts(InputValues{}, [&](int i) { return texts[std::size_t(i)]; }), v);
        EXPECT_EQ(withStoredTexts(sample(), [&](int i) { return texts[std::size_t(i)]; }), v);
    }
}

// A missing or unreadable text leaves its input as it is; every readable one replaces it.
TEST(StoredInputs, OnlyReadableTextsChangeTheirInput) {
    // Numbers are read strictly: " 1", "+7", "7x", "1.0" and a digit outside ASCII all count as
    // unreadable, and so does a number too large for 32 bits.
    const struct {
        int position;
        const char* text;
        // Whether the result differs from sample(). False also covers a readable text that says
        // what the sample already holds, such as "TRUE" for the female option.
        bool changes;
    } cases[] = {
        {0, "", false},       {0, "0", true},     {0, "2", false},
        {0, "True", false},   {27, "", false},    {27, "3", true},
        {27, "4", false},     {27, "-1", false},  {27, "1.0", false},
        {27, " 1", false},    {28, "True", true}, {28, "true", true},
        {28, "False", false}, {28, "1", false},   {29, "TRUE", false}, // already female
        {30, "", false},      {30, "77", true},   {30, "-5", true},
        {30, "7x", false},    {30, "+7", false},  {30, "99999999999", false},
        {35, "٣", false},
    };
    const InputValues start = sample();
    const auto startTexts = storedTexts(start);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + " \"" + c.text + "\"");
        // Just the tested position gets a text; the others get an empty one, which must leave
        // their inputs alone.
        const InputValues read = withStoredTexts(
            start, [&](int i) { return i == c.position ? QString::fromUtf8(c.text) : QString(); });
        EXPECT_EQ(read != start, c.changes);
        if (c.changes) {
            const auto texts = storedTexts(read);
            for (int i = 0; i < kSavedControls; ++i) {
                // The two options mirror one value: "True" at 28 turns the pair "False", "True"
                // into "True", "False", so both texts may change.
                const bool sexPair = (c.position == 28 || c.position == 29) && (i == 28 || i == 29);
                if (i != c.position && !sexPair) {
                    EXPECT_EQ(texts[std::size_t(i)], startTexts[std::size_t(i)]) << i;
                }
            }
        }
    }
    // Both options "True": the later one, the female option, wins, as when they were selected
    // one after the other.
    InputValues male = start;
    // The sample is already female, so starting from male is what makes the result telling.
    male.sex = Sex::Male;
    EXPECT_EQ(
        withStoredTexts(
            male, [](int i) { return i == 28 || i == 29 ? QStringLiteral("True") : QString(); })
            .sex,
        Sex::Female);
    // Reading checks that a slider's text is a number but not its range, whereas health refuses -1
    // and 4.
    EXPECT_EQ(
        withStoredTexts(
            start, [](int i) { return i == 30 ? QStringLiteral("-5") : QString(); })[Input::Age],
        -5); // the slider clamps it when applied
}

} // namespace
