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
#include "EntryLine.h"
#include "assessment/InputValues.h"
#include "journal/store/JournalEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: journal_fixture_writer FOLDER [VERSION]\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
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
