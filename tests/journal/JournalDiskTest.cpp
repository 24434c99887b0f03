// The journal on a disk that cannot take a write: a read-only disk and a full one, each a
// small tmpfs mounted for the test in a mount namespace of the test process's own (root
// only; elsewhere those cases are skipped), and a folder that is gone.

#include "JournalFixture.h"

#include "journal/JournalSettings.h"
#include "journal/JournalWindow.h"
#include "journal/Report.h"
#include "journal/ReportSettings.h"
#include "journal/SystemDialogs.h"
#include "journal/store/CsvExport.h"
#include "journal/store/JournalCopies.h"
#include "platform/look/MessageBox.h"
#include "support/SmallDisk.h"
#include "support/TestKit.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using kelvora::journal::ClockScript;
using kelvora::journal::Entry;
using kelvora::journal::JournalStore;
using kelvora::journal::JournalWindow;
using kelvora::platform::MessageKind;

namespace {

using kelvora::test::SmallDisk;

using kelvora::test::FileSizeLimit;

// The window's two exports, each writing the file at a path it is given.
struct Export {
    const char* name;
    std::function<bool(const QString& path, QString* error)> write;
};

// A view of `folder` at `path` that this process may not write to, while `folder` itself stays
// writable, as a shared folder another computer writes is: as root, a read-only bind mount in
// a mount namespace of the test process's own; otherwise the folder itself, its write
// permission taken away while the view lives (the files in it stay writable).
class ReadOnlyView {
public:
    ReadOnlyView(const QString& folder, const QString& path) : folder_(folder), path_(path) {
        if (::geteuid() != 0) {
            path_ = folder;
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            chmodded_ = true;
            return;
        }
        const QByteArray from = QFile::encodeName(folder);
        const QByteArray to = QFile::encodeName(path);
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            !QDir().mkpath(path) ||
            ::mount(from.constData(), to.constData(), nullptr, MS_BIND, nullptr) != 0) {
            why_ = std::string("cannot make a read-only view: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
        if (::mount(nullptr, to.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
            0) {
            why_ = std::string("cannot make the view read-only: ") + std::strerror(errno);
        }
    }
    ~ReadOnlyView() {
        if (mounted_) {
            ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
        }
        if (chmodded_) {
            QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
        }
    }
    ReadOnlyView(const ReadOnlyView&) = delete;
    ReadOnlyView& operator=(const ReadOnlyView&) = delete;

    const std::string& whyNot() const { return why_; }
    QString path() const { return path_; }

private:
    QString folder_;
    QString path_;
    std::string why_;
    bool mounted_ = false;
    bool chmodded_ = false;
};

class JournalDiskTest : public JournalTest {
protected:
    QString diskPath() const { return folder.filePath(QStringLiteral("disk")); }
    QString diskJournal() const { return diskPath() + QStringLiteral("/journal.sqlite"); }

    static QList<Entry> entriesOf(const QString& person, unsigned count) {
        QList<Entry> entries;
        for (unsigned i = 0; i < count; ++i) {
            entries.append(sample(person, i, at(1, 0).addSecs(3600LL * i)));
        }
        return entries;
    }
    static kelvora::journal::ReportContent reportOf(const Entry& e) {
        kelvora::journal::ReportContent report;
        report.person = e.person;
        report.taken = e.takenLocal();
        report.inputs = e.inputs;
        report.conclusion = e.conclusion;
        return report;
    }
    // A CSV of `count` entries, and the report; each export's older file is a smaller one.
    static QList<Export> exports() {
        const auto csv = [](unsigned count) {
            return [count](const QString& path, QString* error) {
                return kelvora::journal::writeCsv(path, entriesOf(QStringLiteral("Вера"), count),
                                                  error);
            };
        };
        const auto pdf = [](const QString& path, QString* error) {
            return kelvora::journal::writeReportPdf(
                path, reportOf(entriesOf(QStringLiteral("Вера"), 1).front()), error);
        };
        return {{"CSV of 3 entries", csv(3)}, {"CSV of 60 entries", csv(60)}, {"PDF", pdf}};
    }
    // An older file at `path`, of bytes no export writes.
    static QByteArray writeOlderFile(const QString& path) {
        const QByteArray older("An older export, to be kept as it is.\r\n");
        writeBytes(path, older);
        return older;
    }
    // Fills the disk at `path` to leave exactly `kib` KiB free.
    static void leaveFree(SmallDisk& disk, qint64 kib) { ASSERT_TRUE(disk.leaveFree(kib * 1024)); }
    // The files in `path`, hidden ones too.
    static QStringList filesIn(const QString& path) {
        return QDir(path).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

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
    // What would change it is grey, in the menus, on the toolbar and in a row's menu alike
    // (they are the same commands), and its keys do nothing either.
    for (const char* grey :
         {"Command1", "Command2", "Command7", "Command11", "Command12", "Command14"}) {
        EXPECT_FALSE(kelvora::test::child<QAction>(&w, grey)->isEnabled()) << grey;
    }
    for (const char* lit : {"Command3", "Command4", "Command5", "Command6", "Command8"}) {
        EXPECT_TRUE(kelvora::test::child<QAction>(&w, lit)->isEnabled()) << lit;
    }
    auto* toolbar = kelvora::test::child<QToolBar>(&w, "Toolbar1");
    EXPECT_FALSE(
        toolbar->widgetForAction(kelvora::test::child<QAction>(&w, "Command1"))->isEnabled());
    EXPECT_TRUE(
        toolbar->widgetForAction(kelvora::test::child<QAction>(&w, "Command4"))->isEnabled());
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* table = kelvora::test::child<QTableView>(&w, "Grid1");
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Delete);
    QTest::keyClick(table, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(messages.shown().isEmpty());
    EXPECT_EQ(table->model()->rowCount(), 3);
    // The person's details can be read, not changed; the clinic and the doctor, settings of
    // the program's, can.
    kelvora::journal::JournalSettings::useFile(folder.filePath(QStringLiteral("settings.ini")));
    const auto opened = kelvora::test::onNextModal(&w, [](QWidget* modal) {
        for (const char* name : {"Text1", "Text2", "Text3", "Text4"}) {
            EXPECT_EQ(kelvora::test::child<QLineEdit>(modal, name)->isReadOnly(),
                      name == std::string("Text1") || name == std::string("Text2"))
                << name;
        }
        kelvora::test::child<QLineEdit>(modal, "Text4")->setText(QStringLiteral("Соколова"));
        QTest::mouseClick(kelvora::test::child<QPushButton>(modal, "Command1"), Qt::LeftButton);
    });
    kelvora::test::child<QAction>(&w, "Command13")->trigger();
    EXPECT_TRUE(*opened);
    EXPECT_EQ(kelvora::journal::ReportSettings::load().doctor, QStringLiteral("Соколова"));
    kelvora::journal::JournalSettings::useFile(QString());
    EXPECT_TRUE(messages.shown().isEmpty());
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
    kelvora::test::child<QAction>(&w, "Command1")->trigger();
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

// An export on a nearly full disk, over an older file of the same name: refused with the cause
// in Russian, the older file left byte for byte as it was and no partial file beside it. (Qt
// 6.4's QSaveFile::commit() put a cut file in place when the flush of its last bytes failed.)
TEST_F(JournalDiskTest, ExportThatDoesNotFitKeepsTheOlderFile) {
    for (const Export& e : exports()) {
        // The export's size where there is room.
        const QString roomy = folder.filePath(QStringLiteral("roomy"));
        ASSERT_TRUE(e.write(roomy, nullptr)) << e.name;
        const qint64 size = QFileInfo(roomy).size();
        for (const qint64 kib : {0, 4, 16}) {
            SCOPED_TRACE(std::string(e.name) + ", " + std::to_string(kib) + " KiB free");
            if (size <= kib * 1024) {
                continue; // it fits
            }
            SmallDisk disk(diskPath(), 256);
            if (!disk.whyNot().empty()) {
                GTEST_SKIP() << disk.whyNot();
            }
            const QString path = diskPath() + QStringLiteral("/export");
            const QByteArray older = writeOlderFile(path);
            leaveFree(disk, kib);
            QString error;
            EXPECT_FALSE(e.write(path, &error));
            EXPECT_TRUE(error.endsWith(QStringLiteral("На диске нет свободного места.")))
                << error.toStdString();
            EXPECT_EQ(bytes(path), older);
            EXPECT_EQ(filesIn(diskPath()), QStringList({"export", "filler"}));
        }
    }
}

// The same under a limit of the file size (`ulimit -f`), no root needed: refused, and why.
TEST_F(JournalDiskTest, ExportPastTheFileSizeLimitKeepsTheOlderFile) {
    for (const Export& e : exports()) {
        SCOPED_TRACE(e.name);
        const QString roomy = folder.filePath(QStringLiteral("roomy"));
        ASSERT_TRUE(e.write(roomy, nullptr));
        const qint64 size = QFileInfo(roomy).size();
        ASSERT_TRUE(QFile::remove(roomy));
        const QString path = folder.filePath(QStringLiteral("export"));
        const QByteArray older = writeOlderFile(path);
        ASSERT_LT(older.size(), size / 2);
        QString error;
        bool written = true;
        {
            FileSizeLimit limit(static_cast<rlim_t>(size / 2));
            ASSERT_TRUE(limit.ok()) << std::strerror(errno);
            written = e.write(path, &error);
        }
        EXPECT_FALSE(written);
        EXPECT_TRUE(error.endsWith(
            QStringLiteral("Файл больше предела размера файлов, заданного программе (ulimit -f).")))
            << error.toStdString();
        EXPECT_EQ(bytes(path), older);
        EXPECT_EQ(filesIn(folder.path()), QStringList({"export"}));
    }
}

// Through the window: the user is told the export failed and why, never that it was saved.
TEST_F(JournalDiskTest, WindowSaysTheExportFailed) {
    {
        JournalStore s(journalFile());
        for (const Entry& e : entriesOf(QStringLiteral("Вера"), 3)) {
            Entry copy = e;
            ASSERT_TRUE(s.add(copy));
        }
    }
    // Not shown: a shown window starts the day's copy of the journal, which the limit would
    // meet too.
    JournalWindow w(nullptr, QStringLiteral("Вера"), std::nullopt, journalFile());
    const QString path = folder.filePath(QStringLiteral("Вера.csv"));
    for (const char* command : {"Command3", "Command4"}) {
        SCOPED_TRACE(command);
        const QByteArray older = writeOlderFile(path);
        messages.clear();
        dialogs.answerNextSave(path);
        {
            FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.ok()) << std::strerror(errno);
            kelvora::test::child<QAction>(&w, command)->trigger();
        }
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown()[0].kind, MessageKind::Refusal);
        EXPECT_TRUE(messages.shown()[0].text.startsWith(QStringLiteral("Не удалось сохранить")))
            << messages.shown()[0].text.toStdString();
        EXPECT_TRUE(messages.shown()[0].text.contains(QStringLiteral("ulimit -f")))
            << messages.shown()[0].text.toStdString();
        EXPECT_EQ(bytes(path), older);
    }
}

// A written export is the user's alone (0600), a new file and one that replaced a file anyone
// could read, whatever the process's umask lets through.
TEST_F(JournalDiskTest, ExportIsTheUsersAlone) {
    constexpr QFileDevice::Permissions kEveryone =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Nothing masked: the permissions are the program's own.
    struct NoMask {
        mode_t before = ::umask(0);
        ~NoMask() { ::umask(before); }
    } noMask;
    for (const Export& e : exports()) {
        SCOPED_TRACE(e.name);
        const QString fresh = folder.filePath(QStringLiteral("new"));
        const QString replaced = folder.filePath(QStringLiteral("replaced"));
        writeOlderFile(replaced);
        ASSERT_TRUE(
            QFile::setPermissions(replaced, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
        for (const QString& path : {fresh, replaced}) {
            QString error;
            ASSERT_TRUE(e.write(path, &error)) << error.toStdString();
            EXPECT_EQ(QFile::permissions(path) & kEveryone,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                << path.toStdString();
        }
        QFile::remove(fresh);
        QFile::remove(replaced);
    }
}

// A full disk stops a restore with its cause, wherever it runs out: while the copy's bytes are
// written, or while the journal being replaced is kept as a copy. The journal stays as it was,
// and nothing is left behind.
TEST_F(JournalDiskTest, AFullDiskStopsARestoreWithItsCauseAndTheJournalAsItWas) {
    SmallDisk disk(diskPath(), 2048);
    if (!disk.whyNot().empty()) {
        GTEST_SKIP() << disk.whyNot();
    }
    ClockScript clock(QDateTime(QDate(2026, 12, 1), QTime(9, 0, 0)));
    QString small, large;
    {
        JournalStore s(diskJournal());
        ASSERT_EQ(s.state(), JournalStore::State::Ok);
        QList<Entry> few;
        for (unsigned i = 0; i < 3; ++i) {
            few.append(sample(QStringLiteral("Анна"), i, at(1, 9).addSecs(60LL * i)));
        }
        ASSERT_TRUE(s.addAll(few)) << s.lastError().toStdString();
        QString error;
        small = kelvora::journal::writeDailyCopy(diskJournal(), clock.now(), &error);
        ASSERT_FALSE(small.isEmpty()) << error.toStdString();
        // Long verdicts make the journal far larger than the small copy.
        QList<Entry> many;
        for (unsigned i = 0; i < 300; ++i) {
            Entry e = sample(QStringLiteral("Борис"), i, at(2, 0).addSecs(60LL * i));
            e.conclusion = QString(400, QChar(0x0416));
            many.append(e);
        }
        ASSERT_TRUE(s.addAll(many)) << s.lastError().toStdString();
        clock.set(QDateTime(QDate(2026, 12, 2), QTime(9, 0, 0)));
        large = kelvora::journal::writeDailyCopy(diskJournal(), clock.now(), &error);
        ASSERT_FALSE(large.isEmpty()) << error.toStdString();
    }
    ASSERT_LT(QFileInfo(small).size() * 4, QFileInfo(large).size());

    struct Case {
        const char* what;
        QString copy;
        qint64 room; // bytes left free on the disk
    };
    const QString fillerPath = diskPath() + QStringLiteral("/filler");
    for (const Case& c : {Case{"the copy does not fit", large, 64 * 1024},
                          Case{"the journal's own copy does not fit", small, 160 * 1024}}) {
        SCOPED_TRACE(c.what);
        {
            // Every byte of the disk taken, then `room` given back.
            QFile filler(fillerPath);
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
            filler.close();
            ASSERT_TRUE(filler.resize(filler.size() - c.room));
        }
        const QStringList before = QDir(diskPath()).entryList(QDir::Files, QDir::Name);
        {
            JournalStore store(diskJournal());
            ASSERT_EQ(store.state(), JournalStore::State::Ok) << store.lastError().toStdString();
            const QList<Entry> held = kelvora::journal::everyonesEntries(store);
            EXPECT_TRUE(store.restoreFrom(c.copy).isEmpty());
            EXPECT_EQ(store.problem(), QStringLiteral("На диске нет свободного места."))
                << store.lastError().toStdString();
            EXPECT_EQ(store.state(), JournalStore::State::Ok);
            EXPECT_EQ(kelvora::journal::everyonesEntries(store), held);
        }
        EXPECT_EQ(QDir(diskPath()).entryList(QDir::Files, QDir::Name), before);
        QFile::remove(fillerPath);
    }
}

// A journal in a folder this program may not write is opened without SQLite being told of
// another writer (immutable), so a journal another computer is writing can read as damaged
// while it changes. It is opened once more before it is judged: a file whole by then is read
// as the journal it is, wherever the damage showed (opening it or reading it); one damaged
// still is shown as damaged, and a journal that may not be written is never offered to be
// started anew. The test changes the file between the two openings, as the other computer
// finishing its write would (SQLite does not say when it reads a page, so a change in the
// middle of a read cannot be placed there from here).
TEST_F(JournalDiskTest, AReadOnlyJournalFoundDamagedIsOpenedOnceMoreBeforeItIsJudged) {
    const QString shared = folder.filePath(QStringLiteral("shared"));
    const QString written = shared + QStringLiteral("/journal.sqlite");
    {
        JournalStore s(written);
        ASSERT_EQ(s.state(), JournalStore::State::Ok);
        QList<Entry> entries;
        for (unsigned i = 0; i < 400; ++i) {
            entries.append(sample(QStringLiteral("Анна"), i, at(1, 0).addSecs(600LL * i)));
        }
        ASSERT_TRUE(s.addAll(entries)) << s.lastError().toStdString();
    }
    ASSERT_FALSE(QFileInfo::exists(written + QStringLiteral("-wal")));
    const QByteArray whole = bytes(written);
    QByteArray pagesDamaged = whole;
    for (qsizetype i = 4096; i < pagesDamaged.size(); ++i) {
        pagesDamaged[i] = static_cast<char>(i * 7);
    }

    ReadOnlyView view(shared, folder.filePath(QStringLiteral("view")));
    if (!view.whyNot().empty()) {
        GTEST_SKIP() << view.whyNot();
    }
    const QString seen = view.path() + QStringLiteral("/journal.sqlite");

    struct Case {
        const char* what;
        QByteArray first; // the file as the first opening finds it
    };
    for (const Case& c :
         {Case{"found on opening", whole.left(60)}, Case{"found on reading", pagesDamaged}}) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(writeBytes(written, c.first));
        kelvora::journal::ReadOnlyOpenScript script([&](int opening) {
            if (opening == 2) {
                writeBytes(written, whole);
            }
        });
        JournalStore store(seen);
        EXPECT_TRUE(store.readOnly());
        EXPECT_EQ(store.entries(QStringLiteral("Анна")).size(), 400);
        EXPECT_EQ(store.state(), JournalStore::State::Ok) << store.lastError().toStdString();
        EXPECT_EQ(script.openings(), 2);
    }

    // Damaged for good: opened twice, shown as damaged, and neither started anew nor restored.
    for (const Case& c :
         {Case{"found on opening", whole.left(60)}, Case{"found on reading", pagesDamaged}}) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(writeBytes(written, c.first));
        kelvora::journal::ReadOnlyOpenScript script;
        JournalWindow w(nullptr, QStringLiteral("Анна"), std::nullopt, seen);
        w.show();
        EXPECT_EQ(script.openings(), 2);
        auto* problem = kelvora::test::child<QLabel>(&w, "Label2");
        EXPECT_TRUE(problem->isVisible());
        EXPECT_TRUE(problem->text().startsWith(QStringLiteral("Файл журнала поврежден")))
            << problem->text().toStdString();
        EXPECT_FALSE(kelvora::test::child<QWidget>(&w, "StartNew1")->isVisible());
        EXPECT_FALSE(kelvora::test::child<QAction>(&w, "Command7")->isEnabled());
        EXPECT_FALSE(kelvora::test::child<QAction>(&w, "Command12")->isEnabled());
        EXPECT_EQ(bytes(written), c.first);
    }
}
