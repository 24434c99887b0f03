#pragma once

#include "Attribution.h"
#include "journal/store/JournalEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kelvora::journal {

// What moved a person's results between two of their entries, as the journal says it: one
// line per input that changed and the years it moved the result, rounded to hundredths so
// that the shown parts add up to the shown totals.

// The entry of `entry`'s person recorded last before it in `entries` (the store's order:
// the earlier moment, and at the same moment the one recorded earlier), or nullptr.
const Entry* previousEntry(const QList<Entry>& entries, const Entry& entry);

// For each entry of `entries`, the index of its previous entry (as previousEntry()) in
// `entries`, or -1 for a person's first.
QList<qsizetype> previousEntries(const QList<Entry>& entries);

struct ShownPart {
    QString cause; // "Давление 130 / 85 → 120 / 80", "Утверждение «Я бываю на пляже»"
    QString change; // "отмечено" or "снято" for a statement; empty otherwise
    // Which results the input moves: the biological age, the due age, or (never so far) both.
    bool movesBiological = false;
    bool movesDue = false;
    qint64 biological = 0; // rounded, hundredths of a year
    qint64 due = 0;
};

struct ShownAttribution {
    bool sexChanged = false;
    // The verdicts' names (verdictName()) before and after; the same when it did not change.
    QString verdictBefore;
    QString verdictAfter;
    // The inputs that moved a result, the largest first: by how far each moved the difference
    // as shown (the biological age's change, or the due age's for the calendar age), then as
    // exact, then in the inputs' order.
    QList<ShownPart> parts;
    // Inputs the formula reads that changed without moving a result: a health rating changed
    // within its band ("Самооценка здоровья хорошее → удовлетворительное").
    QStringList noEffect;
    // The changes, in hundredths; each is the sum of its shown parts, the parts rounded by
    // largest remainder, and the difference's is the shown biological minus the shown due.
    qint64 biological = 0;
    qint64 due = 0;
    qint64 difference = 0;
    // The difference before and after, in hundredths: as the journal's table shows each entry's
    // (differenceHundredths()), and after minus before is the change shown. Where the table's
    // two figures cannot give the change (cut toward zero on either side of it, or a due change
    // between two cut ages), the entry before is shown otherwise (the entry shown only where
    // that cannot be): less than three hundredths from the exact difference, never in another
    // verdict's band.
    qint64 differenceBefore = 0;
    qint64 differenceAfter = 0;
    kelvora::Attribution exact; // the exact figures
};

// `after` against `before` (the same person's earlier entry), from their stored inputs and
// results.
ShownAttribution attributionOf(const Entry& before, const Entry& after);

// A verdict as the change of verdict names it, by its grade: "Замедленное старение",
// "Соответствие", "Ускоренное старение", "Нет описания".
QString verdictName(int grade);

// "−2,2", "+0,63", "0,0": signed hundredths, one trailing zero left off; a true minus sign.
QString signedYears(qint64 hundredths);

// The lines for the journal window and the report, each number with its year word: the change
// of verdict when there is one ("Заключение: Соответствие → Ускоренное старение"), the parts
// ("Давление 130 / 85 → 120 / 80: −2,2 года"), the inputs without effect ("Самооценка
// здоровья хорошее → удовлетворительное: не влияет на результат"), then the totals, the
// difference as a change ("разница: +2,80 → +10,14 (+7,34 года)").
QStringList attributionLines(const ShownAttribution& a);

// The same but the totals in one CSV field, the numbers without their word:
// "Заключение: Соответствие → Ускоренное старение; Давление 130 / 85 → 120 / 80: +2,2; …";
// for a change of sex the change of verdict and the line that says no split exists.
QString attributionSummary(const ShownAttribution& a);

// "Пол изменен: сравнение по частям невозможно".
QString sexChangedLine();

} // namespace kelvora::journal
