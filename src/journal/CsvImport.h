#pragma once

#include "journal/JournalEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace kelvora::journal {

// What reading a journal table gave: every entry in the file's order, or, when the file is
// not such a table or is damaged, no entries and what is wrong where.
struct CsvReading {
    QList<Entry> entries;
    // "Строка 17: …" (the line as a text editor counts it, the header being line 1); empty
    // when the whole file was read.
    QString error;
    bool cancelled = false; // the progress callback asked to stop
    bool ok() const { return error.isEmpty() && !cancelled; }
};

// Called now and then while a table is read, with how far it has got (done of total); returns
// false to stop reading.
using CsvProgress = std::function<bool(qint64 done, qint64 total)>;

// Reads the table toCsv() writes, of one person or everyone, back into entries: every stored
// field, the moment to the millisecond with the offset it was recorded in. Quoting, the
// formula guard and the marks of unused inputs are undone; the columns of what changed since
// the previous entry are worked out from the entries and are not read. A table of an earlier
// version, without the last column of milliseconds, reads with the milliseconds 0.
//
// Exactly that table is read: the header must be the one toCsv() writes, every record must
// have its fields, end in CR LF and hold well-formed values (digits where digits belong, a
// date of the years 1 to 9999, an offset within ±14:00); otherwise nothing is read and
// `error` says where the first fault is.
CsvReading fromCsv(const QByteArray& bytes, const CsvProgress& progress = {});
// The same for the file at `path`; a file that cannot be read is an error too.
CsvReading readCsv(const QString& path, const CsvProgress& progress = {});

} // namespace kelvora::journal
