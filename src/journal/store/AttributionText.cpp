#include "journal/store/AttributionText.h"

#include "assessment/InputCatalog.h"
#include "assessment/InputValues.h"
#include "journal/store/Figures.h"

#include <QHash>
#include <QLatin1Char>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <tuple>
#include <vector>

namespace kelvora::journal {

namespace {

using assessment::Input;
using assessment::InputValues;

constexpr qint64 kHundredth = Fixed4::kScale / 100;

// Whether `a` was recorded before `b`: the store's order of one person's entries.
bool earlier(const Entry& a, const Entry& b) {
    const qint64 am = a.takenUtc.toMSecsSinceEpoch();
    const qint64 bm = b.takenUtc.toMSecsSinceEpoch();
    return am != bm ? am < bm : a.id < b.id;
}

QString arrow(const QString& from, const QString& to) {
    return from + QStringLiteral(" → ") + to;
}

QString healthText(int level) {
    const QStringList& levels = assessment::healthLevels();
    return level >= 0 && level < levels.size() ? levels[level] : QStringLiteral("не указана");
}

// The cause's words for a part, from the two entries' stored inputs.
ShownPart describe(const AttributionPart& p, const InputValues& from, const InputValues& to) {
    ShownPart s;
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

// A difference as the journal's table shows it: "+2,80", "−0,05", "0,00".
QString levelText(qint64 hundredths) {
    const quint64 magnitude =
        hundredths < 0 ? quint64(0) - quint64(hundredths) : quint64(hundredths);
    const QString text = QString::number(magnitude / 100) + QLatin1Char(',') +
                         QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    if (hundredths < 0) {
        return QChar(0x2212) + text;
    }
    return hundredths > 0 ? QLatin1Char('+') + text : text;
}

QString partValues(const ShownPart& p, bool withYears) {
    auto number = [&](qint64 h) { return withYears ? years(h) : signedYears(h); };
    if (p.movesBiological && p.movesDue) {
        return QStringLiteral("биологический ") + number(p.biological) +
               QStringLiteral(", должный ") + number(p.due);
    }
    return p.movesDue ? QStringLiteral("должный ") + number(p.due) : number(p.biological);
}

// The change of verdict, and the change of sex, that come before the parts.
QStringList leadingLines(const ShownAttribution& a) {
    QStringList lines;
    if (a.verdictBefore != a.verdictAfter) {
        lines << QStringLiteral("Заключение: ") + arrow(a.verdictBefore, a.verdictAfter);
    }
    if (a.sexChanged) {
        lines << sexChangedLine();
    }
    return lines;
}

QString noEffectLine(const QString& cause) {
    return cause + QStringLiteral(": не влияет на результат");
}

QString partLine(const ShownPart& p, bool withYears) {
    return p.cause + QStringLiteral(": ") +
           (p.change.isEmpty() ? QString() : p.change + QStringLiteral(", ")) +
           partValues(p, withYears);
}

} // namespace

const Entry* previousEntry(const QList<Entry>& entries, const Entry& entry) {
    // The moments compared as numbers; the name first, which rules most entries out.
    const qint64 at = entry.takenUtc.toMSecsSinceEpoch();
    const Entry* best = nullptr;
    qint64 bestAt = 0;
    for (const Entry& e : entries) {
        if (e.person != entry.person) {
            continue;
        }
        const qint64 eAt = e.takenUtc.toMSecsSinceEpoch();
        const bool before = eAt != at ? eAt < at : e.id < entry.id;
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

namespace {

qint64 magnitude(qint64 v) {
    return v < 0 ? -v : v;
}

// The cut and the raised hundredths of ten-thousandths: one value when they are whole.
std::vector<qint64> nearHundredths(qint64 raw) {
    const qint64 cut = CutToUnit(raw, kHundredth);
    const qint64 raised = RaiseToUnit(raw, kHundredth);
    return cut == raised ? std::vector<qint64>{cut} : std::vector<qint64>{cut, raised};
}

// The shown changes and levels: the biological and the due change within a hundredth of the
// exact (cut or raised, so the parts reach them by largest remainder), and the difference
// before and after in their verdicts' bands, less than three hundredths from the exact, after
// minus before being the biological change minus the due change. Chosen to keep, in this
// order, the table's figure of the entry shown, the changes rounded to the nearest, the
// table's figure of the entry before, a due change that the table's due ages give, then the
// levels nearest to the exact.
struct ShownTotals {
    qint64 biological = 0;
    qint64 due = 0;
    qint64 before = 0;
    qint64 after = 0;
};
ShownTotals shownTotals(const Entry& from, const Entry& to, const kelvora::Attribution& exact) {
    const qint64 tableBefore = shownDifferenceHundredths(from.difference);
    const qint64 tableAfter = shownDifferenceHundredths(to.difference);
    const qint64 tableDue = shownAgeHundredths(to.dueAge) - shownAgeHundredths(from.dueAge);
    const int gradeBefore = GradeFor(from.difference);
    const int gradeAfter = GradeFor(to.difference);
    const auto fits = [](qint64 shown, Fixed4 exact, int grade) {
        const qint64 off = magnitude(shown * kHundredth - exact.raw());
        return off < 3 * kHundredth && GradeFor(Fixed4::fromRaw(shown * kHundredth)) == grade;
    };
    // The changes rounded to the nearest hundredth, halves away from zero.
    const qint64 nearestBiological = RoundForDisplay({exact.BiologicalAge}, kHundredth).Total;
    const qint64 nearestDue = RoundForDisplay({exact.DueAge}, kHundredth).Total;
    using Cost = std::tuple<bool, bool, bool, bool, qint64>;
    std::optional<std::pair<Cost, ShownTotals>> best;
    for (const qint64 biological : nearHundredths(exact.BiologicalAge.raw())) {
        for (const qint64 due : nearHundredths(exact.DueAge.raw())) {
            const qint64 change = biological - due;
            for (qint64 shownBefore = tableBefore - 3; shownBefore <= tableBefore + 3;
                 ++shownBefore) {
                const qint64 shownAfter = shownBefore + change;
                if (!fits(shownBefore, from.difference, gradeBefore) ||
                    !fits(shownAfter, to.difference, gradeAfter)) {
                    continue;
                }
                const Cost cost{shownAfter != tableAfter,
                                biological != nearestBiological || due != nearestDue,
                                shownBefore != tableBefore, due != tableDue,
                                magnitude(shownBefore * kHundredth - from.difference.raw()) +
                                    magnitude(shownAfter * kHundredth - to.difference.raw())};
                if (!best || cost < best->first) {
                    best.emplace(cost, ShownTotals{biological, due, shownBefore, shownAfter});
                }
            }
        }
    }
    if (best) {
        return best->second;
    }
    // Never met: the table's figures, the changes rounded to the nearest.
    return {nearestBiological, nearestDue, tableBefore, tableAfter};
}

} // namespace

ShownAttribution attributionOf(const Entry& before, const Entry& after) {
    ShownAttribution a;
    a.exact = kelvora::Attribute(assessment::assessmentInputs(before.inputs),
                                 assessment::assessmentInputs(after.inputs));
    a.sexChanged = a.exact.SexChanged;
    a.verdictBefore = verdictName(before.grade);
    a.verdictAfter = verdictName(after.grade);
    const ShownTotals totals = shownTotals(before, after, a.exact);
    a.biological = totals.biological;
    a.due = totals.due;
    // The shown biological minus the shown due, so that the line adds up as printed: the
    // exact difference rounded on its own can be a hundredth off when both round away from
    // zero (+4,4 and +3,15 beside +1,26).
    a.difference = a.biological - a.due;
    a.differenceBefore = totals.before;
    a.differenceAfter = totals.after;
    if (a.sexChanged) {
        return a;
    }

    std::vector<Fixed4> biological;
    std::vector<Fixed4> due;
    QList<ShownPart> parts;
    for (const AttributionPart& p : a.exact.Parts) {
        parts.append(describe(p, before.inputs, after.inputs));
        biological.push_back(p.BiologicalAge);
        due.push_back(p.DueAge);
    }
    const RoundedParts shownBiological = RoundForDisplay(biological, kHundredth, a.biological);
    const RoundedParts shownDue = RoundForDisplay(due, kHundredth, a.due);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        parts[i].biological = shownBiological.Parts[static_cast<std::size_t>(i)];
        parts[i].due = shownDue.Parts[static_cast<std::size_t>(i)];
    }
    // The largest first: by the change of the difference each makes, as shown, then exact;
    // equal ones in the inputs' order.
    std::vector<qsizetype> order(static_cast<std::size_t>(parts.size()));
    std::iota(order.begin(), order.end(), qsizetype{0});
    std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
        const qint64 shownX = magnitude(parts[x].biological - parts[x].due);
        const qint64 shownY = magnitude(parts[y].biological - parts[y].due);
        if (shownX != shownY) {
            return shownX > shownY;
        }
        return magnitude(a.exact.Parts[static_cast<std::size_t>(x)].Difference.raw()) >
               magnitude(a.exact.Parts[static_cast<std::size_t>(y)].Difference.raw());
    });
    for (const qsizetype i : order) {
        a.parts.append(parts[i]);
    }

    // A health rating changed without crossing the line at which it counts.
    const int from = before.inputs.health;
    const int to = after.inputs.health;
    if (from != to && HealthRatingCounts(from) == HealthRatingCounts(to)) {
        a.noEffect << QStringLiteral("Самооценка здоровья ") +
                          arrow(healthText(from), healthText(to));
    }
    return a;
}

QString verdictName(int grade) {
    switch (grade) {
    case 1:
    case 2:
        return QStringLiteral("Замедленное старение");
    case 3:
        return QStringLiteral("Соответствие");
    case 4:
    case 5:
        return QStringLiteral("Ускоренное старение");
    default:
        return QStringLiteral("Нет описания");
    }
}

QString signedYears(qint64 hundredths) {
    const quint64 magnitude =
        hundredths < 0 ? quint64(0) - quint64(hundredths) : quint64(hundredths);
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
    QStringList lines = leadingLines(a);
    if (!a.sexChanged && a.parts.isEmpty() && a.noEffect.isEmpty()) {
        lines << QStringLiteral("Данные не изменились");
    }
    for (const ShownPart& p : a.parts) {
        lines << partLine(p, true);
    }
    for (const QString& cause : a.noEffect) {
        lines << noEffectLine(cause);
    }
    lines << QStringLiteral("Итого: биологический %1, должный %2, разница: %3 → %4 (%5)")
                 .arg(years(a.biological), years(a.due), levelText(a.differenceBefore),
                      levelText(a.differenceAfter), years(a.difference));
    return lines;
}

QString attributionSummary(const ShownAttribution& a) {
    QStringList parts = leadingLines(a);
    for (const ShownPart& p : a.parts) {
        parts << partLine(p, false);
    }
    for (const QString& cause : a.noEffect) {
        parts << noEffectLine(cause);
    }
    return parts.join(QStringLiteral("; "));
}

QString sexChangedLine() {
    return QStringLiteral("Пол изменен: сравнение по частям невозможно");
}

} // namespace kelvora::journal
