/*
 * Finds the entry that precedes another of the same person and puts the difference between the two
 * into words and rounded figures. attributionOf() takes the exact split from Attribute(), lets
 * describe() word each part and fills in the numbers from RoundForDisplay(). attributionLines()
 * and attributionSummary() only format the finished ShownAttribution. Shown figures stay whole
 * hundredths of a year until signedYears() prints them, so sums and differences of them are exact.
 * previousEntry() and previousEntries() must keep to one order, the moment and then the id.
 */
#include "journal/AttributionText.h"

#include "assessment/InputCatalog.h"
#include "assessment/InputValues.h"

#include <QHash>
#include <QLatin1Char>

#include <algorithm>
#include <vector>

namespace kelvora::journal {

namespace {

using assessment::Input;
using assessment::InputValues;

// The rounding step given to RoundForDisplay(): one hundredth of a year in raw Fixed4 units.
constexpr qint64 kHundredth = Fixed4::kScale / 100;

// Whether `a` was recorded before `b`: the store's order of one person's entries.
bool earlier(const Entry& a, const Entry& b) {
    // Compared as instants, so the zone a QDateTime carries plays no part. The order is strict, as
    // std::sort() requires: of two entries with the same moment and id neither is earlier, which
    // previousEntries() also uses to detect a repeat.
    const qint64 am = a.takenUtc.toMSecsSinceEpoch();
    const qint64 bm = b.takenUtc.toMSecsSinceEpoch();
    return am != bm ? am < bm : a.id < b.id;
}

QString arrow(const QString& from, const QString& to) {
    return from + QStringLiteral(" → ") + to;
}

QString healthText(int level) {
    // A level of -1 means none was chosen; the range check keeps it, and a level past the list,
    // from being used as an index.
    const QStringList& levels = assessment::healthLevels();
    return level >= 0 && level < levels.size() ? levels[level] : QStringLiteral("не указана");
}

// The cause's words for a part, from the two entries' stored inputs.
ShownPart describe(const AttributionPart& p, const InputValues& from, const InputValues& to) {
    ShownPart s;
    // Decided on the exact figures, so a part that rounds to 0,0 still names the age it moves. A
    // part that moves neither age counts as biological and is shown with a zero.
    s.movesBiological = p.BiologicalAge.raw() != 0 || p.DueAge.raw() == 0;
    s.movesDue = p.DueAge.raw() != 0;
    switch (p.Cause) {
    case Cause::CalendarAge:
        s.cause = QStringLiteral("Возраст ") +
                  arrow(QString::number(from[Input::Age]), QString::number(to[Input::Age]));
        break;
    case Cause::BodyMass:
        s.cause = QStringLiteral("Масса тела ") + arrow(assessment::massText(from[Input::BodyMass]),
                                                        assessment::massText(to[Input::BodyMass]));
        break;
    case Cause::Pressure:
        // Pressure is stored in tens of mm Hg: 13 and 8 are shown as 130 and 80.
        s.cause =
            QStringLiteral("Давление ") +
            arrow(assessment::pressureText(from[Input::Systolic] * 10, from[Input::Diastolic] * 10),
                  assessment::pressureText(to[Input::Systolic] * 10, to[Input::Diastolic] * 10));
        break;
    case Cause::BreathHold:
        s.cause = QStringLiteral("Задержка дыхания ") +
                  arrow(assessment::secondsText(from[Input::BreathHold]),
                        assessment::secondsText(to[Input::BreathHold]));
        break;
    case Cause::Balance:
        s.cause = QStringLiteral("Стояние на одной ноге ") +
                  arrow(assessment::secondsText(from[Input::Balance]),
                        assessment::secondsText(to[Input::Balance]));
        break;
    case Cause::Statement:
        s.cause = QStringLiteral("Утверждение «%1»")
                      .arg(assessment::statementCaptions().value(p.Statement));
        // The answer in the later entry tells the direction of the change.
        s.change = to.answers[static_cast<std::size_t>(p.Statement)] ? QStringLiteral("отмечено")
                                                                     : QStringLiteral("снято");
        break;
    case Cause::HealthRating:
        s.cause = QStringLiteral("Самооценка здоровья ") +
                  arrow(healthText(from.health), healthText(to.health));
        break;
    }
    return s;
}

// A number of hundredths of a year with its word: a decimal fraction takes "года" whatever
// its digits ("0,0 года", "2,5 года", "−0,72 года").
QString years(qint64 hundredths) {
    return signedYears(hundredths) + QStringLiteral(" года");
}

QString partValues(const ShownPart& p, bool withYears) {
    // With both ages moved, each number gets its name: "биологический −2,2, должный +0,5". A due
    // age alone is named too, so a number without a name is the biological age.
    auto number = [&](qint64 h) { return withYears ? years(h) : signedYears(h); };
    if (p.movesBiological && p.movesDue) {
        return QStringLiteral("биологический ") + number(p.biological) +
               QStringLiteral(", должный ") + number(p.due);
    }
    return p.movesDue ? QStringLiteral("должный ") + number(p.due) : number(p.biological);
}

QString partLine(const ShownPart& p, bool withYears) {
    // The order is cause, change, figures: "Утверждение «…»: отмечено, −0,72 года". For causes
    // other than a statement the change is empty and its comma goes with it.
    return p.cause + QStringLiteral(": ") +
           (p.change.isEmpty() ? QString() : p.change + QStringLiteral(", ")) +
           partValues(p, withYears);
}

} // namespace

const Entry* previousEntry(const QList<Entry>& entries, const Entry& entry) {
    // The moments compared as numbers; the name first, which rules most entries out.
    const qint64 at = entry.takenUtc.toMSecsSinceEpoch();
    // Points into `entries`, so the result holds only while that list is alive and unchanged.
    const Entry* best = nullptr;
    qint64 bestAt = 0;
    for (const Entry& e : entries) {
        if (e.person != entry.person) {
            continue;
        }
        const qint64 eAt = e.takenUtc.toMSecsSinceEpoch();
        // `entry` itself may be in the list: its moment is equal and its id not smaller, so it is
        // never its own predecessor.
        const bool before = eAt != at ? eAt < at : e.id < entry.id;
        // Keeps the latest of the earlier ones. For id 3 at moment 20, among id 1 at 10 and id 2
        // at 20, id 1 is taken first and then gives way to id 2.
        if (before && (!best || eAt > bestAt || (eAt == bestAt && e.id > best->id))) {
            best = &e;
            bestAt = eAt;
        }
    }
    return best;
}

QList<qsizetype> previousEntries(const QList<Entry>& entries) {
    // Each person's entries in the store's order; each one's previous is the one before it.
    QHash<QString, std::vector<qsizetype>> byPerson;
    // Indices are grouped and sorted, not the entries, because the result is by position in the
    // caller's list. For A at moment 30, B at 5 and A at 10 the order of A is 2, 0, and the result
    // is 2, -1, -1.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        byPerson[entries[i].person].push_back(i);
    }
    QList<qsizetype> previous(entries.size(), -1);
    for (auto it = byPerson.begin(); it != byPerson.end(); ++it) {
        std::vector<qsizetype>& order = it.value();
        std::sort(order.begin(), order.end(),
                  [&](qsizetype a, qsizetype b) { return earlier(entries[a], entries[b]); });
        for (std::size_t k = 1; k < order.size(); ++k) {
            // The same moment and id twice (a list with a repeated entry): no previous one.
            if (earlier(entries[order[k - 1]], entries[order[k]])) {
                previous[order[k]] = order[k - 1];
            }
        }
    }
    return previous;
}

ShownAttribution attributionOf(const Entry& before, const Entry& after) {
    ShownAttribution a;
    a.exact = kelvora::Attribute(assessment::assessmentInputs(before.inputs),
                                 assessment::assessmentInputs(after.inputs));
    a.sexChanged = a.exact.SexChanged;
    std::vector<Fixed4> biological;
    std::vector<Fixed4> due;
    // The three lists grow in step: index i means the same part in a.parts, biological and due,
    // and the loop that fills in the rounded figures depends on it.
    for (const AttributionPart& p : a.exact.Parts) {
        a.parts.append(describe(p, before.inputs, after.inputs));
        biological.push_back(p.BiologicalAge);
        due.push_back(p.DueAge);
    }
    // After a change of sex the total is rounded as a single value, since there is no split to add
    // up. The loop below then needs a.parts to be empty, because the rounded list no longer has
    // one figure for each part.
    const RoundedParts shownBiological = a.sexChanged
                                             ? RoundForDisplay({a.exact.BiologicalAge}, kHundredth)
                                             : RoundForDisplay(biological, kHundredth);
    const RoundedParts shownDue = a.sexChanged ? RoundForDisplay({a.exact.DueAge}, kHundredth)
                                               : RoundForDisplay(due, kHundredth);
    for (qsizetype i = 0; i < a.parts.size(); ++i) {
        a.parts[i].biological = shownBiological.Parts[static_cast<std::size_t>(i)];
        a.parts[i].due = shownDue.Parts[static_cast<std::size_t>(i)];
    }
    a.biological = shownBiological.Total;
    a.due = shownDue.Total;
    // The shown biological minus the shown due, so that the line adds up as printed: the
    // exact difference rounded on its own can be a hundredth off when both round away from
    // zero (+4,4 and +3,15 beside +1,26).
    a.difference = a.biological - a.due;
    return a;
}

QString signedYears(qint64 hundredths) {
    // Negated as an unsigned number, since the lowest qint64 has no positive counterpart.
    const quint64 magnitude =
        hundredths < 0 ? quint64(0) - quint64(hundredths) : quint64(hundredths);
    // The tenths are always written, the hundredths only when not zero: 5 gives 0 and 0, then 5,
    // so "+0,05"; 100 gives "+1,0". The sign comes from `hundredths`, because a whole part of 0
    // cannot carry it.
    QString text =
        QString::number(magnitude / 100) + QLatin1Char(',') + QString::number(magnitude % 100 / 10);
    if (magnitude % 10 != 0) {
        text += QString::number(magnitude % 10);
    }
    if (hundredths < 0) {
        return QChar(0x2212) + text;
    }
    return hundredths > 0 ? QLatin1Char('+') + text : text;
}

QStringList attributionLines(const ShownAttribution& a) {
    QStringList lines;
    // The totals follow in every case, after a change of sex or with no changes too; only the line
    // that stands in for the parts differs.
    if (a.sexChanged) {
        lines << sexChangedLine();
    } else if (a.parts.isEmpty()) {
        lines << QStringLiteral("Данные не изменились");
    }
    for (const ShownPart& p : a.parts) {
        lines << partLine(p, true);
    }
    lines << QStringLiteral("Итого: биологический %1, должный %2, разница %3")
                 .arg(years(a.biological), years(a.due), years(a.difference));
    return lines;
}

QString attributionSummary(const ShownAttribution& a) {
    if (a.sexChanged) {
        return sexChangedLine();
    }
    // Without year words and totals. Two entries with the same inputs have no parts and give an
    // empty string.
    QStringList parts;
    for (const ShownPart& p : a.parts) {
        parts << partLine(p, false);
    }
    return parts.join(QStringLiteral("; "));
}

QString sexChangedLine() {
    return QStringLiteral("Пол изменен: сравнение по частям невозможно");
}

} // namespace kelvora::journal
