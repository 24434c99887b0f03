#pragma once

#include "journal/store/Journal.h"
#include "journal/store/JournalEntry.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace kelvora::journal {

// The journal's queries, shared by its two engines: the same tables on SQLite and on
// PostgreSQL. The reads stand alone; the changes run inside the caller's transaction and
// return false either with `error` set (the statement failed) or with `error` left invalid
// (nothing to do: the entry or person named is not there, or the entry is there already).
// Where SQL differs (how an added row's id comes back) or a server would be asked once an
// entry (adding or moving many), the engine picks its own statement.
class JournalRecords {
public:
    enum class Engine { Sqlite, Postgres };

    JournalRecords(QSqlDatabase& db, Engine engine) : db_(db), engine_(engine) {}

    // The people with entries, sorted for the user's locale.
    QSqlError people(QStringList* names) const;
    // personName(person)'s entries, newest first (the same moment: the later recorded first).
    QSqlError entries(const QString& person, QList<Entry>* list) const;
    QSqlError details(const QString& person, PersonDetails* details) const;

    // Each entry's person must be personName()'s already. `ids` get the ids in the list's order.
    // On a server, false with no error when one is there already (its identity is unique).
    bool insertAll(const QList<Entry>& entries, QList<qint64>* ids, QSqlError& error);
    // addMissing()'s work: the entries not there, stored last to first; ids 0 for the others.
    // `progress` returning false sets `cancelled` and stops.
    bool insertMissing(const QList<Entry>& entries, QList<qint64>* ids, Journal::Added* added,
                       const Journal::Progress& progress, bool* cancelled, QSqlError& error);
    bool remove(qint64 id, QSqlError& error);
    bool rename(const QString& source, const QString& target, QSqlError& error);
    bool moveEntry(qint64 id, const QString& target, QSqlError& error);
    // False with no error and `*missing` the first id that is gone or not `source`'s.
    bool moveEntries(const QList<qint64>& ids, const QString& source, const QString& target,
                     const QList<Journal::DetailsOf>& details, qint64* missing, QSqlError& error);
    // False with no error when the entry is there already. `*id` the id it got.
    bool putBack(const Entry& entry, const PersonDetails& details, qint64* id, QSqlError& error);
    // `details` kept for `person`, exactly (empty ones take away what was kept).
    bool keepDetails(const QString& person, const PersonDetails& details, QSqlError& error);
    // On a server: each person's details filled in from `details` where the journal lacks
    // them, a batch of people a statement. A date of birth or a record number kept already
    // stays, a missing one is taken. Each name must be personName()'s already, each once.
    bool fillDetails(const QList<Journal::DetailsOf>& details, QSqlError& error);

    // Runs `sql` with `values` bound; the rows it changed, or -1 with `error` set.
    int run(const QString& sql, const QVariantList& values, QSqlError& error);

private:
    bool carryDetails(const QString& from, const QString& to, QSqlError& error);
    bool hasEntries(const QString& person, bool* has, QSqlError& error);
    bool personOfEntry(qint64 id, QString* person, QSqlError& error);
    // The server's way: entries [from, to) in one statement, in the list's order or last to
    // first; those there already (or earlier in it) are skipped, their ids 0.
    bool insertBatch(const QList<Entry>& entries, qsizetype from, qsizetype to, bool lastFirst,
                     QList<qint64>* ids, QSqlError& error);

    QSqlDatabase& db_;
    Engine engine_;
};

// The key of an entry's identity: its person, moment to the millisecond and inputs.
QString entryIdentity(const Entry& entry);

} // namespace kelvora::journal
