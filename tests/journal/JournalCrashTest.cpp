// Kills the journal driver with SIGKILL at random moments, again and again, while it adds
// entries, moves entries between people, renames people (merging some), writes copies of the
// journal, restores it from them and imports CSV tables, and checks after every kill that the
// journal opens and holds exactly what the acknowledged changes made of it, every entry once
// with all its fields, and the change in flight either wholly or not at all: after a restore
// in flight, the old journal or the copy, whole, never none; after an import, every entry of
// the table that was not there, or none. Every copy beside it holds the journal as it was when
// the copy was made. KELVORA_JOURNAL_CRASH_KILLS sets the number of kills (tools/dev
// journal-crash-test runs 1,000).

#include "JournalFixture.h"
#include "journal/store/CsvImport.h"
#include "journal/store/JournalCopies.h"
#include "support/KillDriver.h"

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>

#include <iostream>
#include <random>

using kelvora::journal::Entry;
using kelvora::journal::JournalStore;
using kelvora::journal::personName;

namespace {

using Journal = QMap<qint64, QString>; // id → the entry as one line, its person first

// What the journal holds, read as the program reads it.
Journal readJournal(const QString& path) {
    JournalStore store(path);
    EXPECT_EQ(store.state(), JournalStore::State::Ok) << store.lastError().toStdString();
    Journal j;
    for (const QString& person : store.people()) {
        for (const Entry& e : store.entries(person)) {
            EXPECT_FALSE(j.contains(e.id)) << "entry " << e.id << " read twice";
            j[e.id] = entryLine(e);
        }
    }
    return j;
}

QString personOf(const QString& line) {
    return line.left(line.indexOf(QLatin1Char('\t')));
}

QString withPerson(const QString& line, const QString& person) {
    return person + line.mid(line.indexOf(QLatin1Char('\t')));
}

// What a copy holds, read from a copy of it, so that the copy itself stays as it is.
Journal readCopy(const QString& path) {
    QTemporaryDir elsewhere;
    const QString file = elsewhere.filePath(QStringLiteral("copy.sqlite"));
    EXPECT_TRUE(QFile::copy(path, file)) << path.toStdString();
    return readJournal(file);
}

// One change the driver started: ADD with the entry's line, MOVE with the id and the person,
// RENAME with the old and the new name, COPY, RESTORE with the copy, IMPORT with the table's
// path.
struct Change {
    QString kind;
    QString first;
    QString second;
};

Change changeOf(const QString& line) {
    const QString rest = line.mid(4); // after "TRY\t"
    const qsizetype kindEnd = rest.indexOf(QLatin1Char('\t'));
    if (kindEnd < 0) {
        return Change{rest, QString(), QString()};
    }
    Change c{rest.left(kindEnd), rest.mid(kindEnd + 1), QString()};
    if (c.kind == QLatin1String("MOVE") || c.kind == QLatin1String("RENAME")) {
        const qsizetype split = c.first.indexOf(QLatin1Char('\t'));
        c.second = c.first.mid(split + 1);
        c.first = c.first.left(split);
    }
    return c;
}

using Copies = QMap<QString, Journal>; // a copy's path → what it holds

// The lines of the entries of an imported table, in its order.
QStringList tableLines(const QString& path) {
    const kelvora::journal::CsvReading table = kelvora::journal::readCsv(path);
    EXPECT_TRUE(table.ok()) << table.error.toStdString();
    return entryLines(table.entries);
}

// The journal after `change`; an added entry gets the id `addedIds[0]`, the entries of an
// imported table the ids in `addedIds` (0: it was there already), a restore makes it the copy.
Journal applied(Journal j, const Change& change, const QList<qint64>& addedIds,
                const Copies& copies) {
    if (change.kind == QLatin1String("COPY")) {
        return j;
    }
    if (change.kind == QLatin1String("RESTORE")) {
        EXPECT_TRUE(copies.contains(change.first))
            << "the driver restored an unknown copy " << change.first.toStdString();
        return copies.value(change.first);
    }
    if (change.kind == QLatin1String("ADD")) {
        j[addedIds.value(0)] = change.first;
    } else if (change.kind == QLatin1String("IMPORT")) {
        const QStringList lines = tableLines(change.first);
        EXPECT_EQ(lines.size(), addedIds.size());
        for (qsizetype k = 0; k < lines.size() && k < addedIds.size(); ++k) {
            if (addedIds[k] == 0) {
                EXPECT_TRUE(std::find(j.cbegin(), j.cend(), lines[k]) != j.cend())
                    << "counted as there already, and not there: " << lines[k].toStdString();
            } else {
                EXPECT_FALSE(j.contains(addedIds[k]));
                j[addedIds[k]] = lines[k];
            }
        }
    } else if (change.kind == QLatin1String("MOVE")) {
        const qint64 id = change.first.toLongLong();
        EXPECT_TRUE(j.contains(id)) << "the driver moved entry " << id << ", which is not there";
        j[id] = withPerson(j.value(id), personName(change.second));
    } else {
        for (QString& line : j) {
            if (personOf(line) == change.first) {
                line = withPerson(line, personName(change.second));
            }
        }
    }
    return j;
}

// How `found` differs from `expected`, for a failure's message.
std::string difference(const Journal& found, const Journal& expected) {
    std::string s;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!found.contains(it.key())) {
            s += "\n  lost " + std::to_string(it.key()) + ": " + it.value().toStdString();
        } else if (found[it.key()] != it.value()) {
            s += "\n  changed " + std::to_string(it.key()) + ": " + found[it.key()].toStdString() +
                 "\n    expected " + it.value().toStdString();
        }
    }
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (!expected.contains(it.key())) {
            s += "\n  unexpected " + std::to_string(it.key()) + ": " + it.value().toStdString();
        }
    }
    return s;
}

} // namespace

class JournalCrashTest : public JournalTest {};

TEST_F(JournalCrashTest, AcknowledgedChangesSurviveSigkillAndTheOneInFlightIsWholeOrAbsent) {
    const int kills = qEnvironmentVariableIsSet("KELVORA_JOURNAL_CRASH_KILLS")
                          ? qEnvironmentVariableIntValue("KELVORA_JOURNAL_CRASH_KILLS")
                          : 15;
    std::mt19937 random(20261216);
    Journal expected;
    Copies copies;
    QMap<QString, int> acknowledged; // by kind
    int merges = 0, landed = 0, notLanded = 0, restoresLanded = 0, copiesChecked = 0;
    int restoresKilled = 0, importsLanded = 0, importsNotLanded = 0;
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        QProcess driver;
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        driver.start(KELVORA_JOURNAL_CRASH_DRIVER, {journalFile(), QString::number(k)});
        ASSERT_TRUE(driver.waitForStarted());

        // Kill after a random number of started changes (or while it opens the journal)…
        const int changes = static_cast<int>(random() % 20);
        // …and a random few milliseconds later, inside a change, the commit and its fsync
        // included.
        QByteArray output;
        ASSERT_NO_FATAL_FAILURE(kelvora::test::killWithinStep(driver, QByteArrayLiteral("TRY\t"),
                                                              changes, random, output));

        std::optional<Change> inFlight;
        for (const QByteArray& raw : output.split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.startsWith(QLatin1String("TRY\t"))) {
                inFlight = changeOf(line);
            } else if (line.startsWith(QLatin1String("OK\t")) && inFlight) {
                if (inFlight->kind == QLatin1String("RENAME")) {
                    const QString to = personName(inFlight->second);
                    merges += std::any_of(expected.cbegin(), expected.cend(),
                                          [&](const QString& l) { return personOf(l) == to; });
                }
                const QString said = line.mid(3);
                if (!said.isEmpty() && (inFlight->kind == QLatin1String("COPY") ||
                                        inFlight->kind == QLatin1String("RESTORE"))) {
                    copies[said] = expected; // the copy written, or the journal replaced
                }
                QList<qint64> ids;
                for (const QString& id : said.split(QLatin1Char(','))) {
                    ids << id.toLongLong();
                }
                expected = applied(expected, *inFlight, ids, copies);
                ++acknowledged[inFlight->kind];
                inFlight.reset();
            }
        }

        // Every copy holds the journal as it was when it was made; one the driver did not
        // tell of was made by the change in flight, before it changed anything.
        for (const kelvora::journal::JournalCopy& copy :
             kelvora::journal::journalCopies(journalFile(), false)) {
            if (!copies.contains(copy.path)) {
                ASSERT_TRUE(inFlight && (inFlight->kind == QLatin1String("COPY") ||
                                         inFlight->kind == QLatin1String("RESTORE")))
                    << "an unknown copy " << copy.path.toStdString();
                copies[copy.path] = expected;
            }
            const Journal held = readCopy(copy.path);
            if (held != copies[copy.path] && held == expected && inFlight &&
                (inFlight->kind == QLatin1String("COPY") ||
                 inFlight->kind == QLatin1String("RESTORE"))) {
                // A name the copy in flight took again after the seven-copies rule had removed
                // the earlier copy of that name (copies made in the same second).
                copies[copy.path] = expected;
            }
            ASSERT_EQ(held, copies[copy.path])
                << copy.path.toStdString() << ":" << difference(held, copies[copy.path]);
            ++copiesChecked;
        }

        restoresKilled += inFlight && inFlight->kind == QLatin1String("RESTORE");
        const Journal found = readJournal(journalFile());
        if (found == expected) {
            notLanded += inFlight.has_value();
            importsNotLanded += inFlight && inFlight->kind == QLatin1String("IMPORT");
            continue;
        }
        // Otherwise only the change in flight, whole, may make the difference: an added entry
        // once under a new id, a moved entry under its new person, every entry of a renamed
        // person under the new name.
        ASSERT_TRUE(inFlight) << "the journal differs from what was acknowledged:"
                              << difference(found, expected);
        QList<qint64> addedIds;
        for (auto it = found.cbegin(); it != found.cend(); ++it) {
            if (!expected.contains(it.key())) {
                addedIds << it.key();
            }
        }
        if (inFlight->kind == QLatin1String("IMPORT")) {
            // The table's entries the journal did not hold, each once, under the new ids (in
            // any order): all of them or none.
            QStringList missing;
            for (const QString& l : tableLines(inFlight->first)) {
                if (std::find(expected.cbegin(), expected.cend(), l) == expected.cend() &&
                    !missing.contains(l)) {
                    missing << l;
                }
            }
            QStringList added;
            for (const qint64 id : addedIds) {
                added << found[id];
            }
            missing.sort();
            added.sort();
            ASSERT_EQ(added, missing) << "an import landed in part";
            Journal whole = expected;
            for (const qint64 id : addedIds) {
                whole[id] = found[id];
            }
            ASSERT_EQ(found, whole)
                << "the import in flight changed other entries:" << difference(found, whole);
            expected = whole;
            ++landed;
            ++importsLanded;
            continue;
        }
        const Journal whole = applied(expected, *inFlight, addedIds, copies);
        ASSERT_EQ(found, whole) << "neither without nor with the " << inFlight->kind.toStdString()
                                << " in flight:" << difference(found, whole);
        expected = whole;
        ++landed;
        restoresLanded += inFlight->kind == QLatin1String("RESTORE");
    }
    std::cout << "journal crash test: " << kills << " kills in " << clock.elapsed() / 1000.0
              << " s; acknowledged " << acknowledged.value(QStringLiteral("ADD")) << " adds, "
              << acknowledged.value(QStringLiteral("MOVE")) << " moves, "
              << acknowledged.value(QStringLiteral("RENAME")) << " renames (" << merges
              << " merges), " << acknowledged.value(QStringLiteral("COPY")) << " copies, "
              << acknowledged.value(QStringLiteral("RESTORE")) << " restores, "
              << acknowledged.value(QStringLiteral("IMPORT")) << " imports; " << copiesChecked
              << " copies checked; the change in flight landed " << landed << " times ("
              << restoresLanded << " of " << restoresKilled << " restores killed, " << importsLanded
              << " imports) and did not " << notLanded << " times (" << importsNotLanded
              << " imports); " << expected.size() << " entries in the journal at the end"
              << std::endl;
    EXPECT_GT(acknowledged.value(QStringLiteral("ADD")), 0);
    EXPECT_GT(acknowledged.value(QStringLiteral("MOVE")), 0);
    EXPECT_GT(merges, 0);
    EXPECT_GT(acknowledged.value(QStringLiteral("IMPORT")), 0);
    EXPECT_GT(acknowledged.value(QStringLiteral("RENAME")), merges);
    EXPECT_GT(acknowledged.value(QStringLiteral("RESTORE")), 0);
}
