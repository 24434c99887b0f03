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
    const char* slider;     // object name of the slider
    const char* valueLabel; // object name of its value label
    int min;
    int max;
    int defaultValue;
};
inline constexpr std::array<SliderInput, 6> kSliderInputs{{
    {"Slider2", "Label12", 5, 90, 25},   // calendar age, years
    {"Slider3", "Label13", 10, 200, 65}, // body mass, kg (women)
    {"Slider4", "Label15", 4, 36, 11},   // upper pressure, tens of mmHg
    {"Slider5", "Label15", 4, 24, 8},    // lower pressure, tens of mmHg
    {"Slider6", "Label7", 5, 300, 10},   // breath-hold, s (men)
    {"Slider7", "Label5", 1, 300, 5},    // one-leg balance, s
}};

// Value label texts. The unit words do not agree with the number (1 сек, 2 кг).
QString massText(int kg);
QString secondsText(int seconds);
QString pressureText(int systolicMmHg, int diastolicMmHg);

// The whole number a value label's caption starts with ("25 лет" gives 25); 0 when the
// caption starts with no number.
int leadingNumber(const QString& caption);

} // namespace kelvora::assessment
