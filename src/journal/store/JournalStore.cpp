#include "journal/store/JournalStore.h"

#include "journal/store/JournalCopies.h"
#include "journal/store/JournalRecords.h"
#include "journal/store/JournalSchema.h"
#include "platform/Identity.h"
#include "platform/store/SqliteFile.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTimeZone>
#include <QUrl>
#include <QVariant>

#include <algorithm>

namespace kelvora::journal {

namespace {

// The organisation folder the program's data lives under, as the profiles' store is named.
constexpr const char* kOrganisation = platform::kOrganisationName;
constexpr char kFileName[] = "journal.sqlite";

constexpr qint32 kApplicationId = kJournalApplicationId;

// SQLite's primary result codes that the user is told about.
constexpr int kSqlitePerm = platform::sqlite::kPerm;
constexpr int kSqliteBusy = platform::sqlite::kBusy;
constexpr int kSqliteLocked = platform::sqlite::kLocked;
constexpr int kSqliteReadOnly = platform::sqlite::kReadOnly;
constexpr int kSqliteIoErr = platform::sqlite::kIoErr;
constexpr int kSqliteCorrupt = platform::sqlite::kCorrupt; // these two: not a sound database
constexpr int kSqliteFull = platform::sqlite::kFull;
constexpr int kSqliteCantOpen = platform::sqlite::kCantOpen;
constexpr int kSqliteNotADatabase = platform::sqlite::kNotADatabase;
// Our own failures, beside SQLite's codes.
constexpr int kUnknown = -1;
constexpr int kNotOpen = -2;
constexpr int kNoFolder = -3;
constexpr int kNoSuchEntry = -4;
constexpr int kNoDriver = -5;
constexpr int kNoTime = -6;
constexpr int kUnclosedReadOnly = -7; // a log to read, and no index for it can be made
constexpr int kBlankName = -8;
constexpr int kBadCopy = -9;     // a copy to restore that is not a sound journal of ours
constexpr int kCopyFailed = -10; // the copy the journal takes of itself could not be made
constexpr int kCancelled = -11;
constexpr int kEntryThere = -12; // an entry to put back is in the journal already

ReadOnlyOpenScript* readOnlyOpenScript = nullptr;

QString& folderOverride() {
    static QString folder;
    return folder;
}

QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("kelvora-journal-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

using platform::makePrivatePath;
using platform::sqliteCode;
using platform::syncToDisk;
using Header = platform::SqliteHeader;

Header readHeader(const QString& path) {
    return platform::readSqliteHeader(path);
}

using platform::asideName;

// Why writing `file` failed: the disk is full when the system says so, or when it has less
// room left than the `unwritten` bytes the write still had to place; otherwise an error of the
// disk.
int writeFailure(const QFileDevice& file, const QString& path, qint64 unwritten) {
    if (file.error() == QFileDevice::ResourceError) {
        return kSqliteFull;
    }
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < unwritten) {
        return kSqliteFull;
    }
    return kSqliteIoErr;
}

// Copies `from` to `to` (a new file, private to the user) and makes it durable. 0 when it is
// on disk; otherwise what failed (kSqliteFull, kSqliteIoErr), and nothing left at `to`.
int copyFileDurably(const QString& from, const QString& to) {
    QFile source(from);
    QFile target(to);
    if (!source.open(QIODevice::ReadOnly)) {
        return kSqliteIoErr;
    }
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        return writeFailure(target, to, 0);
    }
    int failure = 0;
    while (failure == 0 && !source.atEnd()) {
        const QByteArray block = source.read(1 << 20);
        const qint64 written = block.isEmpty() ? -1 : target.write(block);
        if (written != block.size()) {
            failure = block.isEmpty() ? kSqliteIoErr
                                      : writeFailure(target, to, block.size() - qMax(written, 0));
        }
    }
    if (failure == 0 && !target.flush()) {
        failure = writeFailure(target, to, qMax<qint64>(target.bytesToWrite(), 1));
    }
    target.close();
    if (failure != 0) {
        QFile::remove(to);
        return failure;
    }
    syncToDisk(to);
    return 0;
}

} // namespace

ReadOnlyOpenScript::ReadOnlyOpenScript(std::function<void(int opening)> beforeOpening)
    : beforeOpening_(std::move(beforeOpening)), previous_(readOnlyOpenScript) {
    readOnlyOpenScript = this;
}

ReadOnlyOpenScript::~ReadOnlyOpenScript() {
    readOnlyOpenScript = previous_;
}

void JournalStore::useFolder(const QString& folder) {
    folderOverride() = folder;
}

QString JournalStore::defaultPath() {
    if (!folderOverride().isEmpty()) {
        return QDir(folderOverride()).filePath(QString::fromLatin1(kFileName));
    }
    // AppDataLocation as it reads with the organisation name set: <data>/<organisation>/<app>.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QString::fromLatin1(kOrganisation) + QLatin1Char('/') +
                               QString::fromLatin1(platform::kApplicationTitle) + QLatin1Char('/') +
                               QString::fromLatin1(kFileName));
}

int JournalStore::schemaVersion() {
    return static_cast<int>(migrationSteps().size());
}

JournalStore::JournalStore(const QString& path)
    : path_(QFileInfo(path).absoluteFilePath()), connection_(nextConnectionName()) {
    open();
}

JournalStore::~JournalStore() {
    close();
}

void JournalStore::close() {
    if (db_.isValid()) {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
    }
}

void JournalStore::noteFailure(const QSqlError& error) const {
    lastError_ = error.text();
    const int code = sqliteCode(error);
    failure_ = code;
    if (code == kSqliteCorrupt || code == kSqliteNotADatabase) {
        // Found damaged while in use: from now on the file is left as it is (the connection
        // stays open until the store closes, and nothing more is read or written).
        state_ = State::Damaged;
    }
}

bool JournalStore::exec(const QString& sql) {
    QSqlQuery q(db_);
    if (!q.exec(sql)) {
        noteFailure(q.lastError());
        return false;
    }
    return true;
}

void JournalStore::setReadingConnection() const {
    if (readOnly_ && QFileInfo(path_ + QLatin1String("-wal")).size() <= 0) {
        // Where the log's index cannot be made beside the file, SQLite reads a file that
        // has no log only when told nothing changes it while it is open.
        db_.setDatabaseName(QUrl::fromLocalFile(path_).toString(QUrl::FullyEncoded) +
                            QLatin1String("?immutable=1"));
        db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    } else {
        db_.setDatabaseName(path_);
        db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    }
}

bool JournalStore::reopenToRead() const {
    if (readOnlyOpenScript) {
        ++readOnlyOpenScript->openings_;
        if (readOnlyOpenScript->beforeOpening_) {
            readOnlyOpenScript->beforeOpening_(readOnlyOpenScript->openings_);
        }
    }
    db_.close();
    setReadingConnection();
    if (!db_.open()) {
        return false;
    }
    // Still a journal of this program that this version reads.
    QSqlQuery q(db_);
    return q.exec(QStringLiteral("PRAGMA application_id")) && q.next() &&
           q.value(0).toInt() == kApplicationId && q.exec(QStringLiteral("PRAGMA user_version")) &&
           q.next() && q.value(0).toInt() <= schemaVersion();
}

bool JournalStore::read(const std::function<QSqlError()>& query) const {
    QSqlError error = query();
    const int code = sqliteCode(error);
    if (error.isValid() && readOnly_ && state_ == State::Ok &&
        (code == kSqliteCorrupt || code == kSqliteNotADatabase) && reopenToRead()) {
        // See open(): read once more before the journal is judged damaged.
        error = query();
    }
    if (error.isValid()) {
        noteFailure(error);
        return false;
    }
    return true;
}

void JournalStore::open() {
    openOnce();
    if (readOnly_ && state_ == State::Damaged) {
        // A journal this program may not write may be written by another (a shared folder
        // another computer writes), and SQLite, told that nothing changes the file while it
        // reads it, may find it damaged while it changes: it is opened once more before it is
        // judged.
        openOnce();
    }
}

void JournalStore::openOnce() {
    close();
    state_ = State::Unavailable;
    readOnly_ = false;
    lastError_.clear();
    failure_ = 0;
    const QFileInfo info(path_);
    if (!makePrivatePath(info.absolutePath())) {
        lastError_ = QStringLiteral("cannot create the folder %1").arg(info.absolutePath());
        failure_ = kNoFolder;
        return;
    }
    const bool writable = QFileInfo(info.absolutePath()).isWritable() &&
                          (!QFileInfo::exists(path_) || QFileInfo(path_).isWritable());
    readOnly_ = !writable;
    if (readOnly_ && readOnlyOpenScript) {
        ++readOnlyOpenScript->openings_;
        if (readOnlyOpenScript->beforeOpening_) {
            readOnlyOpenScript->beforeOpening_(readOnlyOpenScript->openings_);
        }
    }

    int version = 0;
    bool headerOurs = false; // the file's own header names it our journal
    if (!info.exists() || info.size() == 0) {
        // A new journal. The file is made here, private to the user, before SQLite opens it:
        // SQLite gives its -wal and -shm files the same permissions.
        QFile f(path_);
        if (!info.exists()) {
            if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
                lastError_ = f.errorString();
                failure_ = writable ? kSqliteCantOpen : kSqliteReadOnly;
                return;
            }
            f.close();
            syncToDisk(path_);
        } else if (!f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            lastError_ = f.errorString();
            failure_ = writable ? kSqlitePerm : kSqliteReadOnly;
            return;
        }
    } else {
        // The header alone judges a file when no write-ahead log is beside it; with one,
        // the log may hold newer pages, and SQLite is asked below.
        const Header header = readHeader(path_);
        headerOurs = header.sqlite && header.applicationId == kApplicationId;
        const bool logPending = QFileInfo(path_ + QLatin1String("-wal")).size() > 0;
        if (!header.sqlite || (!logPending && header.applicationId != kApplicationId)) {
            if (!QFileInfo(path_).isReadable()) {
                lastError_ = QStringLiteral("cannot read %1").arg(path_);
                failure_ = kSqlitePerm;
                return;
            }
            lastError_ = QStringLiteral("%1 is not a journal of this program").arg(path_);
            state_ = State::Damaged;
            return;
        }
        if (!logPending && header.userVersion > schemaVersion()) {
            lastError_ = QStringLiteral("%1 has schema version %2, this program knows %3")
                             .arg(path_)
                             .arg(header.userVersion)
                             .arg(schemaVersion());
            state_ = State::Newer;
            return;
        }
    }

    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    if (!db_.isValid()) {
        lastError_ = QStringLiteral("Qt's SQLite driver (QSQLITE) is not installed");
        failure_ = kNoDriver;
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
        return;
    }
    // Judged first through a connection that cannot write: closing it never checkpoints a
    // log into a file that turns out not to be ours to change.
    setReadingConnection();
    if (!db_.open()) {
        noteFailure(db_.lastError());
        if (!writable) {
            failure_ = kUnclosedReadOnly;
        }
        close();
        return;
    }
    {
        // What the file and its log hold together.
        int applicationId = 0;
        int objects = 0;
        QSqlError failed;
        const auto judge = [&] {
            QSqlQuery q(db_);
            const bool read = q.exec(QStringLiteral("PRAGMA user_version")) && q.next() &&
                              ((version = q.value(0).toInt()), true) &&
                              q.exec(QStringLiteral("PRAGMA application_id")) && q.next() &&
                              ((applicationId = q.value(0).toInt()), true) &&
                              q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) &&
                              q.next() && ((objects = q.value(0).toInt()), true);
            failed = q.lastError();
            return read;
        };
        bool read = judge();
        if (!read && sqliteCode(failed) == kSqliteReadOnly && writable && headerOurs) {
            // A log whose index must be rebuilt first (the program ended while it wrote),
            // which a connection that cannot write cannot do. The file's header names it
            // ours, so SQLite may recover it as any connection that writes would.
            db_.close();
            db_.setDatabaseName(path_);
            db_.setConnectOptions(QString());
            read = db_.open() && judge();
            if (!db_.isOpen()) {
                failed = db_.lastError();
            }
        }
        if (!read) {
            noteFailure(failed);
        } else if (applicationId != kApplicationId &&
                   !(applicationId == 0 && version == 0 && objects == 0)) {
            // Neither ours nor a new file that nothing has been committed to yet.
            lastError_ = QStringLiteral("%1 is not a journal of this program").arg(path_);
            state_ = State::Damaged;
        }
    }
    if (!lastError_.isEmpty()) {
        close();
        return;
    }
    if (version > schemaVersion()) {
        lastError_ = QStringLiteral("%1 has schema version %2, this program knows %3")
                         .arg(path_)
                         .arg(version)
                         .arg(schemaVersion());
        state_ = State::Newer;
        close();
        return;
    }
    if (!writable) {
        // Ours, but neither the file nor its folder may be written: it is read through the
        // connection that cannot write, and every change is refused.
        state_ = State::Ok;
        lastError_ = QStringLiteral("%1 or its folder is read-only").arg(path_);
        failure_ = kSqliteReadOnly;
        return;
    }
    // Ours: opened again for writing.
    db_.close();
    db_.setDatabaseName(path_);
    db_.setConnectOptions(QString());
    if (!db_.open()) {
        noteFailure(db_.lastError());
        close();
        return;
    }
    {
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
            noteFailure(q.lastError());
        } else if (!q.next() ||
                   q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
            lastError_ = QStringLiteral("the journal cannot use a write-ahead log");
            failure_ = kSqliteCantOpen;
        }
    }
    if (!lastError_.isEmpty()) {
        close();
        return;
    }
    // Every commit waits until the log is on the disk; deleted entries are overwritten.
    if (!exec(QStringLiteral("PRAGMA synchronous=FULL")) ||
        !exec(QStringLiteral("PRAGMA secure_delete=ON"))) {
        close();
        return;
    }
    if (!migrate(version)) {
        if (state_ != State::Damaged) {
            state_ = State::Unavailable;
        }
        close();
        return;
    }
    state_ = State::Ok;
}

bool JournalStore::migrate(int from) {
    const QList<MigrationStep>& steps = migrationSteps();
    if (from > 0 && from < steps.size()) {
        // The journal as this version found it, kept before its schema changes.
        QString error;
        bool diskFull = false;
        if (writeCopy(db_, path_, CopyKind::BeforeUpgrade, CopyClock::now(), &error, &diskFull)
                .isEmpty()) {
            lastError_ = error;
            failure_ = diskFull ? kSqliteFull : kCopyFailed;
            return false;
        }
    }
    for (int v = from; v < steps.size(); ++v) {
        if (!db_.transaction()) {
            noteFailure(db_.lastError());
            return false;
        }
        bool ok = true;
        for (const QString& sql : steps[v].sql) {
            ok = ok && exec(sql);
        }
        if (ok && steps[v].code) {
            QSqlError error;
            ok = steps[v].code(db_, error);
            if (!ok) {
                noteFailure(error);
            }
        }
        ok = ok && exec(QStringLiteral("PRAGMA user_version = %1").arg(v + 1));
        if (!ok || !db_.commit()) {
            if (ok) {
                noteFailure(db_.lastError());
            }
            if (db_.isValid()) {
                db_.rollback();
            }
            return false;
        }
    }
    return true;
}

QStringList JournalStore::people() const {
    QStringList names;
    if (state_ != State::Ok) {
        return names;
    }
    const JournalRecords records(db_, JournalRecords::Engine::Sqlite);
    read([&records, &names] { return records.people(&names); });
    return names;
}

QList<Entry> JournalStore::entries(const QString& person) const {
    QList<Entry> list;
    if (state_ != State::Ok) {
        return list;
    }
    const JournalRecords records(db_, JournalRecords::Engine::Sqlite);
    read([&records, &list, &person] { return records.entries(person, &list); });
    return list;
}

bool JournalStore::add(Entry& entry) {
    QList<Entry> one{entry};
    if (!addAll(one)) {
        return false;
    }
    entry.id = one.front().id;
    entry.person = one.front().person;
    return true;
}

bool JournalStore::addAll(QList<Entry>& entries) {
    if (!writableNow()) {
        return false;
    }
    for (Entry& entry : entries) {
        if (!entry.takenUtc.isValid()) {
            lastError_ = QStringLiteral("an entry has no time");
            failure_ = kNoTime;
            return false;
        }
        if (personName(entry.person).isEmpty()) {
            lastError_ = QStringLiteral("an entry has a blank name");
            failure_ = kBlankName;
            return false;
        }
    }
    for (Entry& entry : entries) {
        entry.person = personName(entry.person);
    }
    QList<qint64> ids;
    const Transaction done = transact([&](QSqlError& error) {
        return JournalRecords(db_, JournalRecords::Engine::Sqlite).insertAll(entries, &ids, error);
    });
    if (done != Transaction::Committed) {
        return false;
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        entries[i].id = ids[i];
    }
    return true;
}

bool JournalStore::addMissing(QList<Entry>& entries, Added* count, const Progress& progress) {
    if (!writableNow()) {
        return false;
    }
    for (const Entry& entry : entries) {
        if (!entry.takenUtc.isValid()) {
            lastError_ = QStringLiteral("an entry has no time");
            failure_ = kNoTime;
            return false;
        }
        if (personName(entry.person).isEmpty()) {
            lastError_ = QStringLiteral("an entry has a blank name");
            failure_ = kBlankName;
            return false;
        }
    }
    QList<qint64> ids;
    Added added;
    bool cancelled = false;
    const Transaction done = transact([&](QSqlError& error) {
        return JournalRecords(db_, JournalRecords::Engine::Sqlite)
            .insertMissing(entries, &ids, &added, progress, &cancelled, error);
    });
    if (cancelled) {
        lastError_ = QStringLiteral("cancelled");
        failure_ = kCancelled;
        return false;
    }
    if (done != Transaction::Committed) {
        return false;
    }
    for (qsizetype k = 0; k < entries.size(); ++k) {
        entries[k].id = ids[k];
        if (ids[k] != 0) {
            entries[k].person = personName(entries[k].person);
        }
    }
    if (count) {
        *count = added;
    }
    return true;
}

bool JournalStore::remove(qint64 id) {
    const Transaction done = transact([&](QSqlError& error) {
        return JournalRecords(db_, JournalRecords::Engine::Sqlite).remove(id, error);
    });
    if (done == Transaction::NothingDone) {
        lastError_ = QStringLiteral("no entry %1").arg(id);
        failure_ = kNoSuchEntry;
    }
    return done == Transaction::Committed;
}

bool JournalStore::rename(const QString& from, const QString& to) {
    const QString source = personName(from);
    const QString target = personName(to);
    if (target.isEmpty()) {
        lastError_ = QStringLiteral("a person's name cannot be blank");
        failure_ = kBlankName;
        return false;
    }
    if (state_ == State::Ok && source == target) {
        return true;
    }
    const Transaction done = transact([&](QSqlError& error) {
        return JournalRecords(db_, JournalRecords::Engine::Sqlite).rename(source, target, error);
    });
    if (done == Transaction::NothingDone) {
        lastError_ = QStringLiteral("no entries for %1").arg(source);
        failure_ = kNoSuchEntry;
    }
    return done == Transaction::Committed;
}

bool JournalStore::moveEntry(qint64 id, const QString& person) {
    const QString target = personName(person);
    if (target.isEmpty()) {
        lastError_ = QStringLiteral("a person's name cannot be blank");
        failure_ = kBlankName;
        return false;
    }
    const Transaction done = transact([&](QSqlError& error) {
        return JournalRecords(db_, JournalRecords::Engine::Sqlite).moveEntry(id, target, error);
    });
    if (done == Transaction::NothingDone) {
        lastError_ = QStringLiteral("no entry %1").arg(id);
        failure_ = kNoSuchEntry;
    }
    return done == Transaction::Committed;
}

PersonDetails JournalStore::details(const QString& person) const {
    PersonDetails d;
    if (state_ != State::Ok) {
        return d;
    }
    const JournalRecords records(db_, JournalRecords::Engine::Sqlite);
    read([&records, &d, &person] { return records.details(person, &d); });
    return d;
}

bool JournalStore::setDetails(const QString& person, const PersonDetails& details) {
    const QString name = personName(person);
    if (name.isEmpty()) {
        lastError_ = QStringLiteral("a person's name cannot be blank");
        failure_ = kBlankName;
        return false;
    }
    return transact([&](QSqlError& error) {
               return JournalRecords(db_, JournalRecords::Engine::Sqlite)
                   .keepDetails(name, details, error);
           }) == Transaction::Committed;
}

JournalStore::Transaction
JournalStore::transact(const std::function<bool(QSqlError& error)>& work) {
    if (!writableNow()) {
        return Transaction::Failed;
    }
    if (!db_.transaction()) {
        noteFailure(db_.lastError());
        return Transaction::Failed;
    }
    QSqlError error;
    if (!work(error)) {
        db_.rollback();
        if (!error.isValid()) {
            return Transaction::NothingDone;
        }
        noteFailure(error);
        return Transaction::Failed;
    }
    if (!db_.commit()) {
        const QSqlError failed = db_.lastError();
        db_.rollback();
        noteFailure(failed);
        return Transaction::Failed;
    }
    return Transaction::Committed;
}

bool JournalStore::moveEntries(const QList<qint64>& ids, const QString& from, const QString& to,
                               const QList<DetailsOf>& details) {
    const QString source = personName(from);
    const QString target = personName(to);
    if (target.isEmpty()) {
        lastError_ = QStringLiteral("a person's name cannot be blank");
        failure_ = kBlankName;
        return false;
    }
    qint64 missing = 0;
    const Transaction done = transact([&](QSqlError& error) {
        return JournalRecords(db_, JournalRecords::Engine::Sqlite)
            .moveEntries(ids, source, target, details, &missing, error);
    });
    if (done == Transaction::NothingDone) {
        lastError_ = QStringLiteral("no entry %1 of %2").arg(missing).arg(source);
        failure_ = kNoSuchEntry;
    }
    return done == Transaction::Committed;
}

bool JournalStore::putBack(Entry& entry, const PersonDetails& details) {
    if (!entry.takenUtc.isValid()) {
        lastError_ = QStringLiteral("an entry has no time");
        failure_ = kNoTime;
        return false;
    }
    const QString person = personName(entry.person);
    if (person.isEmpty()) {
        lastError_ = QStringLiteral("an entry has a blank name");
        failure_ = kBlankName;
        return false;
    }
    qint64 id = 0;
    const Transaction done = transact([&](QSqlError& error) {
        return JournalRecords(db_, JournalRecords::Engine::Sqlite)
            .putBack(entry, details, &id, error);
    });
    if (done == Transaction::NothingDone) {
        lastError_ = QStringLiteral("the entry is there already");
        failure_ = kEntryThere;
        return false;
    }
    if (done != Transaction::Committed) {
        return false;
    }
    entry.id = id;
    entry.person = person;
    return true;
}

QString JournalStore::title() const {
    return QFileInfo(path_).fileName();
}

Journal::Cause JournalStore::cause() const {
    switch (failure_) {
    case 0:
        return Cause::None;
    case kNoDriver:
        return Cause::NoDriver;
    default:
        return Cause::Other;
    }
}

bool JournalStore::entryMissing() const {
    return failure_ == kNoSuchEntry;
}

bool JournalStore::entryPresent() const {
    return failure_ == kEntryThere;
}

bool JournalStore::writableNow() const {
    if (state_ != State::Ok) {
        lastError_ = QStringLiteral("the journal is not open");
        failure_ = kNotOpen;
        return false;
    }
    if (readOnly_) {
        lastError_ = QStringLiteral("%1 or its folder is read-only").arg(path_);
        failure_ = kSqliteReadOnly;
        return false;
    }
    return true;
}

QString JournalStore::problem() const {
    switch (failure_) {
    case 0:
        return {};
    case kSqliteReadOnly:
        return QStringLiteral("Журнал открыт только для чтения: в его файл или папку нельзя "
                              "записывать.");
    case kSqliteFull:
        return QStringLiteral("На диске нет свободного места.");
    case kSqliteIoErr:
        return QStringLiteral("Ошибка чтения или записи диска.");
    case kSqlitePerm:
        return QStringLiteral("Нет прав на чтение или запись файла журнала.");
    case kSqliteBusy:
    case kSqliteLocked:
        return QStringLiteral("Журнал занят другой программой. Попробуйте еще раз.");
    case kSqliteCantOpen:
        return QStringLiteral("Файл журнала не удалось открыть.");
    case kSqliteCorrupt:
    case kSqliteNotADatabase:
        return QStringLiteral("Файл журнала поврежден.");
    case kUnclosedReadOnly:
        return QStringLiteral("В папку журнала нельзя записывать, а журнал в последний раз не "
                              "был закрыт как следует, поэтому прочитать его сейчас нельзя.");
    case kNotOpen:
        return QStringLiteral("Журнал не открыт.");
    case kNoFolder:
        return QStringLiteral("Не удалось создать папку журнала.");
    case kNoSuchEntry:
        return QStringLiteral("Этой записи уже нет в журнале.");
    case kNoDriver:
        return QStringLiteral("Не установлен модуль SQLite библиотеки Qt.");
    case kNoTime:
        return QStringLiteral("У записи нет времени.");
    case kBlankName:
        return QStringLiteral("Имя человека не может быть пустым.");
    case kBadCopy:
        return QStringLiteral("Копия повреждена или не является журналом этой версии программы.");
    case kCopyFailed:
        return QStringLiteral("Не удалось сделать копию журнала.");
    case kCancelled:
        return QStringLiteral("Отменено: в журнале ничего не изменилось.");
    case kEntryThere:
        return QStringLiteral("Эта запись уже есть в журнале.");
    default:
        return QStringLiteral("Ошибка SQLite: %1").arg(lastError_);
    }
}

bool JournalStore::checkpoint() {
    // Copies the log into the file and empties it, so the file alone holds every entry.
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !q.next()) {
        lastError_ = q.lastError().text();
        return false;
    }
    // Columns: busy (1 when the log could not be emptied), log frames, frames copied.
    if (q.value(0).toInt() != 0) {
        lastError_ = QStringLiteral("the journal is in use elsewhere");
        failure_ = kSqliteBusy;
        return false;
    }
    return true;
}

QString JournalStore::moveAsideAndStartNew() {
    if (readOnly_) {
        lastError_ = QStringLiteral("%1 or its folder is read-only").arg(path_);
        failure_ = kSqliteReadOnly;
        return QString();
    }
    const State was = state_;
    bool damaged = false;
    const QFileInfo info(path_);
    if (!info.exists()) {
        lastError_ = QStringLiteral("%1 does not exist").arg(path_);
        return QString();
    }

    // A sound database (ours, or a newer version's) is checkpointed first; a damaged one is
    // moved with its -wal and -shm files as it is, since writing to it could harm it more.
    if (was == State::Newer && !db_.isValid()) {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db_.setDatabaseName(path_);
        if (db_.open()) {
            checkpoint();
        }
    } else if (was == State::Ok) {
        // Damage that no read has met yet still names the file for what it is.
        QSqlQuery q(db_);
        if (q.exec(QStringLiteral("PRAGMA quick_check")) && q.next() &&
            q.value(0).toString() == QLatin1String("ok")) {
            q.finish();
            checkpoint();
        } else {
            damaged = true;
        }
    }
    close();

    const QString kind = was == State::Damaged || damaged ? QStringLiteral("damaged")
                         : was == State::Newer            ? QStringLiteral("newer")
                                                          : QStringLiteral("old");
    const QString target = platform::keepAside(path_, kind);
    if (target.isEmpty()) {
        lastError_ = QStringLiteral("cannot move %1 aside").arg(path_);
        const QString error = lastError_;
        open(); // the file is where it was, and is judged afresh
        lastError_ = error;
        return QString();
    }
    open();
    return target;
}

QString JournalStore::restoreFrom(const QString& copyPath) {
    if (state_ == State::Unavailable || readOnly_) {
        writableNow(); // notes why not
        return QString();
    }
    QString error;
    if (!isSoundCopy(copyPath, &error)) {
        lastError_ = error;
        failure_ = kBadCopy;
        return QString();
    }
    const auto fail = [this](const QString& why, int failure) {
        lastError_ = why;
        failure_ = failure;
        return QString();
    };

    // The copy's bytes first, in a file of their own beside the journal (read now: keeping the
    // journal below may remove the oldest copy). They take the journal's name at commit().
    QFile source(copyPath);
    QSaveFile incoming(path_);
    incoming.setDirectWriteFallback(false);
    if (!source.open(QIODevice::ReadOnly)) {
        return fail(source.errorString(), kSqlitePerm);
    }
    if (!incoming.open(QIODevice::WriteOnly) ||
        !incoming.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        return fail(incoming.errorString(), kSqliteCantOpen);
    }
    const auto failWriting = [&](const QString& why, qint64 unwritten) {
        const int failure = writeFailure(incoming, path_, unwritten);
        incoming.cancelWriting();
        return fail(QStringLiteral("cannot copy %1: %2").arg(copyPath, why), failure);
    };
    while (!source.atEnd()) {
        const QByteArray block = source.read(1 << 20);
        if (block.isEmpty()) {
            incoming.cancelWriting();
            return fail(QStringLiteral("cannot copy %1: %2").arg(copyPath, source.errorString()),
                        kSqliteIoErr);
        }
        const qint64 written = incoming.write(block);
        if (written != block.size()) {
            return failWriting(incoming.errorString(), block.size() - qMax(written, 0));
        }
    }
    // What is still buffered goes to the disk now, while the journal is as it was: a disk
    // that cannot take it stops the restore here.
    if (!incoming.flush()) {
        return failWriting(incoming.errorString(), qMax<qint64>(incoming.bytesToWrite(), 1));
    }

    // The journal being replaced is kept: a sound one as a copy (its log checkpointed into the
    // file, so that nothing is left in the log when the connection closes), a damaged or
    // newer one as it is, its log beside it.
    const QDateTime now = CopyClock::now();
    QString kept;
    if (state_ == State::Ok) {
        // Damage that no read has met yet: kept as it is, as a damaged journal is.
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next() ||
            q.value(0).toString() != QLatin1String("ok")) {
            state_ = State::Damaged;
        }
    }
    if (state_ == State::Ok) {
        bool diskFull = false;
        kept = writeCopy(db_, path_, CopyKind::BeforeRestore, now, &error, &diskFull);
        if (kept.isEmpty()) {
            return fail(error, diskFull ? kSqliteFull : kCopyFailed);
        }
        if (!checkpoint()) {
            return QString();
        }
        close();
    } else {
        close();
        kept = asideName(
            path_, state_ == State::Newer ? QStringLiteral("newer") : QStringLiteral("damaged"),
            now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
        const QString log = path_ + QLatin1String("-wal");
        int failure = copyFileDurably(path_, kept);
        if (failure == 0 && QFileInfo(log).size() > 0) {
            failure = copyFileDurably(log, kept + QLatin1String("-wal"));
        }
        if (failure != 0) {
            QFile::remove(kept);
            const QString why = QStringLiteral("cannot keep %1 as %2").arg(path_, kept);
            open();
            return fail(why, failure);
        }
    }

    // The old log must never meet the new file: it goes before the file is replaced. Whatever
    // stops here leaves the old file whole (checkpointed, or kept beside it).
    for (const QLatin1String suffix : {QLatin1String("-wal"), QLatin1String("-shm")}) {
        if (QFileInfo::exists(path_ + suffix) && !QFile::remove(path_ + suffix)) {
            const QString why = QStringLiteral("cannot remove %1%2").arg(path_, suffix);
            open();
            return fail(why, kSqlitePerm);
        }
    }
    if (!incoming.commit()) {
        const QString why =
            QStringLiteral("cannot replace %1: %2").arg(path_, incoming.errorString());
        const int failure = writeFailure(incoming, path_, 0);
        open();
        return fail(why, failure);
    }
    syncToDisk(path_);
    open();
    return kept;
}

} // namespace kelvora::journal
