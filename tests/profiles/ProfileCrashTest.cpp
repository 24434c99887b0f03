// Kills the profile driver with SIGKILL at random moments, again and again, and checks after
// every kill that the store opens and holds every profile the driver was told was saved,
// with all its values. KELVORA_CRASH_KILLS sets the number of kills (tools/dev crash-test
// runs 1,000).

#include "ProfileFixture.h"
#include "support/KillDriver.h"

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

#include <iostream>
#include <optional>
#include <random>

namespace {

using Profiles = QMap<QString, QStringList>; // name → the 36 stored texts

struct Command {
    bool save = false;
    QString name;
    QStringList values;
};

// What the driver reported: the commands it was told were done, in order, and the one it
// had started when it was killed.
struct Report {
    QList<Command> done;
    std::optional<Command> started;
};

Report parse(const QByteArray& output) {
    Report r;
    for (const QByteArray& raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line == "OK" && r.started) {
            r.done.append(*r.started);
            r.started.reset();
        } else if (line.startsWith("TRY ")) {
            QStringList parts = line.split('\t');
            Command c;
            c.save = parts[0] == "TRY SAVE";
            c.name = parts.value(1);
            c.values = parts.mid(2);
            r.started = c; // a command that never got its OK was not acknowledged
        }
    }
    return r;
}

void apply(Profiles& p, const Command& c) {
    if (c.save) {
        p[c.name] = c.values;
    } else {
        p.remove(c.name);
    }
}

// Everything the store holds, read as the program reads it; fails the test on duplicates.
Profiles readStore() {
    kelvora::profiles::ProfileFile store;
    EXPECT_TRUE(store.readable());
    const kelvora::profiles::ProfileStore profiles(store);
    Profiles p;
    for (const QString& name : profiles.list()) {
        EXPECT_FALSE(p.contains(name)) << "listed twice: " << name.toStdString();
        QStringList values;
        for (int i = 0; i < kelvora::profiles::kSavedControls; ++i) {
            values << profiles.read(name, i, "(missing)");
        }
        p[name] = values;
    }
    return p;
}

} // namespace

class ProfileCrashTest : public StoreFolderTest {};

TEST_F(ProfileCrashTest, AcknowledgedProfilesSurviveSigkillAtRandomMoments) {
    const int kills = qEnvironmentVariableIsSet("KELVORA_CRASH_KILLS")
                          ? qEnvironmentVariableIntValue("KELVORA_CRASH_KILLS")
                          : 15;
    std::mt19937 random(20261216);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", folder.path());
    env.insert("XDG_DATA_HOME", folder.path());
    // Where the driver keeps its profiles, as the program does under that data folder.
    kelvora::profiles::ProfileFile::useFolder(folder.filePath("Quelt_Programming/Quelt Kelvora"));
    env.insert("QT_QPA_PLATFORM", "offscreen");

    Profiles expected;
    int acknowledged = 0, saves = 0, deletes = 0, landed = 0, notLanded = 0;
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        QProcess driver;
        driver.setProcessEnvironment(env);
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        driver.start(KELVORA_CRASH_DRIVER, {QString::number(k)});
        ASSERT_TRUE(driver.waitForStarted());

        // Kill after a random number of started commands (or at start-up)…
        const int commands = static_cast<int>(random() % 25);
        // …and a random few milliseconds later, inside the command, writing the store
        // included.
        QByteArray output;
        ASSERT_NO_FATAL_FAILURE(kelvora::test::killWithinStep(driver, QByteArrayLiteral("TRY "),
                                                              commands, random, output));

        const Report report = parse(output);
        for (const Command& c : report.done) {
            apply(expected, c);
            ++acknowledged;
            ++(c.save ? saves : deletes);
        }
        const Profiles found = readStore();
        Profiles ifLanded = expected;
        if (report.started) {
            apply(ifLanded, *report.started);
        }
        if (found == expected && found != ifLanded) {
            ++notLanded;
        } else if (found == ifLanded && found != expected) {
            ++landed;
        } else {
            ASSERT_TRUE(found == expected)
                << "the store differs from every acknowledged state: "
                << QStringList(found.keys()).join('|').toStdString() << " against "
                << QStringList(expected.keys()).join('|').toStdString();
        }
        expected = found; // the command in flight may have landed
    }
    std::cout << "crash test: " << kills << " kills in " << clock.elapsed() / 1000.0 << " s, "
              << acknowledged << " acknowledged commands (" << saves << " saves, " << deletes
              << " deletes), the command in flight landed " << landed << " times and did not "
              << notLanded << " times; " << expected.size() << " profiles in the store at the end"
              << std::endl;
    EXPECT_GT(acknowledged, 0);
}
