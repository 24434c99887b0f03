#pragma once

#include "journal/store/Journal.h"
#include "journal/store/JournalEntry.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <functional>

namespace kelvora::journal {

// What reading a journal table gave: every entry in the file's order, or, when the file is
// not such a table or is damaged, no entries and what is wrong where.
struct CsvReading {
    QList<Entry> entries;
    // "Строка 17: …" (the line as a text editor counts it, the header being line 1), or
    // "Файл обрезан: …"; empty when the whole file was read.
    QString error;
    // The entries whose time the file gives without seconds (their indexes, ascending).
    QList<qsizetype> withoutSeconds;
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
// The same table as a spreadsheet saves it back reads too: records ending in LF or CR LF,
// with or without the byte order mark, fields quoted or not, line breaks inside a text as LF
// or CR LF, trailing blank lines; dates with a two- or four-digit year, one- or two-digit day,
// month and hour, and the time with or without seconds ("2.3.25 9:05"); results with fewer
// decimals ("37,635" for "37,6350"). A two-digit year is the latest year ending in those digits
// that is not after next year by `today` (in 2026: 00–27 are 2000–2027, 28–99 are 1928–1999;
// next year, since a moment's local date may be a day ahead of the reader's). A time without
// seconds is the whole minute: the milliseconds column is then not read.
//
// The results are not taken on trust: each entry's are calculated again from its inputs, and
// the entry gets the calculated ones. A result the file holds must be the calculated one as
// far as the file gives it: a number rounded to the decimals it has (within half a unit of its
// last decimal, so that "37,64" and "37,63" both stand for 37,635, and "37,6350" only for
// itself), the score and the grade exactly, the conclusion as text (line breaks as LF or CR
// LF). A result field left empty is not checked. An entry whose result is another is refused
// like a damaged one, naming its line and both values ("Строка 7: биологический возраст 43,90
// не соответствует данным (53,90)").
//
// Otherwise exactly that table is read: the header must be the one toCsv() writes, every
// record must have its fields, end in a line end and hold well-formed values (digits where
// digits belong, a date of the years 1 to 9999, an offset within ±14:00); if not, nothing is
// read and `error` says where the first fault is, in words for the user. A last record
// without its line end, or ending inside a quoted field, is a file cut short ("Файл обрезан:
// последняя запись неполная (строка 6)", the line where that record starts). An invalid
// `today` is the current local date.
CsvReading fromCsv(const QByteArray& bytes, const CsvProgress& progress = {},
                   const QDate& today = QDate());
// The same for the file at `path`; a file that cannot be read is an error too.
CsvReading readCsv(const QString& path, const CsvProgress& progress = {});

// An entry read without seconds stands for a moment anywhere in its minute: where `journal`
// holds an entry of the same person (personName()) with the same inputs within that minute,
// the read entry takes that entry's moment and offset, so that addMissing()
// counts it as there already instead of adding it again. Entries with seconds are left alone.
void matchWholeMinutes(CsvReading& reading, const Journal& journal);

} // namespace kelvora::journal
