/*
 * Holds text records in one SQLite table and changes them in transactions. Opening judges the file
 * by its header, connects, then asks SQLite for the version and owner marks; the outcome goes into
 * state_, hasTables_ and fresh_, which the reads and begin() go by. Writes and deletions pass
 * through run(), which acts only between begin() and commit() or rollback(). One failed write
 * condemns the whole change, and the caller hears of it from commit(). The reads report no error:
 * they give the default or an empty result.
 */
#include "platform/store/RecordStore.h"

#include "platform/store/SqliteFile.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

namespace kelvora::platform {

namespace {

using namespace std::chrono_literals;

// Enough for another copy's change, which takes milliseconds, on a slow disk.
constexpr std::chrono::milliseconds kDefaultBusyWait = 4s;

// One value for the whole process. It is read when a connection is opened for writing, so a new
// wait does not reach connections already open.
std::chrono::milliseconds& chosenBusyWait() {
    static std::chrono::milliseconds wait = kDefaultBusyWait;
    return wait;
}

// Qt registers connections by name for the whole process, and adding a name that is in use
// replaces the earlier connection. The counter keeps two stores apart: kelvora-records-1,
// kelvora-records-2.
QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("kelvora-records-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// "a\b" and the sections below it, for LIKE with '!' as its escape character.
QString below(const QString& section) {
    QString s = section;
    // The escape character is doubled first; done later, it would also double the '!' put before
    // '%' and '_'. So "a_b" becomes "a!_b\%", which matches "a_b\c" but not "axb\c".
    s.replace(QLatin1Char('!'), QLatin1String("!!"));
    s.replace(QLatin1Char('%'), QLatin1String("!%"));
    s.replace(QLatin1Char('_'), QLatin1String("!_"));
    // The separator before the wildcard keeps out sections that merely begin alike: "a\%" matches
    // "a\b" but not "ab".
    return s + QLatin1String("\\%");
}

} // namespace

// The path is made absolute once, so a later change of the current directory does not lead the
// store to another file.
RecordStore::RecordStore(const QString& path, qint32 applicationId, std::function<Seed()> seed)
    : path_(QFileInfo(path).absoluteFilePath()), applicationId_(applicationId),
      seed_(std::move(seed)), connection_(nextConnectionName()) {
    open();
}

RecordStore::~RecordStore() {
    // Only commit() keeps a change, so one still open here is dropped.
    if (changing_) {
        rollback();
    }
    close();
}

std::chrono::milliseconds RecordStore::busyWait() {
    return chosenBusyWait();
}

void RecordStore::useBusyWait(std::chrono::milliseconds wait) {
    // Zero is kept as given; only a negative wait brings the default back.
    chosenBusyWait() = wait < 0ms ? kDefaultBusyWait : wait;
}

void RecordStore::close() {
    if (db_.isValid()) {
        db_.close();
        // Qt wants no QSqlDatabase object still referring to a connection when it is removed, so
        // db_ lets go of it first.
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
    }
}

// Replaces whatever connection the store had, under the same name. A failed open leaves its SQLite
// code in failure_; a missing driver sets none, which is why begin() has a code of its own to fall
// back on.
bool RecordStore::openConnection(bool readOnly) {
    close();
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    if (!db_.isValid()) {
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
        return false;
    }
    readOnlyConnection_ = readOnly;
    if (!readOnly) {
        db_.setDatabaseName(path_);
        QSqlError error;
        if (openForWriting(db_, static_cast<int>(busyWait().count()), &error)) {
            return true;
        }
        failure_ = sqliteCode(error);
        return false;
    }
    // A file the user may read but not write (or in a folder they may not write): read as it
    // is. Without a log beside it SQLite reads it only when told that nothing changes it.
    const bool logPending = QFileInfo(path_ + QLatin1String("-wal")).size() > 0;
    // With immutable=1 SQLite ignores the log, and records committed there but not yet copied into
    // the main file would be missed. A log with content therefore needs the plain read-only open.
    if (logPending) {
        db_.setDatabaseName(path_);
        db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    } else {
        // The encoding keeps characters of the path from being taken for URI syntax: a '?' in a
        // folder name becomes %3F, and only the one added here starts the options.
        db_.setDatabaseName(QUrl::fromLocalFile(path_).toString(QUrl::FullyEncoded) +
                            QLatin1String("?immutable=1"));
        db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    }
    if (db_.open()) {
        return true;
    }
    failure_ = sqliteCode(db_.lastError());
    close();
    return false;
}

void RecordStore::open() {
    state_ = State::Ok;
    const QFileInfo info(path_);
    switch (judgeFile(path_, applicationId_, kSchemaVersion)) {
    case FileVerdict::Missing:
        fresh_ = true;
        if (seed_) {
            // The seed's result takes the place of the seed function, so ensureSchema() later
            // writes the records as they were read at opening, even if the first change comes much
            // later.
            seed_ = [seed = seed_()] { return seed; }; // read once
        }
        if (!seed_ || seed_().records.isEmpty() || !createFile()) {
            // Nothing to keep yet: the file is made by the first change.
            return;
        }
        break;
    case FileVerdict::Foreign:
        state_ = State::Damaged;
        return;
    case FileVerdict::Newer:
        state_ = State::Newer;
        return;
    case FileVerdict::Unreadable:
        state_ = State::Unreadable;
        return;
    case FileVerdict::Ours:
        break;
    }

    const QFileInfo file(path_); // as it is now, made just now or not
    // The folder counts too, since SQLite makes the -wal and -shm files beside the database. If
    // opening for writing fails although both look writable, a read-only connection is tried next.
    const bool writable = QFileInfo(file.absolutePath()).isWritable() && file.isWritable();
    if (!openConnection(!writable) && !(writable && openConnection(true))) {
        // The distinction decides the file's fate: begin() moves a Damaged file aside, but tries
        // an Unreadable one again where it is.
        state_ = failure_ == sqlite::kCorrupt || failure_ == sqlite::kNotADatabase
                     ? State::Damaged
                     : State::Unreadable;
        return;
    }
    // What the file and its log hold together.
    QSqlQuery q(db_);
    int version = 0;
    int id = 0;
    int objects = 0;
    // Each comma expression stores a value and yields true, so a version, id or count of 0 does
    // not break the chain as a failure would.
    const bool read = q.exec(QStringLiteral("PRAGMA user_version")) && q.next() &&
                      ((version = q.value(0).toInt()), true) &&
                      q.exec(QStringLiteral("PRAGMA application_id")) && q.next() &&
                      ((id = q.value(0).toInt()), true) &&
                      q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) && q.next() &&
                      ((objects = q.value(0).toInt()), true);
    q.finish();
    if (!read) {
        failure_ = sqliteCode(q.lastError());
        // A lock held by another connection passes, so it must not count as damage, or the next
        // begin() would move a sound file aside.
        state_ = failure_ == sqlite::kBusy || failure_ == sqlite::kLocked ? State::Unreadable
                                                                          : State::Damaged;
        close();
        return;
    }
    if (id == 0 && version == 0 && objects == 0) {
        // Nothing committed yet: made just now, here or by another copy of the program, or
        // left empty by one that was ended before its first change.
        fresh_ = true;
        if (writable) {
            // The tables and the seed at once, so that the first reads find them.
            if (begin()) {
                commit();
            }
        }
        return;
    }
    // A sound database of another owner is treated like a damaged one, so nothing is written into
    // it. This includes one with id 0 and version 0 that already has tables, since the test above
    // needs all three numbers to be 0.
    if (id != applicationId_) {
        state_ = State::Damaged;
        close();
        return;
    }
    if (version > kSchemaVersion) {
        state_ = State::Newer;
        close();
        return;
    }
    hasTables_ = true;
    fresh_ = false;
}

bool RecordStore::createFile() {
    const QFileInfo info(path_);
    if (!makePrivatePath(info.absolutePath())) {
        failure_ = sqlite::kCantOpen;
        return false;
    }
    // If creation fails but the file is there now, something else made it in between, and that
    // serves as well.
    if (!createPrivateFile(path_) && !QFileInfo::exists(path_)) {
        failure_ =
            QFileInfo(info.absolutePath()).isWritable() ? sqlite::kCantOpen : sqlite::kReadOnly;
        return false;
    }
    return true;
}

// Runs under the write lock taken by begin(), so no other copy can make the tables between the
// version check and their creation. A version other than 0 is the sign that the tables exist; it
// is set in the same transaction, so the two appear together.
bool RecordStore::ensureSchema(bool seedIt) {
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        failure_ = sqliteCode(q.lastError());
        return false;
    }
    if (q.value(0).toInt() != 0) {
        hasTables_ = true; // another copy made them meanwhile
        return true;
    }
    q.finish();
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS records ("
                               " section TEXT NOT NULL,"
                               " key TEXT NOT NULL,"
                               " value TEXT NOT NULL,"
                               " PRIMARY KEY (section, key)) WITHOUT ROWID")) ||
        !q.exec(QStringLiteral("PRAGMA application_id = %1").arg(applicationId_)) ||
        !q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion))) {
        failure_ = sqliteCode(q.lastError());
        return false;
    }
    if (seedIt && seed_) {
        const Seed seed = seed_();
        // Records from a store that was only partly read are still written; readable() then turns
        // false and problemFile() names the source instead of this file.
        seedWhole_ = seed.whole;
        seedSource_ = seed.source;
        QSqlQuery insert(db_);
        insert.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO records (section, key, value) VALUES (?, ?, ?)"));
        for (const Record& r : seed.records) {
            insert.bindValue(0, r.section);
            insert.bindValue(1, r.key);
            insert.bindValue(2, r.value);
            if (!insert.exec()) {
                failure_ = sqliteCode(insert.lastError());
                return false;
            }
        }
    }
    hasTables_ = true;
    return true;
}

bool RecordStore::begin() {
    problem_ = Problem::None;
    failure_ = 0;
    damagedCopy_.clear();
    // Changes do not nest: a begin() inside an open change joins it, and the first commit() or
    // rollback() ends it for both.
    if (changing_) {
        return true;
    }
    bool seedIt = fresh_;
    if (state_ == State::Newer) {
        fail(Problem::Newer, 0);
        return false;
    }
    if (state_ == State::Damaged) {
        // The damaged file is kept as it is; an empty store takes its place.
        close();
        const QString kept = keepAside(path_, QStringLiteral("damaged"));
        if (kept.isEmpty() || !createPrivateFile(path_)) {
            fail(Problem::Damaged, 0);
            return false;
        }
        // Holds until the next begin() clears it, so a caller that wants to tell the user must ask
        // before starting another change.
        damagedCopy_ = kept;
        state_ = State::Ok;
        hasTables_ = false;
        seedIt = false; // what the earlier store held went into the damaged file long ago
    }
    // A file that could not be read at opening but can be now goes on to a new connection attempt
    // below.
    if (state_ == State::Unreadable && !QFileInfo(path_).isReadable()) {
        fail(Problem::Unwritable, sqlite::kPerm);
        return false;
    }
    if (!QFileInfo::exists(path_) && !createFile()) {
        fail(Problem::Unwritable, failure_);
        return false;
    }
    // A read-only connection from opening is replaced here, as the file may have become writable
    // since.
    if (!db_.isOpen() || readOnlyConnection_) {
        if (!openConnection(false)) {
            fail(Problem::Unwritable, failure_ ? failure_ : sqlite::kCantOpen);
            return false;
        }
        state_ = State::Ok;
    }
    QSqlQuery q(db_);
    // IMMEDIATE takes the write lock now, so the wait for another copy happens here and not at
    // some later write. What is read after it cannot be overtaken by another writer before the
    // commit.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        const int code = sqliteCode(q.lastError());
        fail(code == sqlite::kBusy || code == sqlite::kLocked ? Problem::Busy : Problem::Unwritable,
             code);
        return false;
    }
    // Set before the tables are made, because rollback() does nothing while it is false.
    changing_ = true;
    changeFailed_ = false;
    if (!ensureSchema(seedIt)) {
        const int code = failure_;
        rollback();
        fail(Problem::Unwritable, code);
        return false;
    }
    fresh_ = false;
    return true;
}

// Without an open change the answer is that of the last begin(). If begin() failed with Busy and
// the caller wrote on regardless, run() ignored the writes and commit() returns false with Busy
// still in problem().
bool RecordStore::commit() {
    if (!changing_) {
        return problem_ == Problem::None;
    }
    if (changeFailed_) {
        const int code = failure_;
        rollback();
        fail(Problem::Unwritable, code);
        return false;
    }
    QSqlQuery q(db_);
    // A COMMIT that fails can leave the transaction open, so it is rolled back; otherwise the next
    // BEGIN would fail.
    if (!q.exec(QStringLiteral("COMMIT"))) {
        const int code = sqliteCode(q.lastError());
        q.finish();
        rollback();
        fail(code == sqlite::kBusy || code == sqlite::kLocked ? Problem::Busy : Problem::Unwritable,
             code);
        return false;
    }
    changing_ = false;
    return true;
}

void RecordStore::rollback() {
    if (!changing_) {
        return;
    }
    changing_ = false;
    QSqlQuery q(db_);
    // SQLite may have rolled back already (a full disk ends the transaction itself).
    q.exec(QStringLiteral("ROLLBACK"));
}

void RecordStore::fail(Problem problem, int code) {
    problem_ = problem;
    failure_ = refinedCode(code, path_);
}

// Values are bound by position, one for each '?'. After a first failure later statements are
// skipped, so failure_ keeps the first cause: if the second of three writes fails, the third is
// not tried and commit() keeps none.
bool RecordStore::run(const QString& sql, const QVariantList& values) {
    if (!changing_ || changeFailed_) {
        return false;
    }
    QSqlQuery q(db_);
    q.prepare(sql);
    for (int i = 0; i < values.size(); ++i) {
        q.bindValue(i, values[i]);
    }
    if (!q.exec()) {
        // The change is refused as a whole at commit().
        changeFailed_ = true;
        failure_ = sqliteCode(q.lastError());
        return false;
    }
    return true;
}

// A stored empty text is returned as it is; the default stands in only for a missing row or a
// failed read. Inside a change this sees the change's own writes, being on the same connection.
QString RecordStore::GetSetting(const QString& section, const QString& key,
                                const QString& defaultValue) const {
    if (state_ != State::Ok || !db_.isOpen() || !hasTables_) {
        return defaultValue;
    }
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("SELECT value FROM records WHERE section = ? AND key = ?"));
    q.bindValue(0, section);
    q.bindValue(1, key);
    if (q.exec() && q.next()) {
        return q.value(0).toString();
    }
    return defaultValue;
}

void RecordStore::SaveSetting(const QString& section, const QString& key, const QString& value) {
    run(QStringLiteral("INSERT OR REPLACE INTO records (section, key, value) VALUES (?, ?, ?)"),
        {section, key, value});
}

void RecordStore::DeleteSetting(const QString& section, const QString& key) {
    run(QStringLiteral("DELETE FROM records WHERE section = ? AND key = ?"), {section, key});
}

void RecordStore::DeleteSection(const QString& section) {
    run(QStringLiteral("DELETE FROM records WHERE section = ? OR section LIKE ? ESCAPE '!'"),
        {section, below(section)});
}

// Lists only keys directly in the section: those of "a\b" do not appear under "a".
QStringList RecordStore::keys(const QString& section) const {
    QStringList list;
    if (state_ != State::Ok || !db_.isOpen() || !hasTables_) {
        return list;
    }
    QSqlQuery q(db_);
    // Forward-only spares Qt from caching rows already passed; it has to be set before the query
    // runs.
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT key FROM records WHERE section = ? ORDER BY key"));
    q.bindValue(0, section);
    if (q.exec()) {
        while (q.next()) {
            list << q.value(0).toString();
        }
    }
    return list;
}

QHash<QString, QString> RecordStore::values(const QString& section) const {
    QHash<QString, QString> found;
    if (state_ != State::Ok || !db_.isOpen() || !hasTables_) {
        return found;
    }
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT key, value FROM records WHERE section = ?"));
    q.bindValue(0, section);
    if (q.exec()) {
        while (q.next()) {
            // The primary key allows a key once per section, so no entry overwrites another.
            found.insert(q.value(0).toString(), q.value(1).toString());
        }
    }
    return found;
}

} // namespace kelvora::platform
