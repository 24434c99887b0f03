/*
 * Copies plain input values into the calculation's record, leaving the measurement that the chosen
 * sex's formula does not read at its default of 0.
 */
#include "assessment/InputValues.h"

#include "Assessment.h"

namespace kelvora::assessment {

kelvora::AssessmentInputs assessmentInputs(const InputValues& v) {
    kelvora::AssessmentInputs in;
    in.Sex = v.sex;
    in.CalendarAge = v[Input::Age];
    if (v.sex == kelvora::Sex::Male) {
        in.BreathHold = v[Input::BreathHold];
    } else {
        in.BodyMass = v[Input::BodyMass];
    }
    in.Balance = v[Input::Balance];
    // A slider value of 12 becomes 120 mmHg.
    in.Systolic = v[Input::Systolic] * 10;
    in.Diastolic = v[Input::Diastolic] * 10;
    for (std::size_t i = 0; i < v.answers.size(); ++i) {
        in.Answers[i] = v.answers[i];
    }
    in.HealthRating = v.health;
    return in;
}

} // namespace kelvora::assessment
