// The single-instance rule with real processes: every case starts single_instance_probe (see
// there for what it prints) with its own runtime folder.

#include "platform/instance/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using kelvora::platform::SingleInstance;

const QString kTitle = QStringLiteral("Quelt Kelvora");

// Generous: a guard against hanging, never a measure of speed.
constexpr int kGuardMs = 60000;

// For a later start while the test floods the running instance: reach windows twice as
// long, so that a loaded machine keeps the cases' margin.
const QStringList kStretched = {QStringLiteral("--reach-factor"), QStringLiteral("2")};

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

// The channel every probe of this test binary talks over: the system's own, or Qt's
// QLocalServer channel (the same cases run once for each).
QStringList channelArgs() {
#ifdef KELVORA_QT_CHANNEL
    return {QStringLiteral("--qt-channel")};
#else
    return {};
#endif
}

sockaddr_un addressOf(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(),
                std::min<std::size_t>(std::size_t(name.size()), sizeof address.sun_path - 1));
    return address;
}

// One probe process and the lines it printed.
class Probe {
public:
    Probe(const QString& runtimeFolder, const QStringList& args = {},
          const QProcessEnvironment& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        env.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(extra);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { collect(); });
        QObject::connect(&process_, &QProcess::finished, [this] { collect(); });
        process_.start(QStringLiteral(KELVORA_PROBE_PATH), channelArgs() + args);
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
    void expectSecondStartEnds(const QStringList& args = {}, const QProcessEnvironment& env = {}) {
        Probe second(folder(), args, env);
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

// The activation token travels inside the request: the running instance gets it, and no file
// is left for it anywhere.
TEST_F(SingleInstanceTest, SecondStartHandsItsTokenOverWithTheRequest) {
    Probe first(folder());
    ASSERT_TRUE(first.waitForLine("window"));
    const QStringList instanceFiles = QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden |
                                                               QDir::System | QDir::NoDotAndDotDot);
    // The longest token and startup id there can be.
    const QByteArray token = "wl-" + QByteArray(509, 't');
    const QByteArray startupId = "x11_TIME1234-" + QByteArray(499, 's');
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QString::fromLatin1(token));
    env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QString::fromLatin1(startupId));

    expectSecondStartEnds({}, env);

    EXPECT_TRUE(first.waitForLine("activated"));
    EXPECT_TRUE(first.printed(("token " + token).constData()));
    EXPECT_TRUE(first.printed(("startup-id " + startupId).constData()));
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                       QDir::NoDotAndDotDot),
              instanceFiles);
    ASSERT_TRUE(first.quit());
    EXPECT_TRUE(first.exitedCleanly());
}

// The running instance is just ending (the user closed its window a moment before) and never
// acts on the request: the later start must not count it as delivered, but try the lock
// again and become the running instance itself.
TEST_F(SingleInstanceTest, ARequestToAnInstanceThatIsEndingIsNotLost) {
    Probe ending(folder(), {QStringLiteral("--closing"), QStringLiteral("700")});
    ASSERT_TRUE(ending.waitForLine("window"));

    Probe second(folder());
    EXPECT_TRUE(second.waitForLine("window")) << "nothing opened";
    ASSERT_TRUE(ending.waitForExit());
    EXPECT_TRUE(ending.exitedCleanly());
    EXPECT_EQ(ending.count("activated"), 0);

    // ...and it is the running instance now.
    expectSecondStartEnds();
    EXPECT_TRUE(second.waitForLine("activated"));
    ASSERT_TRUE(second.quit());
    EXPECT_TRUE(second.exitedCleanly());
}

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

// Were the folder and the socket opened to everybody, another user's request is still
// dropped. Only the superuser can start a process as another user.
TEST_F(SingleInstanceTest, APeerOfAnotherUserIsDropped) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs the superuser to connect as another user";
    }
    Probe first(folder());
    ASSERT_TRUE(first.waitForLine("window"));
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(socketFile()).constData(), 0777), 0);

    const sockaddr_un address = addressOf(socketFile());
    const QByteArray request = SingleInstance::activationRequest();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As "nobody": 0 when hung up on without an answer, 1 when answered, 2 when not let in.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 ||
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(2);
        }
        if (::send(fd, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL) !=
            request.size()) {
            ::_exit(0); // hung up already
        }
        char byte = 0;
        ::_exit(::recv(fd, &byte, 1, 0) > 0 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 2: not let in, 3: no other user";
    // (Qt uses a runtime folder only while it is the user's alone.)
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0700), 0);

    // A request of the user is served, and it is the only one acted on.
    expectSecondStartEnds();
    EXPECT_TRUE(first.waitForLine("activated"));
    ASSERT_TRUE(first.quit());
    EXPECT_TRUE(first.exitedCleanly());
    EXPECT_EQ(first.count("activated"), 1);
}

// ---- A lock that cannot be taken -------------------------------------------------------

// Something holds the lock path, but no instance answers there: the start must not end
// without a window. It runs unguarded and leaves the path alone.
struct BlockedLockCase {
    const char* name;
    // Puts the obstacle in place; what it returns is kept for the length of the case.
    std::function<std::shared_ptr<void>(const QString& lockPath)> block;
};
void PrintTo(const BlockedLockCase& c, std::ostream* os) {
    *os << c.name;
}

class BlockedLock : public SingleInstanceTest,
                    public ::testing::WithParamInterface<BlockedLockCase> {};

TEST_P(BlockedLock, StartRunsUnguarded) {
    const std::shared_ptr<void> obstacle = GetParam().block(lockFile());
    ASSERT_TRUE(QFileInfo::exists(lockFile()));

    Probe start(folder());
    EXPECT_TRUE(start.waitForLine("window")) << "ended without a window";
    EXPECT_FALSE(start.printed("locked"));
    ASSERT_TRUE(start.quit());
    EXPECT_TRUE(start.exitedCleanly());
    EXPECT_TRUE(QFileInfo::exists(lockFile()));
}

INSTANTIATE_TEST_SUITE_P(
    SingleInstance, BlockedLock,
    ::testing::Values(
        BlockedLockCase{"DirectoryInItsPlace",
                        [](const QString& path) -> std::shared_ptr<void> {
                            EXPECT_TRUE(QDir().mkpath(path));
                            return nullptr;
                        }},
        // Fresh, so not taken for a leftover; unreadable, or as root at least no lock's content.
        BlockedLockCase{"UnreadableLockFile",
                        [](const QString& path) -> std::shared_ptr<void> {
                            QFile file(path);
                            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                            file.write("\x01\x02");
                            file.close();
                            EXPECT_TRUE(file.setPermissions({}));
                            return nullptr;
                        }},
        // Held by a live process that is no instance of the program and never answers.
        BlockedLockCase{"HeldBySomeoneElse",
                        [](const QString& path) -> std::shared_ptr<void> {
                            auto lock = std::make_shared<QLockFile>(path);
                            EXPECT_TRUE(lock->tryLock(0));
                            return lock;
                        }}),
    [](const ::testing::TestParamInfo<BlockedLockCase>& info) { return info.param.name; });

// ---- A peer that floods the running instance with connections --------------------------

// Opens connections to a local socket and keeps them open without a word, as many as the
// server lets in, up to `most`; stops once the server is gone or has let none in for a while.
class Flood {
public:
    Flood(const QString& path, int most) {
        const sockaddr_un address = addressOf(path);
        auto lastProgress = std::chrono::steady_clock::now();
        while (int(fds_.size()) < most &&
               std::chrono::steady_clock::now() - lastProgress < std::chrono::milliseconds(300)) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                break;
            }
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                fds_.push_back(fd);
                lastProgress = std::chrono::steady_clock::now();
                continue;
            }
            const int error = errno;
            ::close(fd);
            if (error != EAGAIN) {
                break; // the server is gone
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~Flood() {
        for (int fd : fds_) {
            ::close(fd);
        }
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    int opened() const { return int(fds_.size()); }

private:
    std::vector<int> fds_;
};

struct FloodCase {
    const char* name;
    int maxFiles; // the running instance's limit of open files
};
void PrintTo(const FloodCase& c, std::ostream* os) {
    *os << c.name;
}

class Flooded : public SingleInstanceTest, public ::testing::WithParamInterface<FloodCase> {};

// The flood stays open while the later start comes: the running instance must neither run
// out of files for good nor stop listening (its socket stays the same one throughout).
TEST_P(Flooded, SecondStartStillReachesTheRunningInstance) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens files of its own (the type checks read the process's
    // memory map), which a limit this low takes from it.
    if (GetParam().maxFiles < 64) {
        GTEST_SKIP() << "too few open files for the sanitizers' own runtime";
    }
#endif
    Probe first(folder(), {QStringLiteral("--max-files"), QString::number(GetParam().maxFiles)});
    ASSERT_TRUE(first.waitForLine("window"));

#ifndef KELVORA_QT_CHANNEL
    const auto socketIdentity = [this] {
        struct stat info {};
        return ::stat(socketFile().toLocal8Bit().constData(), &info) == 0
                   ? std::pair(info.st_ino,
                               info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec)
                   : std::pair(ino_t{}, 0LL);
    };
    const auto socketBefore = socketIdentity();
#endif
    const Flood flood(socketFile(), 1100);
    EXPECT_GT(flood.opened(), 0);
#ifndef KELVORA_QT_CHANNEL
    // (Qt's server closes itself when accepting fails; that channel listens anew instead.)
    EXPECT_EQ(socketIdentity(), socketBefore) << "the socket was closed and made anew";
#endif

    expectSecondStartEnds(kStretched);
    EXPECT_TRUE(first.waitForLine("activated"));
    ASSERT_TRUE(first.quit());
    EXPECT_TRUE(first.exitedCleanly());
    EXPECT_EQ(first.count("activated"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    SingleInstance, Flooded,
    ::testing::Values(
        // Enough for the peers served at once, far too few for the flood.
        FloodCase{"FilesForEveryServedPeer", 64},
        // Too few even for the peers served at once: accepting fails for lack of files.
        FloodCase{"FilesForAFewPeers", 24}),
    [](const ::testing::TestParamInfo<FloodCase>& info) { return info.param.name; });

// Keeps the running instance's queue full for a while, as a local process opening
// connections as fast as it can does, and holds every connection it gets until it stops.
class LongFlood {
public:
    LongFlood(const QString& path, std::chrono::milliseconds length)
        : thread_([this, address = addressOf(path), length] { run(address, length); }) {}
    ~LongFlood() { join(); }
    LongFlood(const LongFlood&) = delete;
    LongFlood& operator=(const LongFlood&) = delete;

    // Waits for the flood to end and returns how many connections it opened.
    int join() {
        if (thread_.joinable()) {
            thread_.join();
        }
        return opened_;
    }

private:
    void run(const sockaddr_un& address, std::chrono::milliseconds length) {
        std::vector<int> fds;
        const auto end = std::chrono::steady_clock::now() + length;
        while (std::chrono::steady_clock::now() < end) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                fds.push_back(fd);
            } else {
                ::close(fd);
                std::this_thread::yield();
            }
        }
        opened_ = int(fds.size());
        for (int fd : fds) {
            ::close(fd);
        }
    }

    int opened_ = 0;
    std::thread thread_;
};

// A later start that meets a full queue for longer than the running instance needs to start
// up keeps trying while an instance is seen listening, and ends without a window once the
// flood is over.
TEST_F(SingleInstanceTest, ALongFloodDoesNotMakeASecondInstance) {
    Probe first(folder());
    ASSERT_TRUE(first.waitForLine("window"));
    // Half as long again as a later start waits for an instance that does not listen
    // (stretched as the probe's windows are).
    LongFlood flood(socketFile(), std::chrono::milliseconds(6000));

    expectSecondStartEnds(kStretched);
    EXPECT_GT(flood.join(), SingleInstance::kMaxPeers);
    EXPECT_TRUE(first.waitForLine("activated"));
    ASSERT_TRUE(first.quit());
    EXPECT_TRUE(first.exitedCleanly());
    EXPECT_EQ(first.count("activated"), 1);
}

// The running instance could not set up its socket at first (something stood in its place);
// it keeps trying, and once the way is clear later starts reach it.
TEST_F(SingleInstanceTest, ListensOnceTheSocketPathIsFree) {
    ASSERT_TRUE(QDir().mkpath(socketFile()));
    Probe first(folder());
    ASSERT_TRUE(first.waitForLine("window"));
    ASSERT_TRUE(QDir().rmdir(socketFile()));
    ASSERT_TRUE(waitUntil([this] {
        const QFileInfo socket(socketFile());
        return socket.exists() && !socket.isDir();
    }));

    expectSecondStartEnds();
    EXPECT_TRUE(first.waitForLine("activated"));
    ASSERT_TRUE(first.quit());
    EXPECT_TRUE(first.exitedCleanly());
    EXPECT_EQ(first.count("activated"), 1);
}

// ---- Peers that are not a later start --------------------------------------------------

// A connection made by the test itself.
class Peer {
public:
    Peer() = default;
    ~Peer() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool connectTo(const QString& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(path);
        return fd_ >= 0 &&
               ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    // Sends until all is sent or the running instance hangs up.
    void send(const QByteArray& bytes) {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd_, bytes.constData() + sent,
                                     std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            sent += n;
        }
    }
    // Shuts down the sending side only, so that the running instance's hang-up stays visible.
    void endMessage() { ASSERT_EQ(::shutdown(fd_, SHUT_WR), 0); }
    // What the running instance sends before it hangs up.
    QByteArray answerBeforeHangUp() {
        QByteArray received;
        for (;;) {
            pollfd readable{fd_, POLLIN, 0};
            char buffer[64];
            if (::poll(&readable, 1, kGuardMs) <= 0) {
                return received + "<no hang-up>";
            }
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return received;
            }
            received.append(buffer, n);
        }
    }

private:
    int fd_ = -1;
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
    EXPECT_EQ(real.answerBeforeHangUp(), SingleInstance::answer());
    EXPECT_TRUE(first.waitForLine("activated"));

    EXPECT_EQ(stray.answerBeforeHangUp(), QByteArray());
    ASSERT_TRUE(first.quit());
    EXPECT_TRUE(first.exitedCleanly());
    EXPECT_EQ(first.count("activated"), 1);
    EXPECT_EQ(first.lines().filter(QStringLiteral("token")), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    SingleInstance, StrayPeer,
    ::testing::Values(
        PeerCase{"Silent", {}, false}, PeerCase{"SilentThenEnds", {}, true},
        PeerCase{"Garbage", "GET / HTTP/1.0\r\n\r\n", true},
        PeerCase{"RequestWithExtraByte", SingleInstance::activationRequest() + "!", true},
        PeerCase{"TruncatedRequest", SingleInstance::activationRequest().chopped(1), true},
        // A request counts only once its closing empty line has come.
        PeerCase{"RequestWithoutItsEnd", SingleInstance::activationRequest().chopped(1), false},
        PeerCase{"UnknownField", "quelt-kelvora activate\ncolour red\n\n", true},
        PeerCase{"TokenTwice", "quelt-kelvora activate\ntoken a\ntoken b\n\n", true},
        PeerCase{"EmptyToken", "quelt-kelvora activate\ntoken \n\n", true},
        PeerCase{"TokenWithABlank", "quelt-kelvora activate\ntoken a b\n\n", true},
        PeerCase{"StartupIdWithAControlCharacter", "quelt-kelvora activate\nstartup-id a\x01z\n\n",
                 true},
        PeerCase{"TokenTooLong", "quelt-kelvora activate\ntoken " + QByteArray(513, 'a') + "\n\n",
                 true},
        PeerCase{"Flood", QByteArray(1 << 20, 'x'), false}),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return info.param.name; });

} // namespace
