// What a keyboard user sees and a screen reader hears, window by window: the focus frame of
// every kind of control, the Tab order, the sliders' value texts with their units, the
// result window's figures and the stopwatch's stop. Announcements are recorded by the test
// support's accessibility bridge.

#include "about/BannerArt.h"
#include "about/FormAbout.h"
#include "aids/InpForm.h"
#include "aids/Secundomer.h"
#include "assessment/InputPanel.h"
#include "assessment/ResultForm.h"
#include "controls/Slider.h"
#include "journal/JournalWindow.h"
#include "platform/look/Vstiles.h"
#include "shell/Form1.h"
#include "support/AccessibilityRecorder.h"
#include "support/TestKit.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Names in failure messages as text.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using kelvora::test::child;

QImage imageOf(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Shows a window and waits until it is the active one, so the focus works as on a desktop.
void showActive(QWidget* window) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
}

// The object names of the controls the focus visits on Tab presses, from the one that has
// it as the window opens (or the first one Tab reaches) until it comes back there.
QStringList tabWalk(QWidget* window, int limit = 80) {
    auto focused = [window] {
        QWidget* now = QApplication::focusWidget();
        return now != nullptr && now->window() == window ? now : nullptr;
    };
    if (focused() == nullptr) {
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
    }
    QWidget* first = focused();
    QStringList visited;
    if (first == nullptr) {
        return visited;
    }
    visited << first->objectName();
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        QWidget* now = focused();
        if (now == nullptr || now == first) {
            break;
        }
        visited << now->objectName();
    }
    return visited;
}

QStringList names(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* n : list) {
        out << QString::fromUtf8(n);
    }
    return out;
}

class AccessibilityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kelvora::platform::InitVisualStyles(*qApp); }

    void SetUp() override {
        form = std::make_unique<kelvora::shell::Form1>();
        // Stand in for the window manager, which centres the main window.
        form->move(20, 20);
        announcements().clear();
    }

    // A fresh result window for the main window's inputs.
    std::unique_ptr<kelvora::assessment::ResultForm> result() const {
        return form->inputs().prepareResult();
    }

    std::unique_ptr<kelvora::shell::Form1> form;
};

// Each window's controls by real Tab presses: top to bottom, left to right as they stand,
// and round again to the first. The statements are read column by column as they are
// numbered. Body mass (women only) and the stopwatch's Stop (shown while running) are not
// there to be reached in the windows as they open.
TEST_F(AccessibilityTest, TabWalksEachWindowInReadingOrder) {
    QStringList statements;
    for (int i = 0; i < 27; ++i) {
        statements << QStringLiteral("Check1(%1)").arg(i);
    }
    {
        SCOPED_TRACE("main window");
        ASSERT_NO_FATAL_FAILURE(showActive(form.get()));
        child(form.get(), "Mail(0)")->setFocus(Qt::TabFocusReason);
        const QStringList expected =
            names({"Mail(0)", "Option1(0)", "Slider2", "Slider4", "Slider5", "Slider6",
                   "Toolbar2Button1", "Slider7", "Toolbar3Button1"}) +
            statements + names({"Combo1", "Command2", "Combo2", "Command1"});
        EXPECT_EQ(tabWalk(form.get()), expected);
    }
    {
        SCOPED_TRACE("main window, a woman");
        child(form.get(), "Option1(1)")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->windowHandle(), Qt::Key_Space);
        const QStringList expected = names({"Option1(1)", "Slider2", "Slider3", "Slider4",
                                            "Slider5", "Slider7", "Toolbar3Button1"}) +
                                     statements +
                                     names({"Combo1", "Command2", "Combo2", "Command1", "Mail(0)"});
        EXPECT_EQ(tabWalk(form.get()), expected);
    }
    {
        SCOPED_TRACE("result window");
        auto window = result();
        ASSERT_NO_FATAL_FAILURE(showActive(window.get()));
        EXPECT_EQ(tabWalk(window.get()), names({"Text1", "Command2", "Command1"}));
    }
    {
        SCOPED_TRACE("value entry");
        kelvora::aids::InpForm entry(form.get());
        entry.prepare(kelvora::aids::EntryKind::Pressure, 120, 80);
        ASSERT_NO_FATAL_FAILURE(showActive(&entry));
        EXPECT_EQ(tabWalk(&entry), names({"Text1", "Text2", "Command1"}));
    }
    {
        SCOPED_TRACE("stopwatch");
        kelvora::aids::Secundomer stopwatch(kelvora::aids::StopwatchTag::Balance, form.get());
        ASSERT_NO_FATAL_FAILURE(showActive(&stopwatch));
        EXPECT_EQ(tabWalk(&stopwatch), names({"Toolbar1Button2", "Toolbar1Button5"}));
    }
    {
        SCOPED_TRACE("About");
        const kelvora::about::BannerPictures pictures{kelvora::about::litBannerPicture(),
                                                      kelvora::about::plainBannerPicture()};
        kelvora::about::FormAbout about(pictures, form.get());
        ASSERT_NO_FATAL_FAILURE(showActive(&about));
        EXPECT_EQ(tabWalk(&about), names({"Command2", "Mail(1)", "Mail(0)"}));
    }
}

// Every kind of control shows where the focus is, in every window, however the focus
// came (here from code, which Fusion alone would not show): its picture with the focus
// differs from the one without, and is the same again once the focus has gone on.
TEST_F(AccessibilityTest, EveryKindOfControlShowsTheFocus) {
    const kelvora::about::BannerPictures pictures{kelvora::about::litBannerPicture(),
                                                  kelvora::about::plainBannerPicture()};
    kelvora::about::FormAbout about(pictures, form.get());
    auto results = result();
    kelvora::aids::InpForm entry(form.get());
    entry.prepare(kelvora::aids::EntryKind::Pressure, 120, 80);
    kelvora::aids::Secundomer stopwatch(kelvora::aids::StopwatchTag::Balance, form.get());
    stopwatch.Toolbar1_ButtonClick(kelvora::aids::Secundomer::StartButton);
    stopwatch.Toolbar1_ButtonClick(kelvora::aids::Secundomer::StopButton); // "Ok" enabled
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    kelvora::journal::JournalWindow journal(nullptr, QStringLiteral("Тест"), std::nullopt,
                                            folder.filePath(QStringLiteral("journal.sqlite")));

    const struct {
        QWidget* window;
        const char* control;
        const char* elsewhere; // a control of the same window to hold the focus meanwhile
    } cases[] = {
        {form.get(), "Command1", "Command2"},        // flat push button
        {form.get(), "Check1(0)", "Command2"},       // check box
        {form.get(), "Option1(0)", "Command2"},      // option button
        {form.get(), "Slider2", "Command2"},         // slider
        {form.get(), "Combo1", "Command2"},          // list
        {form.get(), "Combo2", "Command2"},          // list with a text box
        {form.get(), "Toolbar2Button1", "Command2"}, // tool button
        {form.get(), "Mail(0)", "Command2"},         // link
        {results.get(), "Command1", "Command2"},
        {results.get(), "Text1", "Command1"}, // the conclusion's read-only text
        {&entry, "Text1", "Command1"},        // text box
        {&entry, "Command1", "Text2"},
        {&stopwatch, "Toolbar1Button5", "Toolbar1Button2"},
        {&stopwatch, "Command1", "Toolbar1Button2"},
        {&about, "Mail(1)", "Command2"},
        {&about, "Command2", "Mail(0)"},
        {&journal, "Chart1", "Grid1"}, // the journal's chart, table and list of people
        {&journal, "Grid1", "Chart1"},
        {&journal, "Combo1", "Chart1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window->objectName().toStdString() + " " + c.control);
        if (!c.window->isActiveWindow()) {
            ASSERT_NO_FATAL_FAILURE(showActive(c.window));
        }
        QWidget* control = child(c.window, c.control);
        QWidget* other = child(c.window, c.elsewhere);
        other->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(other->hasFocus());
        const QImage without = imageOf(control);
        control->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(control->hasFocus());
        const QImage with = imageOf(control);
        EXPECT_NE(with, without) << "the focus does not show";
        if (qobject_cast<QAbstractScrollArea*>(control) != nullptr) {
            // Beyond the blinking caret: the border of the box.
            const QRect border(0, 0, control->width(), 1);
            EXPECT_NE(with.copy(border), without.copy(border)) << "no frame in the border";
        }
        other->setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(imageOf(control), without) << "the focus leaves a trace";
    }
}

// A slider says what it sets and its value as the label beside it shows it, with the unit;
// the pressure pair shares one label ("110 / 80"), so each pressure slider says its own.
TEST_F(AccessibilityTest, SlidersSayWhatTheySetAndTheirValueWithItsUnit) {
    ASSERT_NO_FATAL_FAILURE(showActive(form.get()));
    form->door().write(kelvora::assessment::Input::Age, 25);
    form->door().write(kelvora::assessment::Input::Systolic, 11);
    form->door().write(kelvora::assessment::Input::Diastolic, 8);
    child<QWidget>(form.get(), "Option1(1)")->setFocus();
    QTest::keyClick(form->windowHandle(), Qt::Key_Space); // a woman: body mass applies
    const struct {
        const char* slider;
        const char* name;
        const char* label;
        const char* value; // as the label shows it, or (the pressures) each on its own
    } cases[] = {
        {"Slider2", "Возраст", "Label12", "25 лет"},
        {"Slider3", "Масса тела", "Label13", nullptr},
        {"Slider4", "Систолическое давление", "Label15", "110 мм рт. ст."},
        {"Slider5", "Диастолическое давление", "Label15", "80 мм рт. ст."},
        {"Slider6", "Задержка дыхания", "Label7", nullptr},
        {"Slider7", "Равновесие на одной ноге", "Label5", nullptr},
    };
    EXPECT_EQ(child<QLabel>(form.get(), "Label15")->text(), QStringLiteral("110 / 80"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slider);
        QAccessibleInterface* slider =
            QAccessible::queryAccessibleInterface(child(form.get(), c.slider));
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->text(QAccessible::Name), QString::fromUtf8(c.name));
        const QString shown = child<QLabel>(form.get(), c.label)->text();
        const QString value = c.value ? QString::fromUtf8(c.value) : shown;
        EXPECT_EQ(slider->text(QAccessible::Value), value);
        // For bridges that pass on no value text, the description starts with it.
        EXPECT_EQ(slider->text(QAccessible::Description),
                  value + QStringLiteral(", Enter или F2: ввести значение"));
    }
}

// One announcement per change, by the keyboard or from code (the value entry, a profile),
// already in the words of the new value; a write that changes nothing announces nothing.
TEST_F(AccessibilityTest, ASliderChangeIsAnnouncedOnceInItsNewWords) {
    ASSERT_NO_FATAL_FAILURE(showActive(form.get()));
    auto* age = child<kelvora::controls::Slider>(form.get(), "Slider2");
    auto* systolic = child<kelvora::controls::Slider>(form.get(), "Slider4");
    form->door().write(kelvora::assessment::Input::Age, 40);
    form->door().write(kelvora::assessment::Input::Systolic, 12);
    announcements().clear();

    age->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->windowHandle(), Qt::Key_Right);
    form->door().write(kelvora::assessment::Input::Age, 44);
    form->door().write(kelvora::assessment::Input::Age, 44);
    systolic->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->windowHandle(), Qt::Key_Left);

    EXPECT_EQ(announcedTexts(age, QAccessible::ValueChanged),
              (QStringList{QStringLiteral("41 год"), QStringLiteral("44 года")}));
    EXPECT_EQ(announcedTexts(systolic, QAccessible::ValueChanged),
              QStringList{QStringLiteral("110 мм рт. ст.")});
    EXPECT_EQ(child<QLabel>(form.get(), "Label12")->text(), QStringLiteral("44 года"));
}

// The three figures carry their captions as names and the figures as shown; the verdict is
// the conclusion's description as well as its selectable text.
TEST_F(AccessibilityTest, TheResultWindowReadsItsFiguresWithTheirCaptions) {
    form->door().write(kelvora::assessment::Input::Age, 47);
    auto window = result();
    const struct {
        const char* label;
        const char* name;
    } cases[] = {{"Label2", "Календарный возраст"},
                 {"Label6", "Должный возраст"},
                 {"Label3", "Биологический возраст"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto* figure = child<QLabel>(window.get(), c.label);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(figure);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(a->text(QAccessible::Description), figure->text());
        EXPECT_TRUE(figure->text().endsWith(QStringLiteral(" лет")) ||
                    figure->text().contains(QStringLiteral(" год")))
            << figure->text().toStdString();
    }
    EXPECT_EQ(window->calendarAge(), QStringLiteral("47 лет"));
    QAccessibleInterface* verdict =
        QAccessible::queryAccessibleInterface(child(window.get(), "Text1"));
    ASSERT_NE(verdict, nullptr);
    EXPECT_FALSE(window->conclusion().isEmpty());
    EXPECT_EQ(verdict->text(QAccessible::Name), QStringLiteral("Вывод"));
    EXPECT_EQ(verdict->text(QAccessible::Description), window->conclusion());
}

// Stopping tells the time the display shows, once; Start and the running time tell
// nothing, and Reset tells the zero time plainly.
TEST_F(AccessibilityTest, TheStopwatchAnnouncesTheTimeWhenItStops) {
    kelvora::aids::Secundomer stopwatch(kelvora::aids::StopwatchTag::Balance, form.get());
    ASSERT_NO_FATAL_FAILURE(showActive(&stopwatch));
    QWidget* display = child(&stopwatch, "Picture1");
    announcements().clear();

    QTest::mouseClick(child(&stopwatch, "Toolbar1Button2"), Qt::LeftButton);
    ASSERT_TRUE(stopwatch.running());
    for (int i = 0; i < 41; ++i) {
        stopwatch.Timer2_Timer();
    }
    stopwatch.Timer1_Timer();
    EXPECT_TRUE(announcedTexts(display, QAccessible::DescriptionChanged).isEmpty());
    QTest::mouseClick(child(&stopwatch, "Toolbar1Button3"), Qt::LeftButton);
    ASSERT_FALSE(stopwatch.running());
    const QString shown = QString::fromStdString(stopwatch.count().text());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("00:4"))) << shown.toStdString();
    EXPECT_EQ(announcedTexts(display, QAccessible::DescriptionChanged),
              QStringList{QStringLiteral("Остановлен: ") + shown});

    stopwatch.Toolbar1_ButtonClick(kelvora::aids::Secundomer::ResetButton);
    EXPECT_EQ(display->accessibleDescription(), QStringLiteral("00:00:00"));
}

} // namespace
