#pragma once

#include "journal/store/Journal.h"
#include "journal/store/JournalEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kelvora::journal {

// Entries as a table for spreadsheets set up for Russian: UTF-8 with a byte order mark,
// ';' between fields, CR LF line ends, decimal commas, RFC 4180 quoting, and a header row
// that names each column with its unit. Every input and every output of each entry is a
// column. The moment is the local date and time it was recorded in, "dd.MM.yyyy HH:mm:ss"
// (a date and time to a Russian spreadsheet), and that moment's offset from UTC in a column
// of its own ("UTC+03:00").
//
// Text fields are always quoted; one whose first character past any leading blanks (spaces,
// tabs, no-break spaces, line breaks, byte order marks) is '=', '+', '-', '@', their
// full-width forms or the minus sign U+2212, or that begins with a tab or a CR, gets an
// apostrophe in front, so that no spreadsheet runs it as a formula; so does one that would
// read as guarded ("'=1"), so that the apostrophe can always be taken off again. Numbers are
// written bare, so they stay numbers; an input the calculation did not use is marked as the report
// marks it (see markedUnused()). Four columns near the end say what changed since the same
// person's previous entry among `entries`: the exact change of the biological age, the due
// age and their difference, and the parts in words ("Давление 130 / 85 → 120 / 80: −2,2;
// …"); they are empty for a person's first entry. After them, added later and so last, the
// milliseconds of the moment (0–999), which make the moment whole again when the table is
// read back (see CsvImport.h); an offset with seconds gets them too ("UTC+02:30:17").
QByteArray toCsv(const QList<Entry>& entries);

// The header's titles, unquoted, in the order of the columns.
QStringList csvHeader();
// A text field's value with the formula guard (an apostrophe in front) where it needs one, and
// the other way: the value of a field as written, the guard taken off. unguardedText(
// guardedText(s)) is s for every s.
QString guardedText(const QString& s);
QString unguardedText(const QString& field);
// The version field's text for a version ("Quelt Kelvora 2.2.80"), and the text of an input
// the calculation did not use ("68 (не учитывается)").
QString versionText(const QString& version);
QString unusedText(int value);

// Every person's entries for one table: the people in the journal's order, each person's
// entries in the order of the one-person export (newest first).
QList<Entry> everyonesEntries(const Journal& journal);

// Writes toCsv(entries) to `path` at once or not at all (the file is replaced only when the
// whole table is in the new file; see writeWholeFile()), the user's alone. On failure returns
// false and sets *error to the cause in Russian.
bool writeCsv(const QString& path, const QList<Entry>& entries, QString* error = nullptr);

} // namespace kelvora::journal
