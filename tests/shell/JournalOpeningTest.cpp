#include "ShellFixture.h"

#include "assessment/ResultForm.h"
#include "journal/store/JournalStore.h"
#include "platform/Twips.h"
#include "platform/look/MessageBox.h"
#include "profiles/ProfileToolbar.h"
#include "support/TestKit.h"

#include <QAction>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using kelvora::assessment::ResultForm;

// "Журнал…" stands in the free band left of "Закрыть", on its line and of its height;
// "Закрыть" keeps its place, size and text.
TEST_F(ShellTest, JournalButtonSitsLeftOfClose) {
    std::unique_ptr<ResultForm> result = form->inputs().prepareResult();
    result->show();
    auto* close = kelvora::test::child<QPushButton>(result.get(), "Command1");
    auto* journal = kelvora::test::child<QPushButton>(result.get(), "Command2");
    EXPECT_EQ(close->text(), QStringLiteral("Закрыть"));
    EXPECT_EQ(close->geometry(), kelvora::platform::twipsRect(4260, 5040, 1605, 375));
    EXPECT_EQ(journal->text(), QStringLiteral("Журнал…"));
    EXPECT_TRUE(journal->isVisible());
    EXPECT_EQ(journal->y(), close->y());
    EXPECT_EQ(journal->height(), close->height());
    EXPECT_LT(journal->geometry().right(), close->x());
    const QWidget* tabs = kelvora::test::child(result.get(), "TabStrip1");
    EXPECT_GT(journal->y(), tabs->geometry().bottom());
    EXPECT_GE(journal->x(), tabs->x());
    // Esc still closes the window, as "Закрыть" does.
    EXPECT_FALSE(journal->autoDefault());
}

// "Журнал…" opens "Журнал результатов" over the result window for the person in the profile
// name box (the name without the blanks around it), with the result ready to record for them;
// a second press opens a new window.
TEST_F(ShellTest, JournalButtonOpensTheJournalForTheNamedPerson) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    kelvora::journal::JournalStore::useFolder(home.path());
    // The name list is filled after the first frame; the name is typed after that.
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->profiles().presetsLoaded(); }, 60000));
    find<QComboBox>("Combo2")->setEditText(QStringLiteral(" Пётр "));
    std::unique_ptr<ResultForm> result = form->inputs().prepareResult();
    result->show();

    QList<QPointer<QWidget>> windows;
    for (int press = 0; press < 2; ++press) {
        const std::shared_ptr<bool> opened =
            kelvora::test::onNextModal(result.get(), [&](QWidget* journal) {
                windows.append(journal);
                EXPECT_EQ(journal->objectName(), QStringLiteral("JournalWindow"));
                EXPECT_EQ(journal->windowTitle(), QStringLiteral("Журнал результатов"));
                EXPECT_EQ(journal->parentWidget(), result.get());
                EXPECT_EQ(kelvora::test::child<QComboBox>(journal, "Combo1")->currentText(),
                          QStringLiteral("Пётр"));
                auto* record = kelvora::test::child<QAction>(journal, "Command1");
                EXPECT_EQ(record->text(), QStringLiteral("&Записать для: Пётр"));
                EXPECT_TRUE(record->isVisible());
                EXPECT_TRUE(record->isEnabled());
                QTest::keyClick(journal, Qt::Key_Escape);
            });
        QTest::mouseClick(kelvora::test::child<QPushButton>(result.get(), "Command2"),
                          Qt::LeftButton);
        EXPECT_TRUE(*opened);
    }
    ASSERT_EQ(windows.size(), 2);
    // Each window went with its closing: nothing of the journal is kept between openings.
    EXPECT_TRUE(windows[0].isNull());
    EXPECT_TRUE(windows[1].isNull());
    kelvora::journal::JournalStore::useFolder(QString());
}

} // namespace
