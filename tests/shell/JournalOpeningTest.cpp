#include "ShellFixture.h"

#include "assessment/ResultForm.h"
#include "platform/MessageBox.h"
#include "platform/Twips.h"
#include "shell/JournalLauncher.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using kelvora::assessment::ResultForm;

QString mappedFiles() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? QString::fromLatin1(maps.readAll()) : QString();
}

// "Журнал…" stands in the free band left of "Закрыть", on its line and of its height;
// "Закрыть" keeps its place, size and text.
TEST_F(ShellTest, JournalButtonSitsLeftOfClose) {
    std::unique_ptr<ResultForm> result = form->inputs().prepareResult();
    result->show();
    auto* close = result->findChild<QPushButton*>(QStringLiteral("Command1"));
    auto* journal = result->findChild<QPushButton*>(QStringLiteral("Command2"));
    ASSERT_NE(close, nullptr);
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("Закрыть"));
    EXPECT_EQ(close->geometry(), kelvora::platform::twipsRect(4260, 5040, 1605, 375));
    EXPECT_EQ(journal->text(), QStringLiteral("Журнал…"));
    EXPECT_TRUE(journal->isVisible());
    EXPECT_EQ(journal->y(), close->y());
    EXPECT_EQ(journal->height(), close->height());
    EXPECT_LT(journal->geometry().right(), close->x());
    const QWidget* tabs = result->findChild<QWidget*>(QStringLiteral("TabStrip1"));
    EXPECT_GT(journal->y(), tabs->geometry().bottom());
    EXPECT_GE(journal->x(), tabs->x());
    // Esc still closes the window, as "Закрыть" does.
    EXPECT_FALSE(journal->autoDefault());
}

// The program does not load the journal (nor Qt's SQL and print support) before it is opened;
// "Журнал…" loads it and opens "Журнал результатов" over the result window for the person
// in the profile name box, as typed.
TEST_F(ShellTest, JournalLoadsOnFirstUse) {
    const QString ldd = [] {
        QProcess p;
        p.start(QStringLiteral("ldd"), {QStringLiteral(KELVORA_PROGRAM)});
        p.waitForFinished();
        return QString::fromLatin1(p.readAllStandardOutput());
    }();
    EXPECT_TRUE(ldd.contains(QStringLiteral("libQt6Widgets"))) << ldd.toStdString();
    EXPECT_FALSE(ldd.contains(QStringLiteral("libQt6Sql"))) << ldd.toStdString();
    EXPECT_FALSE(ldd.contains(QStringLiteral("libQt6PrintSupport"))) << ldd.toStdString();

    if (kelvora::shell::JournalLauncher::loaded()) {
        GTEST_SKIP() << "the journal was opened earlier in this process";
    }
    const QString before = mappedFiles();
    ASSERT_TRUE(before.contains(QStringLiteral("libQt6Widgets")));
    EXPECT_FALSE(before.contains(QStringLiteral("libQt6Sql")));
    EXPECT_FALSE(before.contains(QStringLiteral("libQt6PrintSupport")));
    EXPECT_FALSE(before.contains(QStringLiteral("kelvora-journal")));

    kelvora::shell::JournalLauncher::useModule(QStringLiteral(KELVORA_JOURNAL_MODULE));
    find<QComboBox>("Combo2")->setEditText(QStringLiteral(" Пётр "));
    std::unique_ptr<ResultForm> result = form->inputs().prepareResult();
    result->show();

    bool opened = false;
    QTimer::singleShot(0, result.get(), [&] {
        QWidget* journal = QApplication::activeModalWidget();
        ASSERT_NE(journal, nullptr);
        opened = true;
        EXPECT_EQ(journal->objectName(), QStringLiteral("JournalWindow"));
        EXPECT_EQ(journal->windowTitle(), QStringLiteral("Журнал результатов"));
        EXPECT_EQ(journal->parentWidget(), result.get());
        EXPECT_EQ(journal->findChild<QComboBox*>(QStringLiteral("Combo1"))->currentText(),
                  QStringLiteral(" Пётр "));
        auto* record = journal->findChild<QPushButton*>(QStringLiteral("Command1"));
        EXPECT_TRUE(record->isVisible());
        EXPECT_TRUE(record->isEnabled());
        EXPECT_TRUE(mappedFiles().contains(QStringLiteral("libQt6Sql")));
        QTest::keyClick(journal, Qt::Key_Escape);
    });
    QTest::mouseClick(result->findChild<QPushButton*>(QStringLiteral("Command2")), Qt::LeftButton);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(kelvora::shell::JournalLauncher::loaded());
    const QString after = mappedFiles();
    EXPECT_TRUE(after.contains(QStringLiteral("kelvora-journal")));
    EXPECT_TRUE(after.contains(QStringLiteral("libQt6PrintSupport")));
}

// Without its module the journal does not open; the user is told so and nothing else changes.
TEST_F(ShellTest, MissingJournalModuleIsReported) {
    if (kelvora::shell::JournalLauncher::loaded()) {
        GTEST_SKIP() << "the journal was opened earlier in this process";
    }
    QTemporaryDir dir;
    kelvora::shell::JournalLauncher::useModule(dir.filePath(QStringLiteral("kelvora-journal.so")));
    kelvora::platform::MessageScript messages;
    kelvora::journal::OpenRequest request;
    request.parent = form.get();
    EXPECT_EQ(kelvora::shell::JournalLauncher::create(request), nullptr);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].kind, kelvora::platform::MessageKind::Refusal);
    EXPECT_TRUE(messages.shown()[0].text.startsWith(
        QStringLiteral("Не удалось открыть журнал результатов")));
    EXPECT_FALSE(kelvora::shell::JournalLauncher::loaded());
    kelvora::shell::JournalLauncher::useModule(QString());
}

} // namespace
