// The journal on a disk that cannot take a write: a read-only disk and a full one, each a
// small tmpfs mounted for the test in a mount namespace of the test process's own (root
// only; elsewhere those cases are skipped), and a folder that is gone.

#include "JournalFixture.h"

#include "journal/CsvExport.h"
#include "journal/JournalWindow.h"
#include "journal/Report.h"
#include "journal/SystemDialogs.h"
#include "platform/MessageBox.h"
#include "support/TestKit.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using kelvora::journal::Entry;
using kelvora::journal::JournalStore;
using kelvora::journal::JournalWindow;
using kelvora::platform::MessageKind;

namespace {

// A tmpfs of `kib` KiB at `path`, seen by this process only and gone with it.
class SmallDisk {
public:
    SmallDisk(const QString& path, int kib) : path_(path) {
        if (::geteuid() != 0) {
            why_ = "mounting a file system needs root";
            return;
        }
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return;
        }
        const std::string options = "size=" + std::to_string(kib) + "k,mode=0700";
        if (!QDir().mkpath(path) || ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs",
                                            0, options.c_str()) != 0) {
            why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty once mounted.
    const std::string& whyNot() const { return why_; }
    bool makeReadOnly() {
        return ::mount(nullptr, QFile::encodeName(path_).constData(), nullptr,
                       MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QString path_;
    std::string why_;
    bool mounted_ = false;
};

class JournalDiskTest : public JournalTest {
protected:
    QString diskPath() const { return folder.filePath(QStringLiteral("disk")); }
    QString diskJournal() const { return diskPath() + QStringLiteral("/journal.sqlite"); }

    kelvora::platform::MessageScript messages;
    kelvora::journal::DialogScript dialogs;
};

} // namespace

// A journal on a read-only disk opens for reading and says so: every entry is shown and can
// be exported and reported, and nothing can be recorded or deleted. Before, it could not be
// opened at all.
TEST_F(JournalDiskTest, ReadOnlyDiskOpensTheJournalForReading) {
    SmallDisk disk(diskPath(), 1024);
    if (!disk.whyNot().empty()) {
        GTEST_SKIP() << disk.whyNot();
    }
    {
        JournalStore s(diskJournal());
        ASSERT_EQ(s.state(), JournalStore::State::Ok);
        for (unsigned i = 0; i < 3; ++i) {
            Entry e = sample(QStringLiteral("Анна"), i, at(static_cast<int>(i) + 1, 9));
            ASSERT_TRUE(s.add(e)) << s.lastError().toStdString();
        }
    }
    ASSERT_TRUE(disk.makeReadOnly()) << std::strerror(errno);
    const QByteArray before = bytes(diskJournal());

    JournalStore store(diskJournal());
    EXPECT_EQ(store.state(), JournalStore::State::Ok) << store.lastError().toStdString();
    EXPECT_TRUE(store.readOnly());
    EXPECT_EQ(store.entries(QStringLiteral("Анна")).size(), 3);
    Entry more = sample(QStringLiteral("Анна"), 9, at(9, 9));
    EXPECT_FALSE(store.add(more));
    EXPECT_TRUE(store.problem().contains(QStringLiteral("только для чтения")))
        << store.problem().toStdString();

    const Entry pending = sample(QStringLiteral("Анна"), 7, at(20, 9));
    JournalWindow w(nullptr, QStringLiteral("Анна"), pending, diskJournal());
    w.show();
    auto* problem = kelvora::test::child<QLabel>(&w, "Label2");
    EXPECT_TRUE(problem->isVisible());
    EXPECT_TRUE(problem->text().startsWith(QStringLiteral("Журнал открыт только для чтения")))
        << problem->text().toStdString();
    EXPECT_EQ(kelvora::test::child<QTableView>(&w, "Grid1")->model()->rowCount(), 3);
    EXPECT_FALSE(kelvora::test::child<QPushButton>(&w, "Command1")->isEnabled());
    EXPECT_FALSE(kelvora::test::child<QPushButton>(&w, "Command2")->isEnabled());
    EXPECT_FALSE(kelvora::test::child<QPushButton>(&w, "Command11")->isEnabled()); // import
    EXPECT_TRUE(kelvora::test::child<QPushButton>(&w, "Command3")->isEnabled());
    EXPECT_TRUE(kelvora::test::child<QPushButton>(&w, "Command4")->isEnabled());
    EXPECT_EQ(bytes(diskJournal()), before);
}

// A full disk: the entry that does not fit is refused with the cause in Russian, in the
// window's message too, and every entry stored before it is still there.
TEST_F(JournalDiskTest, FullDiskNamesItsCauseAndLosesNothing) {
    SmallDisk disk(diskPath(), 160);
    if (!disk.whyNot().empty()) {
        GTEST_SKIP() << disk.whyNot();
    }
    QList<Entry> stored;
    {
        JournalStore s(diskJournal());
        ASSERT_EQ(s.state(), JournalStore::State::Ok);
        // Long verdicts fill the disk in a few hundred entries.
        for (unsigned i = 0; i < 5000; ++i) {
            Entry e = sample(QStringLiteral("Борис"), i, at(1, 0).addSecs(60LL * i));
            e.conclusion = QString(400, QChar(0x0416));
            if (!s.add(e)) {
                break;
            }
            stored.append(e);
        }
        ASSERT_LT(stored.size(), 5000) << "the disk never filled";
        EXPECT_EQ(s.problem(), QStringLiteral("На диске нет свободного места."))
            << s.lastError().toStdString();
    }
    EXPECT_EQ(JournalStore(diskJournal()).entries(QStringLiteral("Борис")).size(), stored.size());

    const Entry pending = sample(QStringLiteral("Борис"), 1, at(25, 9));
    JournalWindow w(nullptr, QStringLiteral("Борис"), pending, diskJournal());
    kelvora::test::child<QPushButton>(&w, "Command1")->click();
    ASSERT_FALSE(messages.shown().isEmpty());
    EXPECT_EQ(messages.shown().back().kind, MessageKind::Refusal);
    EXPECT_TRUE(
        messages.shown().back().text.endsWith(QStringLiteral("На диске нет свободного места.")))
        << messages.shown().back().text.toStdString();
}

// A CSV or a report that cannot be written says why in Russian: the folder is gone, the disk
// is full, the disk is read-only.
TEST_F(JournalDiskTest, FailedExportNamesItsCause) {
    QList<Entry> entries;
    for (unsigned i = 0; i < 400; ++i) {
        entries.append(sample(QStringLiteral("Вера"), i, at(1, 0).addSecs(3600LL * i)));
    }
    kelvora::journal::ReportContent report;
    report.person = QStringLiteral("Вера");
    report.taken = entries.front().takenLocal();
    report.inputs = entries.front().inputs;
    report.conclusion = entries.front().conclusion;

    const auto check = [&](const QString& folderPath, const QString& cause) {
        SCOPED_TRACE(cause.toStdString());
        QString error;
        EXPECT_FALSE(
            kelvora::journal::writeCsv(folderPath + QStringLiteral("/j.csv"), entries, &error));
        EXPECT_TRUE(error.contains(cause)) << error.toStdString();
        error.clear();
        EXPECT_FALSE(kelvora::journal::writeReportPdf(folderPath + QStringLiteral("/r.pdf"), report,
                                                      &error));
        EXPECT_TRUE(error.contains(cause)) << error.toStdString();
    };
    check(folder.filePath(QStringLiteral("gone")), QStringLiteral("Папки «"));

    SmallDisk disk(diskPath(), 24);
    if (!disk.whyNot().empty()) {
        GTEST_SKIP() << disk.whyNot();
    }
    {
        // Every byte of the disk taken.
        QFile filler(diskPath() + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    check(diskPath(), QStringLiteral("На диске нет свободного места."));
    ASSERT_TRUE(disk.makeReadOnly()) << std::strerror(errno);
    check(diskPath(), QStringLiteral("доступен только для чтения"));
}
