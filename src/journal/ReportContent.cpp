/*
 * Turns journal entries into the words and figures of a report, in two stages. reportContentOf()
 * picks the data out of the history: the reported entry, the rows before it, the trend and the
 * changes. reportText() then words that content and takes its chart from reportPlot(), which drops
 * what came after the reported entry. The explanation of the verdicts is written from the table in
 * verdictBands(), so the printed limits follow that table. Parts without data stay empty, which
 * the page layout takes as a sign to leave most of them out.
 */
#include "journal/ReportContent.h"

#include "Assessment.h"

#include "assessment/InputCatalog.h"
#include "journal/store/AttributionText.h"
#include "journal/store/Figures.h"
#include "platform/Identity.h"

#include <algorithm>
#include <cstdint>

namespace kelvora::journal {

namespace {

using assessment::Input;

// A band's end in whole years, signed: "−30", "+3", "0".
QString bandEnd(Fixed4 end) {
    // Four decimals are written, then the trailing zeros go, then a bare point: 30.0000 becomes
    // "30." and then "30", and 18.6000 becomes "18,6". The point stops the loop, so the zero of 30
    // itself is kept.
    QString text = QString::number(end.toDouble(), 'f', 4);
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    // The hyphen gives way to the true minus sign. Negative values leave here, so the plus below
    // is only for values above zero, and zero has no sign.
    if (text.startsWith(QLatin1Char('-'))) {
        return QChar(0x2212) + text.mid(1);
    }
    return end.raw() > 0 ? QLatin1Char('+') + text : text;
}

// "−30 ≤ разница ≤ −3", "разница ≥ +30".
QString bandText(const VerdictBand& band) {
    const QString what = QStringLiteral("разница");
    // A band must have at least one end: without `from`, `to` is read unchecked.
    if (!band.from) {
        return what + (band.toIncluded ? QStringLiteral(" ≤ ") : QStringLiteral(" < ")) +
               bandEnd(*band.to);
    }
    if (!band.to) {
        return what + (band.fromIncluded ? QStringLiteral(" ≥ ") : QStringLiteral(" > ")) +
               bandEnd(*band.from);
    }
    return bandEnd(*band.from) +
           (band.fromIncluded ? QStringLiteral(" ≤ ") : QStringLiteral(" < ")) + what +
           (band.toIncluded ? QStringLiteral(" ≤ ") : QStringLiteral(" < ")) + bandEnd(*band.to);
}

// A coefficient in thousandths as the formula is written: "0,629", "18,6".
QString coefficient(std::int64_t thousandths) {
    // One thousandth is kScale / 1000 raw units, so 629 becomes 0.629 and then "0,629". bandEnd()
    // puts a plus before it, which a formula does not want.
    return bandEnd(Fixed4::fromRaw(thousandths * (Fixed4::kScale / 1000))).remove(QLatin1Char('+'));
}

} // namespace

// The bands run upward and meet without gap or overlap, so each limit belongs to just one of them:
// −30 and −3 to the second, +3 to the fourth, +30 to the last. A change to one limit or its
// included flag needs the matching change in the neighbour. The grade selects the ConclusionFor()
// text in reportBandLines().
const QList<VerdictBand>& verdictBands() {
    const auto years = [](int y) { return Fixed4::fromRaw(std::int64_t{y} * Fixed4::kScale); };
    static const QList<VerdictBand> bands{
        {0, std::nullopt, false, years(-30), false},
        {1, years(-30), true, years(-3), true}, // grades 1 and 2
        {3, years(-3), false, years(3), false},
        {4, years(3), true, years(30), false}, // grades 4 and 5
        {0, years(30), true, std::nullopt, false},
    };
    return bands;
}

QString reportMethodLine() {
    return QStringLiteral("Определение биологического возраста по методу Войтенко");
}

QString reportDueLine() {
    const auto formula = [](kelvora::Sex sex) {
        // The figures are read from CoefficientsFor(), so a changed coefficient changes the
        // sentence too. The fixed plus sign expects a constant that is not negative.
        const Coefficients& k = CoefficientsFor(sex);
        return coefficient(k.DueAge) + QStringLiteral(" × возраст + ") + coefficient(k.DueConstant);
    };
    return QStringLiteral("Должный биологический возраст — средний биологический возраст людей "
                          "того же пола и календарного возраста: для мужчин ") +
           formula(kelvora::Sex::Male) + QStringLiteral(", для женщин ") +
           formula(kelvora::Sex::Female) + QLatin1Char('.');
}

QStringList reportBandLines() {
    // One line per verdict, its bands joined: the bands' order, the differences without a
    // verdict (grade 0) last.
    struct Verdict {
        int grade;
        QString title;
        QStringList bands;
    };
    QList<Verdict> verdicts;
    for (const VerdictBand& band : verdictBands()) {
        QString title = QString::fromStdString(ConclusionFor(band.grade));
        // Only the first line of the conclusion is the title. Without a carriage return indexOf()
        // gives −1, and left(−1) keeps the whole text.
        title = title.left(title.indexOf(QLatin1Char('\r')));
        if (title.endsWith(QLatin1Char('.'))) {
            title.chop(1);
        }
        // Added before the search below, so the note is part of the title that is compared.
        if (band.grade == 0) {
            title += QStringLiteral(" (данные, вероятно, введены неверно)");
        }
        // Bands are joined by title, not by grade. The two of grade 0 share one title and become
        // one line: "разница < −30 или разница ≥ +30".
        auto it = std::find_if(verdicts.begin(), verdicts.end(),
                               [&](const Verdict& v) { return v.title == title; });
        if (it == verdicts.end()) {
            verdicts.append({band.grade, title, {}});
            // append() may move the list's storage, so the iterator is taken anew.
            it = verdicts.end() - 1;
        }
        it->bands << bandText(band);
    }
    // The lowest band has grade 0, so its verdict was found first and has to be moved. The stable
    // partition keeps the others in rising order.
    std::stable_partition(verdicts.begin(), verdicts.end(),
                          [](const Verdict& v) { return v.grade != 0; });
    QStringList lines;
    for (const Verdict& v : verdicts) {
        lines << v.title + QStringLiteral(": ") + v.bands.join(QStringLiteral(" или "));
    }
    return lines;
}

// Body mass is marked as not counted for men and breath holding for women, but both values are
// still shown. A health level outside the list reads "не указана".
QList<QPair<QString, QString>> reportInputRows(const assessment::InputValues& v) {
    const bool male = v.sex == kelvora::Sex::Male;
    const QString unused = QStringLiteral(" (не учитывается)");
    const QStringList& levels = assessment::healthLevels();
    return {
        {QStringLiteral("Пол"), male ? QStringLiteral("мужской") : QStringLiteral("женский")},
        {QStringLiteral("Возраст"), assessment::ageText(v[Input::Age])},
        {QStringLiteral("Масса тела"),
         assessment::massText(v[Input::BodyMass]) + (male ? unused : QString())},
        {QStringLiteral("Артериальное давление"),
         assessment::pressureText(v[Input::Systolic] * 10, v[Input::Diastolic] * 10) +
             QStringLiteral(" мм рт. ст.")},
        {QStringLiteral("Задержка дыхания"),
         assessment::secondsText(v[Input::BreathHold]) + (male ? QString() : unused)},
        {QStringLiteral("Стояние на одной ноге"), assessment::secondsText(v[Input::Balance])},
        {QStringLiteral("Самооценка здоровья"), v.health >= 0 && v.health < levels.size()
                                                    ? levels[v.health]
                                                    : QStringLiteral("не указана")},
    };
}

QStringList reportStatements(const assessment::InputValues& v) {
    QStringList yes;
    const QStringList& captions = assessment::statementCaptions();
    // Answers and captions are matched by index, so there must be a caption for each answer that
    // is set.
    for (std::size_t i = 0; i < v.answers.size(); ++i) {
        if (v.answers[i]) {
            yes.append(captions[static_cast<qsizetype>(i)]);
        }
    }
    return yes;
}

TrendPlot reportPlot(const ReportContent& content) {
    QList<TrendPoint> points = content.trend;
    // An index outside the trend, such as −1, means no reported entry: all points stay and none is
    // marked.
    const bool marked = content.reported >= 0 && content.reported < points.size();
    if (marked) {
        // The reported point goes last: the entries after it, and any other at the same
        // moment, are not the report's.
        const TrendPoint reported = points.takeAt(content.reported);
        const qint64 until = reported.when.toMSecsSinceEpoch();
        points.removeIf(
            [until](const TrendPoint& t) { return t.when.toMSecsSinceEpoch() > until; });
        points.append(reported);
    }
    TrendPlot plot;
    plot.setPoints(std::move(points));
    if (marked) {
        // The reported point was appended last. With moments 1, 5, 5 and 9 and the second 5
        // reported, the plot gets 1, 5, 5 and the mark is at index 2.
        plot.setMarked(static_cast<int>(plot.points().size()) - 1);
    }
    return plot;
}

// personName() only decides whether there is a name; the text returned is the entry's own, as
// recorded.
QString reportPerson(const Entry& entry) {
    return personName(entry.person).isEmpty() ? unnamedPerson() : entry.person;
}

// `reported` must be a valid index into `history`; it is not checked here.
ReportContent reportContentOf(const QList<Entry>& history, qsizetype reported,
                              const PersonDetails& details, const ReportSigning& signing,
                              const QDate& printed) {
    const Entry& e = history[reported];
    ReportContent c;
    c.person = reportPerson(e);
    c.taken = e.takenLocal();
    c.inputs = e.inputs;
    c.calendarAge = e.calendarAge;
    c.dueAge = e.dueAge.toDouble();
    c.biologicalAge = e.biologicalAge.toDouble();
    c.difference = e.difference.toDouble();
    c.conclusion = e.conclusion;
    c.version = e.version;
    c.printed = printed;
    c.birthDate = details.birthDate;
    c.recordNumber = details.recordNumber;
    c.clinic = signing.clinic;
    c.doctor = signing.doctor;
    // The trend and the table go up to the reported entry (the page leaves out the points
    // after it); the table starts with the reported entry and goes back from it.
    const auto rowOf = [](const Entry& entry) {
        return ReportRow{entry.takenLocal(),  entry.calendarAge, entry.dueAge,
                         entry.biologicalAge, entry.difference,  verdictTitle(entry.conclusion)};
    };
    // Added before the loop, so the reported entry has its row however many others there are.
    c.recent.append(rowOf(e));
    // Other rows are taken in the history's order until kReportRows is reached, so the table goes
    // back in time only if the history is newest first. An entry of the same moment as the
    // reported one still counts.
    for (qsizetype i = 0; i < history.size(); ++i) {
        const Entry& entry = history[i];
        if (i == reported) {
            // The trend's size at this point is the index the reported entry gets when it is
            // appended below.
            c.reported = static_cast<int>(c.trend.size());
        } else if (entry.takenUtc <= e.takenUtc && c.recent.size() < kReportRows) {
            c.recent.append(rowOf(entry));
        }
        c.trend.append(trendPointOf(entry));
    }
    // With no earlier entry `changes` stays empty, and reportText() then leaves the section out.
    if (const Entry* before = previousEntry(history, e)) {
        c.previousTaken = before->takenLocal();
        c.changes = attributionLines(attributionOf(*before, e));
    }
    return c;
}

ReportText reportText(const ReportContent& c) {
    ReportText t;
    t.program = QStringLiteral("Quelt Kelvora ") + platform::VersionString();
    // Named only when the result was calculated by a version other than the running one.
    if (!c.version.isEmpty() && c.version != platform::VersionString()) {
        t.program +=
            QStringLiteral(" (результат рассчитан версией ") + c.version + QStringLiteral(")");
    }
    t.title = QStringLiteral("Отчет о биологическом возрасте");
    t.method = reportMethodLine();

    t.head.append({QStringLiteral("Человек"), c.person});
    if (c.birthDate.isValid()) {
        t.head.append(
            {QStringLiteral("Дата рождения"), c.birthDate.toString(QStringLiteral("dd.MM.yyyy"))});
    }
    if (!c.recordNumber.isEmpty()) {
        t.head.append({QStringLiteral("Номер медицинской карты"), c.recordNumber});
    }
    t.head.append({QStringLiteral("Дата"), c.taken.toString(QStringLiteral("dd.MM.yyyy HH:mm"))});
    t.inputs = reportInputRows(c.inputs);
    t.statements = reportStatements(c.inputs);

    // storedAge() lets the difference, held as a double in the content, go through the same
    // differenceHundredths() as the table's rows.
    t.result = {
        {QStringLiteral("Календарный возраст, лет"), QString::number(c.calendarAge)},
        {QStringLiteral("Должный биологический возраст"), yearsWithHundredths(storedAge(c.dueAge))},
        {QStringLiteral("Биологический возраст"), yearsWithHundredths(storedAge(c.biologicalAge))},
        {QStringLiteral("Разница, лет"), differenceHundredths(storedAge(c.difference))},
    };
    // The first line is the verdict and the rest the explanation: "A\r\nB\r\nC" gives "A" and
    // "B\nC". A text of one line has no explanation.
    QString conclusion = c.conclusion;
    conclusion.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const qsizetype cut = conclusion.indexOf(QLatin1Char('\n'));
    t.verdict = QStringLiteral("Вывод: ") + (cut < 0 ? conclusion : conclusion.left(cut));
    t.explanation = cut < 0 ? QString() : conclusion.mid(cut + 1);

    if (!c.changes.isEmpty()) {
        t.changesTitle = QStringLiteral("Что изменилось с прошлой записи (") +
                         c.previousTaken.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(')');
        t.changes = c.changes;
    }

    t.plot = reportPlot(c);
    // Counted from the plot and not from c.trend, which may still hold entries later than the
    // reported one.
    const QList<TrendPoint>& points = t.plot.points();
    // One point makes no trend. The title then stays empty, and the page has no chart.
    if (points.size() >= 2) {
        t.trendTitle = QStringLiteral("Динамика (записей: ") + QString::number(points.size()) +
                       QStringLiteral(")");
        if (t.plot.marked() >= 0) {
            t.markLegend =
                QStringLiteral("отмеченная запись, ") +
                points[t.plot.marked()].when.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        }
    }

    // The journal table's columns, its figures made by the same functions.
    t.recentHeader = {QStringLiteral("Дата и время"), QStringLiteral("Возраст, лет"),
                      QStringLiteral("Должный, лет"), QStringLiteral("Биологический, лет"),
                      QStringLiteral("Разница, лет"), QStringLiteral("Вывод")};
    // Limited again here, for content whose rows were not gathered by reportContentOf().
    for (const ReportRow& r : c.recent.mid(0, kReportRows)) {
        t.recentRows.append({r.taken.toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                             QString::number(r.calendarAge), ageHundredths(r.dueAge),
                             ageHundredths(r.biologicalAge), differenceHundredths(r.difference),
                             r.verdict});
    }
    t.dueLine = reportDueLine();
    t.bands = reportBandLines();

    if (!c.clinic.isEmpty()) {
        t.clinic = QStringLiteral("Учреждение: ") + c.clinic;
    }
    // A missing print date or doctor becomes a line to fill in by hand, while a missing clinic
    // leaves no line at all.
    t.printed = QStringLiteral("Дата печати: ") +
                (c.printed.isValid() ? c.printed.toString(QStringLiteral("dd.MM.yyyy"))
                                     : QStringLiteral("__________"));
    t.doctor = QStringLiteral("Врач: ") +
               (c.doctor.isEmpty() ? QStringLiteral("______________________________") : c.doctor);
    return t;
}

} // namespace kelvora::journal
