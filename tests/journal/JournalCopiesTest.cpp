// The journal's copies: the daily copy and the last seven kept, a copy before the schema
// changes (from the journals of every schema version ever written, tests/journal/fixtures),
// and restoring the journal from a copy.
#include "JournalFixture.h"

#include "journal/CsvExport.h"
#include "journal/JournalCopies.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <functional>

using kelvora::journal::ClockScript;
using kelvora::journal::CopyKind;
using kelvora::journal::Entry;
using kelvora::journal::everyonesEntries;
using kelvora::journal::journalCopies;
using kelvora::journal::JournalCopy;
using kelvora::journal::JournalStore;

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
// the user, named by its time; the last seven stay, and the one just made is never the one
// removed, even when the clock was set back.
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
    // A clock set back: the oldest by its name, and kept with the six newest others.
    const QString early = kelvora::journal::writeDailyCopy(journalFile(), local(1, 1), &error);
    ASSERT_FALSE(early.isEmpty()) << error.toStdString();
    const QList<JournalCopy> after = journalCopies(journalFile(), false);
    ASSERT_EQ(after.size(), 7);
    EXPECT_EQ(after.back().path, early);
    EXPECT_EQ(after.front().path, twin);
    // Nothing else beside the journal: no unfinished copy, no log of a copy.
    for (const QString& name : files()) {
        EXPECT_TRUE(name == "journal.sqlite" || name == "journal.sqlite-wal" ||
                    name == "journal.sqlite-shm" || copyNames().contains(name))
            << name.toStdString();
    }
}

// The journals of every schema version ever written open as today's: every entry and field
// kept, the names trimmed from version 2 on, and before any change of the schema a copy of
// the journal as it was, holding the older version.
TEST_F(JournalCopiesTest, AJournalOfEverySchemaVersionOpensAsTodaysAfterACopy) {
    struct Case {
        int version;
        bool upgraded;
    };
    ASSERT_EQ(JournalStore::schemaVersion(), 2) << "a new version needs its fixture and case";
    const QStringList people{QStringLiteral("Анна"), QStringLiteral("Без имени"),
                             QStringLiteral("Петров П.")};
    for (const Case& c : {Case{1, true}, Case{2, false}}) {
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
