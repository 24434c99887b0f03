#pragma once

#include "assessment/InputValues.h"
#include "journal/TrendChart.h"

#include <QDateTime>
#include <QList>
#include <QString>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace kelvora::journal {

// What the one-page report shows: one result with every input, and the person's trend.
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
    QList<TrendPoint> trend; // the chart is drawn when it has two points or more
};

// The report as lines of text, in the order the page shows them (for checks and for the
// page's own layout): the inputs' captions and values.
QList<QPair<QString, QString>> reportInputRows(const assessment::InputValues& inputs);
QStringList reportStatements(const assessment::InputValues& inputs);

// Lays the report out on one page of the painter's device (A4 is what the program sets up),
// text in the program's own font, the chart as vectors.
void paintReport(QPainter& painter, QPagedPaintDevice& device, const ReportContent& content);

// Writes the report as a one-page A4 PDF, atomically: the file appears complete or not at
// all. Returns false with a Russian reason in `error` when it cannot.
bool writeReportPdf(const QString& path, const ReportContent& content, QString* error = nullptr);

// Prints the report on a printer the caller has set up (the print dialog's choice).
bool printReport(QPrinter& printer, const ReportContent& content);

} // namespace kelvora::journal
