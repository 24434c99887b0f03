#pragma once

#include "Assessment.h"
#include "Fixed4.h"

#include <cstdint>
#include <vector>

namespace kelvora {

// Why a result moved between two assessments of one person: within one sex the biological
// age is a sum of terms, one per input (the questionnaire score counts each statement and
// the health rating), and the due age depends on the calendar age alone, so the change of
// each result splits exactly into one part per input that changed.

// The inputs a part can belong to, in the order the main window shows them.
enum class Cause { CalendarAge, BodyMass, Pressure, BreathHold, Balance, Statement, HealthRating };

struct AttributionPart {
    kelvora::Cause Cause = kelvora::Cause::CalendarAge;
    int Statement = -1; // the statement's index for Cause::Statement, -1 otherwise
    // The signed change this input alone makes, exact.
    Fixed4 BiologicalAge;
    Fixed4 DueAge;
    Fixed4 Difference; // BiologicalAge - DueAge
};

struct Attribution {
    // The sexes differ: the two results come from different formulas, and no part is given.
    bool SexChanged = false;
    // One part per input the formula reads that changed, in Cause order (statements by
    // index). A pressure whose change the formula does not see (a man's lower pressure)
    // is no part; a read input that changed is one even when its terms cancel (a woman's
    // two pressures rising alike). The health rating is a part when it crosses the line at
    // which it adds a point to the score.
    std::vector<AttributionPart> Parts;
    // The change of each result from `before` to `after`; within one sex the parts add up
    // to it exactly.
    Fixed4 BiologicalAge;
    Fixed4 DueAge;
    Fixed4 Difference;
};

// The change from `before` to `after`, split by input. The totals are exactly
// Calculate(after) minus Calculate(before) for the four-decimal results.
kelvora::Attribution Attribute(const AssessmentInputs& before, const AssessmentInputs& after);

// Parts shown rounded to whole units of `unit` ten-thousandths (100 for hundredths), so that
// they add up to their total rounded to the nearest unit (halves away from zero): largest
// remainder. Each part is cut toward minus infinity first, and the units still missing go,
// one each, to the parts with the largest remainders (equal remainders: the earlier part
// first). A part that is a whole number of units stays as it is.
struct RoundedParts {
    std::vector<std::int64_t> Parts; // in units, in the order given
    std::int64_t Total = 0;          // in units
};
RoundedParts RoundForDisplay(const std::vector<Fixed4>& parts, std::int64_t unit);

// The same to a total of `total` units chosen by the caller: the parts' sum cut toward minus
// infinity or raised to the next unit (CutToUnit() and RaiseToUnit() of their sum), so that
// the units missing from the cut parts go to parts that have a remainder to take them.
RoundedParts RoundForDisplay(const std::vector<Fixed4>& parts, std::int64_t unit,
                             std::int64_t total);

// Ten-thousandths in whole units of `unit`: cut toward minus infinity, and raised toward plus
// infinity.
std::int64_t CutToUnit(std::int64_t raw, std::int64_t unit);
std::int64_t RaiseToUnit(std::int64_t raw, std::int64_t unit);

} // namespace kelvora
