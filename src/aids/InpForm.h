#pragma once

#include "assessment/InputDoor.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvora::aids {

// The entry kinds, as the popup's Tag carries them: 1 age, 2 body mass, 3 the blood
// pressure pair, 4 breath-hold, 5 balance.
int entryKind(assessment::Input input);

// The small popup in which an input is typed instead of dragged: one box, or two boxes
// "systolic / diastolic" for the blood pressure, and "Ok". Created for one opening and
// discarded when it closes. "Ok" or Enter writes the value through the input door;
// Escape or the close box change nothing.
class InpForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString Tag READ tag)
public:
    InpForm(assessment::InputDoor& door, QWidget* parent = nullptr);

    // The opening steps for a kind: Tag, caption, place by the main window, maximum length
    // of the first box, and the slider values put into the boxes.
    void prepare(int kind);

    QString tag() const { return tag_; }

    // "Ok": reads the boxes, writes the sliders through the door, closes.
    void Command1_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void layOutForKind();

    assessment::InputDoor& door_;
    QString tag_;
    QLineEdit* text1_ = nullptr;
    QLabel* label1_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QPushButton* ok_ = nullptr;
    bool laidOut_ = false;
};

// Opens the popup modally for an input, if that input applies to the chosen sex.
void openValueEntry(assessment::InputDoor& door, assessment::Input input);

// Lets the keyboard open the popup too: Enter or F2 on `control` (an input's slider)
// opens it for `input`.
void addValueEntryKeys(QWidget* control, assessment::InputDoor& door, assessment::Input input);

} // namespace kelvora::aids
