#pragma once

#include "AssessmentTypes.h"
#include "Fixed4.h"

#include <array>
#include <cstdint>
#include <string>

namespace kelvora {

// One person's measurements and questionnaire answers.
//
// The main window produces: CalendarAge 5..90, Systolic 40..360 and Diastolic 40..240
// (multiples of 10), BodyMass 10..200, BreathHold 5..300, Balance 1..300, HealthRating
// 0..3 (-1 when nothing is chosen). Calculate accepts any value of the field types and
// computes it unchanged with the same formulas: no input overflows or is undefined, the
// pulse pressure is taken in 64 bits, and whole-year figures that do not fit 16 bits
// saturate at -32768 or 32767 instead of wrapping.
struct AssessmentInputs {
    kelvora::Sex Sex = kelvora::Sex::Male;
    std::int32_t CalendarAge = 0;
    std::int32_t Systolic = 0;
    std::int32_t Diastolic = 0;
    std::int32_t BodyMass = 0;   // read for women only
    std::int32_t BreathHold = 0; // read for men only
    std::int32_t Balance = 0;
    std::array<bool, kStatementCount> Answers{};
    std::int32_t HealthRating = -1;
};

struct AssessmentResult {
    int Score = 0; // number of unfavourable answers, 0..28
    Fixed4 BiologicalAge;
    Fixed4 DueAge;
    Fixed4 Difference; // BiologicalAge - DueAge
    int Grade = 0;     // 1..5 by the band of Difference, 0 when no band applies
    std::int16_t BiologicalYears = 0;
    std::int16_t DueYears = 0;
    std::string Conclusion; // UTF-8: verdict title, CR LF, explanation
};

// The formula of one sex, in thousandths (0.629 is 629): the biological age is the sum of
// each coefficient times its input plus the constant, the due age the same of the calendar
// age. An input the sex's formula does not read has the coefficient 0. Every coefficient
// has at most three decimals, so with whole-number inputs each term is exact in Fixed4.
struct Coefficients {
    std::int64_t Score;      // per point of the questionnaire score
    std::int64_t Systolic;   // per mmHg of the upper pressure
    std::int64_t Pulse;      // per mmHg of the pulse pressure (upper minus lower)
    std::int64_t Constant;   // the biological age's constant
    std::int64_t BodyMass;   // per kg
    std::int64_t BreathHold; // per second
    std::int64_t Balance;    // per second
    std::int64_t DueAge;     // the due age per year of calendar age
    std::int64_t DueConstant;
};

// The one table of coefficients Calculate uses.
const Coefficients& CoefficientsFor(kelvora::Sex sex);

// Whether a health rating adds one to the questionnaire score (worse than "satisfactory").
constexpr bool HealthRatingCounts(std::int32_t rating) {
    return rating > 1;
}

// Whether statement `index` adds one to the score with this answer: statements 0..23 when
// checked, 24..26 when not.
constexpr bool StatementCounts(int index, bool checked) {
    return index < 24 ? checked : !checked;
}

// The questionnaire score: statements 0..23 count when checked, 24..26 when not checked,
// and a health rating worse than "satisfactory" (index > 1) adds one.
int Score(const AssessmentInputs& in);

// The ageing grade for a difference between biological and due age.
int GradeFor(Fixed4 difference);

// Verdict title + CR LF + explanation for a grade (0..5).
const std::string& ConclusionFor(int grade);

// Biological age, due age, their difference, the grade and the conclusion.
// Pure: the same inputs always give the same result.
AssessmentResult Calculate(const AssessmentInputs& in);

} // namespace kelvora
