#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

namespace kelvora::journal {

// Marks a file as this program's journal (PRAGMA application_id, "KvJr").
constexpr qint32 kJournalApplicationId = 0x4B764A72;

// One step of the journal's schema: its SQL statements, then its code where it has any.
struct MigrationStep {
    QStringList sql;
    bool (*code)(QSqlDatabase& db, QSqlError& error) = nullptr;
};

// The schema, one step per version: step i takes a journal of version i to version i + 1.
// Each step runs in one transaction together with the new PRAGMA user_version, so a journal
// is always at one whole version. Add a step for every change; never edit one.
const QList<MigrationStep>& migrationSteps();

// The schema as a journal of `version` holds it: every table, index, view and trigger (with
// its SQL text) that a new journal taken to that version by migrationSteps() has, as
// readSchema() reads them. Empty for a version the steps do not reach.
QStringList knownSchema(int version);

// The schema of the database `q` runs on (its sqlite_master), sorted; false when it cannot be
// read.
bool readSchema(QSqlQuery& q, QStringList* schema);

} // namespace kelvora::journal
