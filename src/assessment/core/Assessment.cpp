#include "Assessment.h"

#include <algorithm>
#include <limits>

namespace kelvora {

namespace {

std::int16_t saturate16(std::int64_t v) {
    using L = std::numeric_limits<std::int16_t>;
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, L::min(), L::max()));
}

const std::string kSlowed =
    "Замедленное старение.\r\n"
    "Физически Вы чувствуете себя гораздо моложе ровесников. Это очень хорошо, т.к. является "
    "признаком неплохого здоровья.";
const std::string kMatching =
    "Соответствие биологического возраста календарному.\r\n"
    "Физически Вы чувствуете себя ровно на столько сколько Вам и есть на самом деле. У Вас "
    "нормальное (среднестатистическое) для Вашего возраста здоровье.";
const std::string kAccelerated =
    "Ускоренное старение.\r\n"
    "Физически Вы чувствуете себя гораздо старше, чем есть на самом деле. Уделите внимание "
    "своему здоровью, ему еще рано подводить Вас столь заметно.";
const std::string kNoDescription = "Нет описания.\r\n"
                                   "Вы уверены, что правильно ввели данные?";

// Male: 0.72 * score + 0.22 * upper - 0.15 * breath-hold - 0.15 * balance + 27; due
// 0.629 * age + 18.6. Female: 0.70 * score + 0.42 * pulse pressure + 0.25 * mass - 0.14 *
// balance - 1.46; due 0.581 * age + 17.3.
constexpr Coefficients kMale{720, 220, 0, 27000, 0, -150, -150, 629, 18600};
constexpr Coefficients kFemale{700, 0, 420, -1460, 250, 0, -140, 581, 17300};

// A coefficient as the double its decimal literal would give: the quotient is rounded
// once, to the double nearest to the exact decimal, as the literal is.
double asDouble(std::int64_t thousandths) {
    return static_cast<double>(thousandths) / 1000.0;
}

} // namespace

const Coefficients& CoefficientsFor(Sex sex) {
    return sex == Sex::Male ? kMale : kFemale;
}

int Score(const AssessmentInputs& in) {
    int score = 0;
    for (int i = 0; i < kStatementCount; ++i) {
        score += StatementCounts(i, in.Answers[i]) ? 1 : 0;
    }
    score += HealthRatingCounts(in.HealthRating) ? 1 : 0;
    return score;
}

int GradeFor(Fixed4 d) {
    if (d >= -30 && d <= -9) {
        return 1;
    }
    if (d > -9 && d <= -3) {
        return 2;
    }
    if (d > -3 && d < 3) {
        return 3;
    }
    if (d >= 3 && d < 9) {
        return 4;
    }
    if (d >= 9 && d < 30) {
        return 5;
    }
    return 0;
}

const std::string& ConclusionFor(int grade) {
    switch (grade) {
    case 1:
    case 2:
        return kSlowed;
    case 3:
        return kMatching;
    case 4:
    case 5:
        return kAccelerated;
    default:
        return kNoDescription;
    }
}

AssessmentResult Calculate(const AssessmentInputs& in) {
    AssessmentResult r;
    r.Score = Score(in);

    // One formula for both sexes from the sex's table. A term whose coefficient is 0 adds
    // a zero, which leaves a double sum exactly as it was, so each sex's sum is the same
    // double as its own formula written out in this order:
    //   male   0.72 * score + ((0.22 * upper + 27) - 0.15 * breath-hold) - 0.15 * balance
    //   female 0.70 * score + ((0.42 * pulse - 1.46) + 0.25 * mass) - 0.14 * balance
    const Coefficients& k = CoefficientsFor(in.Sex);
    // The pulse pressure is an integer difference first; it may be negative.
    const std::int64_t pulse =
        static_cast<std::int64_t>(in.Systolic) - static_cast<std::int64_t>(in.Diastolic);
    const double pressure = (asDouble(k.Systolic) * static_cast<double>(in.Systolic) +
                             asDouble(k.Pulse) * static_cast<double>(pulse)) +
                            asDouble(k.Constant);
    const double measured = (pressure + asDouble(k.BodyMass) * static_cast<double>(in.BodyMass)) +
                            asDouble(k.BreathHold) * static_cast<double>(in.BreathHold);
    const double biological = (asDouble(k.Score) * static_cast<double>(r.Score) + measured) +
                              asDouble(k.Balance) * static_cast<double>(in.Balance);
    const double due =
        asDouble(k.DueAge) * static_cast<double>(in.CalendarAge) + asDouble(k.DueConstant);

    // Everything from here on works on the rounded four-decimal values, so that results
    // such as 33.99999999999999 count as the exact 34 they stand for.
    r.BiologicalAge = Fixed4::fromDouble(biological);
    r.DueAge = Fixed4::fromDouble(due);
    r.Difference = r.BiologicalAge - r.DueAge;
    r.Grade = GradeFor(r.Difference);
    r.Conclusion = ConclusionFor(r.Grade);
    r.BiologicalYears = saturate16(r.BiologicalAge.floorWhole());
    r.DueYears = saturate16(r.DueAge.floorWhole());
    return r;
}

} // namespace kelvora
