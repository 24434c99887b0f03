#pragma once

#include "journal/ReportSettings.h"
#include "journal/store/JournalEntry.h"

#include <QDate>
#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvora::journal {

// "Данные человека": what the report adds of the person shown (the date of birth and the
// medical record's number, each optional) and who signs every report (the clinic and the
// doctor). The date is typed as дд.мм.гггг; "ОК" waits until it is a real date, not after
// `today`, or is left empty. A journal that may not be written keeps the person's fields as
// they are.
class PersonDetailsDialog : public QDialog {
    Q_OBJECT
public:
    PersonDetailsDialog(QWidget* parent, const QString& person, const PersonDetails& details,
                        bool personEditable, const ReportSigning& signing,
                        const QDate& today = QDate::currentDate());

    PersonDetails details() const;
    ReportSigning signing() const;

    // The date a typed text stands for: nothing for a text that is no date (or one after
    // `today`, or before 1900), an invalid date for an empty text.
    static std::optional<QDate> birthDateOf(const QString& typed, const QDate& today);

private:
    void check();

    QDate today_;
    QLineEdit* birthDate_ = nullptr;
    QLineEdit* recordNumber_ = nullptr;
    QLineEdit* clinic_ = nullptr;
    QLineEdit* doctor_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace kelvora::journal
