// The program's message boxes and Qt's own texts in Russian.

#include "platform/look/MessageBox.h"
#include "platform/look/Translation.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using kelvora::platform::MessageKind;

// The real boxes: title, icon, buttons in Russian, Yes the default.
TEST(MessageBox, BoxesCarryTheTitleIconAndRussianButtons) {
    // Comes before any box is built, because the standard buttons get their texts when they are
    // made.
    ASSERT_TRUE(kelvora::platform::InstallRussianTranslation(*qApp));
    using kelvora::platform::MessageBox;
    auto question = MessageBox::build(nullptr, MessageKind::Question, "?");
    EXPECT_EQ(question->windowTitle(), "Quelt Kelvora");
    EXPECT_EQ(question->icon(), QMessageBox::Warning);
    // The '&' only marks the shortcut letter, so it is taken out before the words are compared.
    EXPECT_EQ(question->button(QMessageBox::Yes)->text().remove('&'), "Да");
    EXPECT_EQ(question->button(QMessageBox::No)->text().remove('&'), "Нет");
    EXPECT_EQ(question->defaultButton(), question->button(QMessageBox::Yes));

    // A question whose Yes is hard to take back: No is the default, for Enter and Esc alike.
    auto risky = MessageBox::build(nullptr, MessageKind::RiskyQuestion, "?");
    EXPECT_EQ(risky->icon(), QMessageBox::Warning);
    EXPECT_EQ(risky->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(risky->defaultButton(), risky->button(QMessageBox::No));
    EXPECT_EQ(risky->escapeButton(), risky->button(QMessageBox::No));
    {
        // While this script is alive, show returns without a click, and with no answers set each
        // kind gives its default button's answer.
        kelvora::platform::MessageScript script;
        EXPECT_EQ(MessageBox::show(nullptr, MessageKind::RiskyQuestion, "?"),
                  kelvora::platform::MessageAnswer::No);
        EXPECT_EQ(MessageBox::show(nullptr, MessageKind::Question, "?"),
                  kelvora::platform::MessageAnswer::Yes);
    }

    auto done = MessageBox::build(nullptr, MessageKind::Information, "!");
    EXPECT_EQ(done->icon(), QMessageBox::Information);
    EXPECT_EQ(done->standardButtons(), QMessageBox::Ok);
    // A refusal has the same icon as the questions, but Ok is its only button, so there is nothing
    // to choose.
    auto refusal = MessageBox::build(nullptr, MessageKind::Refusal, "!");
    EXPECT_EQ(refusal->icon(), QMessageBox::Warning);
    EXPECT_EQ(refusal->standardButtons(), QMessageBox::Ok);

    QLineEdit edit;
    // The caller owns the menu that createStandardContextMenu returns, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    ASSERT_FALSE(menu->actions().isEmpty());
    // Only the start is compared, since Qt may add the key shortcut after the words. The check
    // above matters because first() needs a list that is not empty.
    EXPECT_TRUE(menu->actions().first()->text().startsWith("&Отменить"))
        << menu->actions().first()->text().toStdString();
}

} // namespace
