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
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace kelvora::journal {

namespace {

constexpr int kDefaultPort = 5432;

QLineEdit* field(QWidget* parent, const char* name, const QString& text) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(255);
    return edit;
}

// A caption whose letter (Alt and the letter) goes to `buddy`, and names it to a screen reader.
QLabel* caption(QWidget* parent, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    QString name = text;
    name.remove(QLatin1Char('&'));
    name.chop(1); // the colon
    buddy->setAccessibleName(name);
    return label;
}

} // namespace

QString serverUri(const ServerFields& fields) {
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    QUrlQuery query(fields.options);
    const QString host = fields.host.trimmed();
    if (host.startsWith(QLatin1Char('/'))) {
        query.removeAllQueryItems(QStringLiteral("host"));
        query.addQueryItem(QStringLiteral("host"), host);
        url.setHost(QString()); // libpq: the socket folder comes from the query
    } else {
        url.setHost(host);
    }
    if (fields.port != kDefaultPort) {
        url.setPort(fields.port);
    }
    if (!fields.user.trimmed().isEmpty()) {
        url.setUserName(fields.user.trimmed());
    }
    url.setPath(QLatin1Char('/') + fields.database.trimmed());
    if (!query.isEmpty()) {
        url.setQuery(query);
    }
    QString text = url.toString(QUrl::FullyEncoded);
    // QUrl drops the "//" of a URI without a host; libpq wants it.
    if (url.host().isEmpty() && !text.startsWith(QStringLiteral("postgresql://"))) {
        text.replace(0, int(sizeof("postgresql:") - 1), QStringLiteral("postgresql://"));
    }
    return text;
}

std::optional<ServerFields> serverFields(const QString& uri) {
    const QUrl url(uri.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() ||
        (scheme != QStringLiteral("postgresql") && scheme != QStringLiteral("postgres"))) {
        return std::nullopt;
    }
    ServerFields fields;
    fields.database = url.path(QUrl::FullyDecoded).mid(1);
    if (fields.database.isEmpty() || fields.database.contains(QLatin1Char('/'))) {
        return std::nullopt;
    }
    fields.host = url.host(QUrl::FullyDecoded);
    fields.port = url.port(kDefaultPort);
    fields.user = url.userName(QUrl::FullyDecoded);
    QUrlQuery query(url);
    if (fields.host.isEmpty() && query.hasQueryItem(QStringLiteral("host"))) {
        fields.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
        query.removeAllQueryItems(QStringLiteral("host"));
    }
    fields.options = query.toString(QUrl::FullyDecoded);
    return fields;
}

ServerJournalDialog::ServerJournalDialog(QWidget* parent, const ServerFields& fields, Probe probe)
    : QDialog(parent), probe_(std::move(probe)) {
    setObjectName(QStringLiteral("ServerJournal"));
    setWindowTitle(QStringLiteral("Журнал на сервере"));
    setFont(platform::uiFont());

    host_ = field(this, "Text1", fields.host);
    host_->setPlaceholderText(QStringLiteral("db.local"));
    port_ = new QSpinBox(this);
    port_->setObjectName(QStringLiteral("Text2"));
    port_->setRange(1, 65535);
    port_->setValue(fields.port);
    port_->setGroupSeparatorShown(false);
    database_ = field(this, "Text3", fields.database);
    user_ = field(this, "Text4", fields.user);
    user_->setPlaceholderText(QStringLiteral("имя входа в систему"));
    options_ = field(this, "Text5", fields.options);
    options_->setPlaceholderText(QStringLiteral("sslmode=require"));

    auto* form = new QFormLayout;
    form->addRow(caption(this, QStringLiteral("&Сервер:"), host_), host_);
    form->addRow(caption(this, QStringLiteral("&Порт:"), port_), port_);
    form->addRow(caption(this, QStringLiteral("&База данных:"), database_), database_);
    form->addRow(caption(this, QStringLiteral("По&льзователь:"), user_), user_);
    form->addRow(caption(this, QStringLiteral("Параметры по&дключения:"), options_), options_);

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
    ok_->setDefault(true);
    connect(check_, &QPushButton::clicked, this, &ServerJournalDialog::check);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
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
    edited();
}

ServerFields ServerJournalDialog::fields() const {
    return {host_->text().trimmed(), port_->value(), database_->text().trimmed(),
            user_->text().trimmed(), options_->text().trimmed()};
}

void ServerJournalDialog::edited() {
    const bool complete =
        !host_->text().trimmed().isEmpty() && !database_->text().trimmed().isEmpty();
    check_->setEnabled(complete);
    ok_->setEnabled(complete);
    finding_->clear();
}

void ServerJournalDialog::check() {
    if (!check_->isEnabled()) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Finding found = probe_ ? probe_(uri()) : Finding{};
    QApplication::restoreOverrideCursor();
    finding_->setText(found.text);
    platform::setTextColour(finding_, found.usable ? QColor(0, 100, 0) : QColor(160, 0, 0));
}

} // namespace kelvora::journal
