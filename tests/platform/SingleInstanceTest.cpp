// The single-instance rule with real processes: every case starts single_instance_probe (see
// there for what it prints) with its own runtime folder.

#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <sys/socket.h>
#include <vector>

namespace {

using kelvora::platform::SingleInstance;

const QString kTitle = QStringLiteral("Quelt Kelvora");

// Generous: a guard against hanging, never a measure of speed.
constexpr int kGuardMs = 60000;

// Runs the event loop until `done` holds; false if the guard ran out first.
bool waitUntil(const std::function<bool()>& done) {
    const QDeadlineTimer guard(kGuardMs);
    while (!done()) {
        if (guard.hasExpired()) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// One probe process and the lines it printed.
class Probe {
public:
    Probe(const QString& runtimeFolder, const QStringList& args = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { collect(); });
        QObject::connect(&process_, &QProcess::finished, [this] { collect(); });
        process_.start(QStringLiteral(KELVORA_PROBE_PATH), args);
    }
    ~Probe() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kGuardMs);
        }
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    qsizetype count(const char* line) const { return lines_.count(QString::fromLatin1(line)); }
    bool printed(const char* line) const { return count(line) > 0; }
    const QStringList& lines() const { return lines_; }
    bool finished() const { return process_.state() == QProcess::NotRunning; }
    bool exitedCleanly() const {
        return finished() && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }

    bool waitForLine(const char* line) {
        return waitUntil([&] { return printed(line) || finished(); }) && printed(line);
    }
    bool waitForExit() {
        return waitUntil([&] { return finished(); });
    }
    // Closes its stdin, which ends a running instance, and waits for it to end.
    bool quit() {
        process_.closeWriteChannel();
        return waitForExit();
    }
    void killHard() {
        process_.kill(); // SIGKILL: no clean-up of any kind
        process_.waitForFinished(kGuardMs);
    }

private:
    void collect() {
        buffer_ += process_.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            lines_.append(QString::fromUtf8(buffer_.left(end)));
            buffer_.remove(0, end + 1);
        }
    }

    QProcess process_;
    QByteArray buffer_;
    QStringList lines_;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(runtime_.isValid()); }

    QString folder() const { return runtime_.path(); }
    QString lockFile() const { return SingleInstance(kTitle, folder()).lockFilePath(); }
    QString socketFile() const { return SingleInstance(kTitle, folder()).serverPath(); }

    // A later start: it must end by itself, cleanly, without a window.
    void expectSecondStartEnds(const QStringList& args = {}) {
        Probe second(folder(), args);
        ASSERT_TRUE(second.waitForExit());
        EXPECT_TRUE(second.exitedCleanly());
        EXPECT_TRUE(second.lines().isEmpty()) << second.lines().join(u' ').toStdString();
    }

    QTemporaryDir runtime_;
};

// ---- A second start while the first runs -----------------------------------------------

struct RunningCase {
    const char* name;
    QStringList firstArgs;
    const char* startSecondAfter; // the first's line after which the second starts
    bool ageLockFile;             // make the first's lock file look an hour old
};
void PrintTo(const RunningCase& c, std::ostream* os) {
    *os << c.name;
}

class SecondStart : public SingleInstanceTest, public ::testing::WithParamInterface<RunningCase> {};

TEST_P(SecondStart, EndsAtOnceAndBringsTheFirstForward) {
    const RunningCase& c = GetParam();
    Probe first(folder(), c.firstArgs);
    ASSERT_TRUE(first.waitForLine(c.startSecondAfter)) << first.lines().join(u' ').toStdString();
    if (c.ageLockFile) {
        QFile lock(lockFile());
        ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
        ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
    }

    expectSecondStartEnds();

    EXPECT_TRUE(first.waitForLine("activated"));
    ASSERT_TRUE(first.quit());
    EXPECT_TRUE(first.exitedCleanly());
    EXPECT_EQ(first.count("window"), 1);
    EXPECT_EQ(first.count("activated"), 1);
    // A clean end leaves nothing behind.
    EXPECT_FALSE(QFileInfo::exists(lockFile()));
    EXPECT_FALSE(QFileInfo::exists(socketFile()));
}

INSTANTIATE_TEST_SUITE_P(
    SingleInstance, SecondStart,
    ::testing::Values(RunningCase{"WindowShown", {}, "window", false},
                      RunningCase{"ModalDialogUp", {QStringLiteral("--modal")}, "modal", false},
                      // An instance running for long keeps its lock however old the file is.
                      RunningCase{"LockFileAnHourOld", {}, "window", true},
                      // The first holds the lock but does not listen yet.
                      RunningCase{"FirstNotListeningYet",
                                  {QStringLiteral("--listen-delay"), QStringLiteral("700")},
                                  "locked",
                                  false},
                      // The first listens but its event loop does not run yet.
                      RunningCase{"FirstBusyStarting",
                                  {QStringLiteral("--startup-delay"), QStringLiteral("700")},
                                  "locked",
                                  false}),
    [](const ::testing::TestParamInfo<RunningCase>& info) { return info.param.name; });

// ---- Many at once ----------------------------------------------------------------------

TEST_F(SingleInstanceTest, ManySimultaneousStartsGiveExactlyOneWindow) {
    constexpr int kStarts = 12;
    std::vector<std::unique_ptr<Probe>> probes;
    for (int i = 0; i < kStarts; ++i) {
        probes.push_back(std::make_unique<Probe>(folder()));
    }
    // Every probe either ends or shows a window; a second window would show up here too.
    const auto settled = [&] {
        int n = 0;
        for (const auto& p : probes) {
            n += (p->finished() || p->printed("window")) ? 1 : 0;
        }
        return n == kStarts;
    };
    ASSERT_TRUE(waitUntil(settled));

    Probe* running = nullptr;
    int windows = 0;
    for (const auto& p : probes) {
        if (p->printed("window")) {
            ++windows;
            running = p.get();
        } else {
            EXPECT_TRUE(p->exitedCleanly());
            EXPECT_TRUE(p->lines().isEmpty()) << p->lines().join(u' ').toStdString();
        }
    }
    ASSERT_EQ(windows, 1);
    EXPECT_FALSE(running->finished());

    // Every later start reached it.
    EXPECT_TRUE(waitUntil([&] { return running->count("activated") >= kStarts - 1; }));
    ASSERT_TRUE(running->quit());
    EXPECT_TRUE(running->exitedCleanly());
    EXPECT_EQ(running->count("activated"), kStarts - 1);
}

// ---- Leftovers of a killed instance ----------------------------------------------------

TEST_F(SingleInstanceTest, KilledInstanceDoesNotBlockTheNextStart) {
    {
        Probe killed(folder());
        ASSERT_TRUE(killed.waitForLine("window"));
        killed.killHard();
    }
    ASSERT_TRUE(QFileInfo::exists(lockFile())) << "the killed instance left no lock to test with";
    ASSERT_TRUE(QFileInfo::exists(socketFile()))
        << "the killed instance left no socket to test with";

    Probe next(folder());
    ASSERT_TRUE(next.waitForLine("window"));
    // ...and it is reachable on a fresh socket.
    expectSecondStartEnds();
    EXPECT_TRUE(next.waitForLine("activated"));
    ASSERT_TRUE(next.quit());
    EXPECT_TRUE(next.exitedCleanly());
    EXPECT_EQ(next.count("activated"), 1);
}

// ---- Access ----------------------------------------------------------------------------

TEST_F(SingleInstanceTest, OnlyTheUserCanReachTheRunningInstance) {
    Probe first(folder());
    ASSERT_TRUE(first.waitForLine("window"));
    const QFileInfo socket(socketFile());
    ASSERT_TRUE(socket.exists());
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ((socket.permissions() & others).toInt(), 0);
    ASSERT_TRUE(first.quit());
    EXPECT_TRUE(first.exitedCleanly());
}

// ---- Peers that are not a later start --------------------------------------------------

// A connection made by the test itself.
class Peer {
public:
    bool connectTo(const QString& path) {
        socket_.connectToServer(path);
        return socket_.waitForConnected(kGuardMs);
    }
    void send(const QByteArray& bytes) {
        socket_.write(bytes);
        while (socket_.bytesToWrite() > 0 && socket_.waitForBytesWritten(kGuardMs)) {
        }
    }
    // Shuts down the sending side only, so that the running instance's hang-up stays visible.
    void endMessage() { ASSERT_EQ(::shutdown(int(socket_.socketDescriptor()), SHUT_WR), 0); }
    bool waitForHangUp() {
        return socket_.state() == QLocalSocket::UnconnectedState ||
               socket_.waitForDisconnected(kGuardMs);
    }

private:
    QLocalSocket socket_;
};

struct PeerCase {
    const char* name;
    QByteArray bytes;
    bool ends; // ends its message after the bytes; otherwise stays connected and quiet
};
void PrintTo(const PeerCase& c, std::ostream* os) {
    *os << c.name;
}

class StrayPeer : public SingleInstanceTest, public ::testing::WithParamInterface<PeerCase> {};

// The running instance hangs up on the peer without acting on it, and serves a real request
// meanwhile. Every peer here waits for the hang-up, and the running instance acts on a
// request before it hangs up, so by the time the probe is told to quit, every activation it
// will ever print is already printed.
TEST_P(StrayPeer, IsDroppedWithoutEffect) {
    const PeerCase& c = GetParam();
    Probe first(folder());
    ASSERT_TRUE(first.waitForLine("window"));

    Peer stray;
    ASSERT_TRUE(stray.connectTo(socketFile()));
    stray.send(c.bytes);
    if (c.ends) {
        stray.endMessage();
    }

    Peer real;
    ASSERT_TRUE(real.connectTo(socketFile()));
    real.send(SingleInstance::activationRequest());
    real.endMessage();
    EXPECT_TRUE(real.waitForHangUp());
    EXPECT_TRUE(first.waitForLine("activated"));

    EXPECT_TRUE(stray.waitForHangUp());
    ASSERT_TRUE(first.quit());
    EXPECT_TRUE(first.exitedCleanly());
    EXPECT_EQ(first.count("activated"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    SingleInstance, StrayPeer,
    ::testing::Values(
        PeerCase{"Silent", {}, false}, PeerCase{"SilentThenEnds", {}, true},
        PeerCase{"Garbage", "GET / HTTP/1.0\r\n\r\n", true},
        PeerCase{"RequestWithExtraByte", SingleInstance::activationRequest() + "!", true},
        PeerCase{"TruncatedRequest", SingleInstance::activationRequest().chopped(1), true},
        // A request counts only once the peer ends it.
        PeerCase{"RequestNeverEnded", SingleInstance::activationRequest(), false},
        PeerCase{"Flood", QByteArray(1 << 20, 'x'), false}),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return info.param.name; });

} // namespace
