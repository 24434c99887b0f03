#pragma once

#include "journal/ReportContent.h"

#include <QString>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace kelvora::journal {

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
