/*
 * Shows messages as modal boxes or, while a MessageScript is alive, records them and answers
 * without opening a window. The script in force is found through one pointer shared by the whole
 * file. Each script remembers the one it replaced and puts it back when destroyed, so scripts can
 * be nested.
 */
#include "platform/look/MessageBox.h"

#include "platform/Identity.h"

#include <QMessageBox>

namespace kelvora::platform {

namespace {
// Null when boxes are really shown; does not own the script.
MessageScript* activeScript = nullptr;
} // namespace

std::unique_ptr<QMessageBox> MessageBox::build(QWidget* parent, MessageKind kind,
                                               const QString& text) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(QString::fromLatin1(kApplicationTitle));
    box->setText(text);
    box->setTextFormat(Qt::PlainText); // names typed by the user are shown as typed
    switch (kind) {
    case MessageKind::Refusal:
        box->setIcon(QMessageBox::Warning);
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        break;
    case MessageKind::Question:
        box->setIcon(QMessageBox::Warning);
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
        // Esc or the close box means No, although Enter gives the default Yes.
        box->setEscapeButton(QMessageBox::No);
        break;
    case MessageKind::RiskyQuestion:
        box->setIcon(QMessageBox::Warning);
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
        break;
    case MessageKind::Information:
        box->setIcon(QMessageBox::Information);
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
        break;
    }
    return box;
}

MessageAnswer MessageBox::show(QWidget* parent, MessageKind kind, const QString& text) {
    if (activeScript) {
        // Recorded before an answer is picked, so queued and default answers both leave an entry.
        activeScript->shown_.append({kind, text});
        if (!activeScript->answers_.isEmpty()) {
            // Returned as queued, whatever the kind: an Ok queued for a question comes back as Ok.
            return activeScript->answers_.takeFirst();
        }
        switch (kind) {
        case MessageKind::Question:
            return MessageAnswer::Yes;
        case MessageKind::RiskyQuestion:
            return MessageAnswer::No;
        default:
            return MessageAnswer::Ok;
        }
    }
    std::unique_ptr<QMessageBox> box = build(parent, kind, text);
    const int pressed = box->exec();
    // With OK as the only button, the result is Ok however the box was closed.
    if (kind != MessageKind::Question && kind != MessageKind::RiskyQuestion) {
        return MessageAnswer::Ok;
    }
    return pressed == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

MessageScript::MessageScript() : previous_(activeScript) {
    activeScript = this;
}

MessageScript::~MessageScript() {
    // Relies on scripts ending in reverse order of creation, as locals do; otherwise previous_
    // could point to one already destroyed.
    activeScript = previous_;
}

void MessageScript::answerNext(MessageAnswer answer) {
    answers_.append(answer);
}

} // namespace kelvora::platform
