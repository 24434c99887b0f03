/*
 * Keeps the sliders, their value labels and the sex choice in step, and feeds them to the
 * calculation. A user's scroll and a write() from code both end in refresh(), which sets the label
 * and, for a pressure, the stored mmHg. gather() reads those labels and stored pressures, not the
 * sliders, so a slider moved without a refresh() would leave the calculation with the old number.
 * snapshot() and apply() carry the same inputs as plain slider values.
 */
#include "assessment/InputPanel.h"

#include "Assessment.h"
#include "assessment/InputCatalog.h"
#include "assessment/ResultForm.h"
#include "controls/Slider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>

namespace kelvora::assessment {

InputPanel::InputPanel(QWidget* window, const InputWidgets& widgets)
    : QObject(window), window_(window), widgets_(widgets) {
    for (Input input : kAllInputs) {
        connect(slider(input), &controls::Slider::Scroll, this,
                [this, input](int v) { refresh(input, v); });
        label(input)->installEventFilter(this);
        slider(input)->setValueText([input](int v) { return spokenValue(input, v); });
    }
    for (QRadioButton* o : widgets_.sex) {
        // Runs whenever a button becomes selected, by the user or from code.
        connect(o, &QRadioButton::toggled, this, [this](bool selected) {
            // A change of sex toggles both buttons, one off and one on; reacting only to the one
            // going on runs the switch once.
            if (selected) {
                switchSex();
            }
        });
    }
}

InputPanel::~InputPanel() = default;

void InputPanel::loadDefaults() {
    for (Input input : kAllInputs) {
        controls::Slider* s = slider(input);
        const SliderInput& design = kSliderInputs[indexOf(input)];
        s->setMax(design.max);
        s->setMin(design.min);
        // Written after the range is set, so that the default is held against this input's own
        // limits and not the earlier ones.
        write(input, design.defaultValue);
        if (input == Input::BodyMass) {
            s->setEnable(false); // women only; the design selects "Мужской"
        }
    }
    widgets_.health->setCurrentIndex(kDefaultHealthLevel);
}

// As the value label shows it; each pressure on its own, in mmHg with the unit, where the
// label shows the pair bare ("110 / 80").
QString InputPanel::spokenValue(Input input, int value) {
    switch (input) {
    case Input::Age:
        return ageText(value);
    case Input::BodyMass:
        return massText(value);
    case Input::Systolic:
    case Input::Diastolic:
        return QString::number(value * 10) + QStringLiteral(" мм рт. ст.");
    case Input::BreathHold:
    case Input::Balance:
        break;
    }
    return secondsText(value);
}

void InputPanel::refresh(Input input, int value) {
    switch (input) {
    case Input::Age:
        label(input)->setText(ageText(value));
        break;
    case Input::BodyMass:
        label(input)->setText(massText(value));
        break;
    case Input::Systolic:
        // Only this half of the pair is new; the other comes from its own last refresh. With 80
        // stored, position 12 gives "120 / 80".
        systolicMmHg_ = value * 10;
        label(input)->setText(pressureText(systolicMmHg_, diastolicMmHg_));
        break;
    case Input::Diastolic:
        diastolicMmHg_ = value * 10;
        label(input)->setText(pressureText(systolicMmHg_, diastolicMmHg_));
        break;
    case Input::BreathHold:
    case Input::Balance:
        label(input)->setText(secondsText(value));
        break;
    }
}

bool InputPanel::male() const {
    return widgets_.sex[0]->isChecked();
}

// Changes only what is enabled; the values stay. The labels' state matters beyond looks: applies()
// and the click handling in eventFilter() both read it.
void InputPanel::switchSex() {
    const bool isMale = male();
    slider(Input::BreathHold)->setEnable(isMale);
    label(Input::BodyMass)->setEnabled(!isMale);
    widgets_.bodyMassCaption->setEnabled(!isMale);
    // Set to the opposite of what the breath-hold slider now reports, so that slider must be
    // switched first.
    slider(Input::BodyMass)->setEnable(!slider(Input::BreathHold)->Enable());
    widgets_.breathHoldCaption->setEnabled(isMale);
    label(Input::BreathHold)->setEnabled(isMale);
    widgets_.breathHoldStopwatch->setEnabled(isMale);
}

// Fills only the measure that belongs to the chosen sex, breath-hold or body mass; the other keeps
// the default of AssessmentInputs.
kelvora::AssessmentInputs InputPanel::gather() const {
    kelvora::AssessmentInputs in;
    in.Sex = male() ? kelvora::Sex::Male : kelvora::Sex::Female;
    in.CalendarAge = leadingNumber(label(Input::Age)->text());
    if (in.Sex == kelvora::Sex::Male) {
        in.BreathHold = leadingNumber(label(Input::BreathHold)->text());
    } else {
        in.BodyMass = leadingNumber(label(Input::BodyMass)->text());
    }
    in.Balance = leadingNumber(label(Input::Balance)->text());
    // Taken from the stored values because the caption holds two numbers: leadingNumber() would
    // get just 110 out of "110 / 80".
    in.Systolic = systolicMmHg_;
    in.Diastolic = diastolicMmHg_;
    for (std::size_t i = 0; i < widgets_.statements.size(); ++i) {
        in.Answers[i] = widgets_.statements[i]->isChecked();
    }
    in.HealthRating = widgets_.health->currentIndex();
    return in;
}

std::unique_ptr<ResultForm> InputPanel::prepareResult() const {
    const kelvora::AssessmentResult r = kelvora::Calculate(gather());
    auto form = std::make_unique<ResultForm>(window_);
    form->setCalendarAge(label(Input::Age)->text());
    form->setBiologicalAge(ageText(r.BiologicalYears));
    form->setDueAge(ageText(r.DueYears));
    form->setConclusion(QString::fromStdString(r.Conclusion));
    ResultForm* shown = form.get();
    // The lambda holds its own copies of the inputs, the result and the opener, so the journal
    // gets the values this result was shown with. The raw pointer stays good when the unique_ptr
    // is returned, since the form itself does not move, and the connection ends with the form.
    connect(shown, &ResultForm::journalRequested, shown,
            [opener = journalOpener_, values = snapshot(), r, shown] {
                if (opener) {
                    opener(shown, values, r);
                }
            });
    return form;
}

void InputPanel::calculate() const {
    std::unique_ptr<ResultForm> form = prepareResult();
    // Blocks until the form is closed; the form is destroyed when this method returns.
    form->exec();
}

int InputPanel::value(Input input) const {
    return slider(input)->Value();
}

int InputPanel::write(Input input, int value) {
    controls::Slider* s = slider(input);
    s->setValue(value);
    // The slider may hold something else than was asked: with body mass limited to 10..200,
    // writing 250 leaves 200, and the label must say "200 кг".
    const int held = s->Value();
    refresh(input, held);
    return held;
}

bool InputPanel::applies(Input input) const {
    return label(input)->isEnabled();
}

// Unlike gather(), takes every slider whatever the sex, with the pressures still in tens of mmHg.
InputValues InputPanel::snapshot() const {
    InputValues v;
    for (std::size_t i = 0; i < widgets_.statements.size(); ++i) {
        v.answers[i] = widgets_.statements[i]->isChecked();
    }
    v.health = widgets_.health->currentIndex();
    v.sex = male() ? kelvora::Sex::Male : kelvora::Sex::Female;
    for (Input input : kAllInputs) {
        v[input] = value(input);
    }
    return v;
}

// Selecting the sex that is already selected emits no toggled signal, so the switch then does not
// run and the enabled states stay as they are.
void InputPanel::apply(const InputValues& values) {
    for (std::size_t i = 0; i < widgets_.statements.size(); ++i) {
        widgets_.statements[i]->setChecked(values.answers[i]);
    }
    // -1 is let through because it means no selection in a combo box; an index beyond the list
    // leaves the present choice alone.
    if (values.health >= -1 && values.health < widgets_.health->count()) {
        widgets_.health->setCurrentIndex(values.health);
    }
    // Selecting the other option runs the sex switch through its toggled signal.
    widgets_.sex[values.sex == kelvora::Sex::Male ? 0 : 1]->setChecked(true);
    for (Input input : kAllInputs) {
        write(input, values[input]);
    }
}

bool InputPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        for (Input input : kAllInputs) {
            QLabel* l = label(input);
            if (watched != l) {
                continue;
            }
            // A button released after the pointer was dragged off the label does not count as a
            // click, nor does one on a label disabled for the chosen sex.
            if (mouse->button() == Qt::LeftButton && l->isEnabled() &&
                l->rect().contains(mouse->position().toPoint())) {
                emit valueLabelClicked(input);
                return true;
            }
            // The label is found but the release is no click, so the search ends and the event
            // takes its normal course below.
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kelvora::assessment
