#pragma once

#include "Fixed4.h"
#include "assessment/InputValues.h"
#include "journal/ReportSettings.h"
#include "journal/TrendPlot.h"
#include "journal/store/JournalEntry.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvora::journal {

// One row of the report's table of recent entries: the values as stored, shown the way the
// journal's table shows them.
struct ReportRow {
    QDateTime taken; // in its own recorded offset
    int calendarAge = 0;
    Fixed4 dueAge;
    Fixed4 biologicalAge;
    Fixed4 difference;
    QString verdict; // the verdict's title
};

// What the one-page report shows: one result with every input, the person's trend up to it
// and their last entries, the print date and a line for a signature.
struct ReportContent {
    QString person;
    QDateTime taken; // the result's time, in its own recorded offset
    assessment::InputValues inputs;
    int calendarAge = 0;
    double dueAge = 0;
    double biologicalAge = 0;
    double difference = 0;
    QString conclusion;      // verdict title, line break, explanation
    QString version;         // of the program that calculated it
    QList<TrendPoint> trend; // the person's entries, any order
    // The reported result's point in `trend`: the chart goes up to its date and marks it
    // (-1: the whole trend, nothing marked). The chart is drawn when it has two points or
    // more.
    int reported = -1;
    QList<ReportRow> recent; // newest first, the reported result first; the page shows ten
    QDate printed; // "Дата печати"; an invalid date leaves a blank to fill in by hand
    // What moved the result since the person's entry before it: that entry's time and one
    // line per cause, then the totals (as the journal window's panel says them); no lines
    // for a person's first entry, and then the page has no such part.
    QDateTime previousTaken;
    QStringList changes;
    // The person's details, each shown when given.
    QDate birthDate;
    QString recordNumber;
    // Who signs it, at the foot of the page: the clinic when given, the doctor (a line to write
    // on when not).
    QString clinic;
    QString doctor;
};

// The most rows the table of recent entries shows.
inline constexpr int kReportRows = 10;

// The band of the difference (biological minus due age) that gives one grade of the
// calculation, as the report explains the verdicts: from `from` to `to`, each end included or
// not; an end that is not bounded is nullopt.
struct VerdictBand {
    int grade = 0;
    std::optional<Fixed4> from;
    bool fromIncluded = false;
    std::optional<Fixed4> to;
    bool toIncluded = false;
};
// The bands of the differences in order, each difference in exactly one, each band's grade
// the one the calculation gives every difference in it (grades of one verdict in one band).
const QList<VerdictBand>& verdictBands();

// The report's explanations: the method ("Определение биологического возраста по методу
// Войтенко"), what the due age is, and one line per verdict with its band ("Ускоренное
// старение: +3 ≤ разница < +30").
QString reportMethodLine();
QString reportDueLine();
QStringList reportBandLines();

// The report as lines of text, in the order the page shows them (for checks and for the
// page's own layout): the inputs' captions and values.
QList<QPair<QString, QString>> reportInputRows(const assessment::InputValues& inputs);
QStringList reportStatements(const assessment::InputValues& inputs);
// The chart as the page draws it: the trend up to the reported point, which is marked (the
// last point: one at the same moment comes before it).
TrendPlot reportPlot(const ReportContent& content);

// The name a report gives the person of `entry`: the journal's name for the unnamed when a
// result not yet recorded is for no one named yet.
QString reportPerson(const Entry& entry);

// The report of `history[reported]`: `history` is its person's entries, newest first (a
// result not yet recorded among them as any other), `details` what the journal keeps of the
// person, `signing` who signs, `printed` the print date. The trend is the whole history; the
// table of recent entries starts with the reported one and goes back from it; what changed is
// told against the person's entry before it.
ReportContent reportContentOf(const QList<Entry>& history, qsizetype reported,
                              const PersonDetails& details, const ReportSigning& signing,
                              const QDate& printed);

// What the page says, part by part in the order it shows them, and its chart: everything the
// page's layout draws but its fixed captions ("Исходные данные", "Результат", "Подпись:", …).
struct ReportText {
    QString program; // "Quelt Kelvora 2.2.80", and the version that calculated the result
                     // when it was another
    QString title;   // "Отчет о биологическом возрасте"
    QString method;  // reportMethodLine()
    // The person, their date of birth and record number when given, the result's date.
    QList<QPair<QString, QString>> head;
    QList<QPair<QString, QString>> inputs; // reportInputRows()
    QStringList statements;                // reportStatements(); none: the page says "нет"
    // The calendar, due and biological ages and the difference.
    QList<QPair<QString, QString>> result;
    QString verdict;     // "Вывод: Ускоренное старение."
    QString explanation; // the verdict's explanation; empty when it has none
    // "Что изменилось с прошлой записи (01.03.2026)" and a line per cause, then the totals;
    // both empty for a person's first entry.
    QString changesTitle;
    QStringList changes;
    TrendPlot plot; // reportPlot()
    QString trendTitle; // "Динамика (записей: 12)"; empty when no chart is drawn (one point)
    QString markLegend; // "отмеченная запись, 16.12.2026 23:59"; empty when none is marked
    QStringList recentHeader;
    QList<QStringList> recentRows; // kReportRows at most, the reported entry first
    QString dueLine;               // reportDueLine()
    QStringList bands;             // reportBandLines()
    QString clinic;                // "Учреждение: …"; empty when not given
    QString printed; // "Дата печати: 16.12.2026", or a blank to fill in by hand
    QString doctor;  // "Врач: …", or a line to write the name on
};

ReportText reportText(const ReportContent& content);

} // namespace kelvora::journal
