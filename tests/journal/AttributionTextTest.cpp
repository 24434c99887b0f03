#include "journal/AttributionText.h"
#include "JournalFixture.h"
#include "assessment/InputValues.h"

#include <gtest/gtest.h>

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
