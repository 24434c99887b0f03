// The journal on a PostgreSQL server of the test's own: the same commands as on a file, the
// setup and the working role's rights, the schema's versions, other workstations' changes
// heard and stale commands refused, the server's failures in words, and copying a file's
// journal to the server.

#include "ServerFixture.h"
#include "journal/store/JournalRecords.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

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
