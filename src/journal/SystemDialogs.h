#pragma once

#include "journal/ServerJournalDialog.h"
#include "journal/store/JournalLocation.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QPrinter;
class QWidget;

namespace kelvora::journal {

// The system's file, print and text input dialogs, as the journal asks for them.
class SystemDialogs {
public:
    // Asks where to save a file; `suggested` is the proposed file name, `filter` the
    // dialog's type filter. Returns the chosen path, empty when the user cancelled.
    static QString saveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                const QString& filter);

    // Asks which file to open; `filter` is the dialog's type filter. Returns the chosen path,
    // empty when the user cancelled.
    static QString openFileName(QWidget* parent, const QString& caption, const QString& filter);

    // Lets the user choose and set up a printer; false when the user cancelled.
    static bool choosePrinter(QWidget* parent, QPrinter& printer);

    // Asks for a line of text under `caption`, explained by `label`, starting from `initial`;
    // the `offered` texts can be chosen from a list instead of typed. Returns the text as
    // given (blank included), nothing when the user cancelled.
    static std::optional<QString> askText(QWidget* parent, const QString& caption,
                                          const QString& label, const QStringList& offered,
                                          const QString& initial = QString());

    // Asks to choose one of `items` from a list under `caption`, explained by `label`; the
    // first is chosen at the start. Returns the chosen item's index, nothing when the user
    // cancelled.
    static std::optional<int> chooseItem(QWidget* parent, const QString& caption,
                                         const QString& label, const QStringList& items);

    // Asks for a password under `caption`, explained by `label`, the characters hidden.
    // Returns it as typed, nothing when the user cancelled.
    static std::optional<QString> askPassword(QWidget* parent, const QString& caption,
                                              const QString& label);

    // "Журнал на сервере": asks where the journal on a server is, starting from `initial`
    // (ServerJournalDialog, whose "Проверить" asks `probe`). Nothing when the user cancelled.
    static std::optional<JournalLocation> askServer(QWidget* parent, const JournalLocation& initial,
                                                    const ServerJournalDialog::Probe& probe);
};

// For tests: while one is alive, the dialogs are not shown. A save dialog returns the next
// queued path (empty: cancelled), an open dialog the next queued path of its own (none
// queued, or empty: cancelled); a print dialog prints into the next queued PDF file (empty:
// cancelled); a text dialog returns the next queued answer (none queued, or nullopt:
// cancelled); a list dialog returns the next queued index (none queued, or nullopt: cancelled);
// a password dialog and the server's dialog return their next queued answers (none queued, or
// nullopt: cancelled). What each dialog was asked is recorded.
class DialogScript {
public:
    // What a text dialog was asked.
    struct TextQuestion {
        QString caption;
        QString label;
        QStringList offered;
        QString initial;
    };

    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    void answerNextSave(const QString& path) { saves_.append(path); }
    void answerNextOpen(const QString& path) { opens_.append(path); }
    void answerNextPrint(const QString& pdfPath) { prints_.append(pdfPath); }
    void answerNextText(const std::optional<QString>& text) { texts_.append(text); }
    void answerNextChoice(std::optional<int> index) { choices_.append(index); }
    void answerNextPassword(const std::optional<QString>& password) { passwords_.append(password); }
    void answerNextServer(const std::optional<JournalLocation>& location) {
        servers_.append(location);
    }
    // The suggested file names of the save dialogs shown, in order.
    const QStringList& suggested() const { return suggested_; }
    int printDialogs() const { return printDialogs_; }
    // The captions of the open dialogs shown, in order.
    const QStringList& openCaptions() const { return openCaptions_; }
    // The text dialogs shown, in order.
    const QList<TextQuestion>& textQuestions() const { return textQuestions_; }
    // The items of the list dialogs shown, in order.
    const QList<QStringList>& choiceLists() const { return choiceLists_; }
    // The labels of the password dialogs shown, in order.
    const QStringList& passwordQuestions() const { return passwordQuestions_; }
    // Where the server's dialogs shown started from, in order.
    const QList<JournalLocation>& serverQuestions() const { return serverQuestions_; }

private:
    friend class SystemDialogs;
    QStringList saves_;
    QStringList opens_;
    QStringList openCaptions_;
    QStringList prints_;
    QList<std::optional<QString>> texts_;
    QStringList suggested_;
    QList<TextQuestion> textQuestions_;
    QList<std::optional<int>> choices_;
    QList<QStringList> choiceLists_;
    QList<std::optional<QString>> passwords_;
    QStringList passwordQuestions_;
    QList<std::optional<JournalLocation>> servers_;
    QList<JournalLocation> serverQuestions_;
    int printDialogs_ = 0;
    DialogScript* previous_;
};

} // namespace kelvora::journal
