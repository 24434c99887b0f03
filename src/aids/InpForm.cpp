#include "aids/InpForm.h"

#include "aids/Placement.h"
#include "aids/core/NumberReader.h"
#include "platform/look/FlatButton.h"
#include "platform/look/Layout.h"
#include "platform/Twips.h"
#include "platform/look/Vstiles.h"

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
    Input input;   // what the first box holds (for the pressure pair, the systolic)
};
// By kind 1 … 5.
constexpr std::array<Kind, 5> kKinds{{
    {"Возраст", 2, 2200, Input::Age},
    {"Вес", 3, 2500, Input::BodyMass},
    {"Давление", 3, 3000, Input::Systolic},
    {"Задержка дыхания", 3, 3400, Input::BreathHold},
    {"Балансировка", 3, 3800, Input::Balance},
}};

const Kind& kindOf(EntryKind kind) {
    return kKinds.at(static_cast<std::size_t>(kind) - 1);
}

// The popup that edits an input: the pressure pair for either pressure.
EntryKind entryFor(Input input) {
    if (input == Input::Diastolic) {
        input = Input::Systolic;
    }
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (kKinds[i].input == input) {
            return static_cast<EntryKind>(i + 1);
        }
    }
    return EntryKind::Age; // every input has a row above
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

InpForm::InpForm(QWidget* parent) : QDialog(parent) {
    // The caption comes with the kind (prepare).
    platform::setUpFixedWindow(this, "InpForm", QString(), platform::FixedWindow::Tool, 1635, 990);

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

void InpForm::prepare(EntryKind kind, int first, int second) {
    kind_ = kind;
    const Kind& k = kindOf(kind);
    setWindowTitle(QString::fromUtf8(k.caption));

    // Beside the value labels: the right edge of the main window less 1200 twips, and the
    // kind's offset down from the top of the main window's client area less its caption bar.
    if (const QWidget* main = parentWidget()) {
        const QRect outer = main->frameGeometry();
        const int captionBar = outer.height() - main->height();
        const QPoint at(outer.x() + outer.width() - platform::twipsToPxInt(1200),
                        outer.y() - captionBar + platform::twipsToPxInt(k.topOffset));
        placeOnScreen(this, at, main);
    }

    text1_->setMaxLength(k.maxLength);
    text1_->setText(QString::number(first));
    if (kind == EntryKind::Pressure) {
        text2_->setText(QString::number(second));
        text1_->setAccessibleName(QStringLiteral("Верхнее давление"));
        text2_->setAccessibleName(QStringLiteral("Нижнее давление"));
    } else {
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
    const bool pair = kind_ == EntryKind::Pressure;
    label1_->setVisible(pair);
    text2_->setVisible(pair);
    text1_->resize(platform::twipsToPxInt(pair ? 600 : 1395), text1_->height());
    platform::ApplyFlatStyle(ok_);
    text1_->setFocus(Qt::ActiveWindowFocusReason);
}

void InpForm::Command1_Click() {
    typed_ = TypedValues{readWholeNumber(text1_->text().toStdString()),
                         readWholeNumber(text2_->text().toStdString())};
    accept();
}

std::optional<TypedValues> InpForm::getValues(QWidget* main, EntryKind kind, int first,
                                              int second) {
    InpForm form(main);
    form.prepare(kind, first, second);
    form.exec();
    return form.typed();
}

void openValueEntry(assessment::InputDoor& door, Input input) {
    if (!door.applies(input)) {
        return;
    }
    const EntryKind kind = entryFor(input);
    const Input first = kindOf(kind).input;
    if (kind == EntryKind::Pressure) {
        // The boxes hold mmHg, the sliders tens of mmHg.
        const std::optional<TypedValues> typed =
            InpForm::getValues(door.window(), kind, door.value(Input::Systolic) * 10,
                               door.value(Input::Diastolic) * 10);
        if (typed) {
            door.write(Input::Systolic, roundHalfEven(typed->first / 10.0));
            door.write(Input::Diastolic, roundHalfEven(typed->second / 10.0));
        }
        return;
    }
    if (const std::optional<TypedValues> typed =
            InpForm::getValues(door.window(), kind, door.value(first))) {
        door.write(first, typed->first);
    }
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
