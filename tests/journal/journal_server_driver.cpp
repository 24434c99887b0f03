// Works on the server journal at the location it is given: records entries, deletes them,
// moves them to other people, renames people (merging them when the new name has entries) and
// imports batches of new entries and some the journal holds already, choosing at random among
// the people and entries it reads, which another driver may be changing at the same time. It
// reports each command on standard output:
//
//   TRY <tab> ADD <tab> the entry as one line     before recording it
//   TRY <tab> REMOVE <tab> id                     before deleting that entry
//   TRY <tab> MOVE <tab> id <tab> person          before moving that entry to that person
//   TRY <tab> RENAME <tab> from <tab> to          before renaming `from` to `to`
//   TRY <tab> IMPORT <tab> n                      before importing n entries, each on a line
//   LINE <tab> the entry as one line              of its own after this one
//   OK <tab> change <tab> ids                     once the server committed it as its change
//                                                 number `change` (the id of a recorded entry;
//                                                 after an import the ids in the batch's order,
//                                                 0 for an entry that was there already)
//   REFUSED <tab> change                          when the command was refused as stale, the
//                                                 journal as it was after change `change`
//
// It makes `count` commands (0: until it is killed); any other failure ends it with status 1.

#include "EntryLine.h"
#include "journal/store/JournalLocation.h"
#include "journal/store/ServerJournal.h"

#include <QCoreApplication>

#include <cstdio>
#include <random>

using kelvora::journal::Entry;

namespace {

const QStringList kPeople{QStringLiteral("Анна"), QStringLiteral("Борис"),
                          QStringLiteral("\"Вера\" 50%"), QStringLiteral("Г'Дмитрий"),
                          QStringLiteral(" Ева ")};
const QStringList kTargets = kPeople + QStringList{QStringLiteral("Жанна"), QStringLiteral("Зоя")};

void say(const QString& line) {
    const QByteArray utf8 = line.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), stdout);
    std::fflush(stdout);
}

template <typename List> const auto& any(const List& list, std::mt19937& random) {
    return list[static_cast<qsizetype>(random() % static_cast<unsigned>(list.size()))];
}

Entry newEntry(std::mt19937& random) {
    const kelvora::assessment::InputValues in = randomInputs(random);
    return kelvora::journal::makeEntry(
        any(kPeople, random), in, kelvora::Calculate(kelvora::assessment::assessmentInputs(in)),
        QDateTime());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: journal_server_driver <location> <seed> <count>\n");
        return 2;
    }
    std::mt19937 random(static_cast<unsigned>(std::atoi(argv[2])));
    const int count = std::atoi(argv[3]);
    kelvora::journal::ServerJournal journal(
        kelvora::journal::JournalLocation::parse(QString::fromLocal8Bit(argv[1])));
    if (journal.state() != kelvora::journal::Journal::State::Ok) {
        std::fprintf(stderr, "journal not usable: %s\n", qPrintable(journal.lastError()));
        return 1;
    }
    // Done, refused as stale, or failed (which ends the driver).
    const auto report = [&journal](bool done, const QString& ids) {
        if (done) {
            say(QStringLiteral("OK\t%1\t%2").arg(journal.lastChange()).arg(ids));
            return true;
        }
        if (journal.entryMissing()) {
            say(QStringLiteral("REFUSED\t%1").arg(journal.lastChange()));
            return true;
        }
        std::fprintf(stderr, "failed: %s\n", qPrintable(journal.lastError()));
        return false;
    };
    for (int n = 0; count == 0 || n < count; ++n) {
        const QStringList people = journal.people();
        const unsigned pick = random() % 10;
        QList<Entry> held;
        if (!people.isEmpty()) {
            held = journal.entries(any(people, random));
        }
        bool ok = true;
        if (held.isEmpty() || pick < 3) {
            Entry e = newEntry(random);
            say(QStringLiteral("TRY\tADD\t") + entryLine(e));
            const bool done = journal.add(e);
            ok = report(done, QString::number(e.id));
        } else if (pick == 3) {
            const qint64 id = any(held, random).id;
            say(QStringLiteral("TRY\tREMOVE\t%1").arg(id));
            ok = report(journal.remove(id), QString());
        } else if (pick <= 5) {
            const qint64 id = any(held, random).id;
            const QString to = any(kTargets, random);
            say(QStringLiteral("TRY\tMOVE\t%1\t%2").arg(id).arg(to));
            ok = report(journal.moveEntry(id, to), QString());
        } else if (pick <= 7) {
            const QString from = held.front().person;
            QString to;
            do {
                to = any(kTargets, random);
            } while (kelvora::journal::personName(to) == from);
            say(QStringLiteral("TRY\tRENAME\t%1\t%2").arg(from, to));
            ok = report(journal.rename(from, to), QString());
        } else {
            // Up to 5 new entries, and up to 2 the journal held a moment ago, among them.
            QList<Entry> batch;
            for (int k = 1 + static_cast<int>(random() % 5); k > 0; --k) {
                batch << newEntry(random);
            }
            for (int k = static_cast<int>(random() % 3); k > 0; --k) {
                batch.insert(static_cast<qsizetype>(random() % static_cast<unsigned>(batch.size())),
                             any(held, random));
            }
            say(QStringLiteral("TRY\tIMPORT\t%1").arg(batch.size()));
            for (const Entry& e : batch) {
                say(QStringLiteral("LINE\t") + entryLine(e));
            }
            const bool done = journal.addMissing(batch);
            QStringList ids;
            for (const Entry& e : batch) {
                ids << QString::number(e.id);
            }
            ok = report(done, ids.join(QLatin1Char(',')));
        }
        if (!ok) {
            return 1;
        }
    }
    return 0;
}
