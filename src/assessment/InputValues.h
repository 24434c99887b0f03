#pragma once

#include "AssessmentTypes.h"

#include <array>
#include <cstddef>

namespace kelvora {
struct AssessmentInputs;
} // namespace kelvora

namespace kelvora::assessment {

// The six slider inputs of the main window by meaning, in the order the window sets them
// up (Slider2 … Slider7).
enum class Input { Age, BodyMass, Systolic, Diastolic, BreathHold, Balance };
inline constexpr std::array<Input, 6> kAllInputs{Input::Age,        Input::BodyMass,
                                                 Input::Systolic,   Input::Diastolic,
                                                 Input::BreathHold, Input::Balance};
constexpr int indexOf(Input input) {
    return static_cast<int>(input);
}

// Every input of the main window as plain values: what a profile keeps, what a journal
// entry records, and what the door reads and writes in one piece.
struct InputValues {
    std::array<bool, kelvora::kStatementCount> answers{}; // Check1(0) … Check1(26)
    int health = 1;                                       // Combo1's index, -1 for none
    kelvora::Sex sex = kelvora::Sex::Male;                // Option1(0) male, Option1(1) female
    // The sliders' values by Input, in their own units: years, kg, tens of mmHg for the
    // two pressures, seconds.
    std::array<int, 6> sliders{};

    int& operator[](Input input) { return sliders[static_cast<std::size_t>(indexOf(input))]; }
    int operator[](Input input) const { return sliders[static_cast<std::size_t>(indexOf(input))]; }

    bool operator==(const InputValues&) const = default;
};

// The record the calculation takes for these values, as "Рассчитать" gathers it from the
// value labels: pressures in mmHg, body mass for women only, breath-hold for men only.
kelvora::AssessmentInputs assessmentInputs(const InputValues& v);

} // namespace kelvora::assessment
