/*
 * Shows the dialogs in which the user picks a file, a printer, a text, an item, a password or a
 * server, or answers from a DialogScript while one exists. Each function first looks at the
 * current script: if there is one, it records the question, takes the next queued answer and shows
 * no window. An empty queue gives the same result as a cancelled dialog. Without a script the
 * dialog runs modally and the function returns once it closes.
 */
#include "journal/SystemDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

namespace kelvora::journal {

namespace {
// The innermost living script, or null when real dialogs are to be shown. It is not owned here:
// DialogScript's constructor and destructor set it.
DialogScript* script = nullptr;
} // namespace

// Remembers the script it replaces, so scripts can nest. They must be destroyed in reverse order
// of creation, or `script` would point to one that is gone.
DialogScript::DialogScript() : previous_(script) {
    script = this;
}

DialogScript::~DialogScript() {
    script = previous_;
}

QString SystemDialogs::saveFileName(QWidget* parent, const QString& caption,
                                    const QString& suggested, const QString& filter) {
    if (script) {
        script->suggested_.append(suggested);
        // An empty name is also what QFileDialog returns on cancel, so callers handle both in one
        // way.
        return script->saves_.isEmpty() ? QString() : script->saves_.takeFirst();
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileDialog::getSaveFileName(parent, caption, QDir(folder).filePath(suggested), filter);
}

QString SystemDialogs::openFileName(QWidget* parent, const QString& caption,
                                    const QString& filter) {
    if (script) {
        script->openCaptions_.append(caption);
        return script->opens_.isEmpty() ? QString() : script->opens_.takeFirst();
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

bool SystemDialogs::choosePrinter(QWidget* parent, QPrinter& printer) {
    if (script) {
        // Counted before the answer is looked at, so cancelled requests are included. A queued
        // empty path cancels just as an empty queue does.
        ++script->printDialogs_;
        const QString path = script->prints_.isEmpty() ? QString() : script->prints_.takeFirst();
        if (path.isEmpty()) {
            return false;
        }
        // The scripted path makes the caller's printer write a PDF file there instead of reaching
        // a device.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    }
    // The dialog works on the caller's printer, so the choices made in it are already in `printer`
    // when this returns true.
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Печать отчета"));
    return dialog.exec() == QDialog::Accepted;
}

std::optional<QString> SystemDialogs::askText(QWidget* parent, const QString& caption,
                                              const QString& label, const QStringList& offered,
                                              const QString& initial) {
    if (script) {
        script->textQuestions_.append({caption, label, offered, initial});
        // The queue holds optionals, so a queued nullopt can cancel one question while later ones
        // still get their answers.
        return script->texts_.isEmpty() ? std::nullopt : script->texts_.takeFirst();
    }
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("TextQuestion"));
    dialog.setWindowTitle(caption);
    dialog.setLabelText(label);
    dialog.setInputMode(QInputDialog::TextInput);
    if (!offered.isEmpty()) {
        // A list that takes a new text as well.
        dialog.setComboBoxItems(offered);
        dialog.setComboBoxEditable(true);
    }
    // Set after the items, so that `initial` is the text shown rather than the first item offered.
    dialog.setTextValue(initial);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue();
}

std::optional<int> SystemDialogs::chooseItem(QWidget* parent, const QString& caption,
                                             const QString& label, const QStringList& items) {
    if (script) {
        script->choiceLists_.append(items);
        return script->choices_.isEmpty() ? std::nullopt : script->choices_.takeFirst();
    }
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ListQuestion"));
    dialog.setWindowTitle(caption);
    dialog.setLabelText(label);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setOption(QInputDialog::UseListViewForComboBoxItems);
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    if (!items.isEmpty()) {
        dialog.setTextValue(items.front());
    }
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // The dialog gives back the text, not the position, so of equal items the first is reported:
    // choosing the third of "A", "B", "A" returns 0. A text not in the list, as when `items` is
    // empty, gives nullopt.
    const qsizetype chosen = items.indexOf(dialog.textValue());
    return chosen < 0 ? std::nullopt : std::optional<int>(static_cast<int>(chosen));
}

std::optional<QString> SystemDialogs::askPassword(QWidget* parent, const QString& caption,
                                                  const QString& label) {
    if (script) {
        script->passwordQuestions_.append(label);
        return script->passwords_.isEmpty() ? std::nullopt : script->passwords_.takeFirst();
    }
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("PasswordQuestion"));
    dialog.setWindowTitle(caption);
    dialog.setLabelText(label);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Password);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // Accepting an empty field returns an empty string rather than nullopt, so the caller has to
    // tell whether that counts as a password.
    return dialog.textValue();
}

std::optional<JournalLocation> SystemDialogs::askServer(QWidget* parent,
                                                        const JournalLocation& initial,
                                                        const ServerJournalDialog::Probe& probe) {
    // A scripted answer comes back as queued, and the probe is not called.
    if (script) {
        script->serverQuestions_.append(initial);
        return script->servers_.isEmpty() ? std::nullopt : script->servers_.takeFirst();
    }
    ServerJournalDialog dialog(parent, initial, probe);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // Read from the fields while the dialog still exists. Its OK button works only while they
    // parse.
    return dialog.location();
}

} // namespace kelvora::journal
