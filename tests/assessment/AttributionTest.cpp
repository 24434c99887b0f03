/*
 * Checks that the change between two sets of assessment inputs is split into parts by cause, and
 * that the parts reproduce the change of Calculate's results exactly. Figures are compared as raw
 * integers in ten-thousandths, so 7200 means 0.72. A table of mostly single changes fixes the
 * expected parts, and random pairs then check the sums over wide ranges. The rounding tests check
 * that parts rounded for display still add up to the shown total.
 */
#include "Attribution.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using kelvora::AssessmentInputs;
using kelvora::AssessmentResult;
using kelvora::Attribute;
using kelvora::Attribution;
using kelvora::AttributionPart;
using kelvora::Calculate;
using kelvora::Cause;
using kelvora::Fixed4;
using kelvora::RoundedParts;
using kelvora::RoundForDisplay;
using kelvora::Sex;

namespace {

// Baseline that the cases vary. Body mass is set for a woman and breath-hold for a man, matching
// the one each sex's result depends on; the other stays 0. Statements 3 and 25 start checked, so
// the flip cases meet both directions in both groups of statements.
AssessmentInputs person(Sex sex) {
    AssessmentInputs in;
    in.Sex = sex;
    in.CalendarAge = 47;
    in.Systolic = 130;
    in.Diastolic = 85;
    in.BodyMass = sex == Sex::Female ? 70 : 0;
    in.BreathHold = sex == Sex::Male ? 40 : 0;
    in.Balance = 12;
    in.HealthRating = 1;
    in.Answers[3] = true;
    in.Answers[25] = true;
    return in;
}

// The parts add up exactly to the totals, and the totals are the change of Calculate's
// four-decimal results.
void expectExactSplit(const AssessmentInputs& before, const AssessmentInputs& after) {
    const Attribution a = Attribute(before, after);
    const AssessmentResult from = Calculate(before);
    const AssessmentResult to = Calculate(after);
    EXPECT_EQ(a.BiologicalAge.raw(), (to.BiologicalAge - from.BiologicalAge).raw());
    EXPECT_EQ(a.DueAge.raw(), (to.DueAge - from.DueAge).raw());
    EXPECT_EQ(a.Difference.raw(), (to.Difference - from.Difference).raw());
    std::int64_t biological = 0;
    std::int64_t due = 0;
    std::int64_t difference = 0;
    for (const AttributionPart& p : a.Parts) {
        EXPECT_EQ(p.Difference.raw(), p.BiologicalAge.raw() - p.DueAge.raw());
        biological += p.BiologicalAge.raw();
        due += p.DueAge.raw();
        difference += p.Difference.raw();
    }
    // A changed sex yields no parts, so the sums stay 0 while the totals need not.
    if (!a.SexChanged) {
        EXPECT_EQ(biological, a.BiologicalAge.raw());
        EXPECT_EQ(due, a.DueAge.raw());
        EXPECT_EQ(difference, a.Difference.raw());
    }
}

// Flattens the parts, in their order, into one string so that a single comparison covers their
// number, order and figures. Each part ends with a blank, which the expected strings must also
// have. For example "2/-1:-22000,0 " is cause 2 with no statement, -2.2 on the biological age and
// nothing on the due age.
std::string describe(const Attribution& a) {
    std::string s;
    for (const AttributionPart& p : a.Parts) {
        s += std::to_string(static_cast<int>(p.Cause)) + "/" + std::to_string(p.Statement) + ":" +
             std::to_string(p.BiologicalAge.raw()) + "," + std::to_string(p.DueAge.raw()) + " ";
    }
    return s;
}

struct PairCase {
    std::string name;
    AssessmentInputs before;
    AssessmentInputs after;
    std::string parts; // describe() of the expected parts: cause/statement:biological,due
};

std::vector<PairCase> pairTable() {
    std::vector<PairCase> cases;
    for (Sex sex : {Sex::Male, Sex::Female}) {
        const bool male = sex == Sex::Male;
        const std::string who = male ? "man " : "woman ";
        // One score point in raw units: 0.72 for a man, 0.70 for a woman.
        const std::int64_t point = male ? 7200 : 7000;
        const AssessmentInputs base = person(sex);

        cases.push_back({who + "nothing changed", base, base, ""});
        // Every statement, each flipped on its own: 0..23 add a point when checked, 24..26
        // when unchecked.
        for (int i = 0; i < kelvora::kStatementCount; ++i) {
            AssessmentInputs after = base;
            after.Answers[i] = !after.Answers[i];
            // Statement 3 starts checked, so its flip takes a point away; 25 also starts checked,
            // but unchecking it adds one.
            const bool adds = i < 24 ? after.Answers[i] : !after.Answers[i];
            cases.push_back(
                {who + "statement " + std::to_string(i), base, after,
                 "5/" + std::to_string(i) + ":" + std::to_string(adds ? point : -point) + ",0 "});
        }
        // The health rating is a cause only where it crosses "satisfactory".
        const struct {
            int from, to;
            // Ratings 2 and 3 carry the point, while -1, 0 and 1 do not. So 1 to 2 adds it, 3 to 0
            // removes it, and a move within one side leaves no part at all.
            std::int64_t part; // 0: no part
        } ratings[] = {{1, 2, point}, {3, 0, -point}, {-1, 3, point},
                       {0, 1, 0},     {2, 3, 0},      {-1, 1, 0}};
        for (const auto& r : ratings) {
            AssessmentInputs before = base;
            AssessmentInputs after = base;
            before.HealthRating = r.from;
            after.HealthRating = r.to;
            cases.push_back({who + "health " + std::to_string(r.from) + "->" + std::to_string(r.to),
                             before, after,
                             r.part == 0 ? "" : "6/-1:" + std::to_string(r.part) + ",0 "});
        }
        // A year older: the due age alone moves.
        AssessmentInputs older = base;
        older.CalendarAge = 48;
        cases.push_back({who + "a year older", base, older,
                         "0/-1:0," + std::string(male ? "6290" : "5810") + " "});
        // Balance 12 -> 20.
        AssessmentInputs steadier = base;
        // Eight more units of balance, at -1500 each for a man and -1400 for a woman, give -12000
        // and -11200.
        steadier.Balance = 20;
        cases.push_back({who + "balance", base, steadier,
                         "4/-1:" + std::string(male ? "-12000" : "-11200") + ",0 "});
    }

    const AssessmentInputs man = person(Sex::Male);
    const AssessmentInputs woman = person(Sex::Female);
    AssessmentInputs after = man;
    after.Systolic = 120;
    after.Diastolic = 80;
    // Ten units of upper pressure at 2200 each; the lower pressure also changes here but adds
    // nothing for a man.
    cases.push_back({"man pressure 130/85 -> 120/80", man, after, "2/-1:-22000,0 "});
    after = man;
    after.Diastolic = 60;
    cases.push_back({"man lower pressure alone is not read", man, after, ""});
    after = man;
    after.BodyMass = 90;
    cases.push_back({"man body mass is not read", man, after, ""});
    after = man;
    after.BreathHold = 60;
    cases.push_back({"man breath-hold", man, after, "3/-1:-30000,0 "});

    after = woman;
    after.Systolic = 120;
    after.Diastolic = 80;
    // For a woman the gap between the two pressures counts, at 4200 a unit. Going from 130/85 to
    // 120/80 narrows it from 45 to 40, which gives 5 * -4200 = -21000.
    cases.push_back({"woman pressure 130/85 -> 120/80", woman, after, "2/-1:-21000,0 "});
    after = woman;
    after.Systolic = 140;
    after.Diastolic = 95;
    // The gap 140 - 95 is 45, the same as 130 - 85. These inputs are read and did change, so a
    // part is listed with a zero figure, whereas a change to an input that is not read gives no
    // part.
    cases.push_back({"woman pressures rising alike: a part of zero", woman, after, "2/-1:0,0 "});
    after = woman;
    after.Diastolic = 75;
    cases.push_back({"woman lower pressure alone", woman, after, "2/-1:42000,0 "});
    after = woman;
    after.BreathHold = 90;
    cases.push_back({"woman breath-hold is not read", woman, after, ""});
    after = woman;
    after.BodyMass = 64;
    cases.push_back({"woman body mass", woman, after, "1/-1:-15000,0 "});

    // Several at once, in the window's order; the score's parts cancel to a zero change.
    after = man;
    after.CalendarAge = 50;
    after.Systolic = 150;
    after.Answers[0] = true;
    after.Answers[24] = true; // unchecked before: a point less
    after.HealthRating = 2;
    // Three years at 6290 make 18870, and twenty units of pressure at 2200 make 44000. The
    // biological parts sum to 51200; less the due 18870, the difference grows by 32330.
    cases.push_back({"man several inputs", man, after,
                     "0/-1:0,18870 2/-1:44000,0 5/0:7200,0 5/24:-7200,0 6/-1:7200,0 "});
    return cases;
}

TEST(Attribution, SplitsEachChangedInputExactly) {
    for (const PairCase& c : pairTable()) {
        SCOPED_TRACE(c.name);
        const Attribution a = Attribute(c.before, c.after);
        EXPECT_FALSE(a.SexChanged);
        EXPECT_EQ(describe(a), c.parts);
        expectExactSplit(c.before, c.after);
    }
}

TEST(Attribution, ExampleFiguresOfTheJournal) {
    AssessmentInputs before = person(Sex::Male);
    AssessmentInputs after = before;
    after.CalendarAge = 48;
    after.Systolic = 120;
    after.Diastolic = 80;
    const Attribution a = Attribute(before, after);
    // Ends the test on a wrong count, since the lines below index both parts.
    ASSERT_EQ(a.Parts.size(), 2u);
    EXPECT_EQ(a.Parts[0].Cause, Cause::CalendarAge);
    EXPECT_EQ(a.Parts[0].DueAge.raw(), 6290);
    EXPECT_EQ(a.Parts[0].Difference.raw(), -6290);
    EXPECT_EQ(a.Parts[1].Cause, Cause::Pressure);
    EXPECT_EQ(a.Parts[1].BiologicalAge.raw(), -22000);
    EXPECT_EQ(a.BiologicalAge.raw(), -22000);
    EXPECT_EQ(a.DueAge.raw(), 6290);
    // The difference is biological minus due: -22000 - 6290 = -28290.
    EXPECT_EQ(a.Difference.raw(), -28290);
}

TEST(Attribution, ADifferentSexGivesTheTotalsOnly) {
    const AssessmentInputs man = person(Sex::Male);
    // Copied from the man so that sex is the sole field that differs; body mass stays 0 and
    // breath-hold stays 40.
    AssessmentInputs woman = man;
    woman.Sex = Sex::Female;
    for (const auto& [before, after] : {std::pair{man, woman}, std::pair{woman, man}}) {
        const Attribution a = Attribute(before, after);
        EXPECT_TRUE(a.SexChanged);
        EXPECT_TRUE(a.Parts.empty());
        EXPECT_NE(a.BiologicalAge.raw(), 0);
        expectExactSplit(before, after);
    }
}

// Random pairs, on the main window's ranges and on the whole range of the fields: the parts
// always add up to the change of Calculate's results.
TEST(Attribution, RandomPairsAddUpToCalculate) {
    // The fixed seed makes a failing pair repeatable. The lambdas below share this engine, so
    // adding or reordering a draw changes the pairs that follow.
    std::mt19937 random(20240611u);
    auto within = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    auto any = [&] {
        return std::uniform_int_distribution<std::int32_t>(
            std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int32_t>::max())(random);
    };
    auto windowInputs = [&](Sex sex) {
        AssessmentInputs in;
        in.Sex = sex;
        in.CalendarAge = within(5, 90);
        in.Systolic = within(4, 36) * 10;
        in.Diastolic = within(4, 24) * 10;
        in.BodyMass = sex == Sex::Female ? within(10, 200) : 0;
        in.BreathHold = sex == Sex::Male ? within(5, 300) : 0;
        in.Balance = within(1, 300);
        for (bool& answer : in.Answers) {
            answer = within(0, 1) == 1;
        }
        in.HealthRating = within(-1, 3);
        return in;
    };
    // Takes the sex and the answers from windowInputs, then replaces the numeric fields with
    // arbitrary 32-bit values, negatives included, even those that are not read for that sex.
    auto anyInputs = [&](Sex sex) {
        AssessmentInputs in = windowInputs(sex);
        in.CalendarAge = any();
        in.Systolic = any();
        in.Diastolic = any();
        in.BodyMass = any();
        in.BreathHold = any();
        in.Balance = any();
        in.HealthRating = any();
        return in;
    };
    for (int i = 0; i < 4000; ++i) {
        const Sex sex = i % 2 == 0 ? Sex::Male : Sex::Female;
        // About one pair in ten changes sex, which takes expectExactSplit through its totals-only
        // path.
        const Sex other = within(0, 9) == 0 ? (sex == Sex::Male ? Sex::Female : Sex::Male) : sex;
        // With the sex alternating on i % 2, using i % 4 here gives both sexes both ranges:
        // remainders 0 and 1 are man and woman on window values, 2 and 3 the same on full-range
        // values.
        const bool extreme = i % 4 >= 2;
        const AssessmentInputs before = extreme ? anyInputs(sex) : windowInputs(sex);
        const AssessmentInputs after = extreme ? anyInputs(other) : windowInputs(other);
        SCOPED_TRACE("pair " + std::to_string(i));
        expectExactSplit(before, after);
        // The EXPECT checks in the helper do not stop the loop, so it is left at the first bad
        // pair, which the trace names.
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
}

std::vector<Fixed4> raws(std::initializer_list<std::int64_t> values) {
    std::vector<Fixed4> parts;
    for (std::int64_t v : values) {
        parts.push_back(Fixed4::fromRaw(v));
    }
    return parts;
}

// In hundredths: the shown parts add up to the shown total, by largest remainder.
TEST(AttributionRounding, PartsAddUpToTheRoundedTotal) {
    const struct {
        const char* name;
        std::vector<Fixed4> parts;
        // The figures follow from cutting each part down to whole units, then giving the units
        // still missing from the rounded total to the largest remainders. Three parts of -6250 cut
        // to -63 each, with 50 left over. Their total of -18750 rounds to -188, one more than
        // -189, so the first part becomes -62.
        std::vector<std::int64_t> shown;
        std::int64_t total;
    } cases[] = {
        {"thirds", raws({3333, 3333, 3334}), {33, 33, 34}, 100},
        {"whole hundredths stay", raws({10000, -20000}), {100, -200}, -100},
        {"negative parts cut toward minus infinity",
         raws({-6290, 7200, -22000}),
         {-63, 72, -220},
         -211},
        {"negative parts, the total on a unit", raws({-6290, -6290, -6290}), {-63, -63, -63}, -189},
        {"negative halves", raws({-6250, -6250, -6250}), {-62, -63, -63}, -188},
        {"ties go to the earlier part", raws({50, 50, 50, 50}), {1, 1, 0, 0}, 2},
        {"a negative tie", raws({-50, -50, 120}), {0, -1, 1}, 0},
        {"a half total rounds away from zero", raws({-50}), {-1}, -1},
        {"a positive half", raws({50}), {1}, 1},
        {"parts cancelling", raws({7200, -7200}), {72, -72}, 0},
        {"no parts", {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RoundedParts r = RoundForDisplay(c.parts, 100);
        EXPECT_EQ(r.Parts, c.shown);
        EXPECT_EQ(r.Total, c.total);
    }
}

TEST(AttributionRounding, RandomPartsAddUpAndStayWithinAUnit) {
    std::mt19937 random(77u);
    std::uniform_int_distribution<std::int64_t> value(-400000, 400000);
    std::uniform_int_distribution<int> count(1, 12);
    // Units are raw amounts: 100 is a hundredth and 1000 is a tenth.
    for (std::int64_t unit : {std::int64_t{100}, std::int64_t{1000}}) {
        for (int i = 0; i < 2000; ++i) {
            std::vector<Fixed4> parts;
            std::int64_t total = 0;
            for (int n = count(random); n > 0; --n) {
                // Some parts on whole units, the rest anywhere.
                std::int64_t v = value(random);
                if (n % 3 == 0) {
                    // The remainder has the sign of v, so negatives land on a whole unit too,
                    // moving toward zero: with unit 100, -250 becomes -200.
                    v -= v % unit;
                }
                parts.push_back(Fixed4::fromRaw(v));
                total += v;
            }
            // To the nearest total, and to the total cut and raised (the journal's choice).
            const RoundedParts nearest = RoundForDisplay(parts, unit);
            // Doubling the error keeps the half-unit limit in integers. Equality is allowed
            // because a total can lie exactly on a half.
            const std::int64_t totalError = nearest.Total * unit - total;
            EXPECT_LE(2 * (totalError < 0 ? -totalError : totalError), unit);
            for (const RoundedParts& r :
                 {nearest, RoundForDisplay(parts, unit, kelvora::CutToUnit(total, unit)),
                  RoundForDisplay(parts, unit, kelvora::RaiseToUnit(total, unit))}) {
                ASSERT_EQ(r.Parts.size(), parts.size());
                std::int64_t sum = 0;
                for (std::size_t k = 0; k < parts.size(); ++k) {
                    const std::int64_t error = r.Parts[k] * unit - parts[k].raw();
                    // A part may be shown as either neighbouring whole unit but no further: with
                    // unit 100, 7250 may become 72 or 73.
                    EXPECT_LT(error < 0 ? -error : error, unit);
                    // A part already on a whole unit must not move, even for a raised total. That
                    // is achievable because each remainder is under one unit, so the units to hand
                    // out never outnumber the parts that have a remainder.
                    if (parts[k].raw() % unit == 0) {
                        EXPECT_EQ(error, 0);
                    }
                    sum += r.Parts[k];
                }
                EXPECT_EQ(sum, r.Total);
                // A cut or raised total may be off by nearly a whole unit, so this limit is looser
                // than the half unit checked for the nearest total.
                const std::int64_t error = r.Total * unit - total;
                EXPECT_LT(error < 0 ? -error : error, unit);
            }
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

} // namespace
