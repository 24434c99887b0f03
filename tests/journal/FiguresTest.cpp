// The journal's figures beside a verdict: the whole years are the result window's, and no
// figure in hundredths reads as another band than the verdict's.

#include "journal/store/Figures.h"

#include "Assessment.h"
#include "assessment/InputCatalog.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using kelvora::Fixed4;
using kelvora::GradeFor;
using namespace kelvora::journal;

// The number a shown figure stands for: "−30,01" is -300100 ten-thousandths.
Fixed4 readBack(QString shown) {
    shown.replace(QChar(0x2212), QLatin1Char('-')).replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = shown.toDouble(&ok);
    EXPECT_TRUE(ok) << shown.toStdString();
    return Fixed4::fromDouble(value);
}

TEST(JournalFigures, DifferenceStaysInItsBandAtEveryEdge) {
    // Just inside, at and just outside each band edge, both signs; and a few plain values.
    std::vector<std::int64_t> raws{0, 1, -1, 49, -49, 51, -51, 29860, -29860};
    for (std::int64_t edge : {3, 9, 30}) {
        for (std::int64_t sign : {1, -1}) {
            const std::int64_t at = sign * edge * Fixed4::kScale;
            for (std::int64_t step : {-99, -1, 0, 1, 99}) {
                raws.push_back(at + step);
            }
        }
    }
    for (std::int64_t raw : raws) {
        const Fixed4 d = Fixed4::fromRaw(raw);
        const QString shown = differenceHundredths(d);
        SCOPED_TRACE(std::to_string(raw) + " shown as " + shown.toStdString());
        const Fixed4 back = readBack(shown);
        EXPECT_EQ(GradeFor(back), GradeFor(d));
        EXPECT_LT(std::abs(back.raw() - raw), 100); // within a hundredth
        EXPECT_EQ(shown.startsWith(QLatin1Char('+')), back.raw() > 0);
    }
}

TEST(JournalFigures, ShownTextsForKnownValues) {
    struct Case {
        std::int64_t raw;
        const char* age;        // ageHundredths
        const char* years;      // wholeYears
        const char* difference; // differenceHundredths
        const char* tenths;     // ageTenths
    };
    const Case cases[] = {
        {349540, "34,95", "34 года", "+34,95", "34,9"},
        {29860, "2,98", "2 года", "+2,98", "2,9"},
        {-29999, "−3,00", "−3 года", "−2,99", "−3,0"},
        {-300001, "−30,01", "−31 год", "−30,01", "−30,1"},
        {-300000, "−30,00", "−30 лет", "−30,00", "−30,0"},
        {299999, "29,99", "29 лет", "+29,99", "29,9"},
        {0, "0,00", "0 лет", "0,00", "0,0"},
        {305000, "30,50", "30 лет", "+30,50", "30,5"},
        {-1, "−0,01", "−1 год", "0,00", "−0,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        const Fixed4 v = Fixed4::fromRaw(c.raw);
        EXPECT_EQ(ageHundredths(v), QString::fromUtf8(c.age));
        EXPECT_EQ(differenceHundredths(v), QString::fromUtf8(c.difference));
        EXPECT_EQ(ageTenths(v), QString::fromUtf8(c.tenths));
        if (c.raw >= 0) {
            EXPECT_EQ(wholeYears(v), QString::fromUtf8(c.years));
        }
    }
}

// An age in full: the whole years with the word that agrees with them, then the hundredths
// cut toward minus infinity (34,9999 is never "35").
TEST(JournalFigures, YearsWithHundredthsAgreeInNumber) {
    const struct {
        std::int64_t raw;
        const char* text;
    } cases[] = {
        {10000, "1 год (1,00)"},
        {25000, "2 года (2,50)"},
        {49999, "4 года (4,99)"},
        {50000, "5 лет (5,00)"},
        {119900, "11 лет (11,99)"},
        {140000, "14 лет (14,00)"},
        {210001, "21 год (21,00)"},
        {220000, "22 года (22,00)"},
        {349999, "34 года (34,99)"},
        {379400, "37 лет (37,94)"},
        {1010000, "101 год (101,00)"},
        {1110000, "111 год (111,00)"},
        {1120000, "112 года (112,00)"},
        {1150000, "115 лет (115,00)"},
        {0, "0 лет (0,00)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(yearsWithHundredths(Fixed4::fromRaw(c.raw)), QString::fromUtf8(c.text)) << c.raw;
    }
}

// Over real results of both sexes, the whole years are the result window's own text, the
// hundredths start with them, and the shown difference reads as the verdict's band.
TEST(JournalFigures, RealResultsAgreeWithTheResultWindow) {
    int compared = 0;
    for (kelvora::Sex sex : {kelvora::Sex::Male, kelvora::Sex::Female}) {
        for (int age = 5; age <= 90; age += 1) {
            for (int pressure = 8; pressure <= 20; pressure += 3) {
                for (int held = 5; held <= 300; held += 59) {
                    kelvora::AssessmentInputs in;
                    in.Sex = sex;
                    in.CalendarAge = age;
                    in.Systolic = pressure * 10;
                    in.Diastolic = (pressure - 4) * 10;
                    in.BodyMass = 40 + age;
                    in.BreathHold = held;
                    in.Balance = 301 - held;
                    in.HealthRating = age % 4;
                    in.Answers[static_cast<std::size_t>(age % 27)] = true;
                    const kelvora::AssessmentResult r = kelvora::Calculate(in);
                    SCOPED_TRACE(::testing::Message()
                                 << "sex " << int(sex) << " age " << age << " pressure " << pressure
                                 << " held " << held);
                    EXPECT_EQ(wholeYears(r.BiologicalAge),
                              kelvora::assessment::ageText(r.BiologicalYears));
                    EXPECT_EQ(wholeYears(r.DueAge), kelvora::assessment::ageText(r.DueYears));
                    if (r.BiologicalYears >= 0) {
                        EXPECT_TRUE(ageHundredths(r.BiologicalAge)
                                        .startsWith(QString::number(r.BiologicalYears) + ','));
                    }
                    EXPECT_TRUE(
                        ageHundredths(r.DueAge).startsWith(QString::number(r.DueYears) + ','));
                    EXPECT_EQ(GradeFor(readBack(differenceHundredths(r.Difference))), r.Grade);
                    EXPECT_EQ(storedAge(r.DueAge.toDouble()), r.DueAge);
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 1000);
}

} // namespace
