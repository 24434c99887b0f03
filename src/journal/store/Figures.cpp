/*
 * Turns Fixed4 ages and differences into the figures and text the journal shows. Decimal figures
 * are first cut to an integer count of hundredths, and the text is made from that integer, so sums
 * over the counts agree with the displayed text. Whole years go through floorWhole() and the
 * assessment's own wording instead, while differences also ask GradeFor() which way to cut.
 */
#include "journal/store/Figures.h"

#include "Assessment.h"
#include "assessment/InputCatalog.h"

#include <QLatin1Char>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvora::journal {

namespace {

constexpr std::int64_t kPerHundredth = Fixed4::kScale / 100;

// Ten-thousandths cut to whole hundredths: toward minus infinity, or toward plus infinity.
std::int64_t floorHundredths(std::int64_t raw) {
    // Division truncates toward zero, so a negative remainder needs one less: -120501 gives -1205
    // remainder -1, hence -1206.
    return raw / kPerHundredth - (raw % kPerHundredth < 0 ? 1 : 0);
}
std::int64_t ceilHundredths(std::int64_t raw) {
    return raw / kPerHundredth + (raw % kPerHundredth > 0 ? 1 : 0);
}

// "-12,05" for -1205 hundredths; the minus is a true minus sign.
QString hundredthsText(std::int64_t hundredths) {
    // Negating as unsigned keeps the lowest 64-bit value from overflowing.
    const std::uint64_t magnitude =
        hundredths < 0 ? std::uint64_t(0) - std::uint64_t(hundredths) : std::uint64_t(hundredths);
    QString text = QString::number(magnitude / 100) + QLatin1Char(',') +
                   QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    return hundredths < 0 ? QChar(0x2212) + text : text;
}

Fixed4 fromHundredths(std::int64_t hundredths) {
    return Fixed4::fromRaw(hundredths * kPerHundredth);
}

} // namespace

QString wholeYears(Fixed4 age) {
    // Clamping comes before the cast, so an extreme age can't change its value when narrowed to
    // int.
    const std::int64_t years =
        std::clamp<std::int64_t>(age.floorWhole(), std::numeric_limits<std::int16_t>::min(),
                                 std::numeric_limits<std::int16_t>::max());
    return assessment::ageText(static_cast<int>(years));
}

QString ageHundredths(Fixed4 age) {
    return hundredthsText(shownAgeHundredths(age));
}

QString yearsWithHundredths(Fixed4 age) {
    return wholeYears(age) + QStringLiteral(" (") + ageHundredths(age) + QLatin1Char(')');
}

qint64 shownAgeHundredths(Fixed4 age) {
    return floorHundredths(age.raw());
}

QString ageTenths(Fixed4 age) {
    // Toward minus infinity like the hundredths ("34,95" is "34,9", never "35,0"): the
    // hundredths' text with a last digit of 0, which is then left off.
    const std::int64_t hundredths = floorHundredths(age.raw());
    // The double remainder is never negative, so subtracting it always goes down: -1205 loses 5
    // and becomes -1210, shown as "−12,1".
    const QString text = hundredthsText(hundredths - ((hundredths % 10) + 10) % 10);
    return text.left(text.size() - 1);
}

QString differenceHundredths(Fixed4 difference) {
    const std::int64_t shown = shownDifferenceHundredths(difference);
    const QString text = hundredthsText(shown);
    // The sign follows the cut figure, so a small positive difference shown as zero gets no plus.
    return shown > 0 ? QLatin1Char('+') + text : text;
}

qint64 shownDifferenceHundredths(Fixed4 difference) {
    const std::int64_t raw = difference.raw();
    // For raw -300150 the candidates are -3001 and -3002; the first is kept if it has the grade of
    // the uncut difference, otherwise the second. A value of exact hundredths gives the same
    // candidate twice.
    const std::int64_t towardZero = raw < 0 ? ceilHundredths(raw) : floorHundredths(raw);
    const std::int64_t awayFromZero = raw < 0 ? floorHundredths(raw) : ceilHundredths(raw);
    const int grade = GradeFor(difference);
    return GradeFor(fromHundredths(towardZero)) == grade ? towardZero : awayFromZero;
}

QString verdictTitle(const QString& conclusion) {
    // Made once: the table and the chart ask for every entry's title.
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n]"));
    // Stopping at either character handles LF and CR LF alike; without a break the whole
    // conclusion is the title.
    const qsizetype end = conclusion.indexOf(lineBreak);
    return (end < 0 ? conclusion : conclusion.left(end)).trimmed();
}

QString shownTime(const Entry& entry) {
    return entry.takenLocal().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

Fixed4 storedAge(double age) {
    return Fixed4::fromDouble(age);
}

} // namespace kelvora::journal
