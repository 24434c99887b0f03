#pragma once

#include <QList>
#include <QString>

#include <memory>

class QMessageBox;
class QWidget;

namespace kelvora::platform {

// The program's kinds of message, each a Russian text under the application title.
enum class MessageKind {
    Refusal,      // warning icon, OK: a command was refused or failed
    Question,     // warning icon, Yes and No, Yes the default
    Information,  // information icon, OK: a command was completed
    RiskyQuestion // warning icon, Yes and No, No the default: a Yes that is hard to take back
};

enum class MessageAnswer { Ok, Yes, No };

// Every message box of the program goes through here.
class MessageBox {
public:
    // Shows the message modally over `parent` and returns the answer (No when a question
    // is closed without an answer).
    static MessageAnswer show(QWidget* parent, MessageKind kind, const QString& text);

    // The box as it would be shown, not yet shown.
    static std::unique_ptr<QMessageBox> build(QWidget* parent, MessageKind kind,
                                              const QString& text);
};

// For tests: while one is alive, messages are recorded instead of shown, and each is
// answered by the next queued answer, or by its default button (OK, Yes for a question, No
// for a risky one) when the queue is empty.
class MessageScript {
public:
    struct Shown {
        MessageKind kind;
        QString text;
    };

    MessageScript();
    ~MessageScript();
    MessageScript(const MessageScript&) = delete;
    MessageScript& operator=(const MessageScript&) = delete;

    void answerNext(MessageAnswer answer);
    const QList<Shown>& shown() const { return shown_; }
    void clear() { shown_.clear(); }

private:
    friend class MessageBox;
    QList<MessageAnswer> answers_;
    QList<Shown> shown_;
    MessageScript* previous_;
};

} // namespace kelvora::platform
