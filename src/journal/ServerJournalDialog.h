#pragma once

#include "journal/store/JournalLocation.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kelvora::journal {

// "Журнал на сервере": server, port, database and user of the journal a practice shares,
// further libpq settings of a connection URI ("sslmode=require&…"), and "Проверить", which
// connects and says what it found there. No field holds a password: libpq finds it
// (~/.pgpass, a service file, a login of the system), or it is asked for when the server wants
// one (by the probe, or by the journal's window) and kept only while the program runs.
class ServerJournalDialog : public QDialog {
    Q_OBJECT
public:
    // What "Проверить" found: a sentence for the user and whether the journal may be opened.
    struct Finding {
        bool usable = false;
        QString text;
    };
    // Asked over `dialog` (a password, when the server wants one).
    using Probe = std::function<Finding(QWidget* dialog, const JournalLocation& location)>;

    // The fields start from `initial` when it is a server (empty for a file).
    ServerJournalDialog(QWidget* parent, const JournalLocation& initial, Probe probe);

    // Where the fields say the journal is; invalid (error() says why in Russian) while they
    // cannot be read.
    JournalLocation location() const;
    QString error() const;

    // Runs "Проверить" (the button calls it).
    void check();

private:
    void edited();
    JournalLocation read(QString* error) const;

    Probe probe_;
    QLineEdit* host_ = nullptr;
    QSpinBox* port_ = nullptr;
    QLineEdit* database_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* options_ = nullptr;
    QLabel* finding_ = nullptr;
    QPushButton* check_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace kelvora::journal
