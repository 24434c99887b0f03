#pragma once

#include "assessment/InputValues.h"

#include <QString>

#include <array>
#include <functional>

namespace kelvora::profiles {

// How many texts a profile keeps: the 27 answers, the health level, the two sex options and
// the six sliders.
inline constexpr int kSavedControls = 36;

// The value key of the saved control at `savedControl` in the stored order: "C16" for the
// first, up to "C70" for the last. The key is the control's place in the main window's
// control list of the original layout, so the numbers have gaps.
QString valueKey(int savedControl);

// The inputs as the 36 stored texts, in stored order: "1"/"0" for each answer, the health
// level's index, "True"/"False" for each of the two sex options, and the sliders' values.
std::array<QString, kSavedControls> storedTexts(const assessment::InputValues& values);

// Parses a stored whole number: decimal digits with an optional minus sign; false for
// anything else or a value outside 32 bits.
bool parseWhole(const QString& text, int& value);

// `values` with each input replaced by its stored text, in stored order. `textOf` gives the
// text of the saved control at a position; a text that is missing (empty) or that the input
// cannot hold leaves that input as it is. "False" for a sex option changes nothing, since
// one of the two options is always selected.
assessment::InputValues withStoredTexts(assessment::InputValues values,
                                        const std::function<QString(int savedControl)>& textOf);

} // namespace kelvora::profiles
