// Works on the journal at the path it is given in an endless loop: adds entries, moves an
// entry to another person, renames a person (merging with another when the new name has
// entries already), writes a daily copy, restores the journal from one of its copies,
// imports a CSV table of new entries and some the journal holds already, and reports each
// change on standard output:
//
//   TRY <tab> ADD <tab> the entry as one line       before adding it
//   TRY <tab> MOVE <tab> id <tab> person            before moving that entry to that person
//   TRY <tab> RENAME <tab> from <tab> to            before renaming `from` to `to`
//   TRY <tab> COPY                                  before writing a daily copy
//   TRY <tab> RESTORE <tab> copy                    before restoring the journal from `copy`
//   TRY <tab> IMPORT <tab> path                     before importing the table at `path`
//                                                   (written beside the journal, whole)
//   OK <tab> id                                     once the journal said the change is on
//                                                   disk (the id of an added entry; the copy
//                                                   written; the copy that keeps the journal
//                                                   a restore replaced; empty after a move or
//                                                   a rename; after an import the ids the
//                                                   table's entries got, in its order,
//                                                   separated by ',', 0 for an entry that was
//                                                   there already)
//
// The crash test kills it at random moments and checks the journal against what it was told.

#include "EntryLine.h"
#include "journal/store/CsvExport.h"
#include "journal/store/CsvImport.h"
#include "journal/store/JournalCopies.h"
#include "journal/store/JournalStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <random>

namespace {

const QStringList kPeople{QStringLiteral("Иван"), QStringLiteral("\"Мария\" 50%"),
                          QStringLiteral("a/b"), QStringLiteral("=1+1"),
                          QStringLiteral("Без имени")};
// The names moves and renames go to: the people above (a merge when they have entries), and
// names new to the journal, some with blanks around them.
const QStringList kTargets =
    kPeople + QStringList{QStringLiteral(" Иван Петрович  "), QStringLiteral("Ольга"),
                          QStringLiteral("\u00A0Пётр")};

void say(const QString& line) {
    const QByteArray utf8 = line.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), stdout);
    std::fflush(stdout);
}

template <typename List> const auto& any(const List& list, std::mt19937& random) {
    return list[static_cast<qsizetype>(random() % static_cast<unsigned>(list.size()))];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: journal_crash_driver <journal file> <seed>\n");
        return 2;
    }
    std::mt19937 random(static_cast<unsigned>(std::atoi(argv[2])));
    kelvora::journal::JournalStore store(QString::fromLocal8Bit(argv[1]));
    if (store.state() != kelvora::journal::JournalStore::State::Ok) {
        std::fprintf(stderr, "journal not usable: %s\n", qPrintable(store.lastError()));
        return 1;
    }
    const auto fail = [&store](const char* what) {
        std::fprintf(stderr, "%s failed: %s\n", what, qPrintable(store.lastError()));
        return 1;
    };
    const QDir folder = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteDir();
    for (int imports = 0;;) {
        const QStringList people = store.people();
        const unsigned pick = random() % 10;
        if (pick == 7) {
            say(QStringLiteral("TRY\tCOPY"));
            QString error;
            const QString copy = kelvora::journal::writeDailyCopy(
                store.path(), QDateTime::currentDateTime(), &error);
            if (copy.isEmpty() && !error.isEmpty()) {
                std::fprintf(stderr, "copy failed: %s\n", qPrintable(error));
                return 1;
            }
            say(QStringLiteral("OK\t") + copy);
            continue;
        }
        const QList<kelvora::journal::JournalCopy> copies =
            kelvora::journal::journalCopies(store.path(), false);
        if (pick == 8 && !copies.isEmpty()) {
            const QString copy = any(copies, random).path;
            say(QStringLiteral("TRY\tRESTORE\t") + copy);
            const QString kept = store.restoreFrom(copy);
            if (kept.isEmpty()) {
                return fail("restore");
            }
            say(QStringLiteral("OK\t") + kept);
            continue;
        }
        if (!people.isEmpty() && pick == 9) {
            // Up to 30 new entries, and up to 3 the journal holds, among them.
            QList<kelvora::journal::Entry> batch;
            const int fresh = 1 + static_cast<int>(random() % 30);
            for (int n = 0; n < fresh; ++n) {
                const kelvora::assessment::InputValues in = randomInputs(random);
                batch << kelvora::journal::makeEntry(
                    any(kPeople, random), in,
                    kelvora::Calculate(kelvora::assessment::assessmentInputs(in)), QDateTime());
            }
            for (int n = static_cast<int>(random() % 4); n > 0; --n) {
                const QList<kelvora::journal::Entry> held = store.entries(any(people, random));
                batch.insert(static_cast<qsizetype>(random() % static_cast<unsigned>(batch.size())),
                             any(held, random));
            }
            const QString path = folder.filePath(QStringLiteral("import-%1-%2.csv")
                                                     .arg(QString::fromLocal8Bit(argv[2]))
                                                     .arg(++imports));
            // A table read back, as the window imports it.
            QString error;
            if (!kelvora::journal::writeCsv(path, batch, &error)) {
                std::fprintf(stderr, "writing %s failed: %s\n", qPrintable(path),
                             qPrintable(error));
                return 1;
            }
            kelvora::journal::CsvReading table = kelvora::journal::readCsv(path);
            if (!table.ok()) {
                std::fprintf(stderr, "reading %s failed: %s\n", qPrintable(path),
                             qPrintable(table.error));
                return 1;
            }
            say(QStringLiteral("TRY\tIMPORT\t") + path);
            if (!store.addMissing(table.entries)) {
                return fail("import");
            }
            QStringList ids;
            for (const kelvora::journal::Entry& e : table.entries) {
                ids << QString::number(e.id);
            }
            say(QStringLiteral("OK\t") + ids.join(QLatin1Char(',')));
            continue;
        }
        if (people.isEmpty() || pick < 4 || pick >= 8) {
            const kelvora::assessment::InputValues in = randomInputs(random);
            kelvora::journal::Entry e = kelvora::journal::makeEntry(
                any(kPeople, random), in,
                kelvora::Calculate(kelvora::assessment::assessmentInputs(in)), QDateTime());
            say(QStringLiteral("TRY\tADD\t") + entryLine(e));
            if (!store.add(e)) {
                return fail("add");
            }
            say(QStringLiteral("OK\t%1").arg(e.id));
            continue;
        }
        const QString from = any(people, random);
        QString to;
        do {
            to = any(kTargets, random);
        } while (kelvora::journal::personName(to) == from);
        if (pick == 4 || pick == 5) {
            const qint64 id = any(store.entries(from), random).id;
            say(QStringLiteral("TRY\tMOVE\t%1\t%2").arg(id).arg(to));
            if (!store.moveEntry(id, to)) {
                return fail("move");
            }
        } else {
            say(QStringLiteral("TRY\tRENAME\t%1\t%2").arg(from, to));
            if (!store.rename(from, to)) {
                return fail("rename");
            }
        }
        say(QStringLiteral("OK\t"));
    }
}
