#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace kelvora::assessment {

// The 27 questionnaire statements, by index. The index is also a check box's position in
// stored profiles, so the order is fixed.
const QStringList& statementCaptions();

// The self-rated health levels, by index; index 1 is the default.
const QStringList& healthLevels();
inline constexpr int kDefaultHealthLevel = 1;

// The six slider inputs of the main window, in the order the window sets them up.
struct SliderInput {
    int min;
    int max;
    int defaultValue;
};
inline constexpr std::array<SliderInput, 6> kSliderInputs{{
    {5, 90, 25},   // Slider2, calendar age, years
    {10, 200, 65}, // Slider3, body mass, kg (women)
    {4, 36, 11},   // Slider4, upper pressure, tens of mmHg
    {4, 24, 8},    // Slider5, lower pressure, tens of mmHg
    {5, 300, 10},  // Slider6, breath-hold, s (men)
    {1, 300, 5},   // Slider7, one-leg balance, s
}};

// Value label texts. The unit words do not agree with the number (1 сек, 2 кг); the years do
// (1 год, 2 года, 5 лет), as the value label and the result show them.
QString ageText(int years);
QString massText(int kg);
QString secondsText(int seconds);
QString pressureText(int systolicMmHg, int diastolicMmHg);

// The whole number a value label's caption starts with ("25 лет" gives 25); 0 when the
// caption starts with no number.
int leadingNumber(const QString& caption);

} // namespace kelvora::assessment
