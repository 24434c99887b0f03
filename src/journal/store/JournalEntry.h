#pragma once

#include "Assessment.h"
#include "Fixed4.h"
#include "assessment/InputValues.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace kelvora::journal {

// One recorded result: who, when, every input and what the calculation made of them.
struct Entry {
    qint64 id = 0;                  // the store's row id; 0 before it is stored
    QString person;                 // whom it is for: a name as personName() makes it
    QDateTime takenUtc;             // when it was recorded, UTC (milliseconds kept)
    int utcOffsetSeconds = 0;       // the local offset at that moment
    assessment::InputValues inputs; // every input
    int calendarAge = 0;            // years
    Fixed4 dueAge;                  // the calculation's own units (four decimals)
    Fixed4 biologicalAge;
    Fixed4 difference;  // biological - due
    int grade = 0;      // 0..5
    int score = 0;      // questionnaire score
    QString conclusion; // verdict title, CR LF, explanation, as calculated
    QString version;    // program version that recorded it, e.g. "2.2.80"

    // takenUtc shown in the offset it was recorded in, whatever the time zone is now.
    QDateTime takenLocal() const;

    bool operator==(const Entry&) const = default;
};

// What the journal keeps of a person beside their entries, for the report: each part may be
// left out.
struct PersonDetails {
    QDate birthDate;      // invalid when not given
    QString recordNumber; // the number of the person's medical record, as given; empty if none

    bool isEmpty() const { return !birthDate.isValid() && recordNumber.isEmpty(); }
    bool operator==(const PersonDetails&) const = default;
};

// The person that the entries of journals of older versions, recorded with an empty name box,
// are kept under; a person like any other.
QString unnamedPerson();

// The person a typed name stands for: the name without the blanks at either end (spaces, tabs,
// no-break spaces and the other blanks QString::trimmed() knows), and any UTF-16 surrogate
// without its pair (which no encoding can hold) replaced by U+FFFD. "Петров П." and
// "Петров П. " are one person. Empty for a blank name, which names nobody.
QString personName(const QString& typed);

// Builds an entry from the inputs and the calculation's result, recorded at `nowUtc` (now
// when invalid) in the current local offset, by this version of the program, for
// personName(person) (empty when the name is blank: the store refuses it until a name is set).
Entry makeEntry(const QString& person, const assessment::InputValues& inputs,
                const kelvora::AssessmentResult& result, const QDateTime& nowUtc);

} // namespace kelvora::journal
