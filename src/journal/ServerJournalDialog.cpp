/*
 * Turns a handful of fields into a JournalLocation and back, and lets the user try it before
 * accepting. Each change of a field goes through edited(), which parses all the fields again with
 * read() and enables both the check and the OK buttons only while they parse. location() and
 * error() use the same read(), so the buttons and the result cannot disagree. The check itself is
 * left to the probe given to the constructor, and its finding stays on show until the next edit.
 */
#include "journal/ServerJournalDialog.h"

#include "platform/look/FlatButton.h"
#include "platform/look/Layout.h"
#include "platform/look/Vstiles.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kelvora::journal {

namespace {

// PostgreSQL's usual port. The dialog shows it when the location names none, and read() turns it
// back into 0.
constexpr int kDefaultPort = 5432;

// The parent owns the field. The limit of 255 characters holds for the further settings too, as
// they use the same kind of field.
QLineEdit* field(QWidget* parent, const char* name, const QString& text) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(255);
    return edit;
}

} // namespace

ServerJournalDialog::ServerJournalDialog(QWidget* parent, const JournalLocation& initial,
                                         Probe probe)
    : QDialog(parent), probe_(std::move(probe)) {
    const bool server = initial.isServer();
    QStringList settings;
    // The settings become one line in the form read() appends to the URI: sslmode=require and
    // connect_timeout=5 are shown as "sslmode=require&connect_timeout=5".
    for (const auto& [key, value] : initial.settings()) {
        settings << key + QLatin1Char('=') + value;
    }
    setObjectName(QStringLiteral("ServerJournal"));
    setWindowTitle(QStringLiteral("Журнал на сервере"));
    setFont(platform::uiFont());

    host_ = field(this, "Text1", server ? initial.host() : QString());
    host_->setPlaceholderText(QStringLiteral("db.local"));
    port_ = new QSpinBox(this);
    port_->setObjectName(QStringLiteral("Text2"));
    port_->setRange(1, 65535);
    // A port of 0 in `initial` means none was given. It lies outside the spin box's range, so the
    // default is shown instead.
    port_->setValue(server && initial.port() != 0 ? initial.port() : kDefaultPort);
    port_->setGroupSeparatorShown(false);
    database_ = field(this, "Text3", server ? initial.database() : QString());
    user_ = field(this, "Text4", server ? initial.user() : QString());
    user_->setPlaceholderText(QStringLiteral("имя входа в систему"));
    options_ = field(this, "Text5", settings.join(QLatin1Char('&')));
    options_->setPlaceholderText(QStringLiteral("sslmode=require"));

    auto* form = new QFormLayout;
    form->addRow(platform::formCaption(this, QStringLiteral("&Сервер:"), host_), host_);
    form->addRow(platform::formCaption(this, QStringLiteral("&Порт:"), port_), port_);
    form->addRow(platform::formCaption(this, QStringLiteral("&База данных:"), database_),
                 database_);
    form->addRow(platform::formCaption(this, QStringLiteral("По&льзователь:"), user_), user_);
    form->addRow(platform::formCaption(this, QStringLiteral("Параметры по&дключения:"), options_),
                 options_);

    auto* note = new QLabel(QStringLiteral("Пароль программа не хранит: его находит libpq "
                                           "(~/.pgpass, файл служб, вход в систему), а если "
                                           "сервер его потребует, журнал спросит его и будет "
                                           "помнить только до закрытия программы."),
                            this);
    note->setObjectName(QStringLiteral("Label2"));
    note->setWordWrap(true);

    finding_ = new QLabel(this);
    finding_->setObjectName(QStringLiteral("Label1"));
    finding_->setWordWrap(true);
    // The finding can carry text that comes from the server, and plain text keeps any markup in it
    // from being rendered.
    finding_->setTextFormat(Qt::PlainText);
    finding_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    finding_->setAccessibleName(QStringLiteral("Результат проверки"));

    auto* buttons = new QDialogButtonBox(this);
    check_ = buttons->addButton(QStringLiteral("Про&верить"), QDialogButtonBox::ActionRole);
    check_->setObjectName(QStringLiteral("Command1"));
    ok_ = buttons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole);
    ok_->setObjectName(QStringLiteral("Command2"));
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Command3"));
    for (QPushButton* b : {check_, ok_, cancel}) {
        platform::ApplyFlatStyle(b);
    }
    // Enter presses OK, which does not require a check first: fields that parse are enough.
    ok_->setDefault(true);
    connect(check_, &QPushButton::clicked, this, &ServerJournalDialog::check);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected only after the fields have their first values, so filling them does not call
    // edited() before the label and buttons it uses exist.
    for (QLineEdit* edit : {host_, database_, user_, options_}) {
        connect(edit, &QLineEdit::textChanged, this, &ServerJournalDialog::edited);
    }
    connect(port_, &QSpinBox::valueChanged, this, &ServerJournalDialog::edited);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(finding_);
    layout->addWidget(buttons);
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);
    // Sets the buttons and the message for the initial values, since no signal has reported them.
    // With empty fields both buttons start disabled and no message is shown.
    edited();
}

// The error text is dropped here; callers that need the reason ask error(), which parses the
// fields again.
JournalLocation ServerJournalDialog::location() const {
    QString error;
    return read(&error);
}

QString ServerJournalDialog::error() const {
    QString error;
    read(&error);
    return error;
}

// Builds a location from the fields as they stand now and writes the reason to `error` when that
// fails. `error` must not be null, because the check for a missing host or database writes to it
// directly.
JournalLocation ServerJournalDialog::read(QString* error) const {
    const QString host = host_->text().trimmed();
    const QString database = database_->text().trimmed();
    if (host.isEmpty() || database.isEmpty()) {
        *error = QStringLiteral("Укажите сервер и базу данных.");
        // Parsing an empty string supplies the location to return here, while the reason is the
        // sentence set above, not the parser's.
        return JournalLocation::parse(QString());
    }
    // Through the connection URI, which reads and checks the further settings as `--journal`
    // does.
    const int port = port_->value() == kDefaultPort ? 0 : port_->value();
    // The fixed fields are written out as a URI first, so that the further settings can be added
    // to it as text and everything is parsed in one go.
    QString text = JournalLocation::server(host, port, database, user_->text().trimmed()).text();
    const QString options = options_->text().trimmed();
    if (!options.isEmpty()) {
        // A URI that already has a query is continued with "&", otherwise "?" starts one.
        // "sslmode=require" thus becomes "?sslmode=require" after a plain URI.
        text += (text.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + options;
    }
    return JournalLocation::parse(text, error);
}

void ServerJournalDialog::edited() {
    const QString error = this->error();
    check_->setEnabled(error.isEmpty());
    ok_->setEnabled(error.isEmpty());
    // What no longer holds goes; why the fields cannot be used shows instead, once there is
    // something to read.
    const bool started = !host_->text().trimmed().isEmpty() ||
                         !database_->text().trimmed().isEmpty() ||
                         !options_->text().trimmed().isEmpty();
    // An untouched form shows no complaint. The port and the user do not count as a start, so
    // typing only a user name leaves the message empty though the buttons stay disabled.
    finding_->setText(started ? error : QString());
    platform::setTextColour(finding_, QColor(160, 0, 0));
}

void ServerJournalDialog::check() {
    // check() is public and can be called without the button, so it keeps the button's condition
    // itself: the probe never gets fields that do not parse.
    if (!check_->isEnabled()) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Without a probe the finding is unusable and its text empty, so the label is just cleared.
    // The dialog is passed as the parent for a password question.
    const Finding found = probe_ ? probe_(this, location()) : Finding{};
    QApplication::restoreOverrideCursor();
    finding_->setText(found.text);
    platform::setTextColour(finding_, found.usable ? QColor(0, 100, 0) : QColor(160, 0, 0));
}

} // namespace kelvora::journal
