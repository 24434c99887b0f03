#pragma once

#include "journal/JournalEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kelvora::journal {

// Entries as a table for spreadsheets set up for Russian: UTF-8 with a byte order mark,
// ';' between fields, CR LF line ends, decimal commas, ISO 8601 dates with the recorded
// offset, RFC 4180 quoting, and a header row that names each column with its unit. Every
// input and every output of each entry is a column.
//
// Text fields are always quoted; one that begins with '=', '+', '-', '@', a tab or a CR
// gets an apostrophe in front, so that no spreadsheet runs it as a formula. Numbers are
// written bare, so they stay numbers.
QByteArray toCsv(const QList<Entry>& entries);

// Writes toCsv(entries) to `path` at once or not at all (the file is replaced only when the
// whole table is on disk). On failure returns false and sets *error.
bool writeCsv(const QString& path, const QList<Entry>& entries, QString* error = nullptr);

} // namespace kelvora::journal
