#pragma once

#include "Fixed4.h"
#include "assessment/InputValues.h"
#include "journal/TrendPlot.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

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

// Lays the report out on one page of the painter's device (A4 is what the program sets up),
// text in the program's own font, the chart as vectors.
void paintReport(QPainter& painter, QPagedPaintDevice& device, const ReportContent& content);

// Writes the report as a one-page A4 PDF, atomically: the file appears complete or not at
// all (see writeWholeFile()), the user's alone. Returns false with a Russian reason in
// `error` when it cannot.
bool writeReportPdf(const QString& path, const ReportContent& content, QString* error = nullptr);

// Prints the report on a printer the caller has set up (the print dialog's choice).
bool printReport(QPrinter& printer, const ReportContent& content);

} // namespace kelvora::journal
