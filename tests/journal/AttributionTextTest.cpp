#include "journal/store/AttributionText.h"
#include "JournalFixture.h"
#include "assessment/InputCatalog.h"
#include "assessment/InputValues.h"
#include "journal/store/Figures.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

using kelvora::Sex;
using kelvora::assessment::Input;
using kelvora::assessment::InputValues;
using kelvora::journal::attributionLines;
using kelvora::journal::attributionOf;
using kelvora::journal::attributionSummary;
using kelvora::journal::Entry;
using kelvora::journal::previousEntries;
using kelvora::journal::previousEntry;
using kelvora::journal::ShownAttribution;
using kelvora::journal::ShownPart;
using kelvora::journal::signedYears;

namespace {

InputValues inputs(Sex sex) {
    InputValues v;
    v.sex = sex;
    v[Input::Age] = 47;
    v[Input::BodyMass] = 70;
    v[Input::Systolic] = 13;
    v[Input::Diastolic] = 9;
    v[Input::BreathHold] = 40;
    v[Input::Balance] = 12;
    v.health = 1;
    return v;
}

Entry entryOf(const InputValues& v, const QDateTime& when, const QString& person = "Анна") {
    return kelvora::journal::makeEntry(
        person, v, kelvora::Calculate(kelvora::assessment::assessmentInputs(v)), when);
}

QDateTime day(int d) {
    return QDateTime(QDate(2026, 3, d), QTime(10, 0), QTimeZone::utc());
}

// Hundredths from a number as signedYears() writes it ("−2,2", "+0,63", "0,0").
qint64 hundredthsOf(QString text) {
    const bool negative = text.startsWith(QChar(0x2212));
    if (negative || text.startsWith(u'+')) {
        text.remove(0, 1);
    }
    const QStringList parts = text.split(u',');
    EXPECT_EQ(parts.size(), 2) << text.toStdString();
    const qint64 fraction = parts.value(1).toLongLong() * (parts.value(1).size() == 1 ? 10 : 1);
    const qint64 value = parts.value(0).toLongLong() * 100 + fraction;
    return negative ? -value : value;
}

// A difference as the table shows it ("+2,80", "−0,05", "0,00") in hundredths.
qint64 levelOf(const QString& text) {
    return hundredthsOf(text);
}

// The figures of the lines as printed: for each line of a part its biological and due
// figures, and the totals' figures; all in hundredths.
struct PrintedFigures {
    qint64 biological = 0; // the parts' sums
    qint64 due = 0;
    qint64 totalBiological = 0;
    qint64 totalDue = 0;
    qint64 totalDifference = 0;
    qint64 differenceBefore = 0; // the difference's levels on the totals' line
    qint64 differenceAfter = 0;
    QList<qint64> parts; // each part's figure (its biological, or its due), in order
    int totals = 0;      // totals' lines
    int unread = 0;      // lines with figures none of the forms above
};
PrintedFigures printedFigures(const QStringList& lines) {
    static const QRegularExpression number(QStringLiteral("[:,] ([+−]?\\d+,\\d+) года$"));
    static const QRegularExpression due(QStringLiteral(": должный ([+−]?\\d+,\\d+) года$"));
    static const QRegularExpression both(
        QStringLiteral("биологический ([+−]?\\d+,\\d+) года, должный ([+−]?\\d+,\\d+) года$"));
    static const QRegularExpression totals(QStringLiteral(
        "^Итого: биологический ([+−]?\\d+,\\d+) года, должный ([+−]?\\d+,\\d+) года, разница: "
        "([+−]?\\d+,\\d\\d) → ([+−]?\\d+,\\d\\d) \\(([+−]?\\d+,\\d+) года\\)$"));
    static const QRegularExpression verdict(
        QStringLiteral("^Заключение: [А-Яа-я ]+ → [А-Яа-я ]+$"));
    static const QRegularExpression noEffect(
        QStringLiteral("^Самооценка здоровья [а-я ]+ → [а-я ]+: не влияет на результат$"));
    PrintedFigures f;
    for (const QString& line : lines) {
        if (const QRegularExpressionMatch m = totals.match(line); m.hasMatch()) {
            f.totalBiological = hundredthsOf(m.captured(1));
            f.totalDue = hundredthsOf(m.captured(2));
            f.differenceBefore = levelOf(m.captured(3));
            f.differenceAfter = levelOf(m.captured(4));
            f.totalDifference = hundredthsOf(m.captured(5));
            ++f.totals;
        } else if (const QRegularExpressionMatch b = both.match(line); b.hasMatch()) {
            f.biological += hundredthsOf(b.captured(1));
            f.due += hundredthsOf(b.captured(2));
            f.parts << hundredthsOf(b.captured(1)) - hundredthsOf(b.captured(2));
        } else if (const QRegularExpressionMatch d = due.match(line); d.hasMatch()) {
            f.due += hundredthsOf(d.captured(1));
            f.parts << -hundredthsOf(d.captured(1));
        } else if (const QRegularExpressionMatch n = number.match(line); n.hasMatch()) {
            f.biological += hundredthsOf(n.captured(1));
            f.parts << hundredthsOf(n.captured(1));
        } else if (line != kelvora::journal::sexChangedLine() &&
                   line != QStringLiteral("Данные не изменились") &&
                   !verdict.match(line).hasMatch() && !noEffect.match(line).hasMatch()) {
            ++f.unread;
        }
    }
    return f;
}

// Every printed line adds up: the parts to the totals, the totals' difference to their
// biological minus their due, its levels' change to it; and the parts come largest first.
void expectAddsUp(const ShownAttribution& a, const QStringList& lines) {
    const PrintedFigures f = printedFigures(lines);
    const std::string text = lines.join(u'\n').toStdString();
    EXPECT_EQ(f.unread, 0) << text;
    EXPECT_EQ(f.totals, 1) << text;
    EXPECT_EQ(f.totalDifference, f.totalBiological - f.totalDue) << text;
    EXPECT_EQ(f.differenceAfter - f.differenceBefore, f.totalDifference) << text;
    if (!a.sexChanged) {
        EXPECT_EQ(f.biological, f.totalBiological) << text;
        EXPECT_EQ(f.due, f.totalDue) << text;
    }
    for (qsizetype i = 1; i < f.parts.size(); ++i) {
        EXPECT_GE(std::abs(f.parts[i - 1]), std::abs(f.parts[i])) << text;
    }
}

} // namespace

TEST(AttributionText, SignedHundredthsWithATrueMinus) {
    const struct {
        qint64 hundredths;
        const char* text;
    } cases[] = {{0, "0,0"},    {220, "+2,2"}, {-220, "−2,2"},   {-72, "−0,72"},  {63, "+0,63"},
                 {200, "+2,0"}, {-5, "−0,05"}, {1005, "+10,05"}, {-3000, "−30,0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(signedYears(c.hundredths), QString::fromUtf8(c.text)) << c.hundredths;
    }
}

// One change at a time, both sexes: the cause in words from the catalogue, the years with
// their word, and the totals with the difference before and after as the table shows them.
TEST(AttributionText, LinesForEachKindOfInput) {
    const struct {
        const char* name;
        Sex sex;
        std::function<void(InputValues&)> change;
        const char* line;
        const char* total;
    } cases[] = {
        {"pressure", Sex::Male,
         [](InputValues& v) {
             v[Input::Systolic] = 12;
             v[Input::Diastolic] = 8;
         },
         "Давление 130 / 90 → 120 / 80: −2,2 года",
         "Итого: биологический −2,2 года, должный 0,0 года, разница: +2,51 → +0,31 (−2,2 года)"},
        {"a favourable statement checked", Sex::Male, [](InputValues& v) { v.answers[24] = true; },
         "Утверждение «Я бываю на пляже»: отмечено, −0,72 года", nullptr},
        {"a complaint unchecked", Sex::Female, [](InputValues& v) { v.answers[0] = false; },
         "Утверждение «Меня беспокоит головная боль»: снято, −0,7 года", nullptr},
        {"a year older", Sex::Male, [](InputValues& v) { v[Input::Age] = 48; },
         "Возраст 47 → 48: должный +0,63 года",
         "Итого: биологический 0,0 года, должный +0,63 года, разница: +2,51 → +1,88 (−0,63 "
         "года)"},
        {"health crossing its line", Sex::Male, [](InputValues& v) { v.health = 2; },
         "Самооценка здоровья удовлетворительное → плохое: +0,72 года", nullptr},
        {"body mass", Sex::Female, [](InputValues& v) { v[Input::BodyMass] = 64; },
         "Масса тела 70 кг → 64 кг: −1,5 года", nullptr},
        {"breath-hold", Sex::Male, [](InputValues& v) { v[Input::BreathHold] = 60; },
         "Задержка дыхания 40 сек → 60 сек: −3,0 года", nullptr},
        {"balance", Sex::Female, [](InputValues& v) { v[Input::Balance] = 20; },
         "Стояние на одной ноге 12 сек → 20 сек: −1,12 года", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputValues before = inputs(c.sex);
        before.answers[0] = true; // a complaint checked before
        InputValues after = before;
        c.change(after);
        const ShownAttribution a = attributionOf(entryOf(before, day(1)), entryOf(after, day(2)));
        QStringList lines = attributionLines(a);
        expectAddsUp(a, lines);
        // The CSV's field: the lines but the totals, the part without the year word.
        QStringList fields = attributionSummary(a).split(QStringLiteral("; "));
        if (a.verdictBefore != a.verdictAfter) { // "плохое" takes +2,51 to +3,23
            EXPECT_EQ(lines.takeFirst(),
                      QStringLiteral("Заключение: Соответствие → Ускоренное старение"));
            EXPECT_EQ(fields.takeFirst(),
                      QStringLiteral("Заключение: Соответствие → Ускоренное старение"));
        }
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], QString::fromUtf8(c.line));
        if (c.total) {
            EXPECT_EQ(lines[1], QString::fromUtf8(c.total));
        }
        EXPECT_EQ(fields, QStringList{lines[0].chopped(5)});
    }
}

TEST(AttributionText, SeveralChangesASexChangeAndNoChange) {
    InputValues before = inputs(Sex::Male);
    InputValues after = before;
    after[Input::Age] = 48;
    after[Input::Systolic] = 12;
    after[Input::Diastolic] = 8;
    after[Input::BodyMass] = 90; // not read for a man
    after.answers[24] = true;
    const Entry from = entryOf(before, day(1));
    ShownAttribution a = attributionOf(from, entryOf(after, day(2)));
    // The table shows +1,79 before (1,797) and −1,75 after (−1,752); the change, −3,549, is
    // −3,55 beside a due change of +0,63, so the entry before is shown as +1,80.
    EXPECT_EQ(attributionLines(a),
              (QStringList{"Давление 130 / 90 → 120 / 80: −2,2 года",
                           "Утверждение «Я бываю на пляже»: отмечено, −0,72 года",
                           "Возраст 47 → 48: должный +0,63 года",
                           "Итого: биологический −2,92 года, должный +0,63 года, разница: +1,80 "
                           "→ −1,75 (−3,55 года)"}));
    EXPECT_EQ(attributionSummary(a),
              QStringLiteral("Давление 130 / 90 → 120 / 80: −2,2; Утверждение «Я бываю на "
                             "пляже»: отмечено, −0,72; Возраст 47 → 48: должный +0,63"));

    InputValues woman = before;
    woman.sex = Sex::Female;
    const Entry to = entryOf(woman, day(2));
    a = attributionOf(from, to);
    EXPECT_TRUE(a.sexChanged);
    EXPECT_TRUE(a.parts.isEmpty());
    const QStringList lines = attributionLines(a);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Заключение: Соответствие → Замедленное старение"));
    EXPECT_EQ(lines[1], QStringLiteral("Пол изменен: сравнение по частям невозможно"));
    EXPECT_EQ(lines[2], QStringLiteral("Итого: биологический −16,7 года, должный −3,56 года, "
                                       "разница: +1,80 → −11,34 (−13,14 года)"));
    expectAddsUp(a, lines);
    EXPECT_EQ(a.exact.BiologicalAge, to.biologicalAge - from.biologicalAge);
    EXPECT_EQ(attributionSummary(a), lines[0] + QStringLiteral("; ") + lines[1]);

    a = attributionOf(from, entryOf(before, day(3)));
    EXPECT_EQ(attributionLines(a),
              (QStringList{"Данные не изменились", "Итого: биологический 0,0 года, должный 0,0 "
                                                   "года, разница: +1,79 → +1,79 (0,0 года)"}));
    EXPECT_EQ(attributionSummary(a), QString());
}

// The parts come largest first, by the years each moved the difference (the calendar age by
// the due age's change); equal ones in the inputs' order, and a change that moves nothing
// (a woman's two pressures rising alike) last.
TEST(AttributionText, PartsComeLargestFirst) {
    const QStringList& statements = kelvora::assessment::statementCaptions();
    const struct {
        const char* name;
        Sex sex;
        std::function<void(InputValues&)> change;
        QStringList causes;
    } cases[] = {
        {"a man, six inputs",
         Sex::Male,
         [](InputValues& v) {
             v[Input::Balance] = 22;    // −1,5
             v[Input::BreathHold] = 41; // −0,15
             v[Input::Systolic] = 14;   // +2,2
             v[Input::Age] = 57;        // due +6,29
             v.answers[3] = true;       // +0,72
             v.answers[5] = true;       // +0,72
         },
         {"Возраст 47 → 57", "Давление 130 / 90 → 140 / 90",
          "Стояние на одной ноге 12 сек → 22 сек", "Утверждение «" + statements[3] + "»",
          "Утверждение «" + statements[5] + "»", "Задержка дыхания 40 сек → 41 сек"}},
        {"a woman, a change that moves nothing",
         Sex::Female,
         [](InputValues& v) {
             v[Input::Balance] = 13;  // −0,14
             v[Input::Systolic] = 14; // pulse pressure unchanged: 0
             v[Input::Diastolic] = 10;
             v[Input::BodyMass] = 74; // +1,0
         },
         {"Масса тела 70 кг → 74 кг", "Стояние на одной ноге 12 сек → 13 сек",
          "Давление 130 / 90 → 140 / 100"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InputValues before = inputs(c.sex);
        InputValues after = before;
        c.change(after);
        const ShownAttribution a = attributionOf(entryOf(before, day(1)), entryOf(after, day(2)));
        QStringList causes;
        for (const ShownPart& p : a.parts) {
            causes << p.cause;
        }
        EXPECT_EQ(causes, c.causes);
        expectAddsUp(a, attributionLines(a));
    }
}

// A change of verdict is said first, in the verdicts' names; a change of grade within one
// verdict is none. The CSV's field starts with it too.
TEST(AttributionText, AChangeOfVerdictIsSaidFirst) {
    const struct {
        int fromSystolic, toSystolic; // tens of mmHg; the man of inputs() is at +1,79 at 130
        const char* verdict;          // the first line, or none
    } cases[] = {
        {13, 15, "Заключение: Соответствие → Ускоренное старение"},
        {15, 13, "Заключение: Ускоренное старение → Соответствие"},
        {13, 9, "Заключение: Соответствие → Замедленное старение"},
        {15, 18, nullptr}, // +6,91 to +13,51: grade 4 to 5, accelerated both
        {13, 36, "Заключение: Соответствие → Нет описания"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromSystolic << " -> " << c.toSystolic);
        InputValues before = inputs(Sex::Male);
        before[Input::Systolic] = c.fromSystolic;
        InputValues after = before;
        after[Input::Systolic] = c.toSystolic;
        const ShownAttribution a = attributionOf(entryOf(before, day(1)), entryOf(after, day(2)));
        const QStringList lines = attributionLines(a);
        expectAddsUp(a, lines);
        if (!c.verdict) {
            EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("Заключение")));
            continue;
        }
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], QString::fromUtf8(c.verdict));
        EXPECT_TRUE(attributionSummary(a).startsWith(lines[0] + QStringLiteral("; Давление")));
    }
    // The names the verdicts are known by in the table.
    for (int grade = 0; grade <= 5; ++grade) {
        EXPECT_TRUE(QString::fromStdString(kelvora::ConclusionFor(grade))
                        .startsWith(kelvora::journal::verdictName(grade)))
            << grade;
    }
}

// A health rating changed within its band (both counted, or both not) moves nothing: it is
// said to have no effect, never "Данные не изменились"; across the line it is a part.
TEST(AttributionText, ARatingChangedWithinItsBandIsSaidToHaveNoEffect) {
    const struct {
        int from, to;
        bool balanceToo;
        QStringList lines;
    } cases[] = {
        {0,
         1,
         false,
         {"Самооценка здоровья хорошее → удовлетворительное: не влияет на результат",
          "Итого: биологический 0,0 года, должный 0,0 года, разница: +1,79 → +1,79 (0,0 года)"}},
        {3,
         2,
         false,
         {"Самооценка здоровья очень плохое → плохое: не влияет на результат",
          "Итого: биологический 0,0 года, должный 0,0 года, разница: +2,51 → +2,51 (0,0 года)"}},
        {-1,
         0,
         true,
         {"Стояние на одной ноге 12 сек → 14 сек: −0,3 года",
          "Самооценка здоровья не указана → хорошее: не влияет на результат",
          "Итого: биологический −0,3 года, должный 0,0 года, разница: +1,79 → +1,49 (−0,3 "
          "года)"}},
        {1,
         2,
         false,
         {"Самооценка здоровья удовлетворительное → плохое: +0,72 года",
          "Итого: биологический +0,72 года, должный 0,0 года, разница: +1,79 → +2,51 (+0,72 "
          "года)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        InputValues before = inputs(Sex::Male);
        before.health = c.from;
        InputValues after = before;
        after.health = c.to;
        if (c.balanceToo) {
            after[Input::Balance] = 14;
        }
        const ShownAttribution a = attributionOf(entryOf(before, day(1)), entryOf(after, day(2)));
        const QStringList lines = attributionLines(a);
        EXPECT_EQ(lines, c.lines);
        expectAddsUp(a, lines);
        // The CSV's field: the same lines but the totals, without the year word.
        QStringList fields = c.lines.mid(0, c.lines.size() - 1);
        for (QString& f : fields) {
            f.remove(QStringLiteral(" года"));
        }
        EXPECT_EQ(attributionSummary(a), fields.join(QStringLiteral("; ")));
    }
}

// Entries recorded from random inputs: the exact totals are the change of the stored
// results, and the shown parts add up to the shown totals.
TEST(AttributionText, ShownPartsAddUpToTheShownTotals) {
    std::mt19937 random(4242u);
    for (int i = 0; i < 3000; ++i) {
        InputValues before = randomInputs(random);
        InputValues after = randomInputs(random);
        after.sex = before.sex;
        // Some pairs differ in a few inputs only.
        if (i % 3 == 0) {
            after = before;
            after.answers[static_cast<std::size_t>(i % 27)] ^= true;
            after[Input::Age] += i % 2;
        }
        const Entry from = entryOf(before, day(1));
        const Entry to = entryOf(after, day(2));
        const ShownAttribution a = attributionOf(from, to);
        ASSERT_EQ(a.exact.BiologicalAge, to.biologicalAge - from.biologicalAge) << i;
        ASSERT_EQ(a.exact.DueAge, to.dueAge - from.dueAge) << i;
        ASSERT_EQ(a.exact.Difference, to.difference - from.difference) << i;
        qint64 biological = 0;
        qint64 due = 0;
        for (const ShownPart& p : a.parts) {
            biological += p.biological;
            due += p.due;
        }
        ASSERT_EQ(biological, a.biological) << i;
        ASSERT_EQ(due, a.due) << i;
    }
}

// A due age that moves by a half hundredth and some (age changes of 5, 15, … years) is shown
// rounded away from zero; the difference beside it is the shown biological minus the shown
// due, so the totals' line adds up as printed (it once read "+4,4 … +3,15 … +1,26").
TEST(AttributionText, TotalsAddUpAtHalfHundredths) {
    const struct {
        Sex sex;
        int fromAge, toAge, fromSystolic, toSystolic;
        const char* total; // the line in full, where it is given
    } cases[] = {
        {Sex::Male, 40, 45, 14, 16,
         "Итого: биологический +4,4 года, должный +3,15 года, разница: +8,40 → +9,65 (+1,25 "
         "года)"},
        {Sex::Male, 30, 45, 12, 14, nullptr},
        {Sex::Male, 45, 40, 16, 14, nullptr},
        {Sex::Female, 40, 45, 14, 16, nullptr},
        {Sex::Female, 50, 65, 12, 15, nullptr},
        {Sex::Female, 65, 50, 15, 12, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.sex == Sex::Male ? "man " : "woman ") << c.fromAge << " -> " << c.toAge);
        InputValues before = inputs(c.sex);
        before[Input::Age] = c.fromAge;
        before[Input::Systolic] = c.fromSystolic;
        before[Input::Diastolic] = 8;
        InputValues after = before;
        after[Input::Age] = c.toAge;
        after[Input::Systolic] = c.toSystolic;
        const ShownAttribution a = attributionOf(entryOf(before, day(1)), entryOf(after, day(2)));
        // The case it is about: the due age's change ends in half a hundredth.
        ASSERT_EQ(std::abs(a.exact.DueAge.raw()) % 100, 50) << a.exact.DueAge.raw();
        const QStringList lines = attributionLines(a);
        if (c.total) {
            EXPECT_EQ(lines.back(), QString::fromUtf8(c.total));
        }
        expectAddsUp(a, lines);
        EXPECT_EQ(a.difference, a.biological - a.due);
    }
}

// The difference before and after as shown: in each entry's verdict band, less than three
// hundredths from the exact, and the journal table's own figure for the entry shown unless
// the entry before cannot then be shown in its band (the table cuts a figure at −30 away from
// zero). Where the table's two figures give the change (no change of sign, band or due age),
// both are the table's.
struct LevelCounts {
    int beforeMoved = 0;
    int afterMoved = 0;
};
void expectLevels(const Entry& from, const Entry& to, const ShownAttribution& a,
                  LevelCounts& counts) {
    using kelvora::journal::shownDifferenceHundredths;
    const auto level = [](qint64 hundredths) { return kelvora::Fixed4::fromRaw(hundredths * 100); };
    EXPECT_EQ(kelvora::GradeFor(level(a.differenceBefore)), from.grade);
    EXPECT_EQ(kelvora::GradeFor(level(a.differenceAfter)), to.grade);
    EXPECT_LT(std::abs(a.differenceBefore * 100 - from.difference.raw()), 300);
    EXPECT_LT(std::abs(a.differenceAfter * 100 - to.difference.raw()), 300);
    const qint64 tableBefore = shownDifferenceHundredths(from.difference);
    const qint64 tableAfter = shownDifferenceHundredths(to.difference);
    if (a.differenceAfter != tableAfter) {
        const qint64 before = tableAfter - a.difference;
        EXPECT_TRUE(kelvora::GradeFor(level(before)) != from.grade ||
                    std::abs(before * 100 - from.difference.raw()) >= 300)
            << from.difference.raw() << " -> " << to.difference.raw();
        ++counts.afterMoved;
    }
    const bool sameSign = (from.difference.raw() < 0) == (to.difference.raw() < 0);
    if (sameSign && from.dueAge == to.dueAge && from.grade == to.grade) {
        EXPECT_EQ(a.differenceBefore, tableBefore);
    }
    counts.beforeMoved += a.differenceBefore != tableBefore ? 1 : 0;
}

// Random pairs of one person's entries (some with a change of sex): every printed line adds up
// as printed, the parts to the totals, the totals' difference to their biological minus
// their due and to its change from before to after, and the parts come largest first.
TEST(AttributionText, PrintedLinesAddUpAsPrinted) {
    std::mt19937 random(2718u);
    LevelCounts moved;
    for (int i = 0; i < 3000; ++i) {
        InputValues before = randomInputs(random);
        InputValues after = i % 2 ? randomInputs(random) : before;
        after.sex = i % 7 == 0 ? (before.sex == Sex::Male ? Sex::Female : Sex::Male) : before.sex;
        if (i % 2 == 0) {
            after[Input::Age] = std::clamp(before[Input::Age] + (i % 31) - 15, 5, 90);
            after[Input::Systolic] = std::clamp(before[Input::Systolic] + i % 3 - 1, 4, 36);
            after.health = (before.health + i % 5) % 5 - 1;
        }
        const Entry from = entryOf(before, day(1));
        const Entry to = entryOf(after, day(2));
        const ShownAttribution a = attributionOf(from, to);
        // The CSV's three columns of changes, exact to four decimals, add up too.
        ASSERT_EQ(a.exact.BiologicalAge - a.exact.DueAge, a.exact.Difference) << i;
        SCOPED_TRACE(i);
        expectAddsUp(a, attributionLines(a));
        expectLevels(from, to, a, moved);
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    std::printf("Random pairs, of 3000 the entry before shown off the table's figure: %d, the "
                "entry shown: %d\n",
                moved.beforeMoved, moved.afterMoved);
}

// Every pair of neighbouring results of one person through every band and across zero (the
// balance time and the age a step apart, both sexes): the lines add up as printed, and the
// levels stay in their bands.
TEST(AttributionText, PrintedLinesAddUpAcrossTheBandsEdges) {
    int pairs = 0;
    LevelCounts moved;
    for (const Sex sex : {Sex::Male, Sex::Female}) {
        for (int age = 20; age <= 80; age += 3) {
            for (int balance = 1; balance < 300; ++balance) {
                InputValues before = inputs(sex);
                before[Input::Age] = age;
                before[Input::Balance] = balance;
                InputValues after = before;
                after[Input::Balance] = balance + 1;
                after[Input::Age] = age + balance % 3 - 1;
                const Entry from = entryOf(before, day(1));
                const Entry to = entryOf(after, day(2));
                const ShownAttribution a = attributionOf(from, to);
                SCOPED_TRACE(testing::Message() << age << " " << balance);
                expectAddsUp(a, attributionLines(a));
                expectLevels(from, to, a, moved);
                ++pairs;
                if (testing::Test::HasFailure()) {
                    return;
                }
            }
        }
    }
    std::printf("Neighbouring pairs, of %d the entry before shown off the table's figure: %d, the "
                "entry shown: %d\n",
                pairs, moved.beforeMoved, moved.afterMoved);
}

TEST(AttributionText, PreviousEntryIsTheSamePersonsLastBefore) {
    QList<Entry> entries{
        entryOf(inputs(Sex::Male), day(5), "Анна"), entryOf(inputs(Sex::Male), day(4), "Борис"),
        entryOf(inputs(Sex::Male), day(3), "Анна"), entryOf(inputs(Sex::Male), day(3), "Анна"),
        entryOf(inputs(Sex::Male), day(1), "Анна"),
    };
    for (qsizetype i = 0; i < entries.size(); ++i) {
        entries[i].id = 10 - i; // the store's order: at the same moment, the later id first
    }
    // 5 Анна -> the later of the two at day 3 (id 7); that one -> id 6; id 6 -> day 1.
    const QList<qsizetype> expected{2, -1, 3, 4, -1};
    EXPECT_EQ(previousEntries(entries), expected);
    std::reverse(entries.begin(), entries.end());
    EXPECT_EQ(previousEntries(entries), (QList<qsizetype>{-1, 0, 1, -1, 2}));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry* p = previousEntry(entries, entries[i]);
        const qsizetype want = previousEntries(entries)[i];
        EXPECT_EQ(p, want < 0 ? nullptr : &entries[want]) << i;
    }
}
