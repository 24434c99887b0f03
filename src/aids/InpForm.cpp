#include "aids/InpForm.h"

#include "aids/Placement.h"
#include "aids/core/NumberReader.h"
#include "platform/FlatButton.h"
#include "platform/Layout.h"
#include "platform/Twips.h"
#include "platform/Vstiles.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

namespace kelvora::aids {

namespace {

using assessment::Input;
using platform::place;

struct Kind {
    const char* caption;
    int maxLength; // of the first box
    int topOffset; // twips below the main window's top, less its caption bar
};
// By kind 1 … 5.
constexpr std::array<Kind, 5> kKinds{{
    {"Возраст", 2, 2200},
    {"Вес", 3, 2500},
    {"Давление", 3, 3000},
    {"Задержка дыхания", 3, 3400},
    {"Балансировка", 3, 3800},
}};
constexpr int kPressure = 3;

bool knownKind(int kind) {
    return kind >= 1 && kind <= static_cast<int>(kKinds.size());
}

// Every time it gets the focus the box selects its text (at most three characters).
class SelectingBox : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        setSelection(0, 3);
    }
};

} // namespace

int entryKind(Input input) {
    switch (input) {
    case Input::Age:
        return 1;
    case Input::BodyMass:
        return 2;
    case Input::Systolic:
    case Input::Diastolic:
        return 3;
    case Input::BreathHold:
        return 4;
    case Input::Balance:
        return 5;
    }
    return 0;
}

InpForm::InpForm(assessment::InputDoor& door, QWidget* parent) : QDialog(parent), door_(door) {
    setObjectName(QStringLiteral("InpForm"));
    // A fixed tool window: small caption bar with a close box only, not in the task bar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(platform::twipsRect(0, 0, 1635, 990).size());
    setFont(platform::uiFont());
    setModal(true);

    text1_ = place(new SelectingBox(this), "Text1", 120, 120, 630, 300);
    label1_ = platform::caption(this, "Label1", QStringLiteral("/"), 795, 180, 270, 210);
    text2_ = place(new QLineEdit(this), "Text2", 915, 120, 600, 300);
    text2_->setMaxLength(3);
    for (QLineEdit* box : {text1_, text2_}) {
        box->setAlignment(Qt::AlignCenter);
    }
    ok_ = place(new QPushButton(QStringLiteral("Ok"), this), "Command1", 120, 540, 1395, 330);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &InpForm::Command1_Click);

    setTabOrder(text1_, text2_);
    setTabOrder(text2_, ok_);
}

void InpForm::prepare(int kind) {
    tag_ = QString::number(kind);
    if (!knownKind(kind)) {
        return;
    }
    const Kind& k = kKinds[kind - 1];
    setWindowTitle(QString::fromUtf8(k.caption));

    // Beside the value labels: the right edge of the main window less 1200 twips, and the
    // kind's offset down from the top of the main window's client area less its caption bar.
    if (const QWidget* main = door_.window()) {
        const QRect outer = main->frameGeometry();
        const int captionBar = outer.height() - main->height();
        const QPoint at(outer.x() + outer.width() - platform::twipsToPxInt(1200),
                        outer.y() - captionBar + platform::twipsToPxInt(k.topOffset));
        placeOnScreen(this, at, main);
    }

    text1_->setMaxLength(k.maxLength);
    if (kind == kPressure) {
        text1_->setText(QString::number(door_.value(Input::Systolic) * 10));
        text2_->setText(QString::number(door_.value(Input::Diastolic) * 10));
        text1_->setAccessibleName(QStringLiteral("Верхнее давление"));
        text2_->setAccessibleName(QStringLiteral("Нижнее давление"));
    } else {
        static constexpr std::array<Input, 5> kInputs{Input::Age, Input::BodyMass, Input::Systolic,
                                                      Input::BreathHold, Input::Balance};
        text1_->setText(QString::number(door_.value(kInputs[kind - 1])));
        text1_->setAccessibleName(windowTitle());
    }
}

void InpForm::showEvent(QShowEvent* event) {
    if (!laidOut_) {
        laidOut_ = true;
        layOutForKind();
    }
    QDialog::showEvent(event);
}

// One box for a single value, spanning the width of "Ok"; two with "/" for the pressure.
void InpForm::layOutForKind() {
    const bool pair = tag_.toInt() == kPressure;
    label1_->setVisible(pair);
    text2_->setVisible(pair);
    text1_->resize(platform::twipsToPxInt(pair ? 600 : 1395), text1_->height());
    platform::ApplyFlatStyle(ok_);
    text1_->setFocus(Qt::ActiveWindowFocusReason);
}

void InpForm::Command1_Click() {
    const std::int32_t a = readWholeNumber(text1_->text().toStdString());
    const std::int32_t b = readWholeNumber(text2_->text().toStdString());
    switch (tag_.toInt()) {
    case 1:
        door_.write(Input::Age, a);
        break;
    case 2:
        door_.write(Input::BodyMass, a);
        break;
    case kPressure:
        // The boxes hold mmHg, the sliders tens of mmHg.
        door_.write(Input::Systolic, roundHalfEven(a / 10.0));
        door_.write(Input::Diastolic, roundHalfEven(b / 10.0));
        break;
    case 4:
        door_.write(Input::BreathHold, a);
        break;
    case 5:
        door_.write(Input::Balance, a);
        break;
    default:
        break;
    }
    accept();
}

void openValueEntry(assessment::InputDoor& door, Input input) {
    if (!door.applies(input)) {
        return;
    }
    InpForm form(door, door.window());
    form.prepare(entryKind(input));
    form.exec();
}

namespace {

// Enter or F2 on an input's slider opens the popup for that input.
class ValueEntryKeys : public QObject {
public:
    ValueEntryKeys(QWidget* control, assessment::InputDoor& door, Input input)
        : QObject(control), door_(door), input_(input) {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2) {
                openValueEntry(door_, input_);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    assessment::InputDoor& door_;
    Input input_;
};

} // namespace

void addValueEntryKeys(QWidget* control, assessment::InputDoor& door, Input input) {
    new ValueEntryKeys(control, door, input);
    control->setAccessibleDescription(QStringLiteral("Enter или F2: ввести значение"));
}

} // namespace kelvora::aids
