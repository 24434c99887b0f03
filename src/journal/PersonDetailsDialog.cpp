/*
 * Shows the stored details and signing texts in editable fields and gives them back trimmed.
 * birthDateOf() is the one reading of the typed date: check() uses it to decide whether "ОК" may
 * be pressed, and details() to return the value. Nothing is written to the caller's objects, so
 * the caller reads details() and signing() once the dialog is accepted.
 */
#include "journal/PersonDetailsDialog.h"

#include "platform/look/FlatButton.h"
#include "platform/look/Layout.h"
#include "platform/look/Vstiles.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvora::journal {

namespace {

// The longest texts the fields take: enough for a record number of any clinic, a clinic's full
// name with its department, and a doctor's name with the post.
constexpr int kRecordNumberLength = 40;
constexpr int kClinicLength = 200;
constexpr int kDoctorLength = 100;

// A text longer than maxLength is cut as the field is made, and the getters then return the cut
// text.
QLineEdit* field(QWidget* parent, const char* name, const QString& text, int maxLength) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    return edit;
}

} // namespace

PersonDetailsDialog::PersonDetailsDialog(QWidget* parent, const QString& person,
                                         const PersonDetails& details, bool personEditable,
                                         const ReportSigning& signing, const QDate& today)
    : QDialog(parent), today_(today) {
    setObjectName(QStringLiteral("PersonDetails"));
    setWindowTitle(QStringLiteral("Данные человека"));
    setFont(platform::uiFont());

    auto* name = new QLabel(person, this);
    name->setObjectName(QStringLiteral("Label1"));
    name->setWordWrap(true);
    // A name with "<" or "&lt;" in it must show as typed, not be read as markup.
    name->setTextFormat(Qt::PlainText);
    name->setFont(platform::uiFont(8.25, true));

    // An invalid date means that none is known, and leaves the field empty. Ten characters are
    // just the length of dd.MM.yyyy.
    birthDate_ =
        field(this, "Text1",
              details.birthDate.isValid() ? details.birthDate.toString(QStringLiteral("dd.MM.yyyy"))
                                          : QString(),
              10);
    birthDate_->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    recordNumber_ = field(this, "Text2", details.recordNumber, kRecordNumberLength);
    // Read-only rather than disabled, so the texts can still be selected and copied. The clinic
    // and the doctor stay editable, as they belong to every report and not to this person.
    for (QLineEdit* edit : {birthDate_, recordNumber_}) {
        edit->setReadOnly(!personEditable);
    }
    auto* personForm = new QFormLayout;
    personForm->addRow(platform::formCaption(this, QStringLiteral("Дата &рождения:"), birthDate_),
                       birthDate_);
    personForm->addRow(
        platform::formCaption(this, QStringLiteral("&Номер медицинской карты:"), recordNumber_),
        recordNumber_);

    hint_ = new QLabel(QStringLiteral("Дата рождения — в виде дд.мм.гггг, не позже сегодняшнего "
                                      "дня, или пусто."),
                       this);
    hint_->setObjectName(QStringLiteral("Label2"));
    hint_->setWordWrap(true);
    platform::setTextColour(hint_, QColor(160, 0, 0));

    auto* signers = new QGroupBox(QStringLiteral("Для всех отчетов"), this);
    signers->setObjectName(QStringLiteral("Frame1"));
    clinic_ = field(signers, "Text3", signing.clinic, kClinicLength);
    doctor_ = field(signers, "Text4", signing.doctor, kDoctorLength);
    auto* signersForm = new QFormLayout(signers);
    signersForm->addRow(platform::formCaption(signers, QStringLiteral("&Учреждение:"), clinic_),
                        clinic_);
    signersForm->addRow(platform::formCaption(signers, QStringLiteral("&Врач:"), doctor_), doctor_);

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole);
    ok_->setObjectName(QStringLiteral("Command1"));
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Command2"));
    for (QPushButton* b : {ok_, cancel}) {
        platform::ApplyFlatStyle(b);
    }
    ok_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(birthDate_, &QLineEdit::textChanged, this, &PersonDetailsDialog::check);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(name);
    layout->addLayout(personForm);
    layout->addWidget(hint_);
    layout->addWidget(signers);
    layout->addWidget(buttons);
    // Wide enough for a clinic's name.
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);
    // The first text was set before textChanged was connected, so the button and the hint get
    // their starting state here.
    check();
}

std::optional<QDate> PersonDetailsDialog::birthDateOf(const QString& typed, const QDate& today) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        return QDate();
    }
    // The second format takes days and months without a leading zero: 05.03.1960 and 5.3.1960 are
    // the same date. 31.02.1960 fits neither and ends as nullopt.
    for (const QString& format : {QStringLiteral("dd.MM.yyyy"), QStringLiteral("d.M.yyyy")}) {
        const QDate date = QDate::fromString(text, format);
        if (date.isValid()) {
            // Both ends are allowed: 01.01.1900 and today itself pass, tomorrow does not.
            if (date.year() < 1900 || date > today) {
                return std::nullopt;
            }
            return date;
        }
    }
    return std::nullopt;
}

void PersonDetailsDialog::check() {
    // An empty field gives an optional that holds an invalid date, so has_value() is true and "ОК"
    // stays enabled. Testing isValid() instead would make the date compulsory.
    const bool fine = birthDateOf(birthDate_->text(), today_).has_value();
    ok_->setEnabled(fine);
    hint_->setVisible(!fine);
}

PersonDetails PersonDetailsDialog::details() const {
    // A text that is no date, as can remain after a cancel, comes out like an empty one: an
    // invalid date.
    return {birthDateOf(birthDate_->text(), today_).value_or(QDate()),
            recordNumber_->text().trimmed()};
}

ReportSigning PersonDetailsDialog::signing() const {
    return {clinic_->text().trimmed(), doctor_->text().trimmed()};
}

} // namespace kelvora::journal
