/*
 * Builds a journal entry from an assessment's inputs and result, and turns its stored UTC time
 * back into the wall-clock time where it was taken, whatever zone the reader is in now.
 */
#include "journal/JournalEntry.h"

#include "platform/Identity.h"

namespace kelvora::journal {

QDateTime Entry::takenLocal() const {
    // 09:00 UTC with an offset of 10800 seconds reads 12:00.
    return takenUtc.toOffsetFromUtc(utcOffsetSeconds);
}

QString unnamedPerson() {
    return QStringLiteral("Без имени");
}

Entry makeEntry(const QString& person, const assessment::InputValues& inputs,
                const kelvora::AssessmentResult& result, const QDateTime& nowUtc) {
    Entry e;
    e.person = person.isEmpty() ? unnamedPerson() : person;
    // An invalid time is replaced by the current one, so the offset below is computed from a real
    // moment.
    e.takenUtc = (nowUtc.isValid() ? nowUtc : QDateTime::currentDateTimeUtc()).toUTC();
    // The offset of the local zone at that very moment (summer time included).
    e.utcOffsetSeconds = e.takenUtc.toLocalTime().offsetFromUtc();
    e.inputs = inputs;
    e.calendarAge = inputs[assessment::Input::Age];
    e.dueAge = result.DueAge;
    e.biologicalAge = result.BiologicalAge;
    e.difference = result.Difference;
    e.grade = result.Grade;
    e.score = result.Score;
    e.conclusion = QString::fromStdString(result.Conclusion);
    e.version = platform::VersionString();
    return e;
}

} // namespace kelvora::journal
