#pragma once

#include <QList>
#include <QString>

class QPrinter;
class QWidget;

namespace kelvora::journal {

// The system's file and print dialogs, as the journal asks for them.
class SystemDialogs {
public:
    // Asks where to save a file; `suggested` is the proposed file name, `filter` the
    // dialog's type filter. Returns the chosen path, empty when the user cancelled.
    static QString saveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                const QString& filter);

    // Lets the user choose and set up a printer; false when the user cancelled.
    static bool choosePrinter(QWidget* parent, QPrinter& printer);
};

// For tests: while one is alive, the dialogs are not shown. A save dialog returns the next
// queued path (empty: cancelled); a print dialog prints into the next queued PDF file (empty:
// cancelled). What each dialog was asked is recorded.
class DialogScript {
public:
    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    void answerNextSave(const QString& path) { saves_.append(path); }
    void answerNextPrint(const QString& pdfPath) { prints_.append(pdfPath); }
    // The suggested file names of the save dialogs shown, in order.
    const QStringList& suggested() const { return suggested_; }
    int printDialogs() const { return printDialogs_; }

private:
    friend class SystemDialogs;
    QStringList saves_;
    QStringList prints_;
    QStringList suggested_;
    int printDialogs_ = 0;
    DialogScript* previous_;
};

} // namespace kelvora::journal
