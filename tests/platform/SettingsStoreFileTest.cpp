// The settings store's file on disk: who may read it, the copies kept of a damaged one, and
// its lock. Real files in a temporary folder, through the real QSettings.

#include "platform/SettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    void TearDown() override { ::umask(savedMask); }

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

// The store's file is the INI text of Qt's own INI format: Qt reads what the store wrote and
// writes it back byte for byte, and what Qt wrote, values that are not text included, the
// store keeps through its own changes.
TEST_F(SettingsStoreFileTest, TheFileIsReadAndWrittenAsQtsIniFormatDoes) {
    const QString name = QStringLiteral("Профиль; \"№1\" / 100%");
    {
        SettingsStore store(kName);
        ASSERT_TRUE(store.begin());
        store.SaveSetting("Kelvora2\\Presets", "LastIndex", "1");
        store.SaveSetting("Kelvora2\\Presets", "_1_", name);
        store.SaveSetting("Kelvora2\\Presets\\" + name, "C16", " 1,5 ");
        ASSERT_TRUE(store.commit());
    }
    const QByteArray written = readFile(storeFile());
    {
        QSettings qt(storeFile(), QSettings::IniFormat);
        EXPECT_EQ(qt.allKeys(), (QStringList{"Kelvora2/Presets/LastIndex", "Kelvora2/Presets/_1_",
                                             "Kelvora2/Presets/" + name + "/C16"}));
        EXPECT_EQ(qt.value("Kelvora2/Presets/_1_").toString(), name);
        EXPECT_EQ(qt.value("Kelvora2/Presets/" + name + "/C16").toString(), " 1,5 ");
        // A change and its undoing make Qt write the file again.
        qt.setValue("Kelvora2/Presets/_2_", "x");
        qt.sync();
        qt.remove("Kelvora2/Presets/_2_");
        qt.sync();
        ASSERT_EQ(qt.status(), QSettings::NoError);
    }
    EXPECT_EQ(readFile(storeFile()), written);

    // Values of other kinds, as another program might leave them.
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
        EXPECT_EQ(store.GetSetting("Kelvora2\\Presets", "_1_", {}), name);
        ASSERT_TRUE(store.begin());
        store.SaveSetting("Kelvora2\\Presets", "_2_", "x");
        ASSERT_TRUE(store.commit());
        ASSERT_TRUE(store.begin());
        store.DeleteSetting("Kelvora2\\Presets", "_2_");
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

// A writer that has just created the store's lock file and not yet written its owner into
// it holds the file locked at the system level: the lock stays its own, however it looks.
TEST_F(SettingsStoreFileTest, ALiveWritersEmptyLockIsNotTakenAway) {
    ASSERT_TRUE(saveOne(QStringLiteral("first")));
    const QString lockPath = storeFile() + QStringLiteral(".lock");
    const int fd =
        ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    {
        // Old enough to count as a leftover by its age alone.
        QFile lock(lockPath);
        ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
        ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
    }

    {
        SettingsStore store(kName);
        EXPECT_TRUE(store.begin());
        // (No commit: it would wait for the writer.)
    }
    EXPECT_TRUE(QFileInfo::exists(lockPath)) << "the live writer's lock was removed";

    // Once the writer is gone, its lock is a leftover and the next change clears it.
    ::close(fd);
    ASSERT_TRUE(saveOne(QStringLiteral("second")));
    EXPECT_FALSE(QFileInfo::exists(lockPath));
}

} // namespace
