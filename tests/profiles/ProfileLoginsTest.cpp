// Two desktop logins of one user, each with its own copy of the program, save their own
// profiles in turns on a file system that keeps whole seconds (ext4 with 128-byte inodes,
// made in a file and mounted for this test), one of them twice in a row within the same
// second; neither copy may ever write over the other's save.

#include "ProfileFixture.h"

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

#include <cerrno>
#include <cstring>
#include <iostream>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr int kRounds = 100;

// Runs a program to its end; empty when it succeeded, otherwise what went wrong.
QString run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return program + QStringLiteral(" did not finish: ") + p.errorString();
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) +
               QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll()).trimmed();
    }
    return {};
}

// An ext4 file system with 128-byte inodes, whose files keep whole seconds, made in a file
// under `folder` and mounted in a mount namespace of this process's own: the mount is seen
// by this process and the programs it starts only, and goes with the process however the
// process ends. The destructor unmounts it before that.
class WholeSecondsFileSystem {
public:
    explicit WholeSecondsFileSystem(const QString& folder)
        : image_(folder + QStringLiteral("/ext4.img")), path_(folder + QStringLiteral("/mnt")) {
        if (::geteuid() != 0) {
            why_ = QStringLiteral("mounting a file system needs root");
            return;
        }
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why_ = QStringLiteral("no mount namespace of its own: ") +
                   QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        QFile image(image_);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(32 * 1024 * 1024)) {
            why_ = QStringLiteral("no room for the file system's image");
            return;
        }
        image.close();
        if (!QDir().mkpath(path_)) {
            why_ = QStringLiteral("no mount point");
            return;
        }
        why_ = run(QStringLiteral("mkfs.ext4"), {"-q", "-F", "-I", "128", image_});
        if (why_.isEmpty()) {
            why_ = run(QStringLiteral("mount"), {"-o", "loop", image_, path_});
            mounted_ = why_.isEmpty();
        }
    }
    ~WholeSecondsFileSystem() {
        if (mounted_ && !run(QStringLiteral("umount"), {path_}).isEmpty()) {
            run(QStringLiteral("umount"), {"-l", path_});
        }
    }
    WholeSecondsFileSystem(const WholeSecondsFileSystem&) = delete;
    WholeSecondsFileSystem& operator=(const WholeSecondsFileSystem&) = delete;

    QString path() const { return path_; }
    // Empty once mounted.
    QString whyNot() const { return why_; }

private:
    QString image_;
    QString path_;
    QString why_;
    bool mounted_ = false;
};

// The stored texts of every profile, read as the program reads them.
QMap<QString, QStringList> readStore(QStringList* names) {
    kelvora::profiles::ProfileFile store;
    const kelvora::profiles::ProfileStore profiles(store);
    QMap<QString, QStringList> values;
    *names = profiles.list();
    for (const QString& name : *names) {
        QStringList texts;
        for (int i = 0; i < kelvora::profiles::kSavedControls; ++i) {
            texts << profiles.read(name, i, QString());
        }
        values[name] = texts;
    }
    return values;
}

struct Login {
    QString name;
    std::unique_ptr<QProcess> driver;
    QStringList saved; // the stored texts of its last acknowledged save
};

} // namespace

TEST(ProfileLoginsTest, TwoCopiesSavingInTurnsOnAWholeSecondsFileSystemLoseNothing) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    WholeSecondsFileSystem fs(work.path());
    if (!fs.whyNot().isEmpty()) {
        GTEST_SKIP() << "no file system with whole-second times: " << fs.whyNot().toStdString();
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), fs.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), fs.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    kelvora::profiles::ProfileFile::useFolder(fs.path() +
                                              QStringLiteral("/Quelt_Programming/Quelt Kelvora"));

    Login logins[] = {{QStringLiteral("Анна"), nullptr, {}},
                      {QStringLiteral("Борис"), nullptr, {}}};
    for (Login& login : logins) {
        login.driver = std::make_unique<QProcess>();
        login.driver->setProcessEnvironment(env);
        login.driver->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        login.driver->start(QStringLiteral(KELVORA_TURNS_DRIVER), {login.name});
        ASSERT_TRUE(login.driver->waitForStarted());
    }
    const auto save = [](Login& login, int value) {
        login.driver->write(QByteArray("SAVE ") + QByteArray::number(value) + '\n');
        while (!login.driver->canReadLine()) {
            if (!login.driver->waitForReadyRead(60000)) {
                return false;
            }
        }
        const QString answer = QString::fromUtf8(login.driver->readLine()).chopped(1);
        QStringList parts = answer.split(QLatin1Char('\t'));
        if (parts.takeFirst() != QLatin1String("SAVED")) {
            ADD_FAILURE() << answer.toStdString();
            return false;
        }
        login.saved = parts;
        return true;
    };

    int lost = 0;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The first copy saves twice within the same second (a few milliseconds apart),
        // then the other once.
        ASSERT_TRUE(save(logins[0], round)) << "the first copy stopped answering";
        ASSERT_TRUE(save(logins[0], round + 1000)) << "the first copy stopped answering";
        ASSERT_TRUE(save(logins[1], round)) << "the second copy stopped answering";
        QStringList names;
        const QMap<QString, QStringList> stored = readStore(&names);
        EXPECT_EQ(names.size(), 2) << names.join(QLatin1Char('|')).toStdString();
        for (const Login& login : logins) {
            if (stored.value(login.name) != login.saved) {
                ++lost;
            }
        }
    }
    for (Login& login : logins) {
        login.driver->closeWriteChannel();
        EXPECT_TRUE(login.driver->waitForFinished(60000));
    }
    kelvora::profiles::ProfileFile::useFolder(QString());
    std::cout << "two copies, " << kRounds << " rounds of three saves: " << lost << " saves lost"
              << std::endl;
    EXPECT_EQ(lost, 0);
}
