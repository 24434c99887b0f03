// The journal's copies: the daily copy and the last seven kept, a copy before the schema
// changes (from the journals of every schema version ever written, tests/journal/fixtures),
// and restoring the journal from a copy.
#include "JournalFixture.h"

#include "journal/store/CsvExport.h"
#include "journal/store/JournalCopies.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

using kelvora::journal::ClockScript;
using kelvora::journal::CopyKind;
using kelvora::journal::CopyReadLimit;
using kelvora::journal::DailyCopier;
using kelvora::journal::Entry;
using kelvora::journal::everyonesEntries;
using kelvora::journal::journalCopies;
using kelvora::journal::JournalCopy;
using kelvora::journal::JournalStore;
using kelvora::journal::PersonDetails;

namespace {

QFileDevice::Permissions ownerOnly() {
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
           QFileDevice::WriteUser;
}

QDateTime local(int day, int hour, int minute = 0) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, 30));
}

// Every row of a database file as text, its schema version first, read through a connection
// that changes nothing: one that reads the file alone, or with `live` one that reads the log
// of a journal in use too.
QStringList rawRows(const QString& path, bool live = false) {
    QStringList rows;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
        db.setDatabaseName(live ? path : QStringLiteral("file:%1?immutable=1").arg(path));
        db.setConnectOptions(live ? QStringLiteral("QSQLITE_OPEN_READONLY")
                                  : QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
        rows << q.value(0).toString();
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM entries ORDER BY id")));
        while (q.next()) {
            QStringList fields;
            for (int i = 0; i < q.record().count(); ++i) {
                fields << q.value(i).toString();
            }
            rows << fields.join(QLatin1Char('|'));
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rows"));
    return rows;
}

// Sets when the file system says the file at `path` was last written.
bool setWritten(const QString& path, const QDateTime& when) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

// Runs `sql` on the database at `path` through a plain connection of its own.
void runSql(const QString& path, const QStringList& sql) {
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plant"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString& statement : sql) {
            EXPECT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plant"));
}

// The tables, indexes, views and triggers of a database in use, with their SQL.
QStringList schemaRows(const QString& path) {
    QStringList rows;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("schema"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master")));
        while (q.next()) {
            rows << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString() +
                        QLatin1Char(' ') + q.value(2).toString();
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("schema"));
    rows.sort();
    return rows;
}

QStringList lines(const QList<Entry>& entries) {
    QStringList l;
    for (const Entry& e : entries) {
        l << QString::number(e.id) + QLatin1Char('\t') + entryLine(e);
    }
    l.sort();
    return l;
}

} // namespace

class JournalCopiesTest : public JournalTest {
protected:
    void add(JournalStore& store, const QString& person, unsigned seed) {
        Entry e = sample(person, seed, at(1 + static_cast<int>(seed % 28), 9));
        ASSERT_TRUE(store.add(e)) << store.lastError().toStdString();
    }
    QStringList copyNames() const {
        QStringList names;
        for (const JournalCopy& c : journalCopies(journalFile(), false)) {
            names << QFileInfo(c.path).fileName();
        }
        return names;
    }
};

// One daily copy a day, of a journal with entries: a whole database of its own, private to
// the user, named by its time; the newest seven by when they were written stay, and the one
// just made is never the one removed.
TEST_F(JournalCopiesTest, ADailyCopyIsWholeAndPrivateAndTheLastSevenAreKept) {
    JournalStore store;
    ClockScript clock(local(1, 8));
    QString error;
    // Nothing to keep in a journal without entries.
    EXPECT_TRUE(kelvora::journal::writeDailyCopy(journalFile(), clock.now(), &error).isEmpty());
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(copyNames().isEmpty());

    for (int day = 1; day <= 9; ++day) {
        SCOPED_TRACE(day);
        clock.set(local(day, 8, day));
        ASSERT_NO_FATAL_FAILURE(add(store, QStringLiteral("Иван"), static_cast<unsigned>(day)));
        EXPECT_TRUE(kelvora::journal::dailyCopyDue(journalFile(), local(day, 8).date()));
        const QString copy =
            kelvora::journal::writeDailyCopy(journalFile(), local(day, 8, day), &error);
        ASSERT_FALSE(copy.isEmpty()) << error.toStdString();
        EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("journal.sqlite.copy-202612%1-08%2%3")
                                                  .arg(day, 2, 10, QLatin1Char('0'))
                                                  .arg(day, 2, 10, QLatin1Char('0'))
                                                  .arg(30));
        EXPECT_EQ(QFile::permissions(copy), ownerOnly());
        EXPECT_FALSE(kelvora::journal::dailyCopyDue(journalFile(), local(day, 23).date()));
        // The journal's entries as they were, in the copy alone (no log beside it).
        EXPECT_FALSE(QFileInfo::exists(copy + "-wal"));
        EXPECT_EQ(rawRows(copy).mid(1), rawRows(journalFile(), true).mid(1));
        // Written on its day, as far as the file system knows.
        ASSERT_TRUE(setWritten(copy, QDateTime::currentDateTime().addDays(day - 10)));
    }
    const QList<JournalCopy> copies = journalCopies(journalFile());
    ASSERT_EQ(copies.size(), 7);
    for (int i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(copies[i].made, local(9 - i, 8, 9 - i)); // newest first
        EXPECT_EQ(copies[i].entries, 9 - i);
        EXPECT_EQ(copies[i].schemaVersion, JournalStore::schemaVersion());
        EXPECT_EQ(copies[i].kind, CopyKind::Daily);
    }

    // Made twice within one second, both are kept, the second numbered.
    const QString twin = kelvora::journal::writeDailyCopy(journalFile(), local(9, 8, 9), &error);
    EXPECT_EQ(QFileInfo(twin).fileName(), QStringLiteral("journal.sqlite.copy-20261209-080930-2"));
    ASSERT_TRUE(setWritten(twin, QDateTime::currentDateTime().addSecs(-60)));
    // A clock set back: the oldest by its name, the newest by when it was written.
    const QString early = kelvora::journal::writeDailyCopy(journalFile(), local(1, 1), &error);
    ASSERT_FALSE(early.isEmpty()) << error.toStdString();
    const QList<JournalCopy> after = journalCopies(journalFile(), false);
    ASSERT_EQ(after.size(), 7);
    EXPECT_EQ(after[0].path, early);
    EXPECT_EQ(after[1].path, twin);
    EXPECT_EQ(after.back().made, local(5, 8, 5));
    // Nothing else beside the journal: no unfinished copy, no log of a copy.
    for (const QString& name : files()) {
        EXPECT_TRUE(name == "journal.sqlite" || name == "journal.sqlite-wal" ||
                    name == "journal.sqlite-shm" || copyNames().contains(name))
            << name.toStdString();
    }
}

// The daily copier writes the day's copy off the caller's thread, one at a time: the receiver
// hears through its event loop that it is written, and finish() says what it made. Not again
// that day; a receiver gone before the copy is written hears nothing.
TEST_F(JournalCopiesTest, TheDailyCopierWritesOnAThreadAndTellsTheReceiver) {
    JournalStore store;
    ASSERT_NO_FATAL_FAILURE(add(store, QStringLiteral("Иван"), 1));
    DailyCopier copier;
    QObject receiver;
    int heard = 0;
    std::optional<DailyCopier::Outcome> outcome;
    ASSERT_TRUE(copier.start(journalFile(), local(3, 8), &receiver, [&] {
        ++heard;
        outcome = copier.finish();
    }));
    EXPECT_TRUE(copier.running());
    EXPECT_FALSE(copier.start(journalFile(), local(4, 8), &receiver, [] {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard > 0; }, 60000));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->error.isEmpty()) << outcome->error.toStdString();
    EXPECT_EQ(QFileInfo(outcome->path).fileName(),
              QStringLiteral("journal.sqlite.copy-20261203-080030"));
    EXPECT_EQ(rawRows(outcome->path).mid(1), rawRows(journalFile(), true).mid(1));
    EXPECT_FALSE(copier.running());
    EXPECT_FALSE(copier.finish().has_value());

    EXPECT_FALSE(copier.start(journalFile(), local(3, 23), &receiver, [] {}));
    {
        auto gone = std::make_unique<QObject>();
        ASSERT_TRUE(copier.start(journalFile(), local(4, 8), gone.get(), [&] { ++heard; }));
        gone.reset();
        const std::optional<DailyCopier::Outcome> next = copier.finish();
        ASSERT_TRUE(next.has_value());
        EXPECT_EQ(QFileInfo(next->path).fileName(),
                  QStringLiteral("journal.sqlite.copy-20261204-080030"));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, 1);
}

// The journals of every schema version ever written open as today's: every entry and field
// kept, the names trimmed from version 2 on, the people's details kept from version 3 on (and
// none before it), and before any change of the schema a copy of the journal as it was,
// holding the older version.
TEST_F(JournalCopiesTest, AJournalOfEverySchemaVersionOpensAsTodaysAfterACopy) {
    struct Case {
        int version;
        bool upgraded;
    };
    ASSERT_EQ(JournalStore::schemaVersion(), 3) << "a new version needs its fixture and case";
    const QStringList people{QStringLiteral("Анна"), QStringLiteral("Без имени"),
                             QStringLiteral("Петров П.")};
    // The details the version 3 fixture holds.
    const QList<PersonDetails> details{
        {QDate(1979, 3, 5), QStringLiteral("А-1024/19")}, {}, {QDate(), QStringLiteral("77 321")}};
    for (const Case& c : {Case{1, true}, Case{2, true}, Case{3, false}}) {
        SCOPED_TRACE(c.version);
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
        const QString fixture =
            QStringLiteral(KELVORA_JOURNAL_FIXTURES "/journal-v%1.sqlite").arg(c.version);
        ASSERT_TRUE(QFile::copy(fixture, journalFile()));
        QFile::setPermissions(journalFile(), ownerOnly());
        const QStringList before = rawRows(journalFile());
        ASSERT_EQ(before.size(), 7);
        ASSERT_EQ(before[0], QString::number(c.version));

        ClockScript clock(local(18, 2, 15));
        QList<Entry> read;
        {
            JournalStore store;
            ASSERT_EQ(store.state(), JournalStore::State::Ok) << store.lastError().toStdString();
            EXPECT_EQ(store.people(), people);
            read = everyonesEntries(store);
            EXPECT_EQ(read.size(), 6);
            for (qsizetype i = 0; i < people.size(); ++i) {
                EXPECT_EQ(store.details(people[i]), c.version >= 3 ? details[i] : PersonDetails())
                    << people[i].toStdString();
            }
            // Written to as today's journal.
            ASSERT_NO_FATAL_FAILURE(add(store, QStringLiteral("Анна"), 30));
        }
        // Every field as the fixture holds it, but the name, which is the trimmed person.
        QStringList expected = before.mid(1);
        for (QString& row : expected) {
            QStringList fields = row.split(QLatin1Char('|'));
            fields[1] = kelvora::journal::personName(fields[1]);
            if (fields[1].isEmpty()) {
                fields[1] = kelvora::journal::unnamedPerson();
            }
            row = fields.join(QLatin1Char('|'));
        }
        const QStringList after = rawRows(journalFile());
        EXPECT_EQ(after[0], QString::number(JournalStore::schemaVersion()));
        EXPECT_EQ(after.mid(1, 6), expected);

        const QList<JournalCopy> copies = journalCopies(journalFile());
        if (!c.upgraded) {
            EXPECT_TRUE(copies.isEmpty());
            continue;
        }
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(QFileInfo(copies[0].path).fileName(),
                  QStringLiteral("journal.sqlite.copy-20261218-021530-before-upgrade"));
        EXPECT_EQ(copies[0].kind, CopyKind::BeforeUpgrade);
        EXPECT_EQ(copies[0].schemaVersion, c.version);
        EXPECT_EQ(QFile::permissions(copies[0].path), ownerOnly());
        EXPECT_EQ(rawRows(copies[0].path), before); // taken before the schema changed

        // Restored, the older copy is upgraded again, after a copy of its own.
        clock.set(local(18, 3));
        JournalStore store;
        ASSERT_FALSE(store.restoreFrom(copies[0].path).isEmpty())
            << store.lastError().toStdString();
        EXPECT_EQ(lines(everyonesEntries(store)), lines(read));
        EXPECT_EQ(journalCopies(journalFile()).size(), 3);
    }
}

// A journal whose copy cannot be made before its schema changes is not changed: it stays at
// its version, and says why.
TEST_F(JournalCopiesTest, ASchemaChangeWithoutItsCopyFirstIsNotMade) {
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(KELVORA_JOURNAL_FIXTURES "/journal-v1.sqlite"), journalFile()));
    QFile::setPermissions(journalFile(), ownerOnly());
    const QStringList before = rawRows(journalFile());
    ClockScript clock(local(18, 2, 15));
    // The copy's file cannot be made: a link into a folder that is not there holds its name.
    ASSERT_TRUE(QFile::link(QStringLiteral("no such folder/copy"),
                            folder.filePath(QStringLiteral(
                                "journal.sqlite.copy-20261218-021530-before-upgrade.partial"))));
    {
        JournalStore store;
        EXPECT_EQ(store.state(), JournalStore::State::Unavailable);
        EXPECT_EQ(store.problem(), QStringLiteral("Не удалось сделать копию журнала."));
    }
    EXPECT_EQ(rawRows(journalFile()), before);
}

// Restoring replaces the journal by the copy and keeps the journal it replaced: a sound one
// as a copy of its own, a damaged one as it is. A copy that is not a sound journal of this
// version is refused and the journal left as it was.
TEST_F(JournalCopiesTest, RestoringReplacesTheJournalAndKeepsTheOneReplaced) {
    ClockScript clock(local(5, 9));
    QString copy;
    QList<Entry> saved, later;
    {
        JournalStore store;
        for (unsigned i = 0; i < 3; ++i) {
            ASSERT_NO_FATAL_FAILURE(add(store, QStringLiteral("Анна"), i));
        }
        saved = everyonesEntries(store);
        QString error;
        copy = kelvora::journal::writeDailyCopy(journalFile(), clock.now(), &error);
        ASSERT_FALSE(copy.isEmpty()) << error.toStdString();
        ASSERT_NO_FATAL_FAILURE(add(store, QStringLiteral("Борис"), 7));
        ASSERT_TRUE(store.remove(saved[0].id));
        later = everyonesEntries(store);
    }
    // A journal found damaged only where its pages are read.
    QByteArray damaged = bytes(journalFile());
    for (qsizetype i = 4096; i < damaged.size(); ++i) {
        damaged[i] = static_cast<char>(i * 7);
    }

    // Copies that are no sound journal of this version.
    const auto writeFile = [this](const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        writeBytes(path, bytes);
        return path;
    };
    const QByteArray copyBytes = bytes(copy);
    QByteArray damagedCopy = copyBytes;
    for (qsizetype i = 4096; i < damagedCopy.size(); ++i) {
        damagedCopy[i] = static_cast<char>(i * 7);
    }
    QByteArray newer = copyBytes;
    newer[63] = static_cast<char>(JournalStore::schemaVersion() + 1); // user_version
    struct Bad {
        const char* what;
        QByteArray bytes;
    };
    for (const Bad& bad : {Bad{"text", "name;age\r\n"}, Bad{"damaged pages", damagedCopy},
                           Bad{"a newer version", newer}}) {
        SCOPED_TRACE(bad.what);
        const QString path = writeFile(QStringLiteral("bad.sqlite"), bad.bytes);
        JournalStore store;
        EXPECT_TRUE(store.restoreFrom(path).isEmpty());
        EXPECT_EQ(store.problem(),
                  QStringLiteral("Копия повреждена или не является журналом этой версии "
                                 "программы."));
        EXPECT_EQ(lines(everyonesEntries(store)), lines(later));
        QFile::remove(path);
    }

    clock.set(local(6, 10));
    {
        JournalStore store;
        const QString kept = store.restoreFrom(copy);
        ASSERT_FALSE(kept.isEmpty()) << store.lastError().toStdString();
        EXPECT_EQ(QFileInfo(kept).fileName(),
                  QStringLiteral("journal.sqlite.copy-20261206-100030-before-restore"));
        EXPECT_EQ(store.state(), JournalStore::State::Ok);
        EXPECT_EQ(lines(everyonesEntries(store)), lines(saved));
        EXPECT_EQ(QFile::permissions(journalFile()), ownerOnly());
        ASSERT_NO_FATAL_FAILURE(add(store, QStringLiteral("Вера"), 9));
        // The replaced journal, and the copy restored, as they were.
        JournalStore replaced(kept);
        EXPECT_EQ(lines(everyonesEntries(replaced)), lines(later));
    }
    EXPECT_EQ(bytes(copy), copyBytes);

    // A damaged journal, whether its opening saw it or not: kept aside byte for byte, its log
    // with it.
    struct Damaged {
        const char* what;
        QByteArray file;
        QByteArray log;
    };
    int day = 7;
    for (const Damaged& d : {Damaged{"not a database", "name;age\r\n", "not a log"},
                             Damaged{"damaged pages", damaged, QByteArray()}}) {
        SCOPED_TRACE(d.what);
        QFile::remove(journalFile() + "-wal");
        QFile::remove(journalFile() + "-shm");
        writeBytes(journalFile(), d.file);
        if (!d.log.isEmpty()) {
            writeBytes(journalFile() + "-wal", d.log);
        }
        clock.set(local(++day, 11));
        JournalStore store;
        const QString kept = store.restoreFrom(copy);
        ASSERT_FALSE(kept.isEmpty()) << store.lastError().toStdString();
        EXPECT_EQ(QFileInfo(kept).fileName(),
                  QStringLiteral("journal.sqlite.damaged-202612%1-110030")
                      .arg(day, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(bytes(kept), d.file);
        EXPECT_EQ(bytes(kept + "-wal"), d.log);
        EXPECT_EQ(store.state(), JournalStore::State::Ok);
        EXPECT_EQ(lines(everyonesEntries(store)), lines(saved));
    }
}

// A copy is restored only when its schema is exactly the journal's of its version: one that
// brings SQL of its own (a trigger that would empty the journal at the next record, an endless
// view in place of the entries) or any table, index or column more or less is refused before
// anything else in it is read, and the journal is left exactly as it was. Listed, such a copy
// reads as no journal, its entries never counted. The fixtures of every version pass.
TEST_F(JournalCopiesTest, ACopyWhoseSchemaIsNotTheJournalsIsNeitherCountedNorRestored) {
    ClockScript clock(local(5, 9));
    QString copy;
    {
        JournalStore store;
        for (unsigned i = 0; i < 6; ++i) {
            ASSERT_NO_FATAL_FAILURE(add(store, QStringLiteral("Анна"), i));
        }
        QString error;
        copy = kelvora::journal::writeDailyCopy(journalFile(), clock.now(), &error);
        ASSERT_FALSE(copy.isEmpty()) << error.toStdString();
        ASSERT_NO_FATAL_FAILURE(add(store, QStringLiteral("Борис"), 7));
    }
    for (int version = 1; version <= JournalStore::schemaVersion(); ++version) {
        QString error;
        EXPECT_TRUE(kelvora::journal::isSoundCopy(
            QStringLiteral(KELVORA_JOURNAL_FIXTURES "/journal-v%1.sqlite").arg(version), &error))
            << error.toStdString();
    }

    struct Planted {
        const char* what;
        QStringList sql;
    };
    const QList<Planted> planted{
        {"a trigger that empties the journal at the next record",
         {QStringLiteral("CREATE TRIGGER wipe AFTER INSERT ON entries"
                         " BEGIN DELETE FROM entries WHERE id <> new.id; END")}},
        {"the entries an endless view",
         {QStringLiteral("DROP TABLE entries"),
          QStringLiteral("CREATE VIEW entries AS WITH RECURSIVE n(id) AS"
                         " (SELECT 1 UNION ALL SELECT id + 1 FROM n) SELECT id FROM n")}},
        {"a view beside the entries",
         {QStringLiteral("CREATE VIEW everyone AS SELECT * FROM entries")}},
        {"a table more", {QStringLiteral("CREATE TABLE notes (text TEXT)")}},
        {"an index more", {QStringLiteral("CREATE INDEX by_age ON entries (age)")}},
        {"its index gone", {QStringLiteral("DROP INDEX entries_by_person")}},
        {"a column more", {QStringLiteral("ALTER TABLE entries ADD COLUMN note TEXT")}},
    };
    const QString plantedPath =
        folder.filePath(QStringLiteral("journal.sqlite.copy-20261204-090030"));
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.what);
        QFile::remove(plantedPath);
        ASSERT_TRUE(QFile::copy(copy, plantedPath));
        ASSERT_NO_FATAL_FAILURE(runSql(plantedPath, p.sql));
        const QStringList rows = rawRows(journalFile(), true);
        const QStringList schema = schemaRows(journalFile());
        const QStringList before = files();

        const QList<JournalCopy> copies = journalCopies(journalFile());
        ASSERT_EQ(copies.size(), 2);
        for (const JournalCopy& listed : copies) {
            const bool isPlanted = listed.path == plantedPath;
            EXPECT_EQ(listed.entries, isPlanted ? -1 : 6);
            EXPECT_FALSE(listed.timedOut);
        }

        JournalStore store;
        EXPECT_TRUE(store.restoreFrom(plantedPath).isEmpty());
        EXPECT_EQ(store.problem(),
                  QStringLiteral("Копия повреждена или не является журналом этой версии "
                                 "программы."));
        EXPECT_EQ(rawRows(journalFile(), true), rows);
        EXPECT_EQ(schemaRows(journalFile()), schema);
        EXPECT_EQ(files(), before);
    }
}

// Listed, a copy says how many entries and people it holds and its newest entry, and how many
// of the journal's entries restoring it would take away: those made or imported after it (one
// that took the id of an entry deleted since included), not those renamed or moved since
// (they come back under their old names) nor those it holds that the journal has lost. Without
// the journal beside it, that count is unknown.
TEST_F(JournalCopiesTest, AListedCopySaysWhatItHoldsAndWhatRestoringItTakesAway) {
    ClockScript clock(local(5, 9));
    QString copy;
    Entry newest;
    {
        JournalStore store;
        for (const auto& [name, seed] : {std::pair{"Анна", 1u}, std::pair{"Анна", 2u},
                                         std::pair{"Борис", 3u}, std::pair{"Борис", 4u}}) {
            Entry e = sample(QString::fromUtf8(name), seed, at(static_cast<int>(seed) + 10, 9));
            e.utcOffsetSeconds = 5 * 3600;
            ASSERT_TRUE(store.add(e));
            newest = e; // the last is the newest
        }
        QString error;
        copy = kelvora::journal::writeDailyCopy(journalFile(), clock.now(), &error);
        ASSERT_FALSE(copy.isEmpty()) << error.toStdString();

        ASSERT_TRUE(store.rename(QStringLiteral("Анна"), QStringLiteral("Анна Петровна")));
        ASSERT_TRUE(
            store.moveEntry(store.entries(QStringLiteral("Борис"))[1].id, QStringLiteral("Вера")));
        // The newest deleted, and a new entry in its place takes its id.
        ASSERT_TRUE(store.remove(newest.id));
        ASSERT_NO_FATAL_FAILURE(add(store, QStringLiteral("Глеб"), 20));
        ASSERT_EQ(store.entries(QStringLiteral("Глеб"))[0].id, newest.id);
        // One imported, dated long before the copy.
        QList<Entry> imported{sample(QStringLiteral("Дарья"), 30, at(1, 1))};
        ASSERT_TRUE(store.addMissing(imported));
    }
    // Read with the journal closed and open: nothing made beside it either way.
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open);
        std::optional<JournalStore> store;
        if (open) {
            store.emplace();
        }
        const QStringList before = files();
        const QList<JournalCopy> listed = journalCopies(journalFile(), true, nullptr, true);
        EXPECT_EQ(files(), before);
        ASSERT_EQ(listed.size(), 1);
        EXPECT_EQ(listed[0].entries, 4);
        EXPECT_EQ(listed[0].people, 2);
        EXPECT_EQ(listed[0].newest, newest.takenLocal());
        EXPECT_EQ(listed[0].newest.offsetFromUtc(), 5 * 3600);
        EXPECT_EQ(listed[0].newestPerson, QStringLiteral("Борис"));
        EXPECT_EQ(listed[0].leaving, 2);
        // Not asked to, the journal is not read.
        EXPECT_EQ(journalCopies(journalFile())[0].leaving, -1);
    }

    QFile::remove(journalFile());
    const QList<JournalCopy> listed = journalCopies(journalFile(), true, nullptr, true);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].entries, 4);
    EXPECT_EQ(listed[0].leaving, -1);
}

// Reading a copy for the list has a time limit: a copy that cannot be read within it is
// listed as not readable (timed out) instead of holding the reader, and a reader told to stop
// leaves the copies not yet read unread.
TEST_F(JournalCopiesTest, ACopyNotReadWithinItsTimeIsListedAsTimedOut) {
    ClockScript clock(local(5, 9));
    {
        JournalStore store;
        QList<Entry> many;
        for (unsigned i = 0; i < 3000; ++i) {
            many.append(sample(QStringLiteral("Анна"), i, at(1, 0).addSecs(60LL * i)));
        }
        ASSERT_TRUE(store.addAll(many)) << store.lastError().toStdString();
    }
    QString error;
    ASSERT_FALSE(kelvora::journal::writeDailyCopy(journalFile(), clock.now(), &error).isEmpty())
        << error.toStdString();
    {
        const CopyReadLimit none(std::chrono::milliseconds(0));
        const QList<JournalCopy> copies = journalCopies(journalFile());
        ASSERT_EQ(copies.size(), 1);
        EXPECT_TRUE(copies[0].timedOut);
        EXPECT_EQ(copies[0].entries, -1);
    }
    const std::atomic<bool> stop{true};
    EXPECT_TRUE(journalCopies(journalFile(), true, &stop)[0].timedOut);
    const QList<JournalCopy> copies = journalCopies(journalFile());
    EXPECT_FALSE(copies[0].timedOut);
    EXPECT_EQ(copies[0].entries, 3000);
}

// Copies dated in the future (made while the clock was ahead, or only named so) never push
// out real ones: the seven kept are the newest by when they were written among those dated
// up to now, and the list shows those dated later last.
TEST_F(JournalCopiesTest, CopiesDatedInTheFutureNeverPushOutRealOnes) {
    struct Case {
        const char* what;
        bool writtenInTheFuture;
    };
    for (const Case& c :
         {Case{"made while the clock was ahead", true}, Case{"only named ahead", false}}) {
        SCOPED_TRACE(c.what);
        for (const QString& name : files()) {
            QFile::remove(folder.filePath(name));
        }
        ClockScript clock(local(1, 8));
        JournalStore store;
        ASSERT_NO_FATAL_FAILURE(add(store, QStringLiteral("Анна"), 1));
        const QDateTime now = QDateTime::currentDateTime();
        QStringList real;
        for (int day = 1; day <= 4; ++day) {
            clock.set(local(day, 8));
            QString error;
            real.prepend(kelvora::journal::writeDailyCopy(journalFile(), local(day, 8), &error));
            ASSERT_FALSE(real.front().isEmpty()) << error.toStdString();
            ASSERT_TRUE(setWritten(real.front(), now.addDays(day - 10)));
        }
        QStringList ahead;
        for (int i = 0; i < 7; ++i) {
            ahead.prepend(
                folder.filePath(QStringLiteral("journal.sqlite.copy-20990101-00000%1").arg(i)));
            ASSERT_TRUE(QFile::copy(real.back(), ahead.front()));
            ASSERT_TRUE(setWritten(ahead.front(), c.writtenInTheFuture
                                                      ? QDateTime(QDate(2099, 1, 1), QTime(0, 0, i))
                                                      : now.addSecs(-3600 + i)));
        }
        const auto paths = [this] {
            QStringList p;
            for (const JournalCopy& copy : journalCopies(journalFile(), false)) {
                p << copy.path;
            }
            return p;
        };
        EXPECT_EQ(paths(), real + ahead);
        const QList<JournalCopy> listed = journalCopies(journalFile(), false);
        for (int i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i].future, i >= real.size()) << listed[i].path.toStdString();
        }

        // Three more days: every real copy stays, and the ones dated ahead go.
        for (int day = 5; day <= 7; ++day) {
            clock.set(local(day, 8));
            QString error;
            real.prepend(kelvora::journal::writeDailyCopy(journalFile(), local(day, 8), &error));
            ASSERT_FALSE(real.front().isEmpty()) << error.toStdString();
        }
        EXPECT_EQ(paths(), real);
    }
}

// A copy killed while it was written leaves its unfinished file and SQLite's journal of it
// behind; the next copy removes them, and nothing else.
TEST_F(JournalCopiesTest, TheNextCopyRemovesWhatAKilledCopyLeftBehind) {
    ClockScript clock(local(5, 9));
    JournalStore store;
    ASSERT_NO_FATAL_FAILURE(add(store, QStringLiteral("Анна"), 1));
    const QStringList leftovers{
        QStringLiteral("journal.sqlite.copy-20261204-090030.partial"),
        QStringLiteral("journal.sqlite.copy-20261204-090030.partial-journal"),
        QStringLiteral("journal.sqlite.copy-20261203-090030-before-restore.partial-journal"),
    };
    for (const QString& name : leftovers) {
        ASSERT_NO_FATAL_FAILURE(writeBytes(folder.filePath(name), QByteArray(5000, 'x')));
    }
    const QString other = QStringLiteral("notes.sqlite.partial-journal");
    ASSERT_NO_FATAL_FAILURE(writeBytes(folder.filePath(other), "not ours"));
    QString error;
    const QString copy = kelvora::journal::writeDailyCopy(journalFile(), clock.now(), &error);
    ASSERT_FALSE(copy.isEmpty()) << error.toStdString();
    QStringList expected{QStringLiteral("journal.sqlite"), QStringLiteral("journal.sqlite-shm"),
                         QStringLiteral("journal.sqlite-wal"), QFileInfo(copy).fileName(), other};
    expected.sort();
    EXPECT_EQ(files(), expected);
}
