// Several workstations on one server journal, as processes of their own
// (journal_server_driver): two at once lose no acknowledged change and apply none by half, the
// journal afterwards being what a serial run of their acknowledged commands makes of it; and a
// driver killed with SIGKILL at random moments, again and again, never leaves part of a change.
// KELVORA_SERVER_KILLS sets the number of kills (20 unless told).

#include "ServerFixture.h"
#include "ServerModel.h"
#include "support/KillDriver.h"

#include <QProcess>

#include <random>

using kelvora::journal::Entry;
using kelvora::journal::Journal;
using kelvora::journal::ServerJournal;
using kelvora::test::DriverCommand;
using kelvora::test::JournalModel;

namespace {

// What the journal holds, as another program reads it.
QMap<qint64, QString> readServer(const kelvora::journal::JournalLocation& where) {
    ServerJournal journal(where);
    EXPECT_EQ(journal.state(), Journal::State::Ok) << journal.problem().toStdString();
    QMap<qint64, QString> held;
    for (const QString& person : journal.people()) {
        for (const Entry& e : journal.entries(person)) {
            EXPECT_FALSE(held.contains(e.id)) << "entry " << e.id << " read twice";
            held[e.id] = entryLine(e);
        }
    }
    return held;
}

} // namespace

TEST_F(ServerTest, TwoWorkstationsEndAsASerialRunOfTheirAcknowledgedCommands) {
    ASSERT_NO_FATAL_FAILURE(setUpJournal());
    constexpr int kCommands = 1000;
    QProcess drivers[2];
    for (int i = 0; i < 2; ++i) {
        drivers[i].start(
            QStringLiteral(KELVORA_JOURNAL_SERVER_DRIVER),
            {cluster->socketUri(QStringLiteral("clinic_staff"), QStringLiteral("clinic")),
             QString::number(101 + i), QString::number(kCommands)});
    }
    QList<DriverCommand> commands;
    for (QProcess& driver : drivers) {
        ASSERT_TRUE(driver.waitForFinished(600000));
        EXPECT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().toStdString();
        const QList<DriverCommand> own =
            kelvora::test::readDriverLog(driver.readAllStandardOutput());
        EXPECT_EQ(own.size(), kCommands);
        commands += own;
    }
    QList<DriverCommand> done;
    QMultiMap<qint64, DriverCommand> refused; // by the last change they saw
    QMap<QString, int> kinds;
    for (const DriverCommand& c : commands) {
        ASSERT_NE(c.outcome, DriverCommand::Outcome::InFlight) << c.kind.toStdString();
        if (c.outcome == DriverCommand::Outcome::Done) {
            done << c;
            ++kinds[c.kind];
        } else {
            refused.insert(c.change, c);
            ++kinds[QStringLiteral("refused ") + c.kind];
        }
    }
    std::sort(done.begin(), done.end(),
              [](const DriverCommand& a, const DriverCommand& b) { return a.change < b.change; });
    // Every committed change numbered once, with no gap: the two logs say all that happened.
    for (qsizetype i = 0; i < done.size(); ++i) {
        ASSERT_EQ(done[i].change, i + 1) << "changes out of step at " << i;
    }
    JournalModel model;
    for (qint64 change = 0; change <= done.size(); ++change) {
        if (change > 0) {
            QString why;
            ASSERT_TRUE(model.apply(done[change - 1], &why)) << why.toStdString();
        }
        for (const DriverCommand& c : refused.values(change)) {
            EXPECT_TRUE(model.refuses(c))
                << "refused after change " << change << ": " << c.kind.toStdString() << ' '
                << c.args.join(' ').toStdString();
        }
    }
    const QMap<qint64, QString> held = readServer(staff());
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        EXPECT_EQ(it.value(), model.entries.value(it.key())) << "entry " << it.key();
    }
    for (auto it = model.entries.cbegin(); it != model.entries.cend(); ++it) {
        EXPECT_TRUE(held.contains(it.key())) << "entry " << it.key() << " lost";
    }
    for (const char* kind : {"ADD", "REMOVE", "MOVE", "RENAME", "IMPORT"}) {
        EXPECT_GT(kinds.value(QLatin1String(kind)), 0) << kind;
    }
    std::cout << "[ server   ] " << done.size() << " changes, " << refused.size()
              << " stale commands refused\n";
}

TEST_F(ServerTest, AKilledWorkstationNeverLeavesPartOfAChange) {
    ASSERT_NO_FATAL_FAILURE(setUpJournal());
    const int kills = qEnvironmentVariableIsSet("KELVORA_SERVER_KILLS")
                          ? qEnvironmentVariableIntValue("KELVORA_SERVER_KILLS")
                          : 20;
    std::mt19937 random(7);
    JournalModel model;
    qint64 changes = 0;
    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE(kill);
        QProcess driver;
        driver.start(QStringLiteral(KELVORA_JOURNAL_SERVER_DRIVER),
                     {cluster->socketUri(QStringLiteral("clinic_staff"), QStringLiteral("clinic")),
                      QString::number(1000 + kill), QStringLiteral("0")});
        QByteArray output;
        ASSERT_NO_FATAL_FAILURE(kelvora::test::killWithinStep(
            driver, "TRY\t", 1 + static_cast<int>(random() % 15), random, output));
        const QList<DriverCommand> commands = kelvora::test::readDriverLog(output);
        for (const DriverCommand& c : commands) {
            if (c.outcome == DriverCommand::Outcome::Done) {
                ASSERT_EQ(c.change, changes + 1);
                QString why;
                ASSERT_TRUE(model.apply(c, &why)) << why.toStdString();
                ++changes;
            } else if (c.outcome == DriverCommand::Outcome::Refused) {
                ADD_FAILURE() << "refused with nobody else at work: " << c.kind.toStdString();
            }
        }
        const QMap<qint64, QString> held = readServer(staff());
        const qint64 counted =
            cluster
                ->value(QStringLiteral("SELECT change FROM kelvora.journal_changes"),
                        QStringLiteral("clinic"))
                .toLongLong();
        if (counted == changes + 1) {
            // The command in flight was committed, whole: applied with the ids it got.
            ASSERT_FALSE(commands.isEmpty());
            DriverCommand c = commands.back();
            ASSERT_EQ(c.outcome, DriverCommand::Outcome::InFlight);
            c.change = counted;
            if (c.kind == QLatin1String("ADD") || c.kind == QLatin1String("IMPORT")) {
                for (const QString& line : c.lines) {
                    qint64 id = 0;
                    for (auto it = held.cbegin(); it != held.cend(); ++it) {
                        id =
                            !model.entries.contains(it.key()) && it.value() == line ? it.key() : id;
                    }
                    c.ids << (model.holdsLine(line) ? 0 : id);
                }
                // A batch that names one new entry twice: its first (last to first) stored.
                for (qsizetype k = 0; k < c.lines.size(); ++k) {
                    if (c.lines.indexOf(c.lines[k], k + 1) >= 0) {
                        c.ids[k] = 0;
                    }
                }
            }
            QString why;
            ASSERT_TRUE(model.apply(c, &why)) << why.toStdString();
            changes = counted;
        } else {
            ASSERT_EQ(counted, changes) << "the change counter moved without its change";
        }
        ASSERT_EQ(held, model.entries) << "after " << changes << " changes";
    }
    std::cout << "[ server   ] " << kills << " kills, " << changes << " changes, "
              << model.entries.size() << " entries\n";
}
