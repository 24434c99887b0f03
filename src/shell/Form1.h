#pragma once

#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace kelvora {
struct AssessmentInputs;
} // namespace kelvora

namespace kelvora::controls {
class Slider;
} // namespace kelvora::controls

namespace kelvora::assessment {
class ResultForm;
} // namespace kelvora::assessment

namespace kelvora::shell {

// The main window: the header, the assessment inputs in three groups and the bottom row
// with the stopwatch button, the profile toolbar and "Рассчитать". Every control carries
// its name as its object name.
class Form1 : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int SystolicMmHg READ SystolicMmHg)
    Q_PROPERTY(int DiastolicMmHg READ DiastolicMmHg)
public:
    explicit Form1(QWidget* parent = nullptr);

    // The caption as designed; the load appends the version to it.
    static QString designedCaption();

    int SystolicMmHg() const { return systolicMmHg_; }
    int DiastolicMmHg() const { return diastolicMmHg_; }

    // The inputs as "Рассчитать" gathers them.
    kelvora::AssessmentInputs gatherInputs() const;

    // Steps 1 to 3 of "Рассчитать": gather, calculate and fill a fresh result window.
    std::unique_ptr<assessment::ResultForm> prepareResult();

    Q_INVOKABLE QString AgeString(int years) const;

public slots:
    // Label refreshes: the one place where a slider value becomes text. Each runs on its
    // slider's Scroll and is called by every code that writes the slider's Value.
    void Slider2_Scroll(int value);
    void Slider3_Scroll(int value);
    void Slider4_Scroll(int value);
    void Slider5_Scroll(int value);
    void Slider6_Scroll(int value);
    void Slider7_Scroll(int value);

    // The sex switch: enables the inputs of the chosen sex.
    void Option1_Click();

    // "Рассчитать": calculates and shows the result window modally.
    void Command1_Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    void buildBiologicalGroup();
    void buildMeasurementGroup();
    void buildStatementGroup();
    void buildBottomRow();
    void Form_Load();
    void setUpSliders();
    void layOutQuestionnaire();

    controls::Slider* slider(int number) const;

    std::array<controls::Slider*, 6> sliders_{}; // Slider2 .. Slider7
    std::array<QCheckBox*, 27> checks_{};
    std::array<QRadioButton*, 2> options_{};
    QLabel* label2_ = nullptr;  // "Масса тела:"
    QLabel* label5_ = nullptr;  // balance value
    QLabel* label6_ = nullptr;  // breath-hold caption
    QLabel* label7_ = nullptr;  // breath-hold value
    QLabel* label12_ = nullptr; // age value
    QLabel* label13_ = nullptr; // body mass value
    QLabel* label15_ = nullptr; // pressure value
    QComboBox* combo1_ = nullptr;
    QToolButton* breathHoldStopwatch_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    int systolicMmHg_ = 0;
    int diastolicMmHg_ = 0;
    bool centred_ = false;
};

} // namespace kelvora::shell
