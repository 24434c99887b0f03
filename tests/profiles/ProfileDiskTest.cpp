// Saving a profile on a disk that is nearly full, a small tmpfs mounted for the test (root
// only; elsewhere skipped), and under a file size limit: the program says a profile is saved
// only when it is on the disk, and every profile saved before is kept in every case.

#include "ProfileFixture.h"

#include "support/SmallDisk.h"

#include <iostream>

using kelvora::platform::MessageAnswer;
using kelvora::platform::MessageKind;
using kelvora::profiles::ProfileFile;
using kelvora::test::FileSizeLimit;

namespace {

QString saved(const QString& name) {
    return "Профиль '" + name + "' сохранен.";
}

} // namespace

class ProfileDiskTest : public ProfileWindowTest {
protected:
    void TearDown() override {
        form.reset();
        ProfileWindowTest::TearDown();
    }
};

TEST_F(ProfileDiskTest, ASaveOnANearlyFullDiskSaysSavedOnlyWhenItIsAndKeepsEveryEarlierProfile) {
    const QString disk = folder.filePath("disk");
    kelvora::test::SmallDisk small(disk, 256);
    if (!small.whyNot().empty()) {
        GTEST_SKIP() << small.whyNot();
    }
    const struct {
        const char* how;
        qint64 leaveFree; // bytes left free on the disk before the save; -1: a size limit
        bool mustSave;    // there is room enough that the save has to go through
    } cases[] = {
        {"0 KB free", 0, false},
        {"4 KB free", 4 * 1024, false},
        {"8 KB free", 8 * 1024, false},
        {"64 KB free", 64 * 1024, true},
        {"a file size limit of 1 KiB", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        form.reset();
        for (const QString& name : QDir(disk).entryList(QDir::Files | QDir::Hidden)) {
            QFile::remove(QDir(disk).filePath(name));
        }
        ProfileFile::useFolder(disk);
        start();
        for (const char* name : {"Anna", "Boris"}) {
            form->door().write(kelvora::assessment::Input::Age, 30 + static_cast<int>(name[0]) % 7);
            saveAs(QString::fromLatin1(name));
            ASSERT_EQ(lastMessage(), saved(QString::fromLatin1(name)));
        }
        const QStringList before = dump();

        form->door().write(kelvora::assessment::Input::Age, 77);
        script->clear();
        if (c.leaveFree >= 0) {
            ASSERT_TRUE(small.leaveFree(c.leaveFree));
            saveAs("Klara");
        } else {
            FileSizeLimit limit(1024);
            ASSERT_TRUE(limit.ok());
            saveAs("Klara");
        }
        const bool saidSaved = lastMessage() == saved("Klara");
        std::cout << c.how << ": " << lastMessage().toStdString() << std::endl;
        if (!saidSaved) {
            EXPECT_EQ(script->shown().last().kind, MessageKind::Refusal);
            EXPECT_TRUE(lastMessage().startsWith("Профиль 'Klara' не сохранен: "))
                << lastMessage().toStdString();
        }
        if (c.mustSave) {
            EXPECT_TRUE(saidSaved) << lastMessage().toStdString();
        }
        if (c.leaveFree == 0) {
            EXPECT_FALSE(saidSaved);
        }
        if (!saidSaved && c.leaveFree >= 0) {
            EXPECT_TRUE(lastMessage().contains("На диске нет свободного места."))
                << "the cause is named";
        }

        // As the next start finds it, the disk still full.
        start();
        const QStringList expected =
            saidSaved ? QStringList{"Anna", "Boris", "Klara"} : QStringList{"Anna", "Boris"};
        EXPECT_EQ(listed(), expected);
        if (saidSaved) {
            ProfileFile store;
            EXPECT_EQ(kelvora::profiles::ProfileStore(store).read("Klara", 30, QString()), "77");
        } else {
            EXPECT_EQ(dump(), before) << "nothing of the failed save is kept";
        }
    }
}
