// The journal on a PostgreSQL server of the test's own: the same commands as on a file, the
// setup and the working role's rights, the schema's versions, other workstations' changes
// heard and stale commands refused, the server's failures in words, and copying a file's
// journal to the server.

#include "ServerFixture.h"
#include "journal/store/CsvExport.h"
#include "journal/store/JournalRecords.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>

#include <sched.h>

#include <thread>

using kelvora::journal::copyToServer;
using kelvora::journal::Entry;
using kelvora::journal::Journal;
using kelvora::journal::JournalLocation;
using kelvora::journal::JournalStore;
using kelvora::journal::PersonDetails;
using kelvora::journal::ServerJournal;

namespace {

// Runs one script of commands on a journal, noting each outcome; the ids the script names are
// its own numbers for the entries it added, so that two journals' ids need not agree.
QStringList runScript(Journal& j, const QList<Entry>& samples) {
    QStringList said;
    QList<qint64> ids; // the script's number → the journal's id
    const auto note = [&](const QString& what, bool ok) {
        said << (ok ? what + QStringLiteral(": done")
                    : QStringLiteral("%1: refused, missing=%2 present=%3")
                          .arg(what)
                          .arg(j.entryMissing())
                          .arg(j.entryPresent()));
    };
    for (qsizetype i = 0; i < 7; ++i) {
        Entry e = samples[i];
        const bool ok = j.add(e);
        note(QStringLiteral("add %1 as %2").arg(i).arg(e.person), ok);
        ids << e.id;
    }
    note(QStringLiteral("details Анна"),
         j.setDetails(QStringLiteral("Анна"), {QDate(1979, 3, 5), QStringLiteral("А-1024/19")}));
    note(QStringLiteral("details Борис"),
         j.setDetails(QStringLiteral("Борис "), {QDate(), QStringLiteral("77 '; --")}));
    QList<Entry> three = samples.mid(7, 3);
    note(QStringLiteral("addAll"), j.addAll(three));
    for (const Entry& e : three) {
        ids << e.id;
    }
    // Two there already (one of them twice in the list), two new.
    QList<Entry> mixed{samples[0], samples[10], samples[11], samples[10], samples[8]};
    Journal::Added added;
    note(QStringLiteral("addMissing"), j.addMissing(mixed, &added));
    said << QStringLiteral("added %1 present %2").arg(added.added).arg(added.present);
    for (const Entry& e : mixed) {
        said << QStringLiteral("id given %1").arg(e.id != 0);
    }
    ids << mixed[1].id << mixed[2].id;
    Entry removed;
    for (const Entry& e : j.entries(samples[1].person)) {
        removed = e.id == ids[1] ? e : removed;
    }
    said << QStringLiteral("removed found %1").arg(removed.id == ids[1]);
    note(QStringLiteral("remove 1"), j.remove(ids[1]));
    note(QStringLiteral("remove 1 again"), j.remove(ids[1]));
    note(QStringLiteral("merge Борис into Анна"),
         j.rename(QStringLiteral("Борис"), QStringLiteral(" Анна")));
    note(QStringLiteral("rename nobody"), j.rename(QStringLiteral("Нет такого"), "X"));
    note(QStringLiteral("rename to blank"), j.rename(QStringLiteral("Анна"), " "));
    note(QStringLiteral("move 2"), j.moveEntry(ids[2], QStringLiteral("Ольга")));
    note(QStringLiteral("move gone"), j.moveEntry(ids[1], QStringLiteral("Ольга")));
    QList<qint64> anna;
    for (const Entry& e : j.entries(QStringLiteral("Анна"))) {
        anna << e.id;
    }
    note(QStringLiteral("move Анна's to Вера"),
         j.moveEntries(anna.mid(0, 2), QStringLiteral("Анна"), QStringLiteral("Вера")));
    note(QStringLiteral("move one not hers"),
         j.moveEntries({anna.value(2), ids[3]}, QStringLiteral("Анна"), QStringLiteral("Вера")));
    note(QStringLiteral("move back with details"),
         j.moveEntries(anna.mid(0, 2), QStringLiteral("Вера"), QStringLiteral("Анна"),
                       {{QStringLiteral("Анна"), {QDate(1980, 1, 2), QStringLiteral("N")}},
                        {QStringLiteral("Вера"), {}}}));
    Entry back = removed;
    note(QStringLiteral("put back"), j.putBack(back, {QDate(2000, 2, 29), QString()}));
    said << QStringLiteral("its own id again %1").arg(back.id == removed.id);
    Entry twice = removed;
    note(QStringLiteral("put back twice"), j.putBack(twice));
    Entry blank = samples[12];
    blank.person = QStringLiteral(" \t");
    note(QStringLiteral("add blank"), j.add(blank));
    return said;
}

} // namespace

// The same commands on a file and on a server give the same outcomes and the same journal:
// names with quotes, SQL's own characters and blanks around them; details carried on a merge
// and put back with an undo; stale ids refused.
TEST_F(ServerTest, CommandsDoOnTheServerWhatTheyDoOnAFile) {
    ASSERT_NO_FATAL_FAILURE(setUpJournal());
    const QStringList names{QStringLiteral("Анна"),
                            QStringLiteral("Борис"),
                            QStringLiteral("\"Иван\" 'Грозный'"),
                            QStringLiteral("a/b\\c"),
                            QStringLiteral("50%_"),
                            QStringLiteral("x'); DROP TABLE entries; --"),
                            QStringLiteral(" Пётр  Ильич\u00A0")};
    QList<Entry> samples;
    for (unsigned i = 0; i < 13; ++i) {
        samples << sample(names[i % names.size()], i, at(1 + static_cast<int>(i) % 5, 9, 30));
    }
    JournalStore file(journalFile());
    ASSERT_EQ(file.state(), Journal::State::Ok);
    ServerJournal server(staff());
    ASSERT_EQ(server.state(), Journal::State::Ok) << server.problem().toStdString();

    const QStringList onFile = runScript(file, samples);
    const QStringList onServer = runScript(server, samples);
    EXPECT_EQ(onServer, onFile);
    EXPECT_TRUE(onFile.contains(QStringLiteral("its own id again 1")))
        << onFile.join('\n').toStdString();
    EXPECT_EQ(contents(server), contents(file));
    EXPECT_EQ(server.people(), file.people());
    // Counted in one go: the people with entries (not those with details alone), the entries.
    const std::optional<ServerJournal::Counts> counts = server.counts();
    ASSERT_TRUE(counts.has_value()) << server.problem().toStdString();
    EXPECT_EQ(counts->people, file.people().size());
    EXPECT_EQ(counts->entries, kelvora::journal::everyonesEntries(file).size());
    EXPECT_EQ(contents(ServerJournal(staff())), contents(file)); // as another program reads it
    EXPECT_EQ(server.title(), QStringLiteral("сервер clinic на этом компьютере"));

    // What a file allows and a server does not: an entry's identity twice.
    Entry again = file.entries(QStringLiteral("Ольга")).value(0);
    ASSERT_TRUE(again.takenUtc.isValid());
    EXPECT_TRUE(file.add(again));
    EXPECT_FALSE(server.add(again));
    EXPECT_TRUE(server.entryPresent());
    EXPECT_EQ(server.problem(), QStringLiteral("Эта запись уже есть в журнале."));
    EXPECT_EQ(server.entries(QStringLiteral("Ольга")).size(),
              file.entries(QStringLiteral("Ольга")).size() - 1);
}

// Setup makes the journal as its owner and gives the working role rows only: the working role
// reads and writes entries but cannot change a table, make one or drop one. A role's name is
// an identifier, quoted, whatever it holds.
TEST_F(ServerTest, SetupGivesTheWorkingRoleRowsAndNeverTheSchema) {
    {
        ServerJournal before(staff());
        EXPECT_EQ(before.state(), Journal::State::Unavailable);
        EXPECT_EQ(before.cause(), Journal::Cause::NotSetUp);
        EXPECT_TRUE(before.problem().contains(QStringLiteral("--setup-server")))
            << before.problem().toStdString();
    }
    kelvora::journal::ServerSetup setup = setupServer(owner(), QStringLiteral("clinic_staff"));
    ASSERT_TRUE(setup.ok) << setup.message.toStdString();
    EXPECT_EQ(setup.fromVersion, 0);
    EXPECT_EQ(setup.toVersion, ServerJournal::schemaVersion());
    EXPECT_TRUE(setup.message.contains(QStringLiteral("создан"))) << setup.message.toStdString();
    setup = setupServer(owner(), QStringLiteral("clinic_staff"));
    ASSERT_TRUE(setup.ok) << setup.message.toStdString();
    EXPECT_EQ(setup.fromVersion, ServerJournal::schemaVersion());
    EXPECT_TRUE(setup.message.contains(QStringLiteral("менять нечего")));

    const QString odd = QStringLiteral("Медсестра \"Ночная\"; DROP TABLE kelvora.entries");
    ASSERT_EQ(cluster->exec(QStringLiteral("CREATE ROLE \"Медсестра \"\"Ночная\"\"; DROP TABLE "
                                           "kelvora.entries\" LOGIN")),
              QString());
    EXPECT_FALSE(setupServer(owner(), QStringLiteral("nobody_here")).ok);
    setup = setupServer(owner(), odd);
    ASSERT_TRUE(setup.ok) << setup.message.toStdString();

    const auto has = [this](const QString& role, const QString& table, const QString& right) {
        return cluster->value(QStringLiteral("SELECT has_table_privilege(%1, '%2', '%3')")
                                  .arg(QStringLiteral("'") +
                                           QString(role).replace('\'', QStringLiteral("''")) +
                                           QStringLiteral("'"),
                                       table, right),
                              QStringLiteral("clinic")) == QLatin1String("true");
    };
    for (const QString& role : {QStringLiteral("clinic_staff"), odd}) {
        SCOPED_TRACE(role.toStdString());
        for (const char* table : {"kelvora.entries", "kelvora.people", "kelvora.journal_changes"}) {
            for (const char* right : {"SELECT", "INSERT", "UPDATE", "DELETE"}) {
                EXPECT_TRUE(has(role, QLatin1String(table), QLatin1String(right)))
                    << table << ' ' << right;
            }
            for (const char* right : {"TRUNCATE", "REFERENCES", "TRIGGER"}) {
                EXPECT_FALSE(has(role, QLatin1String(table), QLatin1String(right)))
                    << table << ' ' << right;
            }
        }
        EXPECT_TRUE(has(role, QStringLiteral("kelvora.journal_schema"), QStringLiteral("SELECT")));
        EXPECT_FALSE(has(role, QStringLiteral("kelvora.journal_schema"), QStringLiteral("UPDATE")));
    }
    EXPECT_EQ(cluster->value(QStringLiteral("SELECT has_schema_privilege('clinic_staff', "
                                            "'kelvora', 'CREATE')"),
                             QStringLiteral("clinic")),
              QStringLiteral("false"));

    // As the working role itself: rows yes, the schema never.
    QSqlDatabase db = cluster->connection(QStringLiteral("clinic_staff"), QStringLiteral("clinic"));
    ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM kelvora.entries")));
    for (const char* sql :
         {"ALTER TABLE kelvora.entries ADD COLUMN note text",
          "ALTER TABLE kelvora.entries DROP CONSTRAINT entries_identity",
          "DROP TABLE kelvora.people", "CREATE TABLE kelvora.mine (x integer)",
          "TRUNCATE kelvora.entries", "UPDATE kelvora.journal_schema SET version = 99"}) {
        EXPECT_FALSE(q.exec(QString::fromLatin1(sql))) << sql;
        EXPECT_EQ(q.lastError().nativeErrorCode(), QStringLiteral("42501")) << sql;
    }
    q.finish();
    db.close();
    EXPECT_EQ(ServerJournal(staff()).state(), Journal::State::Ok);
}

// Every schema version the program has written on a server, loaded from its fixture and set up
// by this version, reads back every entry and every person's details (the same journal as the
// file fixture journal-v3.sqlite); a journal older or newer than this program is refused with
// the command that sets it up, or the advice to update the program.
TEST_F(ServerTest, EveryServerVersionOpensWithNothingLost) {
    const QString copy = folder.filePath(QStringLiteral("v3.sqlite"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KELVORA_JOURNAL_FIXTURES "/journal-v3.sqlite"), copy));
    const QStringList expected = contents(JournalStore(copy));
    ASSERT_GE(expected.size(), 8);
    for (int version = 1; version <= ServerJournal::schemaVersion(); ++version) {
        SCOPED_TRACE(version);
        const QString database = QStringLiteral("v%1").arg(version);
        ASSERT_EQ(
            cluster->exec(QStringLiteral("CREATE DATABASE %1 OWNER clinic_owner").arg(database)),
            QString());
        QFile fixture(QStringLiteral(KELVORA_JOURNAL_FIXTURES "/server_v%1.sql").arg(version));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        {
            QSqlDatabase db = cluster->connection(QStringLiteral("clinic_owner"), database);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QString::fromUtf8(fixture.readAll())))
                << q.lastError().text().toStdString();
        }
        const JournalLocation byOwner = location(QStringLiteral("clinic_owner"), database);
        const kelvora::journal::ServerSetup setup =
            setupServer(byOwner, QStringLiteral("clinic_staff"));
        ASSERT_TRUE(setup.ok) << setup.message.toStdString();
        EXPECT_EQ(setup.fromVersion, version);
        EXPECT_EQ(setup.toVersion, ServerJournal::schemaVersion());
        ServerJournal journal(location(QStringLiteral("clinic_staff"), database));
        ASSERT_EQ(journal.state(), Journal::State::Ok) << journal.problem().toStdString();
        EXPECT_EQ(contents(journal), expected);
        // New entries take ids past the old ones.
        Entry e = sample(QStringLiteral("Анна"), 5, at(9, 9));
        ASSERT_TRUE(journal.add(e)) << journal.problem().toStdString();
    }

    // Older and newer than this program: refused, and told what to do.
    ASSERT_NO_FATAL_FAILURE(setUpJournal());
    const int known = ServerJournal::schemaVersion();
    for (const int version : {known - 1, known + 1}) {
        SCOPED_TRACE(version);
        ASSERT_EQ(cluster->exec(
                      QStringLiteral("UPDATE kelvora.journal_schema SET version = %1").arg(version),
                      QStringLiteral("clinic")),
                  QString());
        ServerJournal journal(staff());
        EXPECT_EQ(journal.state(),
                  version > known ? Journal::State::Newer : Journal::State::Unavailable);
        EXPECT_EQ(journal.cause(),
                  version > known ? Journal::Cause::NewerSchema : Journal::Cause::OlderSchema);
        EXPECT_TRUE(journal.problem().contains(version > known
                                                   ? QStringLiteral("новую версию программы")
                                                   : QStringLiteral("--setup-server")))
            << journal.problem().toStdString();
        EXPECT_TRUE(journal.people().isEmpty());
        Entry e = sample(QStringLiteral("Анна"), 1, at(1, 1));
        EXPECT_FALSE(journal.add(e));
    }
    EXPECT_FALSE(setupServer(owner(), QString()).ok); // newer: left as it is
}

// A change on one workstation reaches the other's open journal through the event loop, never
// its own; a command on what the other has just changed is refused, saying what changed, and
// changes nothing.
TEST_F(ServerTest, OtherWorkstationsChangesAreHeardAndStaleCommandsRefused) {
    ASSERT_NO_FATAL_FAILURE(setUpJournal());
    ServerJournal first(staff());
    ServerJournal second(staff());
    ASSERT_EQ(first.state(), Journal::State::Ok);
    ASSERT_EQ(second.state(), Journal::State::Ok);
    int heard = 0;
    first.onOthersChanges([&heard] { ++heard; });
    Entry own = sample(QStringLiteral("Анна"), 1, at(1, 9));
    ASSERT_TRUE(first.add(own)); // its own: not heard
    Entry other = sample(QStringLiteral("Анна"), 2, at(2, 9));
    ASSERT_TRUE(second.add(other));
    QTRY_VERIFY_WITH_TIMEOUT(heard >= 1, 30000);
    first.people(); // whatever was on its way has come
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(first.entries(QStringLiteral("Анна")).size(), 2);

    // Stale: the second deleted what the first would move, and merged whom the first would
    // rename.
    Entry boris = sample(QStringLiteral("Борис"), 3, at(3, 9));
    ASSERT_TRUE(first.add(boris));
    ASSERT_TRUE(second.remove(other.id));
    ASSERT_TRUE(second.rename(QStringLiteral("Борис"), QStringLiteral("Анна")));
    const QStringList before = contents(first);
    struct Stale {
        const char* what;
        std::function<bool()> command;
    };
    const QList<Stale> stale{
        {"delete the deleted", [&] { return first.remove(other.id); }},
        {"move the deleted", [&] { return first.moveEntry(other.id, QStringLiteral("Вера")); }},
        {"rename the merged",
         [&] { return first.rename(QStringLiteral("Борис"), QStringLiteral("Вера")); }},
        {"move the merged's",
         [&] {
             return first.moveEntries({boris.id}, QStringLiteral("Борис"), QStringLiteral("Вера"));
         }},
    };
    for (const Stale& s : stale) {
        SCOPED_TRACE(s.what);
        EXPECT_FALSE(s.command());
        EXPECT_TRUE(first.entryMissing());
        EXPECT_EQ(first.cause(), Journal::Cause::Stale);
        EXPECT_TRUE(first.problem().contains(QStringLiteral("другом рабочем месте")))
            << first.problem().toStdString();
        EXPECT_EQ(contents(first), before);
    }
    // Changes are numbered in the order the server made them, each once.
    EXPECT_EQ(second.lastChange(), 5);
    EXPECT_EQ(first.lastChange(), 5); // what the refused command found
}

// The server's failures, each in words that name the server and the cause; a password given
// for the run never shows in them.
TEST_F(ServerTest, ServerFailuresAreToldByTheirCause) {
    ASSERT_NO_FATAL_FAILURE(setUpJournal());
    const QString marker = QStringLiteral("Пароль-MARKER-7q");
    struct Case {
        const char* what;
        QString where;
        QString password;
        Journal::Cause cause;
        QString words;
    };
    const QString port = QString::number(cluster->port());
    const QList<Case> cases{
        {"no password", cluster->tcpUri("clinic_staff", "clinic"), QString(),
         Journal::Cause::PasswordNeeded, QStringLiteral("просит пароль")},
        {"wrong password", cluster->tcpUri("clinic_staff", "clinic"), marker,
         Journal::Cause::WrongPassword, QStringLiteral("не принял")},
        {"no such database", cluster->socketUri("clinic_staff", "nosuch"), QString(),
         Journal::Cause::NoDatabase, QStringLiteral("нет базы данных nosuch")},
        {"TLS asked of a server without it",
         cluster->tcpUri("clinic_staff", "clinic", QStringLiteral("sslmode=require")), marker,
         Journal::Cause::TlsRequired, QStringLiteral("TLS")},
        {"nothing listens",
         QStringLiteral("postgresql://clinic_staff@127.0.0.1:%1/clinic")
             .arg(kelvora::test::PrivateCluster::freePort()),
         QString(), Journal::Cause::Refused, QStringLiteral("отказал в соединении")},
        {"unknown host", QStringLiteral("postgresql://clinic_staff@no-such-host.invalid/clinic"),
         QString(), Journal::Cause::HostUnknown, QStringLiteral("не найден")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JournalLocation l = JournalLocation::parse(c.where);
        ASSERT_TRUE(l.isValid());
        l.givePassword(c.password);
        ServerJournal journal(l);
        EXPECT_EQ(journal.state(), Journal::State::Unavailable);
        EXPECT_EQ(journal.cause(), c.cause) << journal.lastError().toStdString();
        EXPECT_TRUE(journal.problem().contains(c.words)) << journal.problem().toStdString();
        EXPECT_TRUE(journal.problem().contains(l.serverName())) << journal.problem().toStdString();
        EXPECT_FALSE(journal.problem().contains(QStringLiteral("MARKER")));
        EXPECT_FALSE(journal.lastError().contains(QStringLiteral("MARKER")));
        EXPECT_FALSE(setupServer(l).message.contains(QStringLiteral("MARKER")));
        l.givePassword(QString());
    }
    // The right password, given for this run only.
    const JournalLocation tcp = JournalLocation::parse(cluster->tcpUri("clinic_staff", "clinic"));
    tcp.givePassword(QStringLiteral("staff-secret"));
    EXPECT_EQ(ServerJournal(tcp).state(), Journal::State::Ok);
    EXPECT_FALSE(tcp.text().contains(QStringLiteral("staff-secret")));
    // One written into the address is taken out of it and kept the same way.
    const JournalLocation written = JournalLocation::parse(
        QStringLiteral("postgresql://clinic_staff:staff-secret@127.0.0.1:%1/clinic").arg(port));
    EXPECT_FALSE(written.text().contains(QStringLiteral("staff-secret")));
    EXPECT_EQ(ServerJournal(written).state(), Journal::State::Ok);
    tcp.givePassword(QString());
}

namespace {

// A server that takes TCP clients only over TLS.
class TlsServerTest : public ServerTest {
protected:
    TlsServerTest() { tcp = kelvora::test::PrivateCluster::Tcp::TlsOnly; }
};

} // namespace

// A server that lets clients in only over TLS: one that will not use it is told so, the server
// named; one that asks for it (sslmode=require) opens the journal and works on it over TLS.
TEST_F(TlsServerTest, AServerWantingTlsIsSaidAndOpensWithIt) {
    ASSERT_NO_FATAL_FAILURE(setUpJournal());
    const JournalLocation plain = JournalLocation::parse(
        cluster->tcpUri("clinic_staff", "clinic", QStringLiteral("sslmode=disable")));
    const JournalLocation tls = JournalLocation::parse(
        cluster->tcpUri("clinic_staff", "clinic", QStringLiteral("sslmode=require")));
    ASSERT_TRUE(plain.isValid() && tls.isValid());
    plain.givePassword(QStringLiteral("staff-secret"));
    tls.givePassword(QStringLiteral("staff-secret"));
    {
        ServerJournal refused(plain);
        EXPECT_EQ(refused.state(), Journal::State::Unavailable);
        EXPECT_EQ(refused.cause(), Journal::Cause::TlsRequired)
            << refused.lastError().toStdString();
        EXPECT_TRUE(refused.problem().contains(plain.serverName()))
            << refused.problem().toStdString();
        EXPECT_TRUE(refused.problem().contains(QStringLiteral("без защищенного соединения")))
            << refused.problem().toStdString();
    }
    ServerJournal journal(tls);
    ASSERT_EQ(journal.state(), Journal::State::Ok) << journal.problem().toStdString();
    Entry e = sample(QStringLiteral("Анна"), 1, at(1, 9));
    ASSERT_TRUE(journal.add(e)) << journal.problem().toStdString();
    EXPECT_EQ(journal.entries(QStringLiteral("Анна")).size(), 1);
    EXPECT_EQ(cluster->value(QStringLiteral("SELECT bool_and(s.ssl) FROM pg_stat_ssl s JOIN "
                                            "pg_stat_activity a USING (pid) WHERE a.usename = "
                                            "'clinic_staff'")),
              QStringLiteral("true"));
    plain.givePassword(QString());
}

// A server there is no way to reach is said as such, within the time a connection is given.
// In a network namespace of this thread's own (as root), where the only interface is a
// loopback that is down, the address is unreachable at once; where no namespace can be made,
// it is a documentation address (TEST-NET-1) that nothing answers at.
TEST_F(ServerTest, AServerWithNoRouteToItIsSaid) {
    const JournalLocation l =
        JournalLocation::parse(QStringLiteral("postgresql://clinic_staff@192.0.2.1/clinic"));
    ASSERT_TRUE(l.isValid());
    Journal::State state = Journal::State::Ok;
    Journal::Cause cause = Journal::Cause::None;
    QString problem;
    QString lastError;
    std::thread([&] {
        ::unshare(CLONE_NEWNET);
        const ServerJournal journal(l);
        state = journal.state();
        cause = journal.cause();
        problem = journal.problem();
        lastError = journal.lastError();
    }).join();
    EXPECT_EQ(state, Journal::State::Unavailable);
    EXPECT_EQ(cause, Journal::Cause::NoRoute) << lastError.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("Сервер 192.0.2.1 недоступен")))
        << problem.toStdString();
}

// The server stopped under an open journal: the next command fails and says the connection is
// lost, nothing half-written; once the server is back the next read or command connects again,
// and the journal no longer says it is lost.
TEST_F(ServerTest, AServerLostIsSaidAndTheNextCommandConnectsAgain) {
    ASSERT_NO_FATAL_FAILURE(setUpJournal());
    ServerJournal journal(staff());
    ASSERT_EQ(journal.state(), Journal::State::Ok);
    Entry first = sample(QStringLiteral("Анна"), 1, at(1, 9));
    ASSERT_TRUE(journal.add(first));
    const QStringList before = contents(journal);
    ASSERT_TRUE(cluster->stop());
    QList<Entry> pending{sample(QStringLiteral("Анна"), 2, at(2, 9)),
                         sample(QStringLiteral("Борис"), 3, at(3, 9))};
    EXPECT_FALSE(journal.addAll(pending));
    EXPECT_EQ(journal.cause(), Journal::Cause::Lost);
    EXPECT_TRUE(journal.problem().contains(QStringLiteral("Связь с сервером")))
        << journal.problem().toStdString();
    EXPECT_FALSE(journal.rename(QStringLiteral("Анна"), QStringLiteral("Вера")));
    EXPECT_EQ(journal.cause(), Journal::Cause::Lost);
    EXPECT_TRUE(journal.people().isEmpty()); // a read finds it lost too
    EXPECT_EQ(journal.cause(), Journal::Cause::Lost);
    EXPECT_FALSE(journal.counts().has_value());
    EXPECT_EQ(journal.cause(), Journal::Cause::Lost);
    ASSERT_TRUE(cluster->start()) << cluster->error().toStdString();
    // The first read that reaches the server says it is no longer lost.
    EXPECT_EQ(contents(journal), before);
    EXPECT_EQ(journal.cause(), Journal::Cause::None);
    EXPECT_EQ(journal.problem(), QString());
    ASSERT_TRUE(journal.addAll(pending)) << journal.problem().toStdString();
    EXPECT_EQ(journal.entries(QStringLiteral("Анна")).size(), 2);
}

// A file's journal moved to the server: every entry and the people's details in one
// transaction, a cancel leaving the server as it was, a second run adding nothing, the file
// only read.
TEST_F(ServerTest, AFilesJournalIsCopiedToTheServerOnceAndWhole) {
    ASSERT_NO_FATAL_FAILURE(setUpJournal());
    JournalStore file(journalFile());
    QList<Entry> many;
    for (unsigned i = 0; i < 2500; ++i) {
        many << sample(
            QStringLiteral("Человек %1").arg(i % 7), i,
            at(1 + static_cast<int>(i % 28), static_cast<int>(i % 24), static_cast<int>(i % 60)));
    }
    ASSERT_TRUE(file.addAll(many)) << file.lastError().toStdString();
    ASSERT_TRUE(file.setDetails(QStringLiteral("Человек 0"),
                                {QDate(1979, 3, 5), QStringLiteral("А-1024/19")}));
    ASSERT_TRUE(file.setDetails(QStringLiteral("Человек 3"), {QDate(2001, 12, 31), QString()}));
    ASSERT_TRUE(
        file.setDetails(QStringLiteral("Человек 6"), {QDate(), QStringLiteral("77 '; --")}));
    const QStringList local = contents(file);
    const QByteArray bytes = JournalTest::bytes(journalFile());

    ServerJournal server(staff());
    ASSERT_EQ(server.state(), Journal::State::Ok);
    Journal::Added count;
    int reports = 0;
    EXPECT_FALSE(copyToServer(file, server, &count, [&](qsizetype done, qsizetype total) {
        EXPECT_EQ(total, 2500);
        EXPECT_LE(done, total);
        return ++reports < 2; // cancelled at the second report
    }));
    EXPECT_TRUE(server.people().isEmpty());
    EXPECT_TRUE(server.details(QStringLiteral("Человек 0")).isEmpty());

    reports = 0;
    ASSERT_TRUE(copyToServer(file, server, &count, [&](qsizetype, qsizetype) {
        ++reports;
        return true;
    })) << server.problem().toStdString();
    EXPECT_EQ(count.added, 2500);
    EXPECT_EQ(count.present, 0);
    EXPECT_EQ(reports, 2);
    ASSERT_TRUE(copyToServer(file, server, &count));
    EXPECT_EQ(count.added, 0);
    EXPECT_EQ(count.present, 2500);

    EXPECT_EQ(contents(ServerJournal(staff())), local);
    EXPECT_EQ(contents(file), local);
    EXPECT_EQ(JournalTest::bytes(journalFile()), bytes);
}

// Copying to a server that knows some of the people already: their details there stay, and
// only a part they lack is taken from the file; people the server does not know get the file's.
TEST_F(ServerTest, CopyingToTheServerFillsInOnlyTheDetailsItLacks) {
    ASSERT_NO_FATAL_FAILURE(setUpJournal());
    struct Case {
        QString person;
        PersonDetails inFile, onServer, copied;
    };
    const QDate born(1979, 3, 5);
    const QDate other(1990, 7, 1);
    const QList<Case> cases{
        {QStringLiteral("Анна"), {born, QStringLiteral("А-1")}, {}, {born, QStringLiteral("А-1")}},
        {QStringLiteral("Борис"), {born, QString()}, {}, {born, QString()}},
        {QStringLiteral("Вера"),
         {QDate(), QStringLiteral("В-3")},
         {},
         {QDate(), QStringLiteral("В-3")}},
        {QStringLiteral("Глеб"),
         {born, QStringLiteral("Г-файл")},
         {other, QStringLiteral("Г-сервер")},
         {other, QStringLiteral("Г-сервер")}},
        {QStringLiteral("Дарья"),
         {born, QStringLiteral("Д-файл")},
         {QDate(), QStringLiteral("Д-сервер")},
         {born, QStringLiteral("Д-сервер")}},
        {QStringLiteral("Егор"),
         {born, QStringLiteral("Е-файл")},
         {other, QString()},
         {other, QStringLiteral("Е-файл")}},
        {QStringLiteral("Жанна"),
         {},
         {other, QStringLiteral("Ж-сервер")},
         {other, QStringLiteral("Ж-сервер")}},
    };
    JournalStore file(journalFile());
    ServerJournal server(staff());
    ASSERT_EQ(server.state(), Journal::State::Ok);
    unsigned seed = 0;
    for (const Case& c : cases) {
        Entry e = sample(c.person, ++seed, at(1, 9));
        ASSERT_TRUE(file.add(e)) << file.lastError().toStdString();
        if (!c.inFile.isEmpty()) {
            ASSERT_TRUE(file.setDetails(c.person, c.inFile));
        }
        if (!c.onServer.isEmpty()) {
            // The server has the person already, with one entry of their own.
            Entry own = sample(c.person, 100 + seed, at(2, 9));
            ASSERT_TRUE(server.add(own)) << server.problem().toStdString();
            ASSERT_TRUE(server.setDetails(c.person, c.onServer));
        }
    }
    const QStringList local = contents(file);
    const auto shown = [](const PersonDetails& d) {
        return (d.birthDate.toString(Qt::ISODate) + QStringLiteral(" / ") + d.recordNumber)
            .toStdString();
    };

    for (int run = 1; run <= 2; ++run) {
        Journal::Added count;
        ASSERT_TRUE(copyToServer(file, server, &count)) << server.problem().toStdString();
        EXPECT_EQ(count.added, run == 1 ? cases.size() : 0);
        for (const Case& c : cases) {
            EXPECT_EQ(shown(server.details(c.person)), shown(c.copied))
                << c.person.toStdString() << " after copy " << run;
        }
    }
    EXPECT_EQ(contents(file), local);
}

// `kelvora --journal <URI> --setup-server [--grant <role>]`: no window, what it did in Russian,
// exit status 0 when it worked and 1 when not.
TEST_F(ServerTest, TheProgramSetsAServerUpFromTheCommandLine) {
    struct Run {
        QStringList arguments;
        int status;
        QString says;
    };
    const QString uri =
        cluster->socketUri(QStringLiteral("clinic_owner"), QStringLiteral("clinic"));
    const QList<Run> runs{
        {{"--journal", uri, "--setup-server", "--grant", "clinic_staff"}, 0, "создан"},
        {{"--setup-server", "--journal", uri}, 0, "менять нечего"},
        {{"--journal", cluster->socketUri(QStringLiteral("clinic_owner"), QStringLiteral("nosuch")),
          "--setup-server"},
         1,
         "нет базы данных nosuch"},
        {{"--setup-server", "--grant", "clinic_staff"}, 1, "--journal"},
        {{"--journal", "mysql://x/y", "--setup-server"}, 1, "postgresql://"},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.arguments.join(' ').toStdString());
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(KELVORA_PROGRAM), run.arguments);
        ASSERT_TRUE(program.waitForFinished(60000));
        const QString said = QString::fromUtf8(program.readAll());
        EXPECT_EQ(program.exitCode(), run.status) << said.toStdString();
        EXPECT_TRUE(said.contains(run.says)) << said.toStdString();
    }
    EXPECT_EQ(ServerJournal(staff()).state(), Journal::State::Ok);
}
