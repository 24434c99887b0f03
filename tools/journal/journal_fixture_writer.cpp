// Writes the journals of every schema version this program has written into the folder named
// on the command line, as tests/journal/fixtures holds them ("journal-v1.sqlite",
// "journal-v2.sqlite", "journal-v3.sqlite"): each with the tables, the marks and the write-ahead
// log mode that version made, and six entries of three people, both sexes. Version 1 kept the
// names as typed (blanks around them, an empty one); version 2 keeps the trimmed person;
// version 3 keeps two of the people's details beside their entries.
//
// Run once when a schema version is added, and the new file committed; the files of older
// versions are never written again, so that they stay what those versions wrote. Each
// version's statements are written out here as that version ran them: never edit them.
//
//   journal_fixture_writer FOLDER [VERSION]
//
// With VERSION "server-N" it writes the server's journal of schema version N instead
// ("server_vN.sql": the statements that make it, as that version made its tables, and the
// entries and details of FOLDER/journal-v3.sqlite, ids and all), which a test loads into a
// database of its own.
#include "EntryLine.h"
#include "assessment/InputValues.h"
#include "journal/store/JournalEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>
#include <QVariant>

#include <cstdio>
#include <random>

using kelvora::journal::Entry;

namespace {

// Version 1's tables and marks (its step 0 → 1).
const QStringList kVersion1{QStringLiteral("CREATE TABLE entries ("
                                           " id INTEGER PRIMARY KEY,"
                                           " person TEXT NOT NULL,"
                                           " taken_utc_ms INTEGER NOT NULL,"
                                           " utc_offset_s INTEGER NOT NULL,"
                                           " sex INTEGER NOT NULL,"
                                           " age INTEGER NOT NULL,"
                                           " body_mass INTEGER NOT NULL,"
                                           " systolic INTEGER NOT NULL,"
                                           " diastolic INTEGER NOT NULL,"
                                           " breath_hold INTEGER NOT NULL,"
                                           " balance INTEGER NOT NULL,"
                                           " answers TEXT NOT NULL,"
                                           " health INTEGER NOT NULL,"
                                           " calendar_age INTEGER NOT NULL,"
                                           " due_age INTEGER NOT NULL,"
                                           " biological_age INTEGER NOT NULL,"
                                           " difference INTEGER NOT NULL,"
                                           " grade INTEGER NOT NULL,"
                                           " score INTEGER NOT NULL,"
                                           " conclusion TEXT NOT NULL,"
                                           " version TEXT NOT NULL)"),
                            QStringLiteral("CREATE INDEX entries_by_person"
                                           " ON entries (person, taken_utc_ms DESC, id DESC)"),
                            QStringLiteral("PRAGMA application_id = 1266043506")};

// Version 3's table of the people's details (its step 2 → 3, after version 2's, which changed
// no table).
const QStringList kVersion3{QStringLiteral("CREATE TABLE people ("
                                           " person TEXT NOT NULL PRIMARY KEY,"
                                           " birth_date TEXT NOT NULL,"
                                           " record_number TEXT NOT NULL)")};

// The details version 3 keeps: a date of birth and a record number, and a record number alone.
const QList<QStringList> kPeople{
    {QStringLiteral("Анна"), QStringLiteral("1979-03-05"), QStringLiteral("А-1024/19")},
    {QStringLiteral("Петров П."), QStringLiteral(""), QStringLiteral("77 321")},
};

// The names as typed into version 1, and as version 2 keeps them.
const QList<QPair<QString, QString>> kNames{
    {QStringLiteral("Петров П."), QStringLiteral("Петров П.")},
    {QStringLiteral("Петров П. "), QStringLiteral("Петров П.")},
    {QStringLiteral("\tАнна") + QChar(0x00A0), QStringLiteral("Анна")},
    {QStringLiteral("Анна"), QStringLiteral("Анна")},
    {QStringLiteral(""), QStringLiteral("Без имени")}, // an empty text, not NULL
    {QStringLiteral("Без имени"), QStringLiteral("Без имени")},
};

bool write(const QString& path, int version) {
    QFile::remove(path);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("w"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        const auto run = [&](const QString& sql) {
            if (ok && !q.exec(sql)) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
                ok = false;
            }
        };
        run(QStringLiteral("PRAGMA journal_mode=WAL"));
        for (const QString& sql : kVersion1) {
            run(sql);
        }
        if (version >= 3) {
            for (const QString& sql : kVersion3) {
                run(sql);
            }
            for (const QStringList& person : kPeople) {
                q.prepare(QStringLiteral("INSERT INTO people VALUES (?, ?, ?)"));
                for (const QString& field : person) {
                    q.addBindValue(field);
                }
                if (ok && !q.exec()) {
                    std::fprintf(stderr, "people: %s\n", qPrintable(q.lastError().text()));
                    ok = false;
                }
            }
        }
        std::mt19937 random(20261218);
        for (int i = 0; ok && i < kNames.size(); ++i) {
            const kelvora::assessment::InputValues in = randomInputs(random);
            const Entry e = kelvora::journal::makeEntry(
                QStringLiteral("x"), in,
                kelvora::Calculate(kelvora::assessment::assessmentInputs(in)),
                QDateTime(QDate(2025, 3, 1 + 4 * i), QTime(9, 30, 15, 250), QTimeZone::utc()));
            QString answers;
            for (bool a : in.answers) {
                answers += a ? QLatin1Char('1') : QLatin1Char('0');
            }
            q.prepare(QStringLiteral("INSERT INTO entries VALUES"
                                     " (NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                                     " ?, ?, ?)"));
            q.addBindValue(version == 1 ? kNames[i].first : kNames[i].second);
            q.addBindValue(e.takenUtc.toMSecsSinceEpoch());
            q.addBindValue(i % 2 ? 3 * 3600 : -(9 * 3600 + 30 * 60));
            q.addBindValue(in.sex == kelvora::Sex::Female ? 1 : 0);
            for (int value : in.sliders) {
                q.addBindValue(value);
            }
            q.addBindValue(answers);
            q.addBindValue(in.health);
            q.addBindValue(e.calendarAge);
            q.addBindValue(static_cast<qint64>(e.dueAge.raw()));
            q.addBindValue(static_cast<qint64>(e.biologicalAge.raw()));
            q.addBindValue(static_cast<qint64>(e.difference.raw()));
            q.addBindValue(e.grade);
            q.addBindValue(e.score);
            q.addBindValue(e.conclusion);
            q.addBindValue(version == 1   ? QStringLiteral("1.0.0")
                           : version == 2 ? QStringLiteral("1.1.0")
                                          : QStringLiteral("2.2.80"));
            if (!q.exec()) {
                std::fprintf(stderr, "insert: %s\n", qPrintable(q.lastError().text()));
                ok = false;
            }
        }
        run(QStringLiteral("PRAGMA user_version = %1").arg(version));
        run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("w"));
    return ok;
}

// The server's version 1, as setupServer() made it (its step 0 → 1).
const QStringList kServerVersion1{
    QStringLiteral("CREATE SCHEMA IF NOT EXISTS kelvora"),
    QStringLiteral("CREATE TABLE kelvora.journal_schema (version integer NOT NULL)"),
    QStringLiteral("INSERT INTO kelvora.journal_schema (version) VALUES (0)"),
    QStringLiteral("CREATE TABLE kelvora.journal_changes ("
                   " id integer PRIMARY KEY CHECK (id = 1),"
                   " change bigint NOT NULL)"),
    QStringLiteral("INSERT INTO kelvora.journal_changes (id, change) VALUES (1, 0)"),
    QStringLiteral("CREATE TABLE kelvora.entries ("
                   " id bigserial PRIMARY KEY,"
                   " person text NOT NULL,"
                   " taken_utc_ms bigint NOT NULL,"
                   " utc_offset_s integer NOT NULL,"
                   " sex integer NOT NULL,"
                   " age integer NOT NULL,"
                   " body_mass integer NOT NULL,"
                   " systolic integer NOT NULL,"
                   " diastolic integer NOT NULL,"
                   " breath_hold integer NOT NULL,"
                   " balance integer NOT NULL,"
                   " answers text NOT NULL,"
                   " health integer NOT NULL,"
                   " calendar_age integer NOT NULL,"
                   " due_age bigint NOT NULL,"
                   " biological_age bigint NOT NULL,"
                   " difference bigint NOT NULL,"
                   " grade integer NOT NULL,"
                   " score integer NOT NULL,"
                   " conclusion text NOT NULL,"
                   " version text NOT NULL,"
                   " CONSTRAINT entries_identity UNIQUE (person, taken_utc_ms, sex, age,"
                   "  body_mass, systolic, diastolic, breath_hold, balance, answers, health))"),
    QStringLiteral("CREATE INDEX entries_by_person"
                   " ON kelvora.entries (person, taken_utc_ms DESC, id DESC)"),
    QStringLiteral("CREATE TABLE kelvora.people ("
                   " person text PRIMARY KEY,"
                   " birth_date text NOT NULL,"
                   " record_number text NOT NULL)"),
    QStringLiteral("UPDATE kelvora.journal_schema SET version = 1")};

// A value as an SQL literal: a number bare, a text quoted.
QString literal(const QVariant& value) {
    if (value.typeId() == QMetaType::QString) {
        return QLatin1Char('\'') +
               value.toString().replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    }
    return value.toString();
}

// The server's journal of `version` with the entries and details of the file journal `from`.
bool writeServer(const QString& path, const QString& from, int version) {
    if (version != 1) {
        std::fprintf(stderr, "no server version %d\n", version);
        return false;
    }
    QStringList sql{QStringLiteral("-- The journal as the server's version %1 keeps it, with the "
                                   "entries and details of journal-v3.sqlite.")
                        .arg(version)};
    for (const QString& statement : kServerVersion1) {
        sql << statement + QLatin1Char(';');
    }
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("r"));
        db.setDatabaseName(from);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        ok = db.open();
        QSqlQuery q(db);
        for (const QString& table : {QStringLiteral("entries"), QStringLiteral("people")}) {
            ok = ok && q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));
            while (ok && q.next()) {
                QStringList values;
                for (int i = 0; i < q.record().count(); ++i) {
                    values << literal(q.value(i));
                }
                sql << QStringLiteral("INSERT INTO kelvora.%1 VALUES (%2);")
                           .arg(table, values.join(QStringLiteral(", ")));
            }
        }
        if (!ok) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(from), qPrintable(q.lastError().text()));
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("r"));
    sql << QStringLiteral("SELECT setval('kelvora.entries_id_seq', (SELECT max(id) FROM "
                          "kelvora.entries));");
    QFile out(path);
    if (!ok || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    out.write((sql.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return out.flush();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: journal_fixture_writer FOLDER [VERSION]\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (argc > 2 && QByteArray(argv[2]).startsWith("server-")) {
        const QString path =
            folder.filePath(QStringLiteral("server_v%1.sql").arg(QString::fromLatin1(argv[2] + 7)));
        if (!writeServer(path, folder.filePath(QStringLiteral("journal-v3.sqlite")),
                         std::atoi(argv[2] + 7))) {
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
        return 0;
    }
    for (int version = 1; version <= 3; ++version) {
        if (argc > 2 && std::atoi(argv[2]) != version) {
            continue;
        }
        const QString path = folder.filePath(QStringLiteral("journal-v%1.sqlite").arg(version));
        if (!write(path, version)) {
            return 1;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return 0;
}
