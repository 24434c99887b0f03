/*
 * Drives the assessment through the main window as a user does: the tests set inputs by mouse or
 * through the form's door, press the calculate button and compare the texts of the modal result
 * window. One helper makes that trip and returns the texts as plain strings, with the way of
 * closing the window passed in, so Esc and the button are both exercised. Two tests skip the
 * button: one checks the gathered inputs directly, the other holds a prepared result window and
 * tries to edit its conclusion.
 */
#include "ShellFixture.h"

#include "Assessment.h"
#include "assessment/ResultForm.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using kelvora::assessment::Input;
using kelvora::assessment::ResultForm;
using kelvora::controls::Slider;

// Holds copies of the texts, so the tests can compare them after the result window has closed.
struct Shown {
    QString calendar, due, biological, conclusion;
    bool wasModal = false;
};

// Presses "Рассчитать" for real; while the result window is up, reads it and closes it
// the way the user would (`close` does it).
Shown pressCalculate(QWidget* form, const std::function<void(ResultForm*)>& close) {
    using kelvora::test::child;
    Shown shown;
    // The handler has to be registered before the click, because the window is read and closed
    // while the click is still being handled. It captures locals by reference, so it must run
    // before this function returns.
    const auto opened = kelvora::test::onNextModal(form, [&](QWidget* modal) {
        auto* result = qobject_cast<ResultForm*>(modal);
        if (!result) {
            ADD_FAILURE() << "the modal window is not the result window";
            return;
        }
        // Read before `close` runs, since a closed window no longer counts as visible.
        shown.wasModal = result->isModal() && result->isVisible();
        shown.calendar = child<QLabel>(result, "Label2")->text();
        shown.due = child<QLabel>(result, "Label6")->text();
        shown.biological = child<QLabel>(result, "Label3")->text();
        shown.conclusion = child<QPlainTextEdit>(result, "Text1")->toPlainText();
        close(result);
    });
    QTest::mouseClick(child(form, "Command1"), Qt::LeftButton);
    EXPECT_TRUE(*opened) << "no modal result window";
    return shown;
}

void pressEscape(ResultForm* result) {
    QTest::keyClick(result, Qt::Key_Escape);
}

void pressClose(ResultForm* result) {
    QTest::mouseClick(kelvora::test::child<QPushButton>(result, "Command1"), Qt::LeftButton);
}

// Empty parts are kept: an empty text gives one empty line, and a trailing line break would add
// one to the count.
QStringList lines(const QString& text) {
    return text.split(QLatin1Char('\n'));
}

TEST_F(ShellTest, CalculateWithDefaultsAsAMan) {
    const Shown shown = pressCalculate(form.get(), pressEscape);
    EXPECT_TRUE(shown.wasModal);
    EXPECT_EQ(shown.calendar, QStringLiteral("25 лет"));
    EXPECT_EQ(shown.due, QStringLiteral("34 года"));
    // 51 against a due age of 34 is 17 years over, hence the accelerated verdict below; the
    // woman's 28 against 31 gives the slowed one.
    EXPECT_EQ(shown.biological, QStringLiteral("51 год"));
    const QStringList conclusion = lines(shown.conclusion);
    // Stops the test here on a wrong count, as indexing a shorter list below would be out of
    // range.
    ASSERT_EQ(conclusion.size(), 2);
    EXPECT_EQ(conclusion[0], QStringLiteral("Ускоренное старение."));
    EXPECT_TRUE(
        conclusion[1].startsWith(QStringLiteral("Физически Вы чувствуете себя гораздо старше")));
    // Esc closed and discarded the window.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // A window merely hidden would pass the modal check above but still be found among the form's
    // children.
    EXPECT_TRUE(form->findChildren<ResultForm*>().isEmpty());
}

TEST_F(ShellTest, CalculateWithDefaultsAsAWoman) {
    QTest::mouseClick(find("Option1(1)"), Qt::LeftButton);
    const Shown shown = pressCalculate(form.get(), pressClose);
    EXPECT_EQ(shown.calendar, QStringLiteral("25 лет"));
    EXPECT_EQ(shown.due, QStringLiteral("31 год"));
    EXPECT_EQ(shown.biological, QStringLiteral("28 лет"));
    EXPECT_EQ(lines(shown.conclusion).value(0), QStringLiteral("Замедленное старение."));
}

TEST_F(ShellTest, ImplausibleInputsGiveNoDescription) {
    // Upper pressure 360 for a man: biological age 106.11 against 34.325.
    form->door().write(Input::Systolic, 36);
    const Shown shown = pressCalculate(form.get(), pressEscape);
    // 106.11 is shown as 106; the gap of about 72 years to the due age gets the fallback text
    // instead of an ageing verdict.
    EXPECT_EQ(shown.biological, QStringLiteral("106 лет"));
    EXPECT_EQ(lines(shown.conclusion),
              QStringList({QStringLiteral("Нет описания."),
                           QStringLiteral("Вы уверены, что правильно ввели данные?")}));
    // Nothing else is asked: the result window was the only modal window.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ShellTest, PressingTwiceShowsTheSameTexts) {
    QTest::mouseClick(find("Check1(3)"), Qt::LeftButton);
    QTest::mouseClick(find("Check1(24)"), Qt::LeftButton);
    // The two runs close the window differently, so neither way may disturb the inputs the next
    // calculation reads.
    const Shown first = pressCalculate(form.get(), pressEscape);
    const Shown second = pressCalculate(form.get(), pressClose);
    EXPECT_EQ(first.calendar, second.calendar);
    EXPECT_EQ(first.due, second.due);
    EXPECT_EQ(first.biological, second.biological);
    EXPECT_EQ(first.conclusion, second.conclusion);
    EXPECT_FALSE(first.conclusion.isEmpty());
}

// The calculation reads what the window shows: the value labels, the pressure fields, the
// check boxes and the health list; the breath-hold is not read for a woman.
TEST_F(ShellTest, GathersTheInputsTheWindowShows) {
    form->door().write(Input::Age, 40);
    form->door().write(Input::Balance, 999); // clamped to 300
    QTest::mouseClick(find("Check1(0)"), Qt::LeftButton);
    QTest::mouseClick(find("Check1(26)"), Qt::LeftButton);
    find<QComboBox>("Combo1")->setCurrentIndex(3);

    kelvora::AssessmentInputs in = form->inputs().gather();
    EXPECT_EQ(in.Sex, kelvora::Sex::Male);
    EXPECT_EQ(in.CalendarAge, 40);
    EXPECT_EQ(in.Balance, 300);
    EXPECT_EQ(in.BreathHold, 10);
    EXPECT_EQ(in.Systolic, 110);
    EXPECT_EQ(in.Diastolic, 80);
    // Check box n fills answer n: the first and last of the 27 are ticked, and the untouched
    // neighbour shows that nothing else shifted.
    EXPECT_TRUE(in.Answers[0]);
    EXPECT_TRUE(in.Answers[26]);
    EXPECT_FALSE(in.Answers[1]);
    EXPECT_EQ(in.HealthRating, 3);

    QTest::mouseClick(find("Option1(1)"), Qt::LeftButton);
    in = form->inputs().gather();
    EXPECT_EQ(in.Sex, kelvora::Sex::Female);
    EXPECT_EQ(in.BodyMass, 65);
    // Nothing moved the breath-hold since it read 10 above, so the zero comes from the change of
    // sex alone.
    EXPECT_EQ(in.BreathHold, 0);
}

// What a user and a screen reader can do with the conclusion: read, select and copy it,
// scroll it, but change it by no route.
TEST_F(ShellTest, ConclusionCanBeReadSelectedAndCopiedButNotChanged) {
    std::unique_ptr<ResultForm> result = form->inputs().prepareResult();
    result->show();
    result->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(result.get()));
    const QPoint centre = result->frameGeometry().center();
    // Allows one pixel off in each direction, as halving odd sizes rounds.
    EXPECT_LE((centre - result->screen()->availableGeometry().center()).manhattanLength(), 2);
    auto* text = kelvora::test::child<QPlainTextEdit>(result.get(), "Text1");
    const QString conclusion = text->toPlainText();
    ASSERT_FALSE(conclusion.isEmpty());

    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("abc"));
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_Delete);
    QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text->toPlainText(), conclusion);

    // Copy takes just the selection, so everything is selected first.
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), conclusion);

    EXPECT_TRUE(text->verticalScrollBar()->isVisible());
    EXPECT_FALSE(text->horizontalScrollBar()->isVisible());

    // The accessibility interface offers editing; none of it may change the text.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(text);
    ASSERT_NE(access, nullptr);
    EXPECT_TRUE(access->state().readOnly);
    QAccessibleEditableTextInterface* edit = access->editableTextInterface();
    ASSERT_NE(edit, nullptr);
    // These calls bypass the key handling tried above, so the text is compared after each one to
    // show which route let a change through.
    edit->insertText(0, QStringLiteral("Вставка "));
    EXPECT_EQ(text->toPlainText(), conclusion);
    edit->replaceText(0, 5, QStringLiteral("Замена"));
    EXPECT_EQ(text->toPlainText(), conclusion);
    edit->deleteText(0, 5);
    EXPECT_EQ(text->toPlainText(), conclusion);
    EXPECT_EQ(result->conclusion(), conclusion);
}

} // namespace
