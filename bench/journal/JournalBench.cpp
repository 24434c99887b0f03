// The journal's store with 100,000 entries over 100 people, beside a journal that holds only
// the one person read (the cost of the 99,000 others), and a plain file's write + fdatasync
// (the disk's own price of a durable write), in one run:
//
//   - opening the journal and reading the people and one person's 1,000 entries, as the
//     journal window does when it opens (it has 200 ms for that, its table and chart);
//   - one durable add, as the record button does (goal: 20 ms or less);
//   - renaming a person's 1,000 entries, and moving one entry, as "Переименовать…" and
//     "Перенести запись…" do (each one durable transaction, beside the add);
//   - the first opening of a journal of the older version whose every name has a blank after
//     it: all 100,000 entries joined to their trimmed names in one transaction, beside an
//     ordinary opening;
//   - the daily copy (VACUUM INTO a file of its own, synced, through a connection of its own,
//     the journal open beside it as the window holds it; goal: 1 s or less, off the window's
//     thread), beside a plain copy of the same file's bytes with fsync;
//   - PRAGMA quick_check over the whole file, for reference: what checking every page at each
//     opening would cost;
//   - importing a CSV table of 100,000 entries (everyone's export) into an empty journal, as
//     "Импорт CSV…" does (goal: 10 s or less), its reading and its adding apart, and importing
//     it again into the journal that holds them all; beside, as the baseline, the same entries
//     stored with addAll() in one transaction.
//
// Each figure is the median of its runs with the minimum and maximum, in milliseconds.
//
//   journal_bench [runs]     (default 21)

#include "../Spread.h"
#include "SampleEntries.h"
#include "journal/store/CsvExport.h"
#include "journal/store/CsvImport.h"
#include "journal/store/JournalCopies.h"
#include "journal/store/JournalStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using kelvora::journal::Entry;
using kelvora::journal::JournalStore;

constexpr int kPeople = 100;
constexpr int kPerPerson = 1000;

void print(const char* what, const Spread& f) {
    std::printf("  %-58s %8.2f   %8.2f   %8.2f\n", what, f.median, f.min, f.max);
}

QString personName(int i) {
    return QStringLiteral("Пациент %1").arg(i, 3, 10, QLatin1Char('0'));
}

// `people` people with kPerPerson entries each, recorded over the years in mixed order.
void fill(const QString& path, int people, int firstPerson) {
    JournalStore store(path);
    std::mt19937 random(7);
    const qint64 start =
        QDateTime(QDate(2020, 1, 1), QTime(8, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    for (int round = 0; round < kPerPerson; round += 100) {
        QList<Entry> batch;
        for (int n = round; n < round + 100; ++n) {
            for (int p = 0; p < people; ++p) {
                batch << sampleEntry(random, personName(firstPerson + p),
                                     start + (static_cast<qint64>(n) * 86'400'000 + p * 60'000));
            }
        }
        if (!store.addAll(batch)) {
            std::fprintf(stderr, "filling failed: %s\n", qPrintable(store.lastError()));
            std::exit(1);
        }
    }
}

double ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

struct OpenFigures {
    Spread total, open, people, entries;
    qsizetype read = 0;
};

// A fresh store object (a new connection, as the window makes) each run.
OpenFigures openAndRead(const QString& path, int runs, int firstPerson, int people) {
    std::vector<double> total, open, names, entries;
    OpenFigures f;
    for (int r = 0; r < runs; ++r) {
        const QString person = personName(firstPerson + (r * 37) % people);
        QElapsedTimer t;
        t.start();
        JournalStore store(path);
        const double opened = ms(t);
        const QStringList list = store.people();
        const double listed = ms(t);
        const QList<Entry> read = store.entries(person);
        const double done = ms(t);
        if (store.state() != JournalStore::State::Ok || list.size() != people ||
            read.size() != kPerPerson) {
            std::fprintf(stderr, "unexpected journal: %lld people, %lld entries\n",
                         static_cast<long long>(list.size()), static_cast<long long>(read.size()));
            std::exit(1);
        }
        f.read = read.size();
        total.push_back(done);
        open.push_back(opened);
        names.push_back(listed - opened);
        entries.push_back(done - listed);
    }
    f.total = spread(total);
    f.open = spread(open);
    f.people = spread(names);
    f.entries = spread(entries);
    return f;
}

Spread durableAdds(const QString& path, int runs) {
    JournalStore store(path);
    std::mt19937 random(11);
    std::vector<double> v;
    for (int r = 0; r < runs; ++r) {
        Entry e = sampleEntry(random, personName(0), QDateTime::currentMSecsSinceEpoch());
        QElapsedTimer t;
        t.start();
        if (!store.add(e)) {
            std::fprintf(stderr, "add failed: %s\n", qPrintable(store.lastError()));
            std::exit(1);
        }
        v.push_back(ms(t));
    }
    return spread(v);
}

// Renames one person back and forth (each a durable transaction over their 1,000 entries).
Spread renames(const QString& path, int runs) {
    JournalStore store(path);
    std::vector<double> v;
    const QString person = personName(1);
    const QString other = QStringLiteral("Пациентка 001");
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        if (!store.rename(r % 2 ? other : person, r % 2 ? person : other)) {
            std::fprintf(stderr, "rename failed: %s\n", qPrintable(store.lastError()));
            std::exit(1);
        }
        v.push_back(ms(t));
    }
    if (runs % 2) {
        store.rename(other, person);
    }
    return spread(v);
}

// Moves one entry of person 2 to person 3 and back.
Spread moves(const QString& path, int runs) {
    JournalStore store(path);
    const qint64 id = store.entries(personName(2)).value(500).id;
    std::vector<double> v;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        if (!store.moveEntry(id, personName(r % 2 ? 2 : 3))) {
            std::fprintf(stderr, "move failed: %s\n", qPrintable(store.lastError()));
            std::exit(1);
        }
        v.push_back(ms(t));
    }
    if (runs % 2) {
        store.moveEntry(id, personName(2));
    }
    return spread(v);
}

// Opens a copy of `path` made a journal of version 1 with a blank after every name, which the
// opening joins to the trimmed names; and, as the baseline, the same copy opened again.
std::pair<Spread, Spread> migrations(const QString& path, const QString& folder, int runs) {
    std::vector<double> migrated, plain;
    const QString copy = QDir(folder).filePath(QStringLiteral("version1.sqlite"));
    for (int r = 0; r < runs; ++r) {
        QFile::remove(copy);
        if (!QFile::copy(path, copy)) {
            std::fprintf(stderr, "cannot copy the journal\n");
            std::exit(1);
        }
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
            db.setDatabaseName(copy);
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral("UPDATE entries SET person = person || ' '"));
            q.exec(QStringLiteral("PRAGMA user_version = 1"));
            q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("older"));
        for (std::vector<double>* figures : {&migrated, &plain}) {
            QElapsedTimer t;
            t.start();
            JournalStore store(copy);
            figures->push_back(ms(t));
            if (store.state() != JournalStore::State::Ok ||
                store.entries(personName(5)).size() != kPerPerson) {
                std::fprintf(stderr, "migration failed: %s\n", qPrintable(store.lastError()));
                std::exit(1);
            }
        }
    }
    QFile::remove(copy);
    return {spread(migrated), spread(plain)};
}

// The disk's own price of a durable write: 1 KiB appended to a file and fdatasync.
Spread plainDurableWrites(const QString& path, int runs) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<double> v;
    const std::vector<char> block(1024, 'x');
    for (int r = 0; r < runs && fd >= 0; ++r) {
        QElapsedTimer t;
        t.start();
        if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()) ||
            ::fdatasync(fd) != 0) {
            break;
        }
        v.push_back(ms(t));
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return spread(v);
}

// The daily copy of the journal at `path`, open in a store as the window holds it; and, as the
// baseline, the file's bytes copied and synced.
std::pair<Spread, Spread> dailyCopies(const QString& path, const QString& folder, int runs) {
    std::vector<double> copies, plain;
    JournalStore open(path);
    const QDateTime start(QDate(2026, 1, 1), QTime(3, 0));
    for (int r = 0; r < runs; ++r) {
        QString error;
        QElapsedTimer t;
        t.start();
        if (kelvora::journal::writeDailyCopy(path, start.addDays(r), &error).isEmpty()) {
            std::fprintf(stderr, "copy failed: %s\n", qPrintable(error));
            std::exit(1);
        }
        copies.push_back(ms(t));

        const QString plainCopy = QDir(folder).filePath(QStringLiteral("plain-copy.sqlite"));
        QFile::remove(plainCopy);
        t.start();
        if (!QFile::copy(path, plainCopy)) {
            std::fprintf(stderr, "cannot copy the file\n");
            std::exit(1);
        }
        kelvora::journal::syncToDisk(plainCopy);
        plain.push_back(ms(t));
    }
    for (const kelvora::journal::JournalCopy& c : kelvora::journal::journalCopies(path, false)) {
        QFile::remove(c.path);
    }
    return {spread(copies), spread(plain)};
}

Spread quickCheck(const QString& path, int runs) {
    std::vector<double> v;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
        db.open();
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA quick_check"));
            q.next();
            v.push_back(ms(t));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return spread(v);
}

struct ImportFigures {
    Spread baseline, import, reading, adding, again;
    double megabytes = 0;
};

// The entries fill() makes, in one list, as everyone's export lists them.
QList<Entry> everyone(int people) {
    std::mt19937 random(7);
    const qint64 start =
        QDateTime(QDate(2020, 1, 1), QTime(8, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    QList<Entry> all;
    for (int n = 0; n < kPerPerson; ++n) {
        for (int p = 0; p < people; ++p) {
            all << sampleEntry(random, personName(p),
                               start +
                                   (static_cast<qint64>(n) * 86'400'000 + p * 60'000 + n % 1000));
        }
    }
    return all;
}

ImportFigures imports(const QString& folder, int runs) {
    ImportFigures f;
    QTemporaryDir scratch(QDir(folder).filePath(QStringLiteral("import-XXXXXX")));
    const QString table = scratch.filePath(QStringLiteral("everyone.csv"));
    {
        JournalStore source(scratch.filePath(QStringLiteral("source.sqlite")));
        QList<Entry> all = everyone(kPeople);
        if (!source.addAll(all) ||
            !kelvora::journal::writeCsv(table, kelvora::journal::everyonesEntries(source))) {
            std::fprintf(stderr, "making the table failed: %s\n", qPrintable(source.lastError()));
            std::exit(1);
        }
    }
    f.megabytes = static_cast<double>(QFileInfo(table).size()) / 1e6;
    std::vector<double> baseline, import, reading, adding, again;
    for (int r = 0; r < runs; ++r) {
        const QString target = scratch.filePath(QStringLiteral("target-%1.sqlite").arg(r));
        {
            const QString plain = scratch.filePath(QStringLiteral("baseline-%1.sqlite").arg(r));
            QList<Entry> all = kelvora::journal::readCsv(table).entries;
            JournalStore store(plain);
            QElapsedTimer t;
            t.start();
            if (!store.addAll(all)) {
                std::fprintf(stderr, "addAll failed: %s\n", qPrintable(store.lastError()));
                std::exit(1);
            }
            baseline.push_back(ms(t));
        }
        JournalStore store(target);
        for (bool first : {true, false}) {
            QElapsedTimer t;
            t.start();
            kelvora::journal::CsvReading read = kelvora::journal::readCsv(table);
            const double readMs = ms(t);
            JournalStore::Added count;
            if (!read.ok() || !store.addMissing(read.entries, &count) ||
                count.added + count.present != kPeople * kPerPerson ||
                count.added != (first ? kPeople * kPerPerson : 0)) {
                std::fprintf(stderr, "import failed: %s %s\n", qPrintable(read.error),
                             qPrintable(store.lastError()));
                std::exit(1);
            }
            const double total = ms(t);
            if (first) {
                import.push_back(total);
                reading.push_back(readMs);
                adding.push_back(total - readMs);
            } else {
                again.push_back(total);
            }
        }
    }
    f.baseline = spread(baseline);
    f.import = spread(import);
    f.reading = spread(reading);
    f.adding = spread(adding);
    f.again = spread(again);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    QTemporaryDir folder;
    const QString full = folder.filePath(QStringLiteral("full/journal.sqlite"));
    const QString single = folder.filePath(QStringLiteral("single/journal.sqlite"));

    QElapsedTimer t;
    t.start();
    fill(full, kPeople, 0);
    const double filled = ms(t);
    fill(single, 1, 0);
    std::printf("journal_bench: %d people × %d entries = %d entries, %.1f MB, filled in %.1f s;"
                " %d runs\n",
                kPeople, kPerPerson, kPeople * kPerPerson,
                static_cast<double>(QFileInfo(full).size()) / 1e6, filled / 1000, runs);

    // One untimed opening each, so both files are equally in the page cache.
    openAndRead(full, 1, 0, kPeople);
    openAndRead(single, 1, 0, 1);
    const OpenFigures big = openAndRead(full, runs, 0, kPeople);
    const OpenFigures one = openAndRead(single, runs, 0, 1);

    std::printf("\n  %-58s %8s   %8s   %8s\n", "milliseconds", "median", "min", "max");
    print("open + people + one person's 1,000 entries, 100,000 held", big.total);
    print("  of which: opening", big.open);
    print("  of which: the list of the 100 people", big.people);
    print("  of which: one person's 1,000 entries, newest first", big.entries);
    print("the same, baseline: a journal of that person alone", one.total);
    print("one durable add, 100,000 held", durableAdds(full, runs));
    print("rename a person's 1,000 entries, 100,000 held", renames(full, runs));
    print("move one entry to another person, 100,000 held", moves(full, runs));
    const auto [migrated, reopened] = migrations(full, folder.path(), std::min(runs, 5));
    print("opening an older journal, joining 100,000 untrimmed names", migrated);
    print("baseline: opening the same journal once it is joined", reopened);
    print("baseline: 1 KiB written + fdatasync on the same disk",
          plainDurableWrites(folder.filePath(QStringLiteral("plain.bin")), runs));
    const auto [daily, plainCopy] = dailyCopies(full, folder.path(), std::min(runs, 9));
    print("the daily copy of 100,000 entries (VACUUM INTO, synced)", daily);
    print("baseline: the file's bytes copied and synced", plainCopy);
    print("PRAGMA quick_check over 100,000 entries (not done on open)", quickCheck(full, 3));
    const ImportFigures imported = imports(folder.path(), std::min(runs, 3));
    std::printf("\n  importing everyone's table: %.1f MB, 100,000 entries\n", imported.megabytes);
    print("import into an empty journal (read + add)", imported.import);
    print("  of which: reading the table", imported.reading);
    print("  of which: adding what is missing, one transaction", imported.adding);
    print("the same table again: all 100,000 there already", imported.again);
    print("baseline: the same entries stored with addAll()", imported.baseline);
    std::printf("\ngoals: opening and reading leaves room in the window's 200 ms; an add <= 20 ms;"
                " the daily copy <= 1 s; importing 100,000 entries <= 10 s\n");
    return 0;
}
