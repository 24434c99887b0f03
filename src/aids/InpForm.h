#pragma once

#include "assessment/InputDoor.h"

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvora::aids {

// What the popup edits, as its Tag carries it (1 … 5).
enum class EntryKind { Age = 1, BodyMass, Pressure, BreathHold, Balance };

// The whole numbers "Ok" read from the boxes: the first box, and the second (the diastolic
// pressure in mmHg, for the pressure pair only; 0 otherwise).
struct TypedValues {
    int first = 0;
    int second = 0;
};

// The small popup in which an input is typed instead of dragged: one box, or two boxes
// "systolic / diastolic" for the blood pressure, and "Ok". Created for one opening and
// discarded when it closes. "Ok" or Enter keeps the typed numbers for the opener; Escape or
// the close box keep nothing. The popup itself changes no input.
class InpForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int Tag READ tag)
public:
    // `parent` is the main window: the popup stands beside its value labels.
    explicit InpForm(QWidget* parent = nullptr);

    // The opening steps: Tag, caption, place by the main window, maximum length of the
    // first box, and the numbers put into the boxes (`second` for the pressure pair only).
    void prepare(EntryKind kind, int first, int second = 0);

    EntryKind kind() const { return kind_; }
    int tag() const { return static_cast<int>(kind_); }

    // The numbers "Ok" read; nothing before "Ok", and after Escape or the close box.
    const std::optional<TypedValues>& typed() const { return typed_; }

    // "Ok": reads the boxes, closes.
    void Command1_Click();

    // Opens the popup modally beside `main`, as QInputDialog::getInt does: the numbers typed
    // when "Ok" closed it, nothing when Escape or the close box did.
    static std::optional<TypedValues> getValues(QWidget* main, EntryKind kind, int first,
                                                int second = 0);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void layOutForKind();

    EntryKind kind_ = EntryKind::Age;
    std::optional<TypedValues> typed_;
    QLineEdit* text1_ = nullptr;
    QLabel* label1_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QPushButton* ok_ = nullptr;
    bool laidOut_ = false;
};

// The opener: if the input applies to the chosen sex, opens the popup for it with the
// input's value (both pressures in mmHg for either pressure) and writes what was typed
// through the door. The pressures go in as tens of mmHg, halves to the even ten.
void openValueEntry(assessment::InputDoor& door, assessment::Input input);

// Lets the keyboard open the popup too: Enter or F2 on `control` (an input's slider)
// opens it for `input`.
void addValueEntryKeys(QWidget* control, assessment::InputDoor& door, assessment::Input input);

} // namespace kelvora::aids
