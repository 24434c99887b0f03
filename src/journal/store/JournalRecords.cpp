/*
 * Stores and reads journal entries and people's details with SQL over one connection, in two
 * dialects picked by engine_: row by row on SQLite, in JSON batches or set-wide statements on
 * PostgreSQL. An entry's identity (person, moment and inputs) runs through it all:
 * entryIdentity(), bindIdentity() and the SQL texts must list the same columns in the same order.
 * Methods that return bool fill `error` when a statement fails, and leave it untouched when they
 * refuse for another reason, such as an id that is not there. No method begins or commits a
 * transaction, so steps done before a false stay until the caller rolls back.
 */
#include "journal/store/JournalRecords.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlQuery>
#include <QTimeZone>
#include <QVariant>

#include <algorithm>

namespace kelvora::journal {

namespace {

// The order is a contract: bindEntry() binds by it and entries() reads columns 0 to 20 by it. "id,
// " must stay first and exactly so written, because insertBatch() cuts these four characters off
// to let the database number the rows.
constexpr char kColumns[] =
    "id, person, taken_utc_ms, utc_offset_s, sex, age, body_mass, systolic, diastolic,"
    " breath_hold, balance, answers, health, calendar_age, due_age, biological_age,"
    " difference, grade, score, conclusion, version";

// The columns of an entry's identity, in the order entryIdentity() joins them.
constexpr char kIdentityColumns[] = "person, taken_utc_ms, sex, age, body_mass, systolic,"
                                    " diastolic, breath_hold, balance, answers, health";

// How many entries a server is sent in one statement, and how often addMissing() reports.
constexpr qsizetype kEntriesPerBatch = 1000;

// One character an answer, at the answer's own index: yes, no, yes gives "101". entries() reads it
// back by position, and the text is part of the identity, so another form would no longer match
// the rows already stored.
QString answersText(const assessment::InputValues& v) {
    QString s(static_cast<qsizetype>(v.answers.size()), QLatin1Char('0'));
    for (std::size_t i = 0; i < v.answers.size(); ++i) {
        if (v.answers[i]) {
            s[static_cast<qsizetype>(i)] = QLatin1Char('1');
        }
    }
    return s;
}

// Female is 1 and anything else 0; entries() turns it back the same way, reading any number but 1
// as Male.
int sexValue(const Entry& entry) {
    return entry.inputs.sex == kelvora::Sex::Female ? 1 : 0;
}

// Binds an entry's stored fields, in kColumns' order after the id, to `q`'s 20 placeholders.
void bindEntry(QSqlQuery& q, const Entry& entry) {
    // The running index makes the order of the calls the order of the placeholders: 4 fields, 6
    // sliders and 10 more make the 20. A field added here needs its column in kColumns and its
    // placeholder in insertSql().
    int i = 0;
    const auto bind = [&q, &i](const QVariant& value) { q.bindValue(i++, value); };
    bind(entry.person);
    bind(entry.takenUtc.toMSecsSinceEpoch());
    bind(entry.utcOffsetSeconds);
    bind(sexValue(entry));
    for (int value : entry.inputs.sliders) {
        bind(value);
    }
    bind(answersText(entry.inputs));
    bind(entry.inputs.health);
    bind(entry.calendarAge);
    // The ages go in as the raw integers of their fixed-point values, so fromRaw() in entries()
    // gives back the same number with no rounding on the way.
    bind(static_cast<qint64>(entry.dueAge.raw()));
    bind(static_cast<qint64>(entry.biologicalAge.raw()));
    bind(static_cast<qint64>(entry.difference.raw()));
    bind(entry.grade);
    bind(entry.score);
    bind(entry.conclusion);
    bind(entry.version);
}

// Binds the identity of `entry` (kIdentityColumns' order) to `q`'s placeholders from 0.
void bindIdentity(QSqlQuery& q, const Entry& entry, const QString& person) {
    // Fills 11 placeholders: person, moment, sex, 6 sliders, answers and health. The person comes
    // apart from the entry so that a caller can look for the name as it will be stored, not as the
    // entry spells it.
    int i = 0;
    const auto bind = [&q, &i](const QVariant& value) { q.bindValue(i++, value); };
    bind(person);
    bind(entry.takenUtc.toMSecsSinceEpoch());
    bind(sexValue(entry));
    for (int value : entry.inputs.sliders) {
        bind(value);
    }
    bind(answersText(entry.inputs));
    bind(entry.inputs.health);
}

// On a server an entry's identity is unique: entries that would meet their twin at the target
// (the same moment and inputs; a copy imported twice under two names) are the same entry, and
// go instead of being moved. `which` narrows the entries of person ?1 moved to person ?2.
QString dropTwinsSql(const QString& which) {
    // Values are bound in the order source, then those of `which`, then target. A `which` that is
    // not empty must end in AND, as "s.id = ? AND" does. Source and target must differ: with one
    // name for both, each row would find itself as its twin and go. The ids come back for
    // moveEntries(), while the other callers need just the number of rows.
    return QStringLiteral(
               "DELETE FROM entries s WHERE s.person = ? AND %1 EXISTS (SELECT 1 FROM entries t"
               " WHERE t.person = ? AND t.taken_utc_ms = s.taken_utc_ms AND t.sex = s.sex"
               " AND t.age = s.age AND t.body_mass = s.body_mass AND t.systolic = s.systolic"
               " AND t.diastolic = s.diastolic AND t.breath_hold = s.breath_hold"
               " AND t.balance = s.balance AND t.answers = s.answers AND t.health = s.health)"
               " RETURNING s.id")
        .arg(which);
}

// The placeholders follow bindIdentity(). One row is enough, since the callers ask just whether
// there is such an entry.
QString findIdentitySql() {
    return QStringLiteral("SELECT 1 FROM entries WHERE person = ? AND taken_utc_ms = ?"
                          " AND sex = ? AND age = ? AND body_mass = ? AND systolic = ?"
                          " AND diastolic = ? AND breath_hold = ? AND balance = ?"
                          " AND answers = ? AND health = ? LIMIT 1");
}

// The id is left to the database, and 20 times ", ?" after it fills the other columns. PostgreSQL
// hands the new id back as a result row, which insertedId() fetches.
QString insertSql(JournalRecords::Engine engine) {
    return engine == JournalRecords::Engine::Sqlite
               ? QStringLiteral("INSERT INTO entries (%1) VALUES (NULL%2)")
                     .arg(QLatin1String(kColumns), QStringLiteral(", ?").repeated(20))
               : QStringLiteral("INSERT INTO entries (%1) VALUES (DEFAULT%2) RETURNING id")
                     .arg(QLatin1String(kColumns), QStringLiteral(", ?").repeated(20));
}

// The id of the row `insert` (insertSql()) has just added.
qint64 insertedId(QSqlQuery& insert, JournalRecords::Engine engine) {
    // Call it right after the insert has run and before that query is finished or run again, as
    // both ways read the state the insert left. Without a returned row the answer is 0, which
    // insertAll() and insertMissing() also use for "not stored".
    if (engine == JournalRecords::Engine::Sqlite) {
        return insert.lastInsertId().toLongLong();
    }
    return insert.next() ? insert.value(0).toLongLong() : 0;
}

// The keys must match the names in insertBatch()'s json_to_recordset() list: a key missing there
// is ignored, and a column without its key becomes NULL. `order` is the entry's index, by which
// the statement sorts the rows before they get their ids.
QJsonObject entryJson(const Entry& entry, qsizetype order) {
    QJsonObject o;
    o.insert(QStringLiteral("k"), static_cast<qint64>(order));
    o.insert(QStringLiteral("person"), entry.person);
    o.insert(QStringLiteral("taken_utc_ms"), entry.takenUtc.toMSecsSinceEpoch());
    o.insert(QStringLiteral("utc_offset_s"), entry.utcOffsetSeconds);
    o.insert(QStringLiteral("sex"), sexValue(entry));
    // These names stand in the order of inputs.sliders. The assertion below stops the build when
    // their number changes, but cannot notice two of them swapped.
    static const char* const sliders[] = {"age",       "body_mass",   "systolic",
                                          "diastolic", "breath_hold", "balance"};
    static_assert(std::size(sliders) == std::tuple_size_v<decltype(entry.inputs.sliders)>);
    for (std::size_t i = 0; i < entry.inputs.sliders.size(); ++i) {
        o.insert(QLatin1String(sliders[i]), entry.inputs.sliders[i]);
    }
    o.insert(QStringLiteral("answers"), answersText(entry.inputs));
    o.insert(QStringLiteral("health"), entry.inputs.health);
    o.insert(QStringLiteral("calendar_age"), entry.calendarAge);
    o.insert(QStringLiteral("due_age"), static_cast<qint64>(entry.dueAge.raw()));
    o.insert(QStringLiteral("biological_age"), static_cast<qint64>(entry.biologicalAge.raw()));
    o.insert(QStringLiteral("difference"), static_cast<qint64>(entry.difference.raw()));
    o.insert(QStringLiteral("grade"), entry.grade);
    o.insert(QStringLiteral("score"), entry.score);
    o.insert(QStringLiteral("conclusion"), entry.conclusion);
    o.insert(QStringLiteral("version"), entry.version);
    return o;
}

} // namespace

// Eleven parts joined by the control character U+001F, which keeps neighbours apart: 1 and 23
// cannot read as 12 and 3. The UTC offset and the computed results are left out, so entries that
// differ just there count as the same. insertBatch() builds the same text from returned columns,
// so numbers must stay plain decimals here.
QString entryIdentity(const Entry& entry) {
    QStringList parts{entry.person, QString::number(entry.takenUtc.toMSecsSinceEpoch()),
                      QString::number(sexValue(entry))};
    for (int value : entry.inputs.sliders) {
        parts << QString::number(value);
    }
    parts << answersText(entry.inputs) << QString::number(entry.inputs.health);
    return parts.join(QChar(0x1F));
}

// Gives the number of rows changed, or -1 with `error` filled when the statement fails. 0 is no
// failure: it says that nothing matched, and callers that need a row test for it themselves.
int JournalRecords::run(const QString& sql, const QVariantList& values, QSqlError& error) {
    QSqlQuery q(db_);
    q.prepare(sql);
    for (const QVariant& value : values) {
        q.addBindValue(value);
    }
    if (!q.exec()) {
        error = q.lastError();
        return -1;
    }
    // Read before finish(), because a finished query is no longer active and would report -1,
    // which callers take for a failure.
    const int rows = q.numRowsAffected();
    q.finish();
    return rows;
}

// The returned bool tells whether the query worked; the answer itself is in `*has`, which stays as
// it was on failure.
bool JournalRecords::hasEntries(const QString& person, bool* has, QSqlError& error) {
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM entries WHERE person = ?)"));
    q.addBindValue(person);
    if (!q.exec() || !q.next()) {
        error = q.lastError();
        return false;
    }
    *has = q.value(0).toBool();
    return true;
}

// False both for a failed query and for an unknown id; in the second case `error` is left alone,
// which is how a caller can tell them apart.
bool JournalRecords::personOfEntry(qint64 id, QString* person, QSqlError& error) {
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("SELECT person FROM entries WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec()) {
        error = q.lastError();
        return false;
    }
    if (!q.next()) {
        return false;
    }
    *person = q.value(0).toString();
    return true;
}

QSqlError JournalRecords::people(QStringList* names) const {
    names->clear();
    // Walks the index from one person to the next instead of over every entry.
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // With entries of Anna, Anna and Boris the first step gives Anna, the next the least name
    // above her, Boris, and the next NULL, which ends the recursion and is dropped by the last
    // WHERE. An empty table starts with NULL and gives no names.
    if (!q.exec(
            QStringLiteral("WITH RECURSIVE p(name) AS ("
                           " SELECT MIN(person) FROM entries"
                           " UNION ALL"
                           " SELECT (SELECT MIN(person) FROM entries WHERE person > p.name) FROM p"
                           " WHERE p.name IS NOT NULL)"
                           " SELECT name FROM p WHERE name IS NOT NULL"))) {
        return q.lastError();
    }
    while (q.next()) {
        *names << q.value(0).toString();
    }
    // For the user's locale; names it finds equal keep a fixed order.
    std::sort(names->begin(), names->end(), [](const QString& a, const QString& b) {
        const int c = QString::localeAwareCompare(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    // next() returns false at the end and on a failed fetch alike; the query's last error tells
    // which it was.
    return q.lastError();
}

// Newest first; among entries of one moment the higher id, normally the one stored later, comes
// first. insertMissing() relies on this when it stores a list from its end.
QSqlError JournalRecords::entries(const QString& person, QList<Entry>* list) const {
    list->clear();
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM entries WHERE person = ?"
                             " ORDER BY taken_utc_ms DESC, id DESC")
                  .arg(QLatin1String(kColumns)));
    q.addBindValue(personName(person));
    if (!q.exec()) {
        return q.lastError();
    }
    while (q.next()) {
        Entry e;
        e.id = q.value(0).toLongLong();
        e.person = q.value(1).toString();
        // Plain UTC (Qt 6.4's QTimeZone::utc() is a zone object, which toUTC() turns into it).
        e.takenUtc =
            QDateTime::fromMSecsSinceEpoch(q.value(2).toLongLong(), QTimeZone::utc()).toUTC();
        e.utcOffsetSeconds = q.value(3).toInt();
        e.inputs.sex = q.value(4).toInt() == 1 ? kelvora::Sex::Female : kelvora::Sex::Male;
        for (std::size_t i = 0; i < e.inputs.sliders.size(); ++i) {
            // The six sliders are columns 5 to 10, so slider 2 is read from column 7, systolic.
            e.inputs.sliders[i] = q.value(5 + static_cast<int>(i)).toInt();
        }
        const QString answers = q.value(11).toString();
        for (std::size_t i = 0; i < e.inputs.answers.size(); ++i) {
            // mid() past the end gives an empty string, so a stored text shorter than the list of
            // answers reads as "no" for the rest instead of failing.
            e.inputs.answers[i] = answers.mid(static_cast<qsizetype>(i), 1) == QLatin1String("1");
        }
        e.inputs.health = q.value(12).toInt();
        e.calendarAge = q.value(13).toInt();
        e.dueAge = Fixed4::fromRaw(q.value(14).toLongLong());
        e.biologicalAge = Fixed4::fromRaw(q.value(15).toLongLong());
        e.difference = Fixed4::fromRaw(q.value(16).toLongLong());
        e.grade = q.value(17).toInt();
        e.score = q.value(18).toInt();
        e.conclusion = q.value(19).toString();
        e.version = q.value(20).toString();
        list->append(std::move(e));
    }
    return q.lastError();
}

// A person without a row is no error: `*d` stays empty and the returned error is not valid.
QSqlError JournalRecords::details(const QString& person, PersonDetails* d) const {
    *d = PersonDetails();
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT birth_date, record_number FROM people WHERE person = ?"));
    q.addBindValue(personName(person));
    if (!q.exec()) {
        return q.lastError();
    }
    if (q.next()) {
        // An empty or unreadable text gives an invalid QDate, which the rest of this code treats
        // as no birth date.
        d->birthDate = QDate::fromString(q.value(0).toString(), Qt::ISODate);
        d->recordNumber = q.value(1).toString();
    }
    return q.lastError();
}

// Stores entries[from] up to but not including entries[to] in one statement. `*ids` must already
// be as long as `entries`; an entry that was skipped gets 0 there. Names must be given as they are
// to be stored, since ids are matched by entryIdentity().
bool JournalRecords::insertBatch(const QList<Entry>& entries, qsizetype from, qsizetype to,
                                 bool lastFirst, QList<qint64>* ids, QSqlError& error) {
    // The rows go as one JSON text, bound as a parameter, and come back with their identity,
    // which finds the entry each id is for.
    QJsonArray rows;
    for (qsizetype k = from; k < to; ++k) {
        rows.append(entryJson(entries[k], k));
    }
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // ORDER BY k decides which row is numbered first, and which of two twins in the batch gets in.
    // ON CONFLICT DO NOTHING passes over the other twin and rows already in the table, and
    // RETURNING gives back just the rows really added.
    q.prepare(QStringLiteral("INSERT INTO entries (%1)"
                             " SELECT %1 FROM json_to_recordset(CAST(? AS json)) AS x(k bigint,"
                             " person text, taken_utc_ms bigint, utc_offset_s integer, sex integer,"
                             " age integer, body_mass integer, systolic integer, diastolic integer,"
                             " breath_hold integer, balance integer, answers text, health integer,"
                             " calendar_age integer, due_age bigint, biological_age bigint,"
                             " difference bigint, grade integer, score integer, conclusion text,"
                             " version text)"
                             " ORDER BY k %2 ON CONFLICT DO NOTHING RETURNING id, %3")
                  .arg(QString::fromLatin1(kColumns).mid(4),
                       lastFirst ? QStringLiteral("DESC") : QStringLiteral("ASC"),
                       QLatin1String(kIdentityColumns)));
    q.addBindValue(QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
    if (!q.exec()) {
        error = q.lastError();
        return false;
    }
    QHash<QString, qint64> added;
    while (q.next()) {
        QStringList parts{q.value(1).toString()};
        // Column 0 is the new id and columns 1 to 11 are kIdentityColumns, joined just as
        // entryIdentity() joins them so that the keys match.
        for (int i = 2; i <= 11; ++i) {
            parts << q.value(i).toString();
        }
        added.insert(parts.join(QChar(0x1F)), q.value(0).toLongLong());
    }
    if (q.lastError().isValid()) {
        error = q.lastError();
        return false;
    }
    // Each id once, to the entry stored first (last to first when present ones are skipped).
    for (qsizetype n = from; n < to; ++n) {
        // For from 0 and to 3, lastFirst visits 2, 1, 0, the order in which the rows went in.
        // take() removes the id it gives: if entries 0 and 2 are twins, 2 gets the id and 0 finds
        // nothing and gets 0.
        const qsizetype k = lastFirst ? to - 1 - (n - from) : n;
        (*ids)[k] = added.take(entryIdentity(entries[k]));
    }
    return true;
}

// Stores the whole list or returns false. On PostgreSQL a skipped twin makes it false with `error`
// untouched, though the other rows are in by then, so the caller has to roll back. On SQLite no
// twins are looked for here.
bool JournalRecords::insertAll(const QList<Entry>& entries, QList<qint64>* ids, QSqlError& error) {
    ids->fill(0, entries.size());
    if (engine_ == Engine::Postgres) {
        // 2500 entries go as 0 to 999, 1000 to 1999 and 2000 to 2499.
        for (qsizetype from = 0; from < entries.size(); from += kEntriesPerBatch) {
            if (!insertBatch(entries, from, qMin(from + kEntriesPerBatch, entries.size()), false,
                             ids, error)) {
                return false;
            }
        }
        // One there already (or twice in the list): none are kept.
        return !ids->contains(0);
    }
    QSqlQuery q(db_);
    // Prepared once and bound anew for each entry, which spares SQLite parsing the same text
    // again.
    q.prepare(insertSql(engine_));
    for (qsizetype k = 0; k < entries.size(); ++k) {
        bindEntry(q, entries[k]);
        if (!q.exec()) {
            error = q.lastError();
            return false;
        }
        (*ids)[k] = insertedId(q, engine_);
    }
    return true;
}

bool JournalRecords::insertMissing(const QList<Entry>& entries, QList<qint64>* ids,
                                   Journal::Added* added, const Journal::Progress& progress,
                                   bool* cancelled, QSqlError& error) {
    // Sizes the list as well as clearing it, so `ids` matches `entries` index by index and 0
    // stands for an entry not stored.
    ids->fill(0, entries.size());
    *added = Journal::Added();
    *cancelled = false;
    if (engine_ == Engine::Postgres) {
        // Last to first, a batch at a time; the identity's constraint skips what is there.
        QList<Entry> named = entries;
        // The copy carries the names as they will be stored; otherwise the identity built from the
        // entry would differ from the one the server returns, and a stored entry would be counted
        // as present.
        for (Entry& e : named) {
            e.person = personName(e.person);
        }
        // 2500 entries go as 1500 to 2499, 500 to 1499 and 0 to 499. Storing from the end gives
        // the first entry the highest id, so entries of one moment come out of entries() in the
        // order of this list.
        for (qsizetype to = named.size(); to > 0; to -= kEntriesPerBatch) {
            const qsizetype from = qMax<qsizetype>(0, to - kEntriesPerBatch);
            if (!insertBatch(named, from, to, true, ids, error)) {
                return false;
            }
            const qsizetype done = named.size() - from;
            // Reports after each full thousand: for 2500 entries at 1000 and 2000, not at the end.
            // A false from `progress` stops the work with `*cancelled` set and `error` untouched;
            // the batches already sent are not undone here.
            if (progress && done % kEntriesPerBatch == 0 && !progress(done, named.size())) {
                *cancelled = true;
                return false;
            }
        }
        // An id still 0 was skipped by the server. This count comes last, so a cancelled or failed
        // run on a server leaves both numbers as they were reset.
        for (const qint64 id : *ids) {
            ++(id != 0 ? added->added : added->present);
        }
        return true;
    }
    // The index on (person, taken_utc_ms) finds an entry of that person and moment; the inputs
    // are compared among those few. Entries stored earlier in this transaction are found too.
    QSqlQuery find(db_);
    find.setForwardOnly(true);
    find.prepare(findIdentitySql());
    QSqlQuery insert(db_);
    insert.prepare(insertSql(engine_));
    // From the end, as on the server, so ids grow the same way and of two twins in the list the
    // later one is stored.
    for (qsizetype k = entries.size() - 1; k >= 0; --k) {
        const Entry& entry = entries[k];
        const QString person = personName(entry.person);
        bindIdentity(find, entry, person);
        if (!find.exec()) {
            error = find.lastError();
            return false;
        }
        const bool there = find.next();
        // Closes the read before the insert and leaves the query ready for the next entry's
        // values.
        find.finish();
        if (there) {
            ++added->present;
        } else {
            Entry stored = entry; // its fields are shared, not copied
            stored.person = person;
            bindEntry(insert, stored);
            if (!insert.exec()) {
                error = insert.lastError();
                return false;
            }
            (*ids)[k] = insertedId(insert, engine_);
            ++added->added;
        }
        // Counts the entries looked at, present ones included: with 2500 of them, k = 1500 gives
        // 1000 and the first report.
        const qsizetype done = entries.size() - k;
        if (progress && done % kEntriesPerBatch == 0 && !progress(done, entries.size())) {
            *cancelled = true;
            return false;
        }
    }
    return true;
}

// The person is read first, because once the row is gone its id no longer leads to a name. An
// unknown id gives false with `error` untouched.
bool JournalRecords::remove(qint64 id, QSqlError& error) {
    QString person;
    if (!personOfEntry(id, &person, error)) {
        return false;
    }
    const bool removed = run(QStringLiteral("DELETE FROM entries WHERE id = ?"), {id}, error) == 1;
    // With the person's last entry, their details.
    return removed && run(QStringLiteral("DELETE FROM people WHERE person = ? AND NOT EXISTS"
                                         " (SELECT 1 FROM entries WHERE person = ?)"),
                          {person, person}, error) >= 0;
}

// Twins have to go before the UPDATE, which would otherwise break the identity's uniqueness on the
// server. No entries under `source` gives false without an error.
bool JournalRecords::rename(const QString& source, const QString& target, QSqlError& error) {
    int twins = 0;
    if (engine_ == Engine::Postgres) {
        twins = run(dropTwinsSql(QString()), {source, target}, error);
        if (twins < 0) {
            return false;
        }
    }
    const int renamed = run(QStringLiteral("UPDATE entries SET person = ? WHERE person = ?"),
                            {target, source}, error);
    // Dropped twins count as renamed: 3 entries with 1 twin give 2 + 1, and a source made up of
    // twins alone gives 0 renamed yet still succeeds. The details follow last.
    return renamed >= 0 && renamed + twins > 0 && carryDetails(source, target, error);
}

bool JournalRecords::moveEntry(qint64 id, const QString& target, QSqlError& error) {
    QString source;
    if (!personOfEntry(id, &source, error)) {
        return false;
    }
    // The UPDATE changes nothing but confirms that the entry is still there. Going on would be
    // wrong: the entry would be dropped as its own twin.
    if (source == target) {
        return run(QStringLiteral("UPDATE entries SET person = ? WHERE id = ?"), {target, id},
                   error) == 1;
    }
    // 1 when the entry had a twin and was dropped, 0 when it still has to be moved, -1 on failure.
    // The values follow dropTwinsSql()'s order, with the id between the two names.
    const int twin = engine_ == Engine::Postgres ? run(dropTwinsSql(QStringLiteral("s.id = ? AND")),
                                                       {source, id, target}, error)
                                                 : 0;
    if (twin < 0 || (twin == 0 && run(QStringLiteral("UPDATE entries SET person = ? WHERE id = ?"),
                                      {target, id}, error) != 1)) {
        return false;
    }
    // The person's last entries: their details go with them.
    bool left = false;
    // Asked after the move, so it sees what is left: while `source` still has an entry, the
    // details stay there.
    return hasEntries(source, &left, error) && (left || carryDetails(source, target, error));
}

// Moves the listed entries of `source`, and fails on the first id that is not one of them, putting
// it in `*missing` and leaving `error` alone. Entries moved by then are not moved back here.
bool JournalRecords::moveEntries(const QList<qint64>& ids, const QString& source,
                                 const QString& target, const QList<Journal::DetailsOf>& details,
                                 qint64* missing, QSqlError& error) {
    if (engine_ == Engine::Postgres) {
        // One statement for them all; the ids it did not move are missing.
        QStringList list;
        for (const qint64 id : ids) {
            list << QString::number(id);
        }
        // A PostgreSQL array literal, such as {4,8,15}, bound as one value and cast in the
        // statement; an empty list gives {}, which matches no row.
        const QString array = QLatin1Char('{') + list.join(QLatin1Char(',')) + QLatin1Char('}');
        QSet<qint64> moved;
        // Runs a statement and gathers the ids it returns. Both statements below add to the same
        // set, so a dropped twin counts as moved and is not reported missing.
        const auto each = [&](const QString& sql, const QVariantList& values) {
            QSqlQuery q(db_);
            q.setForwardOnly(true);
            q.prepare(sql);
            for (const QVariant& value : values) {
                q.addBindValue(value);
            }
            if (!q.exec()) {
                error = q.lastError();
                return false;
            }
            while (q.next()) {
                moved.insert(q.value(0).toLongLong());
            }
            return true;
        };
        // Skipped for one and the same name, where each entry would be its own twin. It has to
        // precede the UPDATE, which would run into the unique identity.
        if (source != target &&
            !each(dropTwinsSql(QStringLiteral("s.id = ANY (CAST(? AS bigint[])) AND")),
                  {source, array, target})) {
            return false;
        }
        if (!each(QStringLiteral("UPDATE entries SET person = ? WHERE person = ?"
                                 " AND id = ANY (CAST(? AS bigint[])) RETURNING id"),
                  {target, source, array})) {
            return false;
        }
        for (const qint64 id : ids) {
            if (!moved.contains(id)) {
                *missing = id;
                return false;
            }
        }
    } else {
        QSqlQuery q(db_);
        // Matching the person too makes an id that now belongs to someone else change no row, and
        // so be reported as missing.
        q.prepare(QStringLiteral("UPDATE entries SET person = ? WHERE id = ? AND person = ?"));
        for (const qint64 id : ids) {
            q.bindValue(0, target);
            q.bindValue(1, id);
            q.bindValue(2, source);
            if (!q.exec()) {
                error = q.lastError();
                return false;
            }
            if (q.numRowsAffected() != 1) {
                *missing = id;
                return false;
            }
        }
    }
    // Details given by the caller are written as they are, empty ones removing the person's row,
    // and nothing is carried over from `source`.
    if (!details.isEmpty()) {
        for (const Journal::DetailsOf& d : details) {
            if (!keepDetails(personName(d.person), d.details, error)) {
                return false;
            }
        }
        return true;
    }
    // carryDetails() ends by deleting the source's row, which here would be the target's own.
    if (source == target) {
        return true;
    }
    // The person's last entries: their details go with them.
    bool left = false;
    return hasEntries(source, &left, error) && (left || carryDetails(source, target, error));
}

// Stores an entry again, under its old id if that is free, and leaves in `*id` the id it ended up
// with. If its twin is there already, nothing is stored and the result is false with `error`
// untouched.
bool JournalRecords::putBack(const Entry& entry, const PersonDetails& details, qint64* id,
                             QSqlError& error) {
    const QString person = personName(entry.person);
    QSqlQuery find(db_);
    find.setForwardOnly(true);
    find.prepare(findIdentitySql());
    bindIdentity(find, entry, person);
    if (!find.exec()) {
        error = find.lastError();
        return false;
    }
    if (find.next()) {
        return false;
    }
    find.finish();
    QSqlQuery insert(db_);
    insert.prepare(insertSql(engine_));
    Entry stored = entry;
    stored.person = person;
    bindEntry(insert, stored);
    if (!insert.exec()) {
        error = insert.lastError();
        return false;
    }
    *id = insertedId(insert, engine_);
    insert.finish();
    // Its own id back, while no entry has taken it.
    if (entry.id > 0 && entry.id != *id) {
        // An entry that was 42 and came back as 57 is set to 42 again. If 42 is taken, no row
        // changes and it stays 57, which is no failure.
        const int moved = run(QStringLiteral("UPDATE entries SET id = ? WHERE id = ? AND NOT EXISTS"
                                             " (SELECT 1 FROM entries WHERE id = ?)"),
                              {entry.id, *id, entry.id}, error);
        if (moved < 0) {
            return false;
        }
        *id = moved == 1 ? entry.id : *id;
    }
    if (details.isEmpty()) {
        return true;
    }
    // Details are put back just for a person who has no row; one that is there wins as a whole,
    // unlike in carryDetails(), which fills its empty parts.
    QSqlQuery kept(db_);
    kept.prepare(QStringLiteral("SELECT EXISTS (SELECT 1 FROM people WHERE person = ?)"));
    kept.addBindValue(person);
    if (!kept.exec() || !kept.next()) {
        error = kept.lastError();
        return false;
    }
    const bool has = kept.value(0).toBool();
    kept.finish();
    return has || keepDetails(person, details, error);
}

// Replaces both parts with those given, so an empty part clears the stored one. With both empty
// the row is removed rather than kept blank, and having no row to remove is fine.
bool JournalRecords::keepDetails(const QString& person, const PersonDetails& details,
                                 QSqlError& error) {
    if (details.isEmpty()) {
        return run(QStringLiteral("DELETE FROM people WHERE person = ?"), {person}, error) >= 0;
    }
    const QString birth =
        details.birthDate.isValid() ? details.birthDate.toString(Qt::ISODate) : QString();
    // A null QString would be bound as SQL NULL. Absent parts are stored as '' instead, because
    // carryDetails() and fillDetails() test for = '', which NULL does not satisfy.
    return run(QStringLiteral("INSERT INTO people (person, birth_date, record_number)"
                              " VALUES (?, ?, ?) ON CONFLICT (person) DO UPDATE SET"
                              " birth_date = excluded.birth_date,"
                              " record_number = excluded.record_number"),
               {person, birth.isNull() ? QStringLiteral("") : birth,
                details.recordNumber.isNull() ? QStringLiteral("") : details.recordNumber},
               error) >= 0;
}

// Uses PostgreSQL's json_to_recordset(), so it is for that engine. A person may come once in a
// batch, since the server refuses to update one row twice in an ON CONFLICT DO UPDATE. Names go in
// as given, without personName().
bool JournalRecords::fillDetails(const QList<Journal::DetailsOf>& details, QSqlError& error) {
    // A batch of people in one statement, as one JSON text bound as a parameter; a part kept
    // already stays, and an empty part is no part.
    for (qsizetype from = 0; from < details.size(); from += kEntriesPerBatch) {
        QJsonArray rows;
        for (qsizetype k = from; k < qMin(from + kEntriesPerBatch, details.size()); ++k) {
            const PersonDetails& d = details[k].details;
            if (d.isEmpty()) {
                continue;
            }
            // A null QString becomes an empty JSON string, not a JSON null, so absent parts arrive
            // as '' as in keepDetails().
            rows.append(
                QJsonObject{{QStringLiteral("person"), details[k].person},
                            {QStringLiteral("birth_date"),
                             d.birthDate.isValid() ? d.birthDate.toString(Qt::ISODate) : QString()},
                            {QStringLiteral("record_number"), d.recordNumber}});
        }
        // A batch in which nobody has details sends nothing.
        if (!rows.isEmpty() &&
            run(QStringLiteral(
                    "INSERT INTO people (person, birth_date, record_number)"
                    " SELECT person, birth_date, record_number"
                    " FROM json_to_recordset(CAST(? AS json))"
                    " AS x(person text, birth_date text, record_number text)"
                    " ON CONFLICT (person) DO UPDATE SET"
                    "  birth_date = CASE WHEN people.birth_date = '' THEN excluded.birth_date"
                    "   ELSE people.birth_date END,"
                    "  record_number = CASE WHEN people.record_number = ''"
                    "   THEN excluded.record_number ELSE people.record_number END"),
                {QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))},
                error) < 0) {
            return false;
        }
    }
    return true;
}

// If the target has a birth date but no record number, it keeps its date and takes the source's
// number. A source without a row changes nothing, and that counts as success. The source's row is
// deleted last, after it has been read, so `from` and `to` must be different names.
bool JournalRecords::carryDetails(const QString& from, const QString& to, QSqlError& error) {
    // The target's own details stay; a part they lack is the source's.
    return run(QStringLiteral(
                   "INSERT INTO people (person, birth_date, record_number)"
                   " SELECT ?, birth_date, record_number FROM people WHERE person = ?"
                   " ON CONFLICT (person) DO UPDATE SET"
                   "  birth_date = CASE WHEN people.birth_date = '' THEN excluded.birth_date"
                   "   ELSE people.birth_date END,"
                   "  record_number = CASE WHEN people.record_number = ''"
                   "   THEN excluded.record_number ELSE people.record_number END"),
               {to, from}, error) >= 0 &&
           run(QStringLiteral("DELETE FROM people WHERE person = ?"), {from}, error) >= 0;
}

} // namespace kelvora::journal
