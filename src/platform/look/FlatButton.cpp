/*
 * Makes a push button flat and gives it an event filter, owned by the button, that turns Enter or
 * Return into a click.
 */
#include "platform/look/FlatButton.h"

#include <QKeyEvent>
#include <QObject>
#include <QPushButton>

namespace kelvora::platform {

namespace {

// Presses the focused button on Enter or Return. A held key presses it once.
class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return QObject::eventFilter(watched, event);
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the keypad carries KeypadModifier, so that one is let through; with Ctrl, Alt
        // or Shift held, the key goes on to the button.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return QObject::eventFilter(watched, event);
        }
        auto* button = static_cast<QPushButton*>(watched);
        if (!key->isAutoRepeat() && button->isEnabled()) {
            button->click();
        }
        // Consumed even on a repeat, so a held key goes no further.
        return true;
    }
};

} // namespace

void ApplyFlatStyle(QPushButton* button) {
    button->setFlat(true);
    button->installEventFilter(new EnterPresses(button));
}

} // namespace kelvora::platform
