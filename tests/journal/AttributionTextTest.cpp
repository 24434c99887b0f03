#include "journal/AttributionText.h"
#include "JournalFixture.h"
#include "assessment/InputValues.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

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

// The figures of the lines as printed: for each line of a part its biological and due
// figures, and the totals' three; all in hundredths.
struct PrintedFigures {
    qint64 biological = 0; // the parts' sums
    qint64 due = 0;
    qint64 totalBiological = 0;
    qint64 totalDue = 0;
    qint64 totalDifference = 0;
    int unread = 0; // lines with figures none of the forms above
};
PrintedFigures printedFigures(const QStringList& lines) {
    static const QRegularExpression number(QStringLiteral("[:,] ([+−]?\\d+,\\d+) года$"));
    static const QRegularExpression due(QStringLiteral(": должный ([+−]?\\d+,\\d+) года$"));
    static const QRegularExpression both(
        QStringLiteral("биологический ([+−]?\\d+,\\d+) года, должный ([+−]?\\d+,\\d+) года$"));
    static const QRegularExpression totals(
        QStringLiteral("^Итого: биологический ([+−]?\\d+,\\d+) года, должный ([+−]?\\d+,\\d+) "
                       "года, разница ([+−]?\\d+,\\d+) года$"));
    PrintedFigures f;
    for (const QString& line : lines) {
        if (const QRegularExpressionMatch m = totals.match(line); m.hasMatch()) {
            f.totalBiological = hundredthsOf(m.captured(1));
            f.totalDue = hundredthsOf(m.captured(2));
            f.totalDifference = hundredthsOf(m.captured(3));
        } else if (const QRegularExpressionMatch b = both.match(line); b.hasMatch()) {
            f.biological += hundredthsOf(b.captured(1));
            f.due += hundredthsOf(b.captured(2));
        } else if (const QRegularExpressionMatch d = due.match(line); d.hasMatch()) {
            f.due += hundredthsOf(d.captured(1));
        } else if (const QRegularExpressionMatch n = number.match(line); n.hasMatch()) {
            f.biological += hundredthsOf(n.captured(1));
        } else if (line != kelvora::journal::sexChangedLine() &&
                   line != QStringLiteral("Данные не изменились")) {
            ++f.unread;
        }
    }
    return f;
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
// their word, and the totals.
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
         "Итого: биологический −2,2 года, должный 0,0 года, разница −2,2 года"},
        {"a favourable statement checked", Sex::Male, [](InputValues& v) { v.answers[24] = true; },
         "Утверждение «Я бываю на пляже»: отмечено, −0,72 года", nullptr},
        {"a complaint unchecked", Sex::Female, [](InputValues& v) { v.answers[0] = false; },
         "Утверждение «Меня беспокоит головная боль»: снято, −0,7 года", nullptr},
        {"a year older", Sex::Male, [](InputValues& v) { v[Input::Age] = 48; },
         "Возраст 47 → 48: должный +0,63 года",
         "Итого: биологический 0,0 года, должный +0,63 года, разница −0,63 года"},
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
        const QStringList lines = attributionLines(a);
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], QString::fromUtf8(c.line));
        if (c.total) {
            EXPECT_EQ(lines[1], QString::fromUtf8(c.total));
        }
        // The CSV's field: the same without the year word.
        EXPECT_EQ(attributionSummary(a) + QStringLiteral(" года"), lines[0]);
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
    ShownAttribution a = attributionOf(entryOf(before, day(1)), entryOf(after, day(2)));
    EXPECT_EQ(attributionLines(a),
              (QStringList{"Возраст 47 → 48: должный +0,63 года",
                           "Давление 130 / 90 → 120 / 80: −2,2 года",
                           "Утверждение «Я бываю на пляже»: отмечено, −0,72 года",
                           "Итого: биологический −2,92 года, должный +0,63 года, разница "
                           "−3,55 года"}));
    EXPECT_EQ(attributionSummary(a),
              QStringLiteral("Возраст 47 → 48: должный +0,63; Давление 130 / 90 → 120 / 80: "
                             "−2,2; Утверждение «Я бываю на пляже»: отмечено, −0,72"));

    InputValues woman = before;
    woman.sex = Sex::Female;
    const Entry from = entryOf(before, day(1));
    const Entry to = entryOf(woman, day(2));
    a = attributionOf(from, to);
    EXPECT_TRUE(a.sexChanged);
    EXPECT_TRUE(a.parts.isEmpty());
    const QStringList lines = attributionLines(a);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Пол изменен: сравнение по частям невозможно"));
    EXPECT_EQ(lines[1],
              QStringLiteral("Итого: биологический %1 года, должный %2 года, "
                             "разница %3 года")
                  .arg(signedYears(a.biological), signedYears(a.due), signedYears(a.difference)));
    EXPECT_EQ(a.exact.BiologicalAge, to.biologicalAge - from.biologicalAge);
    EXPECT_EQ(attributionSummary(a), lines[0]);

    a = attributionOf(from, entryOf(before, day(3)));
    EXPECT_EQ(attributionLines(a),
              (QStringList{"Данные не изменились",
                           "Итого: биологический 0,0 года, должный 0,0 года, разница 0,0 года"}));
    EXPECT_EQ(attributionSummary(a), QString());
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
         "Итого: биологический +4,4 года, должный +3,15 года, разница +1,25 года"},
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
        const PrintedFigures f = printedFigures(lines);
        EXPECT_EQ(f.unread, 0);
        EXPECT_EQ(f.totalDifference, f.totalBiological - f.totalDue) << lines.back().toStdString();
        EXPECT_EQ(f.biological, f.totalBiological);
        EXPECT_EQ(f.due, f.totalDue);
        EXPECT_EQ(a.difference, a.biological - a.due);
    }
}

// Random pairs of one person's entries (some with a change of sex): every printed line adds up
// as printed, the parts to the totals and the totals' difference to their biological minus
// their due.
TEST(AttributionText, PrintedLinesAddUpAsPrinted) {
    std::mt19937 random(2718u);
    for (int i = 0; i < 3000; ++i) {
        InputValues before = randomInputs(random);
        InputValues after = i % 2 ? randomInputs(random) : before;
        after.sex = i % 7 == 0 ? (before.sex == Sex::Male ? Sex::Female : Sex::Male) : before.sex;
        if (i % 2 == 0) {
            after[Input::Age] = std::clamp(before[Input::Age] + (i % 31) - 15, 5, 90);
            after[Input::Systolic] = std::clamp(before[Input::Systolic] + i % 3 - 1, 4, 36);
        }
        const ShownAttribution a = attributionOf(entryOf(before, day(1)), entryOf(after, day(2)));
        const QStringList lines = attributionLines(a);
        // The CSV's three columns of changes, exact to four decimals, add up too.
        ASSERT_EQ(a.exact.BiologicalAge - a.exact.DueAge, a.exact.Difference) << i;
        const PrintedFigures f = printedFigures(lines);
        ASSERT_EQ(f.unread, 0) << i << ": " << lines.join(u'\n').toStdString();
        ASSERT_EQ(f.totalDifference, f.totalBiological - f.totalDue)
            << i << ": " << lines.join(u'\n').toStdString();
        if (!a.sexChanged) {
            ASSERT_EQ(f.biological, f.totalBiological)
                << i << ": " << lines.join(u'\n').toStdString();
            ASSERT_EQ(f.due, f.totalDue) << i << ": " << lines.join(u'\n').toStdString();
        }
    }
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
