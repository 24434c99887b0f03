#pragma once

#include "Attribution.h"
#include "journal/JournalEntry.h"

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
    QList<ShownPart> parts;
    // The totals, rounded to hundredths; each is the sum of its shown parts, and the
    // difference is the shown biological minus the shown due (so it may be a hundredth off
    // the exact difference rounded on its own).
    qint64 biological = 0;
    qint64 due = 0;
    qint64 difference = 0;
    kelvora::Attribution exact; // the exact figures
};

// `after` against `before` (the same person's earlier entry), from their stored inputs.
ShownAttribution attributionOf(const Entry& before, const Entry& after);

// "−2,2", "+0,63", "0,0": signed hundredths, one trailing zero left off; a true minus sign.
QString signedYears(qint64 hundredths);

// The lines for the journal window, each number with its year word:
// "Давление 130 / 85 → 120 / 80: −2,2 года", …, then the totals.
QStringList attributionLines(const ShownAttribution& a);

// The parts in one CSV field: "Давление 130 / 85 → 120 / 80: −2,2; …"; for a change of sex
// the one line that says no split exists.
QString attributionSummary(const ShownAttribution& a);

// "Пол изменен: сравнение по частям невозможно".
QString sexChangedLine();

} // namespace kelvora::journal
