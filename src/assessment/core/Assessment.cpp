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

} // namespace

int Score(const AssessmentInputs& in) {
    int score = 0;
    for (int i = 0; i < 24; ++i) {
        score += in.Answers[i] ? 1 : 0;
    }
    for (int i = 24; i < kStatementCount; ++i) {
        score += in.Answers[i] ? 0 : 1;
    }
    score += in.HealthRating > 1 ? 1 : 0;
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

    const double score = r.Score;
    const double balance = in.Balance;
    const double age = in.CalendarAge;
    double biological = 0;
    double due = 0;
    if (in.Sex == Sex::Male) {
        const double systolic = in.Systolic;
        const double breathHold = in.BreathHold;
        biological = 0.72 * score + ((0.22 * systolic + 27.0) - 0.15 * breathHold) - 0.15 * balance;
        due = 0.629 * age + 18.6;
    } else {
        // The pulse pressure is an integer difference first; it may be negative.
        const std::int64_t pulse =
            static_cast<std::int64_t>(in.Systolic) - static_cast<std::int64_t>(in.Diastolic);
        const double pulsePressure = static_cast<double>(pulse);
        const double mass = in.BodyMass;
        biological = 0.70 * score + ((0.42 * pulsePressure - 1.46) + 0.25 * mass) - 0.14 * balance;
        due = 0.581 * age + 17.3;
    }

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
