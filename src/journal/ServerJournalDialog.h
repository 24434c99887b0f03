#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kelvora::journal {

// Where a journal on a database server is: what the window "Журнал на сервере" asks for.
struct ServerFields {
    QString host; // a host name or address, or the folder of the server's local socket
    int port = 5432;
    QString database;
    QString user;    // empty: the login name, as libpq takes it
    QString options; // further libpq settings, as a URI's query has them: "sslmode=require&…"

    bool operator==(const ServerFields&) const = default;
};

// The connection URI of `fields` ("postgresql://user@host:port/database?options"), each part
// percent-encoded; a socket folder goes into the query as host=…
QString serverUri(const ServerFields& fields);
// The fields of a connection URI; nothing for a text that is not a postgresql:// or
// postgres:// URI with a database.
std::optional<ServerFields> serverFields(const QString& uri);

// "Журнал на сервере": server, port, database and user of the journal a practice shares, and
// "Проверить", which connects and says what it found there. The password is not asked here:
// libpq finds it (~/.pgpass, a service file, a login of the system) or the journal's window
// asks for it when the server wants one.
class ServerJournalDialog : public QDialog {
    Q_OBJECT
public:
    // What "Проверить" found: a sentence for the user and whether the journal may be opened.
    struct Finding {
        bool usable = false;
        QString text;
    };
    using Probe = std::function<Finding(const QString& uri)>;

    ServerJournalDialog(QWidget* parent, const ServerFields& fields, Probe probe);

    ServerFields fields() const;
    QString uri() const { return serverUri(fields()); }

    // Runs "Проверить" (the button calls it).
    void check();

private:
    void edited();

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
