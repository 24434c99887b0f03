// The settings store's file on disk: who may read it, the copies kept of a damaged one, its
// locks, and changes made by other writers. Real files in a temporary folder, through the
// real QSettings.

#include "platform/SettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Texts read as text in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{' << l.join(QStringLiteral("|")).toStdString() << '}';
}

namespace {

using kelvora::platform::SettingsStore;

const QString kName = QStringLiteral("Quelt_Programming");
// A change's wait for a held store, cut short: the held locks are made old enough to count
// as leftovers by their age at the first look, so what keeps them is their live holders.
constexpr std::chrono::milliseconds kShortWait(300);
// Readable up to its last line, which no INI store writes.
const QByteArray kDamaged("[Kelvora2]\nPresets\\LastIndex=1\nPresets\\_1_=survivor\n\x01\xff junk");

// The permission bits of a file, as the system keeps them.
unsigned modeOf(const QString& file) {
    struct stat info {};
    return ::lstat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class SettingsStoreFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        SettingsStore::useFolder(folder.path());
        // The usual umask, whatever the test runner's is.
        savedMask = ::umask(022);
    }
    void TearDown() override {
        ::umask(savedMask);
        SettingsStore::useLockWait(std::chrono::milliseconds(-1));
    }

    QString storeFile() const { return folder.filePath(kName + QStringLiteral(".conf")); }

    static void writeFile(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray readFile(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // One change: begin, one value, commit.
    static bool saveOne(const QString& value) {
        SettingsStore store(kName);
        if (!store.begin()) {
            return false;
        }
        store.SaveSetting(QStringLiteral("Kelvora2\\Presets"), QStringLiteral("_2_"), value);
        return store.commit();
    }

    QStringList damagedCopies() const {
        return QDir(folder.path())
            .entryList({kName + QStringLiteral(".conf.damaged-*")}, QDir::Files, QDir::Name);
    }

    QTemporaryDir folder;
    mode_t savedMask = 0;
};

TEST_F(SettingsStoreFileTest, ANewStoreAndARecoveredStoreAreReadableByTheUserOnly) {
    ASSERT_TRUE(saveOne(QStringLiteral("first")));
    EXPECT_EQ(modeOf(storeFile()), 0600u);
    // Later saves keep it so.
    ASSERT_TRUE(saveOne(QStringLiteral("second")));
    EXPECT_EQ(modeOf(storeFile()), 0600u);

    // A damaged store as an older version left it, readable by all.
    writeFile(storeFile(), kDamaged);
    ASSERT_TRUE(
        QFile::setPermissions(storeFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_TRUE(saveOne(QStringLiteral("after")));
    EXPECT_EQ(modeOf(storeFile()), 0600u) << "the rewritten store";
    ASSERT_EQ(damagedCopies().size(), 1);
    const QString copy = folder.filePath(damagedCopies().first());
    EXPECT_EQ(modeOf(copy), 0600u) << "the damaged copy";
    EXPECT_EQ(readFile(copy), kDamaged);
    SettingsStore store(kName);
    EXPECT_TRUE(store.readable());
    EXPECT_EQ(store.GetSetting("Kelvora2\\Presets", "_1_", {}), "survivor");
    EXPECT_EQ(store.GetSetting("Kelvora2\\Presets", "_2_", {}), "after");
}

TEST_F(SettingsStoreFileTest, OnlyTheNewestFewDamagedCopiesAreKept) {
    // Copies of earlier damage, oldest first.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList earlier;
    for (int i = 0; i < 5; ++i) {
        const QString name = kName + QStringLiteral(".conf.damaged-2020010%1-000000").arg(i + 1);
        writeFile(folder.filePath(name), "old");
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(now.addDays(i - 10), QFileDevice::FileModificationTime));
        earlier << name;
    }
    writeFile(storeFile(), kDamaged);

    SettingsStore store(kName);
    ASSERT_TRUE(store.begin());
    ASSERT_TRUE(store.commit());
    const QString newest = QFileInfo(store.damagedCopy()).fileName();
    EXPECT_EQ(readFile(store.damagedCopy()), kDamaged);
    EXPECT_EQ(damagedCopies(), (QStringList{earlier[3], earlier[4], newest}));
}

// The copy is made, but the clean store cannot be written in the damaged one's place: the
// change is refused, the store is left as it was, and the problem says the copy exists.
TEST_F(SettingsStoreFileTest, ARewriteThatFailsAfterTheCopySaysSo) {
    writeFile(storeFile(), kDamaged);
    // Where the clean store would be written first, a folder that cannot be removed.
    ASSERT_TRUE(QDir().mkpath(storeFile() + QStringLiteral(".clean/inside")));

    SettingsStore store(kName);
    EXPECT_FALSE(store.begin());
    EXPECT_EQ(store.problem(), SettingsStore::Problem::NotRewritten);
    ASSERT_FALSE(store.damagedCopy().isEmpty());
    EXPECT_EQ(readFile(store.damagedCopy()), kDamaged);
    EXPECT_EQ(readFile(storeFile()), kDamaged);
}

TEST_F(SettingsStoreFileTest, AStoreThatIsALinkIsRewrittenThroughItsTarget) {
    const QString target = folder.filePath(QStringLiteral("elsewhere/settings.conf"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
    writeFile(target, kDamaged);
    ASSERT_TRUE(QFile::link(target, storeFile()));

    ASSERT_TRUE(saveOne(QStringLiteral("after")));
    EXPECT_TRUE(QFileInfo(storeFile()).isSymLink()) << "the link was replaced by a file";
    EXPECT_EQ(QFileInfo(storeFile()).symLinkTarget(), target);
    EXPECT_EQ(modeOf(target), 0600u);
    ASSERT_EQ(damagedCopies().size(), 1);
    EXPECT_EQ(readFile(folder.filePath(damagedCopies().first())), kDamaged);
    const QSettings written(target, QSettings::IniFormat);
    EXPECT_EQ(written.value("Kelvora2/Presets/_1_").toString(), "survivor");
    EXPECT_EQ(written.value("Kelvora2/Presets/_2_").toString(), "after");
}

// Values of other kinds, as another program might leave them through Qt: they read as the
// default, are left out of a section's values, and outlive the store's own changes.
TEST_F(SettingsStoreFileTest, ValuesThatAreNotTextReadAsTheDefaultAndAreKept) {
    {
        QSettings qt(storeFile(), QSettings::IniFormat);
        qt.setValue("Other/list", QStringList{"a", "b, c"});
        qt.setValue("Other/bytes", QByteArray("\x01\xff", 2));
        qt.setValue("Other/text", "t");
    }
    const QByteArray foreign = readFile(storeFile());
    {
        SettingsStore store(kName);
        EXPECT_TRUE(store.readable());
        EXPECT_EQ(store.GetSetting("Other", "list", "not text"), "not text");
        EXPECT_EQ(store.values("Other"), (QHash<QString, QString>{{"text", "t"}}));
        ASSERT_TRUE(store.begin());
        store.SaveSetting("Kelvora2\\Presets", "_2_", "x");
        ASSERT_TRUE(store.commit());
        ASSERT_TRUE(store.begin());
        store.DeleteSection("Kelvora2");
        ASSERT_TRUE(store.commit());
    }
    EXPECT_EQ(readFile(storeFile()), foreign);
}

// A store that has only read the file so far sees another store's change as it is made,
// and after it is written.
TEST_F(SettingsStoreFileTest, AReadingStoreSeesAnotherStoresChange) {
    writeFile(storeFile(), "[Kelvora2]\nPresets\\LastIndex=1\nPresets\\_1_=first\n");
    const SettingsStore reader(kName);
    EXPECT_EQ(reader.fileName(), storeFile());
    EXPECT_TRUE(reader.readable());
    EXPECT_EQ(reader.GetSetting("Kelvora2\\Presets", "_1_", {}), "first");
    EXPECT_EQ(reader.keys("Kelvora2\\Presets"), (QStringList{"LastIndex", "_1_"}));
    EXPECT_EQ(reader.values("Kelvora2\\Presets"),
              (QHash<QString, QString>{{"LastIndex", "1"}, {"_1_", "first"}}));
    {
        SettingsStore writer(kName);
        ASSERT_TRUE(writer.begin());
        writer.SaveSetting("Kelvora2\\Presets", "_2_", "second");
        EXPECT_EQ(reader.GetSetting("Kelvora2\\Presets", "_2_", {}), "second");
        ASSERT_TRUE(writer.commit());
    }
    EXPECT_EQ(reader.keys("Kelvora2\\Presets"), (QStringList{"LastIndex", "_1_", "_2_"}));
    EXPECT_EQ(reader.values("Kelvora2\\Presets"),
              (QHash<QString, QString>{{"LastIndex", "1"}, {"_1_", "first"}, {"_2_", "second"}}));
    EXPECT_EQ(reader.GetSetting("Kelvora2\\Presets", "_2_", {}), "second");
    EXPECT_EQ(reader.fileName(), storeFile());
}

// Another copy of the program saves in the meantime. Its save puts a new file in place,
// and when that keeps the size and, on a file system that keeps whole seconds, the time,
// only the file's identity tells. The store reads it again before it shows or changes
// anything, so the other copy's change is neither hidden nor written over.
TEST_F(SettingsStoreFileTest, AnotherWritersSaveOfTheSameSizeAndTimeIsReadBeforeTheNextChange) {
    ASSERT_TRUE(saveOne(QStringLiteral("mine1")));
    const QString index = QStringLiteral("Kelvora2\\Presets");

    // The other copy's save: the same text but for one value of the same length, written to
    // a new file and put in the store's place, with the old file's time.
    const auto otherCopySaves = [this](const QByteArray& from, const QByteArray& to) {
        const QFileInfo old(storeFile());
        QByteArray bytes = readFile(storeFile());
        ASSERT_TRUE(bytes.contains(from));
        bytes.replace(from, to);
        const QString next = storeFile() + QStringLiteral(".next");
        writeFile(next, bytes);
        QFile f(next);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old.lastModified(), QFileDevice::FileModificationTime));
        f.close();
        ASSERT_EQ(std::rename(QFile::encodeName(next).constData(),
                              QFile::encodeName(storeFile()).constData()),
                  0);
        const QFileInfo now(storeFile());
        ASSERT_EQ(now.size(), old.size());
        ASSERT_EQ(now.lastModified(), old.lastModified());
    };

    // Seen by a store opened afterwards…
    ASSERT_NO_FATAL_FAILURE(otherCopySaves("_2_=mine1", "_2_=thei1"));
    {
        const SettingsStore reader(kName);
        EXPECT_EQ(reader.GetSetting(index, "_2_", {}), "thei1");
    }

    // …and by a change begun on a store opened before it.
    SettingsStore writer(kName);
    ASSERT_NO_FATAL_FAILURE(otherCopySaves("_2_=thei1", "_2_=thei2"));
    ASSERT_TRUE(writer.begin());
    EXPECT_EQ(writer.GetSetting(index, "_2_", {}), "thei2");
    writer.SaveSetting(index, "_3_", "mine2");
    ASSERT_TRUE(writer.commit());
    const QSettings written(storeFile(), QSettings::IniFormat);
    EXPECT_EQ(written.value("Kelvora2/Presets/_2_").toString(), "thei2");
    EXPECT_EQ(written.value("Kelvora2/Presets/_3_").toString(), "mine2");
}

// The store held by another copy of the program: a change waits for it a few seconds at
// most, then gives up as busy, with nothing written and the holder's lock left alone; once
// the holder lets go, the next change goes through and leaves no lock behind. The holders:
// another copy in the middle of a change (the store's own lock), and a writer of Qt's own
// lock that has just created it and not yet written its owner into it (empty, and old
// enough to count as a leftover by its age alone; the system's file lock says it is live).
TEST_F(SettingsStoreFileTest, AHeldStoreMakesAChangeGiveUpAsBusyAfterAFewSeconds) {
    ASSERT_TRUE(saveOne(QStringLiteral("first")));
    const QString changeLock = SettingsStore(kName).lockFileName();
    const QString qtLock = storeFile() + QStringLiteral(".lock");
    const auto makeOld = [](const QString& file) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                  QFileDevice::FileModificationTime));
    };
    struct Holder {
        const char* what;
        QString lockFile;
        std::function<std::function<void()>()> hold; // gives the release
    };
    const Holder holders[] = {
        {"another copy's change", changeLock,
         [&]() -> std::function<void()> {
             auto lock = std::make_shared<QLockFile>(changeLock);
             EXPECT_TRUE(lock->tryLock(0));
             makeOld(changeLock);
             return [lock] { lock->unlock(); };
         }},
        {"a live writer's empty lock of Qt's", qtLock,
         [&]() -> std::function<void()> {
             const int fd =
                 ::open(QFile::encodeName(qtLock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
             EXPECT_GE(fd, 0);
             EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
             makeOld(qtLock);
             return [fd] { ::close(fd); };
         }},
    };
    SettingsStore::useLockWait(kShortWait);
    int n = 0;
    for (const Holder& holder : holders) {
        SCOPED_TRACE(holder.what);
        const QByteArray before = readFile(storeFile());
        const std::function<void()> release = holder.hold();
        {
            SettingsStore store(kName);
            EXPECT_FALSE(store.begin());
            EXPECT_EQ(store.problem(), SettingsStore::Problem::Busy);
        }
        EXPECT_EQ(readFile(storeFile()), before);
        EXPECT_TRUE(QFileInfo::exists(holder.lockFile)) << "the live holder's lock was removed";

        release();
        ASSERT_TRUE(saveOne(QStringLiteral("after %1").arg(++n)));
        EXPECT_FALSE(QFileInfo::exists(qtLock));
        EXPECT_FALSE(QFileInfo::exists(changeLock));
    }
}

} // namespace
