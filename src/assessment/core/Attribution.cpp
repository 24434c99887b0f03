/*
 * Splits the change between two assessments into one exact part per changed input, and rounds such
 * parts so that the shown figures still add up. Attribute multiplies each input's change by its
 * coefficient from the table Calculate uses and sums the parts into its totals; only when the
 * sexes differ does it run Calculate on both sides. RoundForDisplay works on raw ten-thousandths:
 * the form without a total picks the nearest one and hands it to the other form, which distributes
 * the units.
 */
#include "Attribution.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace kelvora {

namespace {

// Thousandths times a whole-number change, as ten-thousandths.
Fixed4 term(std::int64_t thousandths, std::int64_t change) {
    // A coefficient of 629 and a change of 2 years give 629 * 2 * 10 = 12580, that is 1.2580.
    return Fixed4::fromRaw(thousandths * change * (Fixed4::kScale / 1000));
}

std::int64_t delta(std::int32_t before, std::int32_t after) {
    // Widened before subtracting, so that opposite 32-bit extremes do not overflow.
    return static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before);
}

AttributionPart part(Cause cause, Fixed4 biological, Fixed4 due, int statement = -1) {
    return AttributionPart{cause, statement, biological, due, biological - due};
}

} // namespace

Attribution Attribute(const AssessmentInputs& before, const AssessmentInputs& after) {
    Attribution a;
    if (before.Sex != after.Sex) {
        const AssessmentResult from = Calculate(before);
        const AssessmentResult to = Calculate(after);
        a.SexChanged = true;
        a.BiologicalAge = to.BiologicalAge - from.BiologicalAge;
        a.DueAge = to.DueAge - from.DueAge;
        a.Difference = to.Difference - from.Difference;
        return a;
    }

    const Coefficients& k = CoefficientsFor(after.Sex);
    const Fixed4 none;
    if (k.DueAge != 0 && before.CalendarAge != after.CalendarAge) {
        a.Parts.push_back(part(Cause::CalendarAge, none,
                               term(k.DueAge, delta(before.CalendarAge, after.CalendarAge))));
    }
    if (k.BodyMass != 0 && before.BodyMass != after.BodyMass) {
        a.Parts.push_back(
            part(Cause::BodyMass, term(k.BodyMass, delta(before.BodyMass, after.BodyMass)), none));
    }
    const bool systolicRead = k.Systolic != 0 || k.Pulse != 0;
    const bool diastolicRead = k.Pulse != 0;
    if ((systolicRead && before.Systolic != after.Systolic) ||
        (diastolicRead && before.Diastolic != after.Diastolic)) {
        const std::int64_t systolic = delta(before.Systolic, after.Systolic);
        // For a woman going from 120/80 to 130/90 this is 10 - 10 = 0, so her part is zero but
        // still listed.
        const std::int64_t pulse = systolic - delta(before.Diastolic, after.Diastolic);
        a.Parts.push_back(
            part(Cause::Pressure, term(k.Systolic, systolic) + term(k.Pulse, pulse), none));
    }
    if (k.BreathHold != 0 && before.BreathHold != after.BreathHold) {
        a.Parts.push_back(part(Cause::BreathHold,
                               term(k.BreathHold, delta(before.BreathHold, after.BreathHold)),
                               none));
    }
    if (k.Balance != 0 && before.Balance != after.Balance) {
        a.Parts.push_back(
            part(Cause::Balance, term(k.Balance, delta(before.Balance, after.Balance)), none));
    }
    for (int i = 0; i < kStatementCount; ++i) {
        const bool was = StatementCounts(i, before.Answers[i]);
        const bool is = StatementCounts(i, after.Answers[i]);
        // Compares what counts toward the score, not the tick itself: ticking statement 24 gives
        // -1, which takes 0.72 off a man's biological age.
        if (was != is) {
            a.Parts.push_back(part(Cause::Statement, term(k.Score, is ? 1 : -1), none, i));
        }
    }
    const bool wasCounted = HealthRatingCounts(before.HealthRating);
    const bool isCounted = HealthRatingCounts(after.HealthRating);
    // A move from 0 to 1 yields no part; from 1 to 2 adds a point.
    if (wasCounted != isCounted) {
        a.Parts.push_back(part(Cause::HealthRating, term(k.Score, isCounted ? 1 : -1), none));
    }

    for (const AttributionPart& p : a.Parts) {
        a.BiologicalAge = a.BiologicalAge + p.BiologicalAge;
        a.DueAge = a.DueAge + p.DueAge;
    }
    a.Difference = a.BiologicalAge - a.DueAge;
    return a;
}

std::int64_t CutToUnit(std::int64_t raw, std::int64_t unit) {
    // Division truncates toward zero, so a negative remainder needs one unit less: -150 by 100
    // gives -1, then -2.
    return raw / unit - (raw % unit < 0 ? 1 : 0);
}

std::int64_t RaiseToUnit(std::int64_t raw, std::int64_t unit) {
    // 150 by 100 gives 1, then 2; -150 gives -1, which is already the higher unit.
    return raw / unit + (raw % unit > 0 ? 1 : 0);
}

RoundedParts RoundForDisplay(const std::vector<Fixed4>& parts, std::int64_t unit) {
    std::int64_t total = 0;
    for (const Fixed4 p : parts) {
        total += p.raw();
    }
    // The total to the nearest unit, halves away from zero.
    const std::int64_t magnitude = total < 0 ? -total : total;
    const std::int64_t rounded = (magnitude + unit / 2) / unit;
    return RoundForDisplay(parts, unit, total < 0 ? -rounded : rounded);
}

RoundedParts RoundForDisplay(const std::vector<Fixed4>& parts, std::int64_t unit,
                             std::int64_t total) {
    RoundedParts r;
    std::vector<std::int64_t> remainders;
    for (const Fixed4 p : parts) {
        const std::int64_t floor = CutToUnit(p.raw(), unit);
        r.Parts.push_back(floor);
        // Cutting downward keeps this within 0 to unit - 1 even for negative parts: -150 cut to -2
        // leaves 50.
        remainders.push_back(p.raw() - floor * unit);
    }
    r.Total = total;

    std::vector<std::size_t> order(parts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
    // The cut parts fall short of a total their sum cut or raised by fewer units than there are
    // parts with a remainder, so only those receive one.
    std::int64_t missing =
        r.Total - std::accumulate(r.Parts.begin(), r.Parts.end(), std::int64_t{0});
    // Parts of 150 and 150 at unit 100 are cut to 1 and 1 against a total of 3; the earlier one
    // takes the missing unit, giving 2 and 1.
    for (std::size_t i = 0; i < order.size() && missing > 0; ++i, --missing) {
        r.Parts[order[i]] += 1;
    }
    return r;
}

} // namespace kelvora
