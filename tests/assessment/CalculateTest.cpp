/*
 * Checks Calculate against expected scores, ages, grades and texts. Small builders make a set of
 * inputs with a chosen score; one table then pins hand-picked results at the grade boundaries,
 * while the later grid tests recompute the same ages in integers and compare raw ten-thousandths.
 * The grid tests go through one checker that rebuilds ages, difference, grade, whole years and
 * text from the integer formulas, so a changed coefficient or boundary has to be changed there and
 * in the example table too. The tests share no state, since each builds its inputs afresh.
 */
#include "Assessment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using kelvora::AssessmentInputs;
using kelvora::AssessmentResult;
using kelvora::Calculate;
using kelvora::Sex;

namespace {

// These titles must match the text before the first CR LF of a conclusion byte for byte, because
// titleOf cuts there and the table compares the rest exactly.
constexpr const char* kSlowed = "Замедленное старение.";
constexpr const char* kMatching = "Соответствие биологического возраста календарному.";
constexpr const char* kAccelerated = "Ускоренное старение.";
constexpr const char* kNone = "Нет описания.";

// The 28 sources of a point, in a fixed order: statements 0..23 checked, statements
// 24..26 left unchecked, and a health rating of "плохое".
// withScore(in, s, rotation) turns on exactly s of them, starting at `rotation`.
AssessmentInputs withScore(AssessmentInputs in, int score, int rotation = 0) {
    // The first step brings every source to "no point": statements 0..23 unchecked, 24 and up
    // checked, rating 0. Only then are points switched on, so whatever answers the caller passed
    // in are lost.
    in.Answers.fill(false);
    for (int i = 24; i < kelvora::kStatementCount; ++i) {
        in.Answers[i] = true;
    }
    in.HealthRating = 0;
    for (int k = 0; k < score; ++k) {
        // The modulo wraps past the last source, and up to 28 consecutive values of k never hit
        // the same source twice, so the score comes out exact. Score 3 with rotation 26 picks
        // sources 26, 27 and 0: statement 26 unchecked, a poor rating, and statement 0 checked.
        const int source = (k + rotation) % 28;
        if (source < 24) {
            in.Answers[source] = true;
        } else if (source < 27) {
            in.Answers[source] = false;
        } else {
            // Ratings 2 and 3 each add one point, so the parity of the rotation decides which is
            // used: rotation 5 gives 3, rotation 10 gives 2.
            in.HealthRating = 2 + rotation % 2;
        }
    }
    return in;
}

// These inputs score 3, not 0, because the unchecked statements 24..26 add a point each and rating
// 1 adds none. For a man they give 2.16 + 24.20 + 27 - 1.50 - 0.75 = 51.11 years.
AssessmentInputs defaults(Sex sex) {
    AssessmentInputs in;
    in.Sex = sex;
    in.CalendarAge = 25;
    in.Systolic = 110;
    in.Diastolic = 80;
    in.BodyMass = 65;
    in.BreathHold = 10;
    in.Balance = 5;
    in.HealthRating = 1; // every box unchecked
    return in;
}

// Takes the part before the first CR LF. Without a separator find returns npos, substr keeps the
// whole text, and the comparison with a bare title then fails visibly.
std::string titleOf(const AssessmentResult& r) {
    return r.Conclusion.substr(0, r.Conclusion.find("\r\n"));
}

// One row of the table: inputs and every expected result. The ages are raw Fixed4 values, so
// 511100 stands for 51.11, while the two year fields are the same ages rounded down.
struct Example {
    const char* name;
    AssessmentInputs in;
    int score;
    std::int64_t biological; // ten-thousandths
    std::int64_t due;        // ten-thousandths
    int grade;
    int biologicalYears;
    int dueYears;
    const char* title;
};

// Diastolic pressure and body mass stay at their defaults, as the men's formula does not use them.
// withScore runs last and overwrites the answers and the health rating, so the score argument
// alone decides them.
AssessmentInputs man(int age, int systolic, int breathHold, int balance, int score) {
    AssessmentInputs in = defaults(Sex::Male);
    in.CalendarAge = age;
    in.Systolic = systolic;
    in.BreathHold = breathHold;
    in.Balance = balance;
    return withScore(in, score);
}

// The counterpart for women leaves breath-hold at its default, which the women's formula does not
// use.
AssessmentInputs woman(int age, int systolic, int diastolic, int mass, int balance, int score) {
    AssessmentInputs in = defaults(Sex::Female);
    in.CalendarAge = age;
    in.Systolic = systolic;
    in.Diastolic = diastolic;
    in.BodyMass = mass;
    in.Balance = balance;
    return withScore(in, score);
}

TEST(Calculate, Examples) {
    // Built to reach exactly 34 years with score 0: 0.22 * 40 + 27 - 0.15 * 8 - 0.15 * 4 = 34. In
    // doubles the sum falls a hair short, and flooring that directly would give 33 years instead
    // of 34.
    AssessmentInputs favourable = defaults(Sex::Male);
    favourable.Systolic = 40;
    favourable.BreathHold = 8;
    favourable.Balance = 4;
    favourable.Answers[24] = favourable.Answers[25] = favourable.Answers[26] = true;
    favourable.HealthRating = 0;

    // The boundary rows show which side each limit belongs to. A difference of +3 is already grade
    // 4 and +9 grade 5, while -3 is grade 2 and -9 grade 1. The outer limits differ: -30 still
    // gets grade 1, but +30 gets grade 0. For the +3 row, 2.88 + 8.80 + 27 - 3 - 1.50 = 34.18,
    // less the due age 31.18.
    const Example examples[] = {
        {"defaults, man", defaults(Sex::Male), 3, 511100, 343250, 5, 51, 34, kAccelerated},
        {"defaults, woman", defaults(Sex::Female), 3, 287900, 318250, 2, 28, 31, kSlowed},
        {"difference exactly +3", man(20, 40, 20, 10, 4), 4, 341800, 311800, 4, 34, 31,
         kAccelerated},
        {"difference exactly -3", man(20, 40, 60, 10, 4), 4, 281800, 311800, 2, 28, 31, kSlowed},
        {"difference exactly -30", man(60, 60, 90, 60, 12), 12, 263400, 563400, 1, 26, 56, kSlowed},
        {"difference exactly +30", woman(40, 140, 40, 50, 5, 26), 26, 705400, 405400, 0, 70, 40,
         kNone},
        {"33.99999999999999 is 34", favourable, 0, 340000, 343250, 3, 34, 34, kMatching},
        {"negative biological age", woman(25, 40, 240, 10, 300, 0), 0, -1249600, 318250, 0, -125,
         31, kNone},
        {"difference just below +9", man(20, 40, 20, 10, 12), 12, 399400, 311800, 4, 39, 31,
         kAccelerated},
        {"difference exactly +9", man(20, 40, 10, 4, 9), 9, 401800, 311800, 5, 40, 31,
         kAccelerated},
        {"difference exactly -9", woman(20, 80, 80, 90, 23, 3), 3, 199200, 289200, 1, 19, 28,
         kSlowed},
    };
    for (const auto& e : examples) {
        SCOPED_TRACE(e.name);
        const AssessmentResult r = Calculate(e.in);
        EXPECT_EQ(r.Score, e.score);
        EXPECT_EQ(r.BiologicalAge.raw(), e.biological);
        EXPECT_EQ(r.DueAge.raw(), e.due);
        // Derived from the two expected ages rather than listed, so the subtraction has to be
        // exact to the last ten-thousandth.
        EXPECT_EQ(r.Difference.raw(), e.biological - e.due);
        EXPECT_EQ(r.Grade, e.grade);
        EXPECT_EQ(r.BiologicalYears, e.biologicalYears);
        EXPECT_EQ(r.DueYears, e.dueYears);
        EXPECT_EQ(titleOf(r), e.title);
    }
}

// Compares complete texts, where the example table looks at titles only. The four inputs reach
// grades 5, 2, 3 and 0; the third has biological age 35.47 against a due age of 34.325, a
// difference of 1.145.
TEST(Calculate, ConclusionIsTitleCrLfExplanation) {
    const struct {
        AssessmentInputs in;
        const char* text;
    } cases[] = {
        {defaults(Sex::Male),
         "Ускоренное старение.\r\nФизически Вы чувствуете себя гораздо старше, чем есть на самом "
         "деле. Уделите внимание своему здоровью, ему еще рано подводить Вас столь заметно."},
        {defaults(Sex::Female),
         "Замедленное старение.\r\nФизически Вы чувствуете себя гораздо моложе ровесников. Это "
         "очень хорошо, т.к. является признаком неплохого здоровья."},
        {man(25, 40, 25, 6, 6),
         "Соответствие биологического возраста календарному.\r\nФизически Вы чувствуете себя "
         "ровно на столько сколько Вам и есть на самом деле. У Вас нормальное "
         "(среднестатистическое) для Вашего возраста здоровье."},
        {woman(40, 140, 40, 50, 5, 26), "Нет описания.\r\nВы уверены, что правильно ввели данные?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Calculate(c.in).Conclusion, c.text);
    }
}

TEST(Calculate, ScoreCountsUnfavourableAnswersAndPoorHealth) {
    AssessmentInputs in = defaults(Sex::Male);
    // With all boxes unchecked the base score is 3 from statements 24..26, so the ratings below
    // show only what the health rating adds: nothing up to 1, one point from 2.
    in.Answers.fill(false);
    const struct {
        int rating;
        int score;
    } ratings[] = {{-1, 3}, {0, 3}, {1, 3}, {2, 4}, {3, 4}};
    for (const auto& r : ratings) {
        in.HealthRating = r.rating;
        EXPECT_EQ(Calculate(in).Score, r.score) << "rating " << r.rating;
    }

    in.HealthRating = 1;
    for (int i = 0; i < kelvora::kStatementCount; ++i) {
        // A fresh copy in each pass keeps the checked boxes from piling up, so every score differs
        // from the base of 3 by one statement only.
        AssessmentInputs one = in;
        one.Answers[i] = true;
        // A checked favourable statement (24..26) lowers the score, any other raises it.
        EXPECT_EQ(Calculate(one).Score, i < 24 ? 4 : 2) << "statement " << i;
    }

    // All 28 sources at once: 24 checked statements, 3 unchecked ones and the poor rating.
    AssessmentInputs worst = in;
    worst.Answers.fill(true);
    worst.Answers[24] = worst.Answers[25] = worst.Answers[26] = false;
    worst.HealthRating = 3;
    EXPECT_EQ(Calculate(worst).Score, 28);
}

TEST(Calculate, TheOtherSexFieldsAreNotRead) {
    AssessmentInputs m = defaults(Sex::Male);
    AssessmentInputs m2 = m;
    // The changes are large enough to show if they were read: 135 more units of body mass would
    // add 33.75 years in the women's formula, and 290 more seconds of breath-hold would take 43.5
    // years off in the men's.
    m2.BodyMass = 200;
    m2.Diastolic = 240;
    EXPECT_EQ(Calculate(m).BiologicalAge, Calculate(m2).BiologicalAge);

    AssessmentInputs w = defaults(Sex::Female);
    AssessmentInputs w2 = w;
    w2.BreathHold = 300;
    EXPECT_EQ(Calculate(w).BiologicalAge, Calculate(w2).BiologicalAge);
}

// Inputs no window produces are computed unchanged, without overflow, and whole years
// saturate at the ends of 16 bits.
TEST(Calculate, ExtremeInputsSaturateWholeYears) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();

    AssessmentInputs w = defaults(Sex::Female);
    // Each value is picked so that its term pushes the age upwards; the negative balance does so
    // because balance is subtracted.
    w.Systolic = kMax;
    w.Diastolic = kMin; // the pulse pressure does not fit 32 bits
    w.BodyMass = kMax;
    w.Balance = kMin;
    w.CalendarAge = kMax;
    AssessmentResult r = Calculate(w);
    // 0.42 * (2^32 - 1) - 1.46 + 0.25 * (2^31 - 1) + 0.14 * 2^31 + 0.7 * 3
    EXPECT_NEAR(r.BiologicalAge.toDouble(),
                0.42 * 4294967295.0 - 1.46 + 0.25 * 2147483647.0 + 0.14 * 2147483648.0 + 2.1, 1e-3);
    EXPECT_EQ(r.BiologicalYears, 32767);
    EXPECT_EQ(r.DueYears, 32767);
    // Both year fields are capped at 32767 and look equal, yet the grade is 0: it follows the
    // unsaturated difference, which is far above 30.
    EXPECT_EQ(r.Grade, 0);

    AssessmentInputs m = defaults(Sex::Male);
    // The mirror case, with every term except the score and the constant pulling the age down.
    m.Systolic = kMin;
    m.BreathHold = kMax;
    m.Balance = kMax;
    m.CalendarAge = kMin;
    r = Calculate(m);
    EXPECT_EQ(r.BiologicalYears, -32768);
    EXPECT_EQ(r.DueYears, -32768);
    // Only the whole years stop at the 16-bit limit; the fixed-point age itself goes on below it.
    EXPECT_LT(r.BiologicalAge, kelvora::Fixed4::fromInt(-32768));
}

// ---- Exactness over the input domain -------------------------------------------------
//
// With whole-number inputs the exact biological age is a whole number of hundredths and
// the due age a whole number of thousandths, so both can be computed in plain integers.
// Calculate works in doubles and must land on exactly those values every time.

struct Exact {
    std::int64_t biological; // ten-thousandths
    std::int64_t due;
};

// Holds the formulas with coefficients scaled to integers, 72 for 0.72 and 629 for 0.629, then
// multiplies hundredths by 100 and thousandths by 10 to reach ten-thousandths. For the default
// woman: 210 + 1260 - 146 + 1625 - 70 = 2879, so 287900.
Exact exactAges(const AssessmentInputs& in, int score) {
    if (in.Sex == Sex::Male) {
        const std::int64_t hundredths =
            72LL * score + 22LL * in.Systolic + 2700 - 15LL * in.BreathHold - 15LL * in.Balance;
        return {hundredths * 100, (629LL * in.CalendarAge + 18600) * 10};
    }
    const std::int64_t hundredths = 70LL * score + 42LL * (in.Systolic - in.Diastolic) - 146 +
                                    25LL * in.BodyMass - 14LL * in.Balance;
    return {hundredths * 100, (581LL * in.CalendarAge + 17300) * 10};
}

// The tests run from the outer range inwards and each relies on the ones before it. The grades
// cover [-30, -9], (-9, -3], (-3, 3), [3, 9) and [9, 30), in that order from 1 to 5; everything
// else is 0.
int exactGrade(std::int64_t d) {
    constexpr std::int64_t y = 10000;
    if (d < -30 * y || d >= 30 * y) {
        return 0;
    }
    if (d <= -9 * y) {
        return 1;
    }
    if (d <= -3 * y) {
        return 2;
    }
    if (d < 3 * y) {
        return 3;
    }
    if (d < 9 * y) {
        return 4;
    }
    return 5;
}

// Integer division drops the fraction towards zero, so for negative values the magnitude is
// rounded up first: -1249600 gives (1249600 + 9999) / 10000 = 125, hence -125. No 16-bit cap is
// applied, which is enough for the ages the grids produce.
std::int64_t floorYears(std::int64_t raw) {
    return raw >= 0 ? raw / 10000 : -((-raw + 9999) / 10000);
}

void checkAgainstIntegers(const AssessmentInputs& in, int score) {
    const AssessmentResult r = Calculate(in);
    const Exact e = exactAges(in, score);
    const std::int64_t d = e.biological - e.due;
    // All results go into one condition, so a mismatch yields a single failure that prints the
    // complete input. The failure is not fatal, and the caller's loop decides when to stop.
    const bool ok = r.Score == score && r.BiologicalAge.raw() == e.biological &&
                    r.DueAge.raw() == e.due && r.Difference.raw() == d &&
                    r.Grade == exactGrade(d) && r.BiologicalYears == floorYears(e.biological) &&
                    r.DueYears == floorYears(e.due) &&
                    r.Conclusion == kelvora::ConclusionFor(exactGrade(d));
    if (!ok) {
        ADD_FAILURE() << "sex " << (in.Sex == Sex::Male ? "male" : "female") << " score " << score
                      << " age " << in.CalendarAge << " pressure " << in.Systolic << "/"
                      << in.Diastolic << " mass " << in.BodyMass << " breath-hold " << in.BreathHold
                      << " balance " << in.Balance << ": got " << r.BiologicalAge.raw() << "/"
                      << r.DueAge.raw() << " grade " << r.Grade << ", expected " << e.biological
                      << "/" << e.due << " grade " << exactGrade(d);
    }
}

// Every score, every pressure and every age; breath-hold, balance and body mass at
// strides that keep every residue class in play. The age walks its whole range across
// the other inputs, so every age meets many biological ages.
TEST(CalculateExactness, MenAgreeWithIntegerArithmetic) {
    int counter = 0;
    int failures = 0;
    AssessmentInputs in = defaults(Sex::Male);
    for (int score = 0; score <= 28; ++score) {
        // The rotation changes with the score, so the points come from different statements each
        // time, not only from the first ones.
        const AssessmentInputs scored = withScore(in, score, score * 5);
        for (int systolic = 40; systolic <= 360; systolic += 10) {
            for (int breathHold = 5; breathHold <= 300; breathHold += 3) {
                for (int balance = 1; balance <= 300; balance += 3) {
                    AssessmentInputs c = scored;
                    c.Systolic = systolic;
                    c.BreathHold = breathHold;
                    c.Balance = balance;
                    // 7 and 86 have no common factor, so any 86 consecutive counter values visit
                    // each age from 5 to 90 once. Counter 12 gives 89, counter 13 wraps to 10.
                    c.CalendarAge = 5 + (counter++ * 7) % 86;
                    checkAgainstIntegers(c, score);
                    // HasFailure stays true after the first mismatch, so from then on each
                    // combination is counted, and the test ends 20 combinations later instead of
                    // flooding the log.
                    if (HasFailure() && ++failures > 20) {
                        return;
                    }
                }
            }
        }
    }
}

TEST(CalculateExactness, WomenAgreeWithIntegerArithmetic) {
    int counter = 0;
    int failures = 0;
    AssessmentInputs in = defaults(Sex::Female);
    for (int score = 0; score <= 28; ++score) {
        const AssessmentInputs scored = withScore(in, score, score * 3);
        for (int systolic = 40; systolic <= 360; systolic += 10) {
            // The two pressures vary independently, so systolic values below the diastolic one
            // occur too: 40 over 240 puts -84 years into the sum.
            for (int diastolic = 40; diastolic <= 240; diastolic += 10) {
                for (int mass = 10; mass <= 200; mass += 11) {
                    for (int balance = 1; balance <= 300; balance += 11) {
                        AssessmentInputs c = scored;
                        c.Systolic = systolic;
                        c.Diastolic = diastolic;
                        c.BodyMass = mass;
                        c.Balance = balance;
                        c.CalendarAge = 5 + (counter++ * 7) % 86;
                        checkAgainstIntegers(c, score);
                        if (HasFailure() && ++failures > 20) {
                            return;
                        }
                    }
                }
            }
        }
    }
}

// Every age of both sexes against every biological age a single pressure step can give.
TEST(CalculateExactness, EveryAgeAgreesWithIntegerArithmetic) {
    for (Sex sex : {Sex::Male, Sex::Female}) {
        for (int age = 5; age <= 90; ++age) {
            for (int balance = 1; balance <= 300; ++balance) {
                AssessmentInputs c = defaults(sex);
                c.CalendarAge = age;
                c.Balance = balance;
                // The score is 3 because defaults leaves every box unchecked. Balance is the only
                // term of the biological age that moves here; for a man it runs from 51.71 down to
                // 6.86 years.
                checkAgainstIntegers(c, 3);
            }
        }
    }
}

} // namespace
