#pragma once

// The main window, top to bottom (every control carries its name as its object name):
//
//   Picture5  banner: the animated logo                       (about)
//   Picture6  link panel: "О программе" link Mail(0)          (about)
//   Panel3d2  bevel line under the header
//   Frame1    "Биологические данные": sex, age, body mass     (assessment)
//   Frame2    "Измерьте следующие показатели": pressures,
//             breath-hold and balance, stopwatch buttons      (assessment, aids)
//   Frame3    "Отметьте верные утверждения": Check1(0…26),
//             the health level Combo1                         (assessment)
//   StatusBar1 bottom row: "Секундомер" Command2 (aids), the profile toolbar Toolbar1
//             (profiles), "Рассчитать" Command1 (assessment)
//
// The window is the frame: it builds and places the parts and hands each subsystem its
// widgets. The inputs' behaviour lives in assessment::InputPanel, which is also the one
// door (assessment::InputDoor) through which other subsystems read and write the inputs;
// the profile commands live on the profile toolbar. What stays here is the window's own
// click handlers, which open the other windows.

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace kelvora::about {
class MainHeader;
}

namespace kelvora::assessment {
class InputDoor;
class InputPanel;
struct InputWidgets;
} // namespace kelvora::assessment

namespace kelvora::profiles {
class ProfileToolbar;
} // namespace kelvora::profiles

namespace kelvora::shell {

class Form1 : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int SystolicMmHg READ SystolicMmHg)
    Q_PROPERTY(int DiastolicMmHg READ DiastolicMmHg)
public:
    explicit Form1(QWidget* parent = nullptr);

    // The caption as designed; the load appends the version to it.
    static QString designedCaption();

    // The assessment inputs and their behaviour; InputDoor for every other subsystem.
    assessment::InputPanel& inputs() const { return *inputs_; }
    assessment::InputDoor& door() const;

    // The profile toolbar Toolbar1, with the profile commands.
    profiles::ProfileToolbar& profiles() const { return *profiles_; }

    int SystolicMmHg() const;
    int DiastolicMmHg() const;

public slots:
    // "Рассчитать".
    void Command1_Click();

    // Returns the About link to its rest look.
    void DisLink();

    // The stopwatch: "Секундомер" in plain mode, the breath-hold and balance rows' buttons
    // for their inputs.
    void Command2_Click();
    void Toolbar2_ButtonClick();
    void Toolbar3_ButtonClick();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void buildHeader();
    void buildBiologicalGroup(assessment::InputWidgets& w);
    void buildMeasurementGroup(assessment::InputWidgets& w);
    void buildStatementGroup(assessment::InputWidgets& w);
    void buildBottomRow();
    void Form_Load(assessment::InputWidgets& w);
    void layOutQuestionnaire(assessment::InputWidgets& w);

    assessment::InputPanel* inputs_ = nullptr;     // a child of the window
    profiles::ProfileToolbar* profiles_ = nullptr; // Toolbar1
    about::MainHeader* header_ = nullptr;          // banner, link panel and the About link
    QPushButton* calculateButton_ = nullptr;
    QPushButton* stopwatchButton_ = nullptr;
    QToolButton* balanceStopwatch_ = nullptr;
};

} // namespace kelvora::shell
