// The journal on a PostgreSQL server beside the journal in a local file (the baseline), in one
// run, each round taking every way of reaching the journal in turn:
//
//   - opening, as the journal window opens it: the journal made (on a server: connected, its
//     version checked, other workstations' changes listened for), the people listed, and one
//     person's 1,000 entries read, over 100 people × 1,000 entries = 100,000 entries;
//   - recording one entry into that journal, as "Записать результат" does (add());
//   - the list of 10,000 people (10 entries each, 100,000 in all) from an open journal.
//
// The server is a private cluster of the bench's own (tests/support/PrivateCluster.h), reached
// as the working role, over its unix socket, and over TCP through DelayRelay.h, which holds
// every chunk 10 ms on its way each way: 20 ms a round trip, as a server across a town answers.
// The relay without delay shows its own price, and counts each command's round trips (the
// TCP handshake and the password's exchange included): none may grow with the entries.
//
// Goals: opening in 300 ms over the socket and in 1 s at 20 ms a round trip; recording in
// 50 ms over the socket. Figures are medians with their minimum and maximum, in milliseconds.
//
//   server_journal_bench [runs]   (default 15)

#include "../Spread.h"
#include "DelayRelay.h"
#include "SampleEntries.h"
#include "journal/store/JournalLocation.h"
#include "journal/store/JournalStore.h"
#include "journal/store/ServerJournal.h"
#include "support/PrivateCluster.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using kelvora::journal::Entry;
using kelvora::journal::Journal;
using kelvora::journal::JournalLocation;
using kelvora::journal::JournalStore;
using kelvora::journal::ServerJournal;

constexpr int kPeople = 100;
constexpr int kPerPerson = 1000;
constexpr int kManyPeople = 10000;
constexpr int kPerManyPerson = 10;
const QString kOwner = QStringLiteral("bench_owner");
const QString kStaff = QStringLiteral("bench_staff");
const QString kStaffPassword = QStringLiteral("bench-staff-secret");
const QString kEntriesBase = QStringLiteral("journal");
const QString kPeopleBase = QStringLiteral("many_people");

[[noreturn]] void fail(const QString& what) {
    std::fprintf(stderr, "server_journal_bench: %s\n", qPrintable(what));
    std::exit(1);
}

QString personName(int i) {
    return QStringLiteral("Пациент %1").arg(i, 5, 10, QLatin1Char('0'));
}

double ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// `people` people with `perPerson` entries each, recorded over the years in mixed order.
void fill(const QString& path, int people, int perPerson) {
    JournalStore store(path);
    std::mt19937 random(7);
    const qint64 start =
        QDateTime(QDate(2020, 1, 1), QTime(8, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    const int step = std::max(1, 10000 / people);
    for (int round = 0; round < perPerson; round += step) {
        QList<Entry> batch;
        for (int n = round; n < std::min(perPerson, round + step); ++n) {
            for (int p = 0; p < people; ++p) {
                batch << sampleEntry(random, personName(p),
                                     start + (static_cast<qint64>(n) * 86'400'000 + p * 60'000));
            }
        }
        if (!store.addAll(batch)) {
            fail(QStringLiteral("filling failed: ") + store.lastError());
        }
    }
}

// One way of reaching the journal: how it is opened, and the relay it goes through, if any.
struct Way {
    const char* name;
    std::function<std::unique_ptr<Journal>(const QString& base)> open;
    const DelayRelay* relay = nullptr;
    std::vector<double> opening, connecting, listing100, reading, recording, listing, seen;
    std::vector<double> openingTrips, recordingTrips, listingTrips;
    std::unique_ptr<Journal> held;     // the 100,000 entries, open as the window holds them
    std::unique_ptr<Journal> heldMany; // the 10,000 people
    std::unique_ptr<Journal> other;    // a second workstation's, hearing the recordings

    void forget() {
        for (std::vector<double>* v :
             {&opening, &connecting, &listing100, &reading, &recording, &listing, &seen,
              &openingTrips, &recordingTrips, &listingTrips}) {
            v->clear();
        }
    }
};

long long trips(const Way& way) {
    return way.relay ? way.relay->roundTrips() : 0;
}

void measureOpening(Way& way, int run) {
    const QString person = personName(1 + (run * 37) % (kPeople - 1));
    const long long before = trips(way);
    QElapsedTimer t;
    t.start();
    std::unique_ptr<Journal> journal = way.open(kEntriesBase);
    const double opened = ms(t);
    const QStringList people = journal->people();
    const double listed = ms(t);
    const QList<Entry> entries = journal->entries(person);
    const double done = ms(t);
    const long long after = trips(way);
    if (journal->state() != Journal::State::Ok || people.size() != kPeople ||
        entries.size() != kPerPerson) {
        fail(QStringLiteral("%1: opening found %2 people, %3 entries: %4")
                 .arg(QString::fromUtf8(way.name))
                 .arg(people.size())
                 .arg(entries.size())
                 .arg(journal->lastError()));
    }
    way.opening.push_back(done);
    way.connecting.push_back(opened);
    way.listing100.push_back(listed - opened);
    way.reading.push_back(done - listed);
    way.openingTrips.push_back(static_cast<double>(after - before));
}

void measureRecording(Way& way, std::mt19937& random, qint64 when) {
    Entry entry = sampleEntry(random, personName(0), when);
    const long long before = trips(way);
    QElapsedTimer t;
    t.start();
    const bool added = way.held->add(entry);
    const double took = ms(t);
    if (!added || entry.id == 0) {
        fail(QStringLiteral("%1: recording failed: %2")
                 .arg(QString::fromUtf8(way.name), way.held->lastError()));
    }
    way.recording.push_back(took);
    way.recordingTrips.push_back(static_cast<double>(trips(way) - before));
    if (!way.other) {
        return;
    }
    // The second workstation: from the start of the recording until it has heard of it and
    // read the person's entries again, as its window does.
    bool heard = false;
    way.other->onOthersChanges([&heard] { heard = true; });
    while (!heard && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    const QList<Entry> entries = heard ? way.other->entries(entry.person) : QList<Entry>();
    const double seen = ms(t);
    way.other->onOthersChanges({});
    if (!heard || entries.isEmpty() || entries.front().id != entry.id) {
        fail(QStringLiteral("%1: the other workstation did not see the entry: %2")
                 .arg(QString::fromUtf8(way.name), way.other->lastError()));
    }
    way.seen.push_back(seen);
}

void measureListing(Way& way) {
    const long long before = trips(way);
    QElapsedTimer t;
    t.start();
    const QStringList people = way.heldMany->people();
    const double took = ms(t);
    if (people.size() != kManyPeople) {
        fail(QStringLiteral("%1: the list holds %2 people: %3")
                 .arg(QString::fromUtf8(way.name))
                 .arg(people.size())
                 .arg(way.heldMany->lastError()));
    }
    way.listing.push_back(took);
    way.listingTrips.push_back(static_cast<double>(trips(way) - before));
}

QString cell(const std::vector<double>& v) {
    const Spread s = spread(v);
    return QStringLiteral("%1 (%2–%3)")
        .arg(s.median, 0, 'f', 1)
        .arg(s.min, 0, 'f', 1)
        .arg(s.max, 0, 'f', 1);
}

QString tripsCell(const std::vector<double>& v) {
    const Spread s = spread(v);
    return s.min == s.max ? QString::number(s.median)
                          : QStringLiteral("%1–%2").arg(s.min).arg(s.max);
}

// Padded by characters, not bytes: the dashes are two bytes in UTF-8.
void row(const char* name, const QString& a, const QString& b, const QString& c) {
    std::printf("  %s\n", qPrintable(QString::fromUtf8(name).leftJustified(42) +
                                     a.leftJustified(24) + b.leftJustified(24) + c));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const QString missing = kelvora::test::PrivateCluster::missing();
    if (!missing.isEmpty()) {
        std::printf("server_journal_bench: not run, %s\n", qPrintable(missing));
        return 0;
    }
    QTemporaryDir folder;
    // No password from a file of the machine's user.
    qputenv("PGPASSFILE", folder.filePath(QStringLiteral("no-pgpass")).toUtf8());
    qputenv("PGSERVICEFILE", folder.filePath(QStringLiteral("no-service")).toUtf8());

    kelvora::test::PrivateCluster cluster;
    if (!cluster.ok()) {
        fail(cluster.error());
    }
    for (const QString& sql :
         {QStringLiteral("CREATE ROLE %1 LOGIN").arg(kOwner),
          QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(kStaff, kStaffPassword),
          QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(kEntriesBase, kOwner),
          QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(kPeopleBase, kOwner)}) {
        const QString error = cluster.exec(sql);
        if (!error.isEmpty()) {
            fail(sql + QStringLiteral(": ") + error);
        }
    }
    const auto onSocket = [&cluster](const QString& user, const QString& base) {
        return JournalLocation::parse(cluster.socketUri(user, base));
    };

    DelayRelay direct(cluster.port(), std::chrono::microseconds(0));
    DelayRelay distant(cluster.port(), std::chrono::milliseconds(10));
    if (direct.port() == 0 || distant.port() == 0) {
        fail(QStringLiteral("the relay cannot listen"));
    }
    const auto overTcp = [](int port, const QString& base) {
        const JournalLocation l = JournalLocation::parse(
            QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(kStaff).arg(port).arg(base));
        l.givePassword(kStaffPassword);
        return std::make_unique<ServerJournal>(l);
    };

    // The same entries in a file and on the server, copied there as "Перенести журнал на
    // сервер…" does (through the relay, which counts the copy's round trips), every tenth of
    // the 10,000 people with details of their own.
    const QString entriesFile = folder.filePath(QStringLiteral("journal.sqlite"));
    const QString peopleFile = folder.filePath(QStringLiteral("many-people.sqlite"));
    QElapsedTimer t;
    t.start();
    fill(entriesFile, kPeople, kPerPerson);
    fill(peopleFile, kManyPeople, kPerManyPerson);
    {
        JournalStore many(peopleFile);
        for (int p = 0; p < kManyPeople; p += 10) {
            if (!many.setDetails(personName(p),
                                 {QDate(1950, 1, 1).addDays(p), QStringLiteral("№ %1").arg(p)})) {
                fail(QStringLiteral("keeping details failed: ") + many.lastError());
            }
        }
    }
    const double filled = ms(t);
    std::printf("server_journal_bench: PostgreSQL %s, %d runs; two journals of %d entries each"
                " (%d people × %d, %d people × %d) filled as files in %.1f s\n",
                qPrintable(cluster.value(QStringLiteral("SHOW server_version"))), runs,
                kPeople * kPerPerson, kPeople, kPerPerson, kManyPeople, kPerManyPerson,
                filled / 1000);
    for (const auto& [file, base] :
         {std::pair{entriesFile, kEntriesBase}, {peopleFile, kPeopleBase}}) {
        const kelvora::journal::ServerSetup setup = setupServer(onSocket(kOwner, base), kStaff);
        if (!setup.ok) {
            fail(setup.message);
        }
        const JournalStore from(file);
        const std::unique_ptr<ServerJournal> to = overTcp(direct.port(), base);
        Journal::Added count;
        const long long before = direct.roundTrips();
        t.start();
        if (!copyToServer(from, *to, &count) || count.added != kPeople * kPerPerson) {
            fail(QStringLiteral("copying to the server failed: ") + to->lastError());
        }
        std::printf("  copied to the server (database %s) in %.1f s, %lld round trips\n",
                    qPrintable(base), ms(t) / 1000, direct.roundTrips() - before);
        // As the server's autovacuum leaves the tables after a while.
        cluster.exec(QStringLiteral("VACUUM ANALYZE"), base);
    }

    std::vector<Way> ways(4);
    ways[0].name = "local file (baseline)";
    ways[0].open = [&](const QString& base) -> std::unique_ptr<Journal> {
        return std::make_unique<JournalStore>(base == kEntriesBase ? entriesFile : peopleFile);
    };
    ways[1].name = "server, unix socket";
    ways[1].open = [&](const QString& base) -> std::unique_ptr<Journal> {
        return std::make_unique<ServerJournal>(onSocket(kStaff, base));
    };
    ways[2].name = "server, TCP through the relay, no delay";
    ways[2].open = [&](const QString& base) -> std::unique_ptr<Journal> {
        return overTcp(direct.port(), base);
    };
    ways[2].relay = &direct;
    ways[3].name = "server, TCP, 20 ms a round trip";
    ways[3].open = [&](const QString& base) -> std::unique_ptr<Journal> {
        return overTcp(distant.port(), base);
    };
    ways[3].relay = &distant;
    for (Way& way : ways) {
        way.held = way.open(kEntriesBase);
        way.heldMany = way.open(kPeopleBase);
        if (&way != &ways[0]) { // a file hears no other workstation
            way.other = way.open(kEntriesBase);
        }
        if (way.held->state() != Journal::State::Ok ||
            way.heldMany->state() != Journal::State::Ok) {
            fail(QStringLiteral("%1 cannot be opened: %2")
                     .arg(QString::fromUtf8(way.name), way.held->lastError()));
        }
    }

    // A round untimed, then the rounds, each way in turn, the first of them changing.
    std::mt19937 random(11);
    qint64 when = QDateTime::currentMSecsSinceEpoch();
    for (int run = -1; run < runs; ++run) {
        for (std::size_t k = 0; k < ways.size(); ++k) {
            Way& way = ways[(k + static_cast<std::size_t>(run + 1)) % ways.size()];
            measureOpening(way, run + 1);
            measureRecording(way, random, ++when);
            measureListing(way);
            if (run < 0) {
                way.forget();
            }
        }
    }

    std::printf("\n  milliseconds, median (min–max)\n");
    row("", QStringLiteral("opening"), QStringLiteral("recording one entry"),
        QStringLiteral("list of 10,000 people"));
    for (const Way& way : ways) {
        row(way.name, cell(way.opening), cell(way.recording), cell(way.listing));
    }
    std::printf("\n  an entry recorded, seen by a second workstation (heard, its entries read"
                " again), milliseconds, median (min–max)\n");
    for (const Way& way : ways) {
        if (way.other) {
            row(way.name, cell(way.seen), QString(), QString());
        }
    }
    std::printf("\n  round trips a command, over TCP (the same with and without delay)\n");
    for (const Way& way : ways) {
        if (way.relay) {
            row(way.name, tripsCell(way.openingTrips), tripsCell(way.recordingTrips),
                tripsCell(way.listingTrips));
        }
    }
    std::printf("\n  the opening in parts, milliseconds, median (min–max)\n");
    row("", QStringLiteral("connecting"), QStringLiteral("the 100 people"),
        QStringLiteral("one person's 1,000 entries"));
    for (const Way& way : ways) {
        row(way.name, cell(way.connecting), cell(way.listing100), cell(way.reading));
    }
    std::printf("\ngoals: opening <= 300 ms over the socket and <= 1 s at 20 ms a round trip;"
                " recording <= 50 ms over the socket; seen by another workstation within 1 s;"
                " no round trip per entry\n");
    for (Way& way : ways) {
        way.held.reset();
        way.heldMany.reset();
        way.other.reset();
    }
    return 0;
}
