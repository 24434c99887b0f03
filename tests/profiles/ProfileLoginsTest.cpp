// Two desktop logins of one user, each with its own copy of the program, save their own
// profiles in turns on a file system that keeps whole seconds (ext4 with 128-byte inodes,
// made in a file and mounted for this test). A save of one copy often keeps the store's
// size and lands within the same second as the other's, so only the file's identity tells
// that it changed; neither copy may ever write over the other's save.

#include "ProfileFixture.h"

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

#include <cerrno>
#include <cstring>
#include <iostream>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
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

// The stored texts of a profile, read from a copy of the store's file: Qt parses a file of
// a new name afresh, and nothing of the store's own file is touched.
struct StoreCopy {
    QStringList names;
    QMap<QString, QStringList> values;
};

StoreCopy readCopy(const QString& storeFile, const QString& copyFile) {
    QFile::remove(copyFile);
    StoreCopy c;
    if (!QFile::copy(storeFile, copyFile)) {
        return c;
    }
    QSettings s(copyFile, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Kelvora2/Presets"));
    const int last = s.value(QStringLiteral("LastIndex")).toString().toInt();
    for (int n = 1; n <= last; ++n) {
        const QString name = s.value(QStringLiteral("_%1_").arg(n)).toString();
        if (name.isEmpty()) {
            continue;
        }
        c.names << name;
        QStringList texts;
        for (const QString& key : storedValueKeys()) {
            texts << s.value(name + QLatin1Char('/') + key).toString();
        }
        c.values[name] = texts;
    }
    return c;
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
    const QString storeFile = fs.path() + QStringLiteral("/Quelt_Programming.conf");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), fs.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    Login logins[] = {{QStringLiteral("Анна"), nullptr, {}},
                      {QStringLiteral("Борис"), nullptr, {}}};
    for (Login& login : logins) {
        login.driver = std::make_unique<QProcess>();
        login.driver->setProcessEnvironment(env);
        login.driver->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        login.driver->start(QStringLiteral(KELVORA_TURNS_DRIVER), {login.name});
        ASSERT_TRUE(login.driver->waitForStarted());
    }

    int lost = 0;
    int unseenBySizeAndTime = 0; // saves that kept the file's size and second
    struct stat previous {};
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (Login& login : logins) {
            login.driver->write(QByteArray("SAVE ") + QByteArray::number(round) + '\n');
            while (!login.driver->canReadLine()) {
                ASSERT_TRUE(login.driver->waitForReadyRead(60000))
                    << login.name.toStdString() << "'s copy stopped answering";
            }
            const QString answer = QString::fromUtf8(login.driver->readLine()).chopped(1);
            QStringList parts = answer.split(QLatin1Char('\t'));
            ASSERT_EQ(parts.takeFirst(), "SAVED") << answer.toStdString();
            login.saved = parts;

            struct stat now {};
            ASSERT_EQ(::stat(QFile::encodeName(storeFile).constData(), &now), 0);
            if (now.st_size == previous.st_size && now.st_mtim.tv_sec == previous.st_mtim.tv_sec &&
                now.st_ino != previous.st_ino) {
                ++unseenBySizeAndTime;
            }
            previous = now;
        }
        const StoreCopy stored =
            readCopy(storeFile, work.filePath(QStringLiteral("check-%1.conf").arg(round)));
        EXPECT_EQ(stored.names.size(), 2) << stored.names.join(QLatin1Char('|')).toStdString();
        for (const Login& login : logins) {
            if (stored.values.value(login.name) != login.saved) {
                ++lost;
            }
        }
    }
    for (Login& login : logins) {
        login.driver->closeWriteChannel();
        EXPECT_TRUE(login.driver->waitForFinished(60000));
    }
    std::cout << "two copies, " << kRounds << " rounds: " << unseenBySizeAndTime
              << " saves kept the store's size and second, " << lost << " saves lost" << std::endl;
    EXPECT_EQ(lost, 0);
}
