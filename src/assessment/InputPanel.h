#pragma once

#include "assessment/InputDoor.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace kelvora {
struct AssessmentInputs;
struct AssessmentResult;
} // namespace kelvora

namespace kelvora::controls {
class Slider;
} // namespace kelvora::controls

namespace kelvora::assessment {

class ResultForm;

// The main window's input widgets, as the window builds and places them.
struct InputWidgets {
    std::array<controls::Slider*, 6> sliders{}; // by Input: Slider2 … Slider7
    std::array<QLabel*, 6> valueLabels{};       // by Input; both pressures show in Label15
    std::array<QCheckBox*, 27> statements{};    // Check1(0) … Check1(26)
    std::array<QRadioButton*, 2> sex{};  // Option1(0) "Мужской", Option1(1) "Женский"
    QComboBox* health = nullptr;         // Combo1
    QLabel* bodyMassCaption = nullptr;   // Label2
    QLabel* breathHoldCaption = nullptr; // Label6
    QWidget* breathHoldStopwatch = nullptr; // the stopwatch button of the breath-hold row
};

// The behaviour of the assessment inputs and of "Рассчитать": value labels, the sex
// switch, gathering the inputs and filling the result window. The main window builds the
// widgets and hands them over; everyone else reaches them through the InputDoor.
class InputPanel : public QObject, public InputDoor {
    Q_OBJECT
public:
    InputPanel(QWidget* window, const InputWidgets& widgets);
    ~InputPanel() override;

    // The load's steps for the inputs: ranges, defaults and value labels of the six
    // sliders (body mass disabled after its refresh), then the default health level.
    void loadDefaults();

    // The label refresh of one input: the one place where a slider value becomes text.
    // Uses the value given, not the slider's.
    void refresh(Input input, int value);

    // What a screen reader says for a slider's value: the value label's text, with the unit.
    static QString spokenValue(Input input, int value);

    // The sex switch: enables the inputs of the chosen sex, changes nothing else.
    void switchSex();

    // The inputs as "Рассчитать" gathers them.
    kelvora::AssessmentInputs gather() const;

    // Gathers, calculates and fills a fresh result window.
    std::unique_ptr<ResultForm> prepareResult() const;

    // "Рассчитать": calculates and shows the result window modally.
    void calculate() const;

    // What the result window's "Журнал…" runs: it gets the result window (to be modal over),
    // the inputs and the result that window shows. Without one the button does nothing.
    using JournalOpener = std::function<void(QWidget* over, const InputValues& inputs,
                                             const kelvora::AssessmentResult& result)>;
    void setJournalOpener(JournalOpener opener) { journalOpener_ = std::move(opener); }

    int systolicMmHg() const { return systolicMmHg_; }
    int diastolicMmHg() const { return diastolicMmHg_; }

    // InputDoor
    int value(Input input) const override;
    int write(Input input, int value) override;
    bool applies(Input input) const override;
    QWidget* window() const override { return window_; }
    InputValues snapshot() const override;
    void apply(const InputValues& values) override;

signals:
    // A left click on the value label of an input that applies to the chosen sex.
    void valueLabelClicked(kelvora::assessment::Input input);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    controls::Slider* slider(Input input) const { return widgets_.sliders[indexOf(input)]; }
    QLabel* label(Input input) const { return widgets_.valueLabels[indexOf(input)]; }
    bool male() const;

    QWidget* window_;
    InputWidgets widgets_;
    int systolicMmHg_ = 0;
    int diastolicMmHg_ = 0;
    JournalOpener journalOpener_;
};

} // namespace kelvora::assessment
