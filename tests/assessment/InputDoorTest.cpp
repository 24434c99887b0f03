// The door into the inputs, on the input widgets alone: what snapshot() reads and apply()
// writes, the sex switch an applied sex runs, and the sliders' clamping.

#include "assessment/InputCatalog.h"
#include "assessment/InputPanel.h"
#include "assessment/InputValues.h"
#include "controls/Slider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using kelvora::Sex;
using kelvora::assessment::Input;
using kelvora::assessment::InputPanel;
using kelvora::assessment::InputValues;
using kelvora::assessment::InputWidgets;
using kelvora::controls::Slider;

// The input widgets as the main window hands them over (pressures sharing one value label),
// on a plain window, loaded with their defaults.
class InputDoorTest : public ::testing::Test {
protected:
    // Builds the widgets first, then the panel, then loads the defaults, since the panel takes the
    // filled widget set. The window is the parent of each widget made here and deletes them with
    // itself, so nothing is freed by hand.
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(800, 200);
        for (std::size_t i = 0; i < w.sliders.size(); ++i) {
            w.sliders[i] = new Slider(window.get());
            w.sliders[i]->setGeometry(0, static_cast<int>(i) * 20, 300, 19);
        }
        QLabel* pressure = new QLabel(window.get());
        for (std::size_t i = 0; i < w.valueLabels.size(); ++i) {
            // Positions 2 and 3 are the systolic and diastolic pressure. Both entries point to the
            // same label, which shows them together as "110 / 80".
            const bool isPressure = i == 2 || i == 3;
            w.valueLabels[i] = isPressure ? pressure : new QLabel(window.get());
        }
        // The loop variable is a reference to the pointer, so the assignment fills the array
        // itself and not a copy.
        for (QCheckBox*& box : w.statements) {
            box = new QCheckBox(window.get());
        }
        // Button 0 is male and button 1 female. Radio buttons with the same parent exclude each
        // other, so checking one unchecks the other.
        w.sex = {new QRadioButton(window.get()), new QRadioButton(window.get())};
        w.sex[0]->setChecked(true);
        w.health = new QComboBox(window.get());
        w.health->addItems(kelvora::assessment::healthLevels());
        w.bodyMassCaption = new QLabel(window.get());
        // The body mass caption and its value label start disabled to match the male button
        // checked above; a test that begins with expectSexSwitchedTo(Sex::Male) relies on this
        // starting state.
        w.bodyMassCaption->setEnabled(false);
        w.valueLabels[1]->setEnabled(false);
        w.breathHoldCaption = new QLabel(window.get());
        w.breathHoldStopwatch = new QToolButton(window.get());
        panel = new InputPanel(window.get(), w);
        panel->loadDefaults();
    }

    // For either pressure this returns the text of the shared label, so both inputs give the same
    // string.
    QString label(Input input) const { return w.valueLabels[indexOf(input)]->text(); }
    Slider* slider(Input input) const { return w.sliders[indexOf(input)]; }

    // Which of the sex switch's seven settings stand as for a man.
    void expectSexSwitchedTo(Sex sex) const {
        const bool male = sex == Sex::Male;
        // Sliders are asked through their own Enable property, the other widgets through
        // QWidget::isEnabled. Breath-hold parts must be on exactly when the body mass parts are
        // off.
        EXPECT_EQ(slider(Input::BreathHold)->Enable(), male);
        EXPECT_EQ(w.valueLabels[indexOf(Input::BodyMass)]->isEnabled(), !male);
        EXPECT_EQ(w.bodyMassCaption->isEnabled(), !male);
        EXPECT_EQ(slider(Input::BodyMass)->Enable(), !male);
        EXPECT_EQ(w.breathHoldCaption->isEnabled(), male);
        EXPECT_EQ(w.valueLabels[indexOf(Input::BreathHold)]->isEnabled(), male);
        EXPECT_EQ(w.breathHoldStopwatch->isEnabled(), male);
    }

    std::unique_ptr<QWidget> window;
    // Kept by the fixture so that tests can look at the widgets directly instead of trusting what
    // the panel reports.
    InputWidgets w;
    InputPanel* panel = nullptr;
};

TEST_F(InputDoorTest, SnapshotReadsTheDefaultsAfterLoad) {
    InputValues want;
    want.health = 1;
    want.sex = Sex::Male;
    // The order is age, body mass, systolic, diastolic, breath-hold, balance. Pressures are held
    // in tens, so 11 and 8 mean 110 and 80.
    want.sliders = {25, 65, 11, 8, 10, 5};
    EXPECT_EQ(panel->snapshot(), want);
}

TEST_F(InputDoorTest, ApplyThenSnapshotGivesTheSameValuesAndRefreshesEveryLabel) {
    InputValues v;
    v.answers[0] = true;
    v.answers[13] = true;
    v.answers[26] = true;
    v.health = 3;
    v.sex = Sex::Female;
    // Values at or near the ends of the ranges, different for each input, so two swapped sliders
    // would be noticed.
    v.sliders = {21, 120, 36, 4, 300, 1};
    panel->apply(v);

    EXPECT_EQ(panel->snapshot(), v);
    // The widgets are read directly as well, because an apply and a snapshot sharing the same
    // wrong mapping would still agree with each other. Box 12 is checked as the neighbour of 13 to
    // expose a shift by one.
    EXPECT_TRUE(w.statements[13]->isChecked());
    EXPECT_FALSE(w.statements[12]->isChecked());
    EXPECT_EQ(w.health->currentIndex(), 3);
    EXPECT_TRUE(w.sex[1]->isChecked());
    // Russian picks the word for years by the number, so 21 takes a different form from 90.
    EXPECT_EQ(label(Input::Age), QStringLiteral("21 год"));
    EXPECT_EQ(label(Input::BodyMass), QStringLiteral("120 кг"));
    EXPECT_EQ(label(Input::Systolic), QStringLiteral("360 / 40"));
    EXPECT_EQ(label(Input::BreathHold), QStringLiteral("300 сек"));
    EXPECT_EQ(label(Input::Balance), QStringLiteral("1 сек"));
    EXPECT_EQ(panel->systolicMmHg(), 360);
    EXPECT_EQ(panel->diastolicMmHg(), 40);

    // And back: every answer cleared again, the other sex, the other ends of the ranges.
    InputValues back;
    back.health = 0;
    back.sliders = {90, 10, 4, 24, 5, 300};
    panel->apply(back);
    EXPECT_EQ(panel->snapshot(), back);
    // A systolic value below the diastolic one is kept and shown as given; each slider has only
    // its own limits.
    EXPECT_EQ(label(Input::Systolic), QStringLiteral("40 / 240"));
}

TEST_F(InputDoorTest, AppliedSexRunsTheSexSwitchBothWays) {
    expectSexSwitchedTo(Sex::Male);
    // Starting from a snapshot means that only the sex differs when the values are applied, so any
    // change in the enabled state comes from the switch.
    InputValues v = panel->snapshot();
    v.sex = Sex::Female;
    panel->apply(v);
    {
        SCOPED_TRACE("to female");
        expectSexSwitchedTo(Sex::Female);
    }
    EXPECT_FALSE(panel->applies(Input::BreathHold));
    EXPECT_TRUE(panel->applies(Input::BodyMass));

    // The same sex again changes nothing; the other one switches back.
    panel->apply(v);
    expectSexSwitchedTo(Sex::Female);
    v.sex = Sex::Male;
    panel->apply(v);
    {
        SCOPED_TRACE("to male");
        expectSexSwitchedTo(Sex::Male);
    }
}

TEST_F(InputDoorTest, ApplyClampsWhatTheSlidersCannotHold) {
    // The same number is written to all six sliders, and each must stop at its own limit: 1000
    // becomes 90 for the age but 36 for the systolic pressure.
    const struct {
        int written;
        std::array<int, 6> held;
    } cases[] = {
        {-1000, {5, 10, 4, 4, 5, 1}},
        {0, {5, 10, 4, 4, 5, 1}},
        {1000, {90, 200, 36, 24, 300, 300}},
        {2147483647, {90, 200, 36, 24, 300, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        InputValues v;
        v.sliders.fill(c.written);
        panel->apply(v);
        EXPECT_EQ(panel->snapshot().sliders, c.held);
        // The label has to show the value held after clamping, not the one written, and the
        // pressure getters must return ten times the held value.
        EXPECT_EQ(label(Input::Age), kelvora::assessment::ageText(c.held[indexOf(Input::Age)]));
        EXPECT_EQ(panel->systolicMmHg(), c.held[indexOf(Input::Systolic)] * 10);
        EXPECT_EQ(panel->diastolicMmHg(), c.held[indexOf(Input::Diastolic)] * 10);
    }

    // A health level the list does not have leaves the selection as it was.
    InputValues v = panel->snapshot();
    // A valid level is selected first, so a wrong one that was clamped to an end of the list would
    // be told apart from one that was ignored.
    v.health = 2;
    panel->apply(v);
    // 4 is the first index past the list. -1 is not among the cases, as a QComboBox uses that
    // index for no selection.
    for (int wrong : {4, 99, -2}) {
        v.health = wrong;
        panel->apply(v);
        EXPECT_EQ(panel->snapshot().health, 2) << wrong;
    }
}

// Every writer goes through the door: it clamps, refreshes the value label (and for the
// pressures the fields) with the value the slider holds, and returns that value.
TEST_F(InputDoorTest, WritesClampAndRefreshTheLabel) {
    // The rows run in order on one panel and build on each other. Systolic 12 is written while
    // diastolic still holds its default 8, giving "120 / 80"; the next row then gives "120 / 240".
    // Moving these rows changes the expected texts, and the two checks after the loop also need
    // the pressures left here.
    const struct {
        Input input;
        int written, held;
        const char* text;
    } cases[] = {
        {Input::Age, 21, 21, "21 год"},          {Input::Age, 1000, 90, "90 лет"},
        {Input::BodyMass, -7, 10, "10 кг"},      {Input::Systolic, 12, 12, "120 / 80"},
        {Input::Diastolic, 99, 24, "120 / 240"}, {Input::BreathHold, 4, 5, "5 сек"},
        {Input::Balance, 301, 300, "300 сек"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The returned value, the panel's reading and the slider's own value must agree, so a
        // caller can use the result without asking again.
        EXPECT_EQ(panel->write(c.input, c.written), c.held);
        EXPECT_EQ(panel->value(c.input), c.held);
        EXPECT_EQ(slider(c.input)->Value(), c.held);
        EXPECT_EQ(label(c.input), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(panel->systolicMmHg(), 120);
    EXPECT_EQ(panel->diastolicMmHg(), 240);
}

TEST_F(InputDoorTest, TellsWhichInputsApplyToTheChosenSex) {
    EXPECT_TRUE(panel->applies(Input::BreathHold));
    EXPECT_FALSE(panel->applies(Input::BodyMass));
    // click() goes through the button's signals as a user's click does, so the switch is tested
    // here without apply().
    w.sex[1]->click();
    EXPECT_FALSE(panel->applies(Input::BreathHold));
    EXPECT_TRUE(panel->applies(Input::BodyMass));
    // These four are checked while female is chosen; they must not be turned off by the switch.
    for (Input always : {Input::Age, Input::Systolic, Input::Diastolic, Input::Balance}) {
        EXPECT_TRUE(panel->applies(always));
    }
    EXPECT_EQ(panel->window(), window.get());
}

} // namespace
