// Kills the journal driver with SIGKILL at random moments, again and again, and checks after
// every kill that the journal opens and holds every entry the driver was told was stored,
// with all its fields, and nothing else but the entry in flight. KELVORA_JOURNAL_CRASH_KILLS
// sets the number of kills (tools/dev journal-crash-test runs 1,000).

#include "JournalFixture.h"
#include "support/KillDriver.h"

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>

#include <iostream>
#include <random>

using kelvora::journal::Entry;
using kelvora::journal::JournalStore;

namespace {

using Journal = QMap<qint64, QString>; // id → the entry as one line

// What the journal holds, read as the program reads it.
Journal readJournal(const QString& path) {
    JournalStore store(path);
    EXPECT_EQ(store.state(), JournalStore::State::Ok) << store.lastError().toStdString();
    Journal j;
    for (const QString& person : store.people()) {
        for (const Entry& e : store.entries(person)) {
            EXPECT_FALSE(j.contains(e.id));
            j[e.id] = entryLine(e);
        }
    }
    return j;
}

} // namespace

class JournalCrashTest : public JournalTest {};

TEST_F(JournalCrashTest, AcknowledgedEntriesSurviveSigkillAtRandomMoments) {
    const int kills = qEnvironmentVariableIsSet("KELVORA_JOURNAL_CRASH_KILLS")
                          ? qEnvironmentVariableIntValue("KELVORA_JOURNAL_CRASH_KILLS")
                          : 15;
    std::mt19937 random(20261216);
    Journal expected;
    int acknowledged = 0, landed = 0, notLanded = 0;
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        QProcess driver;
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        driver.start(KELVORA_JOURNAL_CRASH_DRIVER, {journalFile(), QString::number(k)});
        ASSERT_TRUE(driver.waitForStarted());

        // Kill after a random number of started adds (or while it opens the journal)…
        const int adds = static_cast<int>(random() % 20);
        // …and a random few milliseconds later, inside an add, the commit and its fsync
        // included.
        QByteArray output;
        ASSERT_NO_FATAL_FAILURE(kelvora::test::killWithinStep(driver, QByteArrayLiteral("TRY\t"),
                                                              adds, random, output));

        std::optional<QString> inFlight;
        for (const QByteArray& raw : output.split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.startsWith(QLatin1String("TRY\t"))) {
                inFlight = line.mid(4);
            } else if (line.startsWith(QLatin1String("OK\t")) && inFlight) {
                expected[line.mid(3).toLongLong()] = *inFlight;
                inFlight.reset();
                ++acknowledged;
            }
        }

        Journal found = readJournal(journalFile());
        // The add in flight may have landed (once, under a new id), or not.
        const QList<qint64> extra = [&] {
            QList<qint64> ids;
            for (auto it = found.cbegin(); it != found.cend(); ++it) {
                if (!expected.contains(it.key())) {
                    ids << it.key();
                }
            }
            return ids;
        }();
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            ASSERT_TRUE(found.contains(it.key())) << "acknowledged entry " << it.key() << " lost";
            ASSERT_EQ(found[it.key()], it.value()) << "entry " << it.key() << " changed";
        }
        ASSERT_LE(extra.size(), 1);
        if (extra.size() == 1) {
            ASSERT_TRUE(inFlight) << "an entry nobody started";
            ASSERT_EQ(found[extra[0]], *inFlight);
            expected[extra[0]] = *inFlight;
            ++landed;
        } else if (inFlight) {
            ++notLanded;
        }
    }
    std::cout << "journal crash test: " << kills << " kills in " << clock.elapsed() / 1000.0
              << " s, " << acknowledged << " acknowledged entries, the add in flight landed "
              << landed << " times and did not " << notLanded << " times; " << expected.size()
              << " entries in the journal at the end" << std::endl;
    EXPECT_GT(acknowledged, 0);
}
