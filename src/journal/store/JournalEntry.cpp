/*
 * Builds journal entries from a calculation's result. The name is cleaned first, and the moment is
 * kept as UTC with the local offset beside it, so the local time can be shown later without asking
 * the current time zone.
 */
#include "journal/store/JournalEntry.h"

#include "platform/Identity.h"

namespace kelvora::journal {

QDateTime Entry::takenLocal() const {
    return takenUtc.toOffsetFromUtc(utcOffsetSeconds);
}

QString unnamedPerson() {
    return QStringLiteral("Без имени");
}

QString personName(const QString& typed) {
    QString name = typed.trimmed();
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // A proper pair is stepped over whole, so the branch below meets only halves standing
        // alone. One unit replaces one unit, so the length and the index stay right.
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            name[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    return name;
}

Entry makeEntry(const QString& person, const assessment::InputValues& inputs,
                const kelvora::AssessmentResult& result, const QDateTime& nowUtc) {
    Entry e;
    e.person = personName(person);
    // toUTC() accepts a moment given in another zone or offset.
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
