#include "journal/store/JournalCopies.h"

#include "journal/store/JournalSchema.h"

#include <QAtomicInteger>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimeZone>
#include <QUrl>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kelvora::journal {

namespace {

ClockScript* clockScript = nullptr;

constexpr char kStampFormat[] = "yyyyMMdd-HHmmss";

QString kindSuffix(CopyKind kind) {
    switch (kind) {
    case CopyKind::BeforeUpgrade:
        return QStringLiteral("-before-upgrade");
    case CopyKind::BeforeRestore:
        return QStringLiteral("-before-restore");
    case CopyKind::Daily:
        break;
    }
    return QString();
}

// The copies' names: the stamp, the number within the second, the kind.
QRegularExpression copyName(const QString& journalName) {
    return QRegularExpression(QStringLiteral("^%1\\.copy-(\\d{8}-\\d{6})(?:-(\\d+))?"
                                             "(-before-upgrade|-before-restore)?$")
                                  .arg(QRegularExpression::escape(journalName)));
}

QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("kelvora-journal-copy-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// What stops reading a copy: its time is up, or the reader is told to stop.
struct ReadLimit {
    QDeadlineTimer deadline;
    const std::atomic<bool>* stop = nullptr;
    bool hit = false;
};

// SQLite's virtual machine steps between two looks at the limit.
constexpr int kStepsBetweenLooks = 1000;

int stopWhenDue(void* limit) {
    auto* l = static_cast<ReadLimit*>(limit);
    if (l->deadline.hasExpired() || (l->stop && l->stop->load())) {
        l->hit = true;
        return 1; // SQLite ends the statement as interrupted
    }
    return 0;
}

// Every statement on `db` ends once `limit` is reached. Qt's QSQLITE driver hands out its
// SQLite connection (QSqlDriver::handle()); on Debian the driver and this program use the one
// system SQLite library.
void watch(const QSqlDatabase& db, ReadLimit* limit) {
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
        if (connection) {
            sqlite3_progress_handler(connection, kStepsBetweenLooks, &stopWhenDue, limit);
        }
    }
}

// Runs `work` on a connection to the copy at `path` that cannot change it (nor make a log
// beside it), within `limit` when one is given; false when it cannot be opened.
template <typename Work> bool withCopy(const QString& path, ReadLimit* limit, Work work) {
    const QString name = nextConnectionName();
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) +
                           QLatin1String("?immutable=1"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        opened = db.open();
        if (opened) {
            if (limit) {
                watch(db, limit);
            }
            QSqlQuery q(db);
            q.setForwardOnly(true);
            work(q);
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return opened;
}

// The copy's schema version when it is a journal of this program: its application id ours,
// and its schema exactly that of a journal of its version. Nothing but the file's header and
// its list of tables is read, so nothing that came with the copy (a view, a trigger) runs.
// 0 otherwise, with the reason in `why`.
int journalVersion(QSqlQuery& q, const QString& path, QString* why) {
    int applicationId = 0;
    int version = 0;
    if (q.exec(QStringLiteral("PRAGMA application_id")) && q.next()) {
        applicationId = q.value(0).toInt();
    }
    if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next()) {
        version = q.value(0).toInt();
    }
    q.finish();
    const int newest = static_cast<int>(migrationSteps().size());
    QStringList schema;
    if (applicationId != kJournalApplicationId) {
        *why = QStringLiteral("%1 is not a journal of this program").arg(path);
    } else if (version < 1 || version > newest) {
        *why = QStringLiteral("%1 has schema version %2, this program knows %3")
                   .arg(path)
                   .arg(version)
                   .arg(newest);
    } else if (!readSchema(q, &schema)) {
        *why = QStringLiteral("cannot read the schema of %1: %2").arg(path, q.lastError().text());
    } else if (schema != knownSchema(version)) {
        *why = QStringLiteral("%1 does not have the schema of a journal of version %2")
                   .arg(path)
                   .arg(version);
    } else {
        return version;
    }
    return 0;
}

// The copy's schema version, its numbers of entries and people, its newest entry and the
// journal's entries it does not hold, when it is a journal of this program, read within
// `limit`.
void readCopy(JournalCopy& copy, const QString& journalPath, ReadLimit& limit) {
    // The journal as it is now: with its log when it is open (its log and the log's index
    // beside it), as a file no one changes when it is closed (neither), so that reading it
    // makes no file beside it; otherwise not at all.
    const bool log = QFileInfo::exists(journalPath + QLatin1String("-wal"));
    const bool index = QFileInfo::exists(journalPath + QLatin1String("-shm"));
    const QString journal =
        journalPath.isEmpty() || log != index
            ? QString()
            : QUrl::fromLocalFile(journalPath).toString(QUrl::FullyEncoded) +
                  (log ? QLatin1String("?mode=ro") : QLatin1String("?immutable=1"));
    withCopy(copy.path, &limit, [&copy, &journal](QSqlQuery& q) {
        QString why;
        const int version = journalVersion(q, copy.path, &why);
        // COUNT(id), not COUNT(*): SQLite answers COUNT(*) in one step that walks the whole
        // table, which the limit cannot end.
        if (version == 0 || !q.exec(QStringLiteral("SELECT COUNT(id) FROM entries")) || !q.next()) {
            return;
        }
        const int entries = q.value(0).toInt();
        if (!q.exec(QStringLiteral("SELECT COUNT(DISTINCT person) FROM entries")) || !q.next()) {
            return;
        }
        const int people = q.value(0).toInt();
        if (!q.exec(QStringLiteral("SELECT taken_utc_ms, utc_offset_s, person FROM entries"
                                   " ORDER BY taken_utc_ms DESC, id DESC LIMIT 1"))) {
            return;
        }
        if (q.next()) {
            copy.newest = QDateTime::fromMSecsSinceEpoch(q.value(0).toLongLong(), QTimeZone::utc())
                              .toOffsetFromUtc(q.value(1).toInt());
            copy.newestPerson = q.value(2).toString();
        } else if (q.lastError().isValid()) {
            return;
        }
        copy.schemaVersion = version;
        copy.entries = entries;
        copy.people = people;
        // The journal beside it, through the same connection, which cannot write to it.
        if (journal.isEmpty()) {
            return;
        }
        q.prepare(QStringLiteral("ATTACH DATABASE ? AS journal"));
        q.addBindValue(journal);
        if (q.exec() &&
            q.exec(QStringLiteral(
                "SELECT COUNT(j.id) FROM journal.entries AS j WHERE NOT EXISTS"
                " (SELECT 1 FROM main.entries AS c WHERE c.id = j.id"
                " AND c.taken_utc_ms = j.taken_utc_ms AND c.sex = j.sex AND c.age = j.age"
                " AND c.body_mass = j.body_mass AND c.systolic = j.systolic"
                " AND c.diastolic = j.diastolic AND c.breath_hold = j.breath_hold"
                " AND c.balance = j.balance AND c.answers = j.answers"
                " AND c.health = j.health)")) &&
            q.next()) {
            copy.leaving = q.value(0).toInt();
        }
    });
    copy.timedOut = copy.entries < 0 && limit.hit;
}

// Removes what interrupted copies left behind: their unfinished files, and the journal SQLite
// keeps beside a file while it writes it.
void removeLeftovers(const QString& journalPath) {
    const QFileInfo journal(journalPath);
    QDir folder = journal.absoluteDir();
    const QString stem = journal.fileName() + QStringLiteral(".copy-*.partial");
    for (const QString& name : folder.entryList({stem, stem + QStringLiteral("-*")}, QDir::Files)) {
        folder.remove(name);
    }
}

// Removes the copies beyond the newest kCopiesKept, never `keep`.
void removeOldCopies(const QString& journalPath, const QString& keep) {
    // The one just made stays with the newest others, even when another is dated later.
    int others = 0;
    for (const JournalCopy& copy : journalCopies(journalPath, false)) {
        if (copy.path != keep && ++others >= kCopiesKept) {
            QFile::remove(copy.path);
        }
    }
}

CopyReadLimit* readLimit = nullptr;

} // namespace

ClockScript::ClockScript(const QDateTime& now) : now_(now), previous_(clockScript) {
    clockScript = this;
}

ClockScript::~ClockScript() {
    clockScript = previous_;
}

QDateTime CopyClock::now() {
    return clockScript ? clockScript->now_ : QDateTime::currentDateTime();
}

CopyReadLimit::CopyReadLimit(std::chrono::milliseconds limit)
    : limit_(limit), previous_(readLimit) {
    readLimit = this;
}

CopyReadLimit::~CopyReadLimit() {
    readLimit = previous_;
}

std::chrono::milliseconds CopyReadLimit::now() {
    return readLimit ? readLimit->limit_ : kCopyReadTime;
}

QList<JournalCopy> journalCopies(const QString& journalPath, bool read,
                                 const std::atomic<bool>* stop, bool againstJournal) {
    const QFileInfo journal(journalPath);
    const QDir folder = journal.absoluteDir();
    const QRegularExpression pattern = copyName(journal.fileName());
    // A copy's name is dated by the clock copies are named by, its file by the system's.
    const QDateTime named = CopyClock::now();
    const QDateTime now = QDateTime::currentDateTime();
    struct Found {
        JournalCopy copy;
        int number = 0;
    };
    QList<Found> found;
    const QStringList names =
        folder.entryList({journal.fileName() + QStringLiteral(".copy-*")}, QDir::Files);
    for (const QString& name : names) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch()) {
            continue;
        }
        Found f;
        f.copy.path = folder.filePath(name);
        f.copy.made = QDateTime::fromString(m.captured(1), QLatin1String(kStampFormat));
        if (!f.copy.made.isValid()) {
            continue;
        }
        f.copy.written = QFileInfo(f.copy.path).fileTime(QFileDevice::FileModificationTime);
        f.copy.future = f.copy.made > named || f.copy.written > now;
        f.number = m.captured(2).toInt();
        f.copy.kind = m.captured(3).isEmpty() ? CopyKind::Daily
                      : m.captured(3) == kindSuffix(CopyKind::BeforeUpgrade)
                          ? CopyKind::BeforeUpgrade
                          : CopyKind::BeforeRestore;
        found.append(f);
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.copy.future != b.copy.future) {
            return !a.copy.future;
        }
        if (a.copy.written != b.copy.written) {
            return a.copy.written > b.copy.written;
        }
        return a.copy.made != b.copy.made ? a.copy.made > b.copy.made : a.number > b.number;
    });
    QList<JournalCopy> copies;
    for (Found& f : found) {
        if (read) {
            if (stop && stop->load()) {
                f.copy.timedOut = true;
            } else {
                ReadLimit limit{QDeadlineTimer(CopyReadLimit::now()), stop};
                readCopy(f.copy, againstJournal ? journalPath : QString(), limit);
            }
        }
        copies.append(f.copy);
    }
    return copies;
}

bool isSoundCopy(const QString& path, QString* error) {
    QString why;
    const bool opened = withCopy(path, nullptr, [&](QSqlQuery& q) {
        if (journalVersion(q, path, &why) == 0) {
            return;
        }
        QString check;
        if (q.exec(QStringLiteral("PRAGMA quick_check")) && q.next()) {
            check = q.value(0).toString();
        }
        if (check != QLatin1String("ok")) {
            why = QStringLiteral("%1 is damaged: %2")
                      .arg(path, check.isEmpty() ? q.lastError().text() : check);
        }
    });
    if (!opened) {
        why = QStringLiteral("cannot open %1").arg(path);
    }
    if (error) {
        *error = why;
    }
    return why.isEmpty();
}

bool dailyCopyDue(const QString& journalPath, const QDate& today) {
    const QList<JournalCopy> copies = journalCopies(journalPath, false);
    return std::none_of(copies.begin(), copies.end(), [&](const JournalCopy& c) {
        return c.kind == CopyKind::Daily && c.made.date() == today;
    });
}

QString writeCopy(QSqlDatabase& db, const QString& journalPath, CopyKind kind,
                  const QDateTime& made, QString* error, bool* diskFull) {
    if (diskFull) {
        *diskFull = false;
    }
    removeLeftovers(journalPath);
    const QString stem = QStringLiteral("%1.copy-%2")
                             .arg(QFileInfo(journalPath).absoluteFilePath(),
                                  made.toString(QLatin1String(kStampFormat)));
    QString target = stem + kindSuffix(kind);
    for (int n = 2; QFileInfo::exists(target) || QFileInfo::exists(target + ".partial"); ++n) {
        target = QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(kindSuffix(kind));
    }
    const QString partial = target + QLatin1String(".partial");
    const auto fail = [&](const QString& why, bool full) {
        if (error) {
            *error = why;
        }
        if (diskFull) {
            *diskFull = full;
        }
        QFile::remove(partial);
        return QString();
    };
    {
        // Made here, private to the user, before SQLite writes into it: VACUUM INTO keeps the
        // permissions of an empty file it is given.
        QFile f(partial);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (error) {
                *error = QStringLiteral("cannot create %1: %2").arg(partial, f.errorString());
            }
            return QString();
        }
    }
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("VACUUM INTO ?"));
        q.addBindValue(partial);
        if (!q.exec()) {
            bool known = false;
            const int code = q.lastError().nativeErrorCode().toInt(&known) & 0xff;
            return fail(QStringLiteral("cannot copy the journal: %1").arg(q.lastError().text()),
                        known && code == SQLITE_FULL);
        }
    }
    // SQLite does not sync what VACUUM INTO wrote.
    syncToDisk(partial);
    if (!QFile::rename(partial, target)) {
        return fail(QStringLiteral("cannot name the copy %1").arg(target), false);
    }
    syncToDisk(target);
    removeOldCopies(journalPath, target);
    return target;
}

QString writeDailyCopy(const QString& journalPath, const QDateTime& made, QString* error) {
    if (!QFileInfo::exists(journalPath)) {
        if (error) {
            *error = QStringLiteral("%1 does not exist").arg(journalPath);
        }
        return QString();
    }
    const QString name = nextConnectionName();
    QString copy;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(journalPath);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            if (error) {
                *error = db.lastError().text();
            }
        } else {
            bool any = false;
            {
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM entries)")) || !q.next()) {
                    if (error) {
                        *error = q.lastError().text();
                    }
                } else {
                    any = q.value(0).toBool();
                }
            }
            if (any) {
                copy = writeCopy(db, journalPath, CopyKind::Daily, made, error);
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return copy;
}

DailyCopier::~DailyCopier() {
    finish();
}

bool DailyCopier::start(const QString& journalPath, const QDateTime& made, QObject* receiver,
                        std::function<void()> written) {
    if (thread_ || !dailyCopyDue(journalPath, made.date())) {
        return false;
    }
    outcome_ = Outcome();
    thread_ = QThread::create([this, journalPath, made] {
        outcome_.path = writeDailyCopy(journalPath, made, &outcome_.error);
    });
    QObject::connect(thread_, &QThread::finished, receiver, std::move(written));
    thread_->start(QThread::LowPriority);
    return true;
}

std::optional<DailyCopier::Outcome> DailyCopier::finish() {
    if (!thread_) {
        return std::nullopt;
    }
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    return std::exchange(outcome_, Outcome());
}

} // namespace kelvora::journal
