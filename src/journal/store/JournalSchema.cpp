#include "journal/store/JournalSchema.h"

#include "journal/store/JournalEntry.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace kelvora::journal {

namespace {

// Step 1 → 2: every entry under the person its name stands for (personName()), so that names
// stored with blanks around them join the person without them; a blank name joins
// unnamedPerson().
bool joinTrimmedNames(QSqlDatabase& db, QSqlError& error) {
    QStringList names;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT DISTINCT person FROM entries"))) {
            error = q.lastError();
            return false;
        }
        while (q.next()) {
            names << q.value(0).toString();
        }
        if (q.lastError().isValid()) {
            error = q.lastError();
            return false;
        }
    }
    QSqlQuery update(db);
    update.prepare(QStringLiteral("UPDATE entries SET person = ? WHERE person = ?"));
    for (const QString& name : names) {
        QString person = personName(name);
        if (person.isEmpty()) {
            person = unnamedPerson();
        }
        if (person == name) {
            continue;
        }
        update.addBindValue(person);
        update.addBindValue(name);
        if (!update.exec()) {
            error = update.lastError();
            return false;
        }
    }
    return true;
}

// The schema after each step, from a database in memory that the steps build from nothing:
// element i is version i + 1's.
QList<QStringList> stepSchemas() {
    static QAtomicInteger<quint64> counter;
    const QString name =
        QStringLiteral("kelvora-journal-schema-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
    QList<QStringList> schemas;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (db.open()) {
            for (const MigrationStep& step : migrationSteps()) {
                bool ok = true;
                {
                    QSqlQuery q(db);
                    for (const QString& sql : step.sql) {
                        ok = ok && q.exec(sql);
                    }
                }
                QSqlError error;
                ok = ok && (!step.code || step.code(db, error));
                QStringList schema;
                {
                    QSqlQuery q(db);
                    ok = ok && readSchema(q, &schema);
                }
                if (!ok) {
                    qWarning("The journal's schema steps cannot be run: %s",
                             qPrintable(db.lastError().text()));
                    schemas.clear();
                    break;
                }
                schemas.append(schema);
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return schemas;
}

} // namespace

const QList<MigrationStep>& migrationSteps() {
    static const QList<MigrationStep> steps{
        // 0 → 1: the entries, and the index that reads one person's entries newest first.
        {{QStringLiteral("CREATE TABLE entries ("
                         " id INTEGER PRIMARY KEY,"
                         " person TEXT NOT NULL,"
                         " taken_utc_ms INTEGER NOT NULL," // milliseconds since 1970, UTC
                         " utc_offset_s INTEGER NOT NULL," // local offset at that moment
                         " sex INTEGER NOT NULL,"          // 0 male, 1 female
                         " age INTEGER NOT NULL,"          // the six sliders in their units
                         " body_mass INTEGER NOT NULL,"
                         " systolic INTEGER NOT NULL," // tens of mmHg, as the slider holds it
                         " diastolic INTEGER NOT NULL,"
                         " breath_hold INTEGER NOT NULL,"
                         " balance INTEGER NOT NULL,"
                         " answers TEXT NOT NULL," // 27 characters '0' or '1'
                         " health INTEGER NOT NULL,"
                         " calendar_age INTEGER NOT NULL,"
                         " due_age INTEGER NOT NULL," // ten-thousandths of a year
                         " biological_age INTEGER NOT NULL,"
                         " difference INTEGER NOT NULL,"
                         " grade INTEGER NOT NULL,"
                         " score INTEGER NOT NULL,"
                         " conclusion TEXT NOT NULL,"
                         " version TEXT NOT NULL)"),
          QStringLiteral("CREATE INDEX entries_by_person"
                         " ON entries (person, taken_utc_ms DESC, id DESC)"),
          QStringLiteral("PRAGMA application_id = %1").arg(kJournalApplicationId)}},
        // 1 → 2: the person is the trimmed name.
        {{}, joinTrimmedNames},
        // 2 → 3: a person's details for the report, one row for each person who has any.
        {{QStringLiteral("CREATE TABLE people ("
                         " person TEXT NOT NULL PRIMARY KEY," // a name as the entries hold it
                         " birth_date TEXT NOT NULL,"         // yyyy-MM-dd, '' when not given
                         " record_number TEXT NOT NULL)")}},  // '' when not given
    };
    return steps;
}

QStringList knownSchema(int version) {
    // Built once, by whichever thread asks first.
    static const QList<QStringList> schemas = stepSchemas();
    return version >= 1 && version <= schemas.size() ? schemas[version - 1] : QStringList();
}

bool readSchema(QSqlQuery& q, QStringList* schema) {
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"))) {
        return false;
    }
    QStringList rows;
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < 4; ++i) {
            fields << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        }
        rows << fields.join(QChar(0x1F));
    }
    if (q.lastError().isValid()) {
        return false;
    }
    rows.sort();
    *schema = rows;
    return true;
}

} // namespace kelvora::journal
