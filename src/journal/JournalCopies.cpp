/*
 * Makes, lists, checks and thins out the copies of a SQLite journal that lie beside it. The file
 * name carries a copy's time, number and kind, so the name writeCopy() builds must be one that
 * copyName() matches. writeDailyCopy() opens the journal and hands it to writeCopy(), which fills
 * a partial file, syncs it, renames it and only then lets removeOldCopies() delete older ones.
 * Reading goes through withCopy(), which gives each use a connection of its own.
 */
#include "journal/JournalCopies.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kelvora::journal {

namespace {

ClockScript* clockScript = nullptr;

// copyName() spells out the same shape in digits, and journalCopies() parses with this format;
// changing one alone would leave existing copies unlisted.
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
    // The groups are 1 the stamp, 2 the number, 3 the kind: a name ending in "-2-before-upgrade"
    // gives 2 and "-before-upgrade". The end anchor keeps out ".partial" files, and escaping makes
    // the dots of the journal's name literal.
    return QRegularExpression(QStringLiteral("^%1\\.copy-(\\d{8}-\\d{6})(?:-(\\d+))?"
                                             "(-before-upgrade|-before-restore)?$")
                                  .arg(QRegularExpression::escape(journalName)));
}

// Qt replaces a connection when its name is added again, so each one gets a fresh number; the
// counter is atomic for calls from several threads.
QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("kelvora-journal-copy-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// Runs `work` on a connection to the copy at `path` that cannot change it (nor make a log
// beside it); false when it cannot be opened.
template <typename Work> bool withCopy(const QString& path, Work work) {
    const QString name = nextConnectionName();
    bool opened = false;
    {
        // The inner block ends the life of the database handle and the query before
        // removeDatabase(), which must not run while either still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // The path is encoded so that a "?" or "#" in it is not taken for URI syntax. With
        // immutable=1 SQLite takes no locks and looks for no log, which fits a file nobody is
        // writing.
        db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) +
                           QLatin1String("?immutable=1"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        opened = db.open();
        if (opened) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            work(q);
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // Tells only that the connection opened; `work` has to check its own queries.
    return opened;
}

// The copy's schema version and number of entries, when it is a journal of this program.
void readCopy(JournalCopy& copy) {
    withCopy(copy.path, [&copy](QSqlQuery& q) {
        int applicationId = 0;
        int version = 0;
        if (q.exec(QStringLiteral("PRAGMA application_id")) && q.next()) {
            applicationId = q.value(0).toInt();
        }
        if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next()) {
            version = q.value(0).toInt();
        }
        // The version and the count are set together or not at all, so a foreign file or a failed
        // query leaves the copy's initial values, which isSoundCopy() tests for.
        if (applicationId == kJournalApplicationId &&
            q.exec(QStringLiteral("SELECT COUNT(*) FROM entries")) && q.next()) {
            copy.schemaVersion = version;
            copy.entries = q.value(0).toInt();
        }
    });
}

// Removes the copies beyond the last kCopiesKept, never `keep`, and what an interrupted copy
// left behind.
void removeOldCopies(const QString& journalPath, const QString& keep) {
    const QFileInfo journal(journalPath);
    QDir folder = journal.absoluteDir();
    // Runs after writeCopy() has renamed its own partial file, which would otherwise match here
    // and be deleted.
    const QStringList partial =
        folder.entryList({journal.fileName() + QStringLiteral(".copy-*.partial")}, QDir::Files);
    for (const QString& name : partial) {
        folder.remove(name);
    }
    // The one just made stays with the newest others, even when it is older by its name (the
    // clock was set back).
    int others = 0;
    // Relies on the list being newest first, and counts all kinds together. `keep` takes one of
    // the places: if kCopiesKept were 3, the two newest others would stay and the third be
    // removed.
    for (const JournalCopy& copy : journalCopies(journalPath, false)) {
        if (copy.path != keep && ++others >= kCopiesKept) {
            QFile::remove(copy.path);
        }
    }
}

} // namespace

// Scripts nest like a stack: each remembers the one before it and puts it back when destroyed, so
// they must end in the reverse order of their making.
ClockScript::ClockScript(const QDateTime& now) : now_(now), previous_(clockScript) {
    clockScript = this;
}

ClockScript::~ClockScript() {
    clockScript = previous_;
}

QDateTime CopyClock::now() {
    return clockScript ? clockScript->now_ : QDateTime::currentDateTime();
}

void syncToDisk([[maybe_unused]] const QString& path) {
#ifdef Q_OS_UNIX
    // The folder is synced as well as the file, because on Unix a new or changed name is recorded
    // in the folder. A path that cannot be opened is passed over.
    for (const QString& entry : {path, QFileInfo(path).absolutePath()}) {
        const int fd = ::open(QFile::encodeName(entry).constData(), O_RDONLY);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
#endif
}

QList<JournalCopy> journalCopies(const QString& journalPath, bool read) {
    const QFileInfo journal(journalPath);
    const QDir folder = journal.absoluteDir();
    const QRegularExpression pattern = copyName(journal.fileName());
    struct Found {
        JournalCopy copy;
        int number = 0;
    };
    QList<Found> found;
    const QStringList names =
        folder.entryList({journal.fileName() + QStringLiteral(".copy-*")}, QDir::Files);
    // The wildcard only narrows the listing; the pattern decides, and a stamp of digits that is no
    // real date is skipped too.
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
        // A name without a number gives 0, so it counts as earlier than the "-2" made in the same
        // second.
        f.number = m.captured(2).toInt();
        f.copy.kind = m.captured(3).isEmpty() ? CopyKind::Daily
                      : m.captured(3) == kindSuffix(CopyKind::BeforeUpgrade)
                          ? CopyKind::BeforeUpgrade
                          : CopyKind::BeforeRestore;
        found.append(f);
    }
    // Newest first; within one second the higher number leads, so "-3" comes before "-2" and the
    // unnumbered name last. removeOldCopies() depends on this order.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.copy.made != b.copy.made ? a.copy.made > b.copy.made : a.number > b.number;
    });
    QList<JournalCopy> copies;
    for (Found& f : found) {
        if (read) {
            readCopy(f.copy);
        }
        copies.append(f.copy);
    }
    return copies;
}

bool isSoundCopy(const QString& path, int newestVersion, QString* error) {
    JournalCopy copy;
    copy.path = path;
    readCopy(copy);
    QString why;
    // Goes from cheap to costly: first whether it is a journal at all, then its version, and the
    // scan of the file only when both fit.
    if (copy.entries < 0) {
        why = QStringLiteral("%1 is not a journal of this program").arg(path);
    } else if (copy.schemaVersion < 1 || copy.schemaVersion > newestVersion) {
        why = QStringLiteral("%1 has schema version %2, this program knows %3")
                  .arg(path)
                  .arg(copy.schemaVersion)
                  .arg(newestVersion);
    } else {
        QString check;
        // `check` stays empty when the copy cannot be opened or queried, and that counts as
        // damaged, since only "ok" passes.
        withCopy(path, [&check](QSqlQuery& q) {
            if (q.exec(QStringLiteral("PRAGMA quick_check")) && q.next()) {
                check = q.value(0).toString();
            }
        });
        if (check != QLatin1String("ok")) {
            why = QStringLiteral("%1 is damaged: %2").arg(path, check);
        }
    }
    if (error) {
        *error = why;
    }
    return why.isEmpty();
}

// Looks at names alone and opens no copy. Copies made before an upgrade or a restore do not count,
// and with no copies at all the answer is true.
bool dailyCopyDue(const QString& journalPath, const QDate& today) {
    const QList<JournalCopy> copies = journalCopies(journalPath, false);
    return std::none_of(copies.begin(), copies.end(), [&](const JournalCopy& c) {
        return c.kind == CopyKind::Daily && c.made.date() == today;
    });
}

QString writeCopy(QSqlDatabase& db, const QString& journalPath, CopyKind kind,
                  const QDateTime& made, QString* error) {
    const QString stem = QStringLiteral("%1.copy-%2")
                             .arg(QFileInfo(journalPath).absoluteFilePath(),
                                  made.toString(QLatin1String(kStampFormat)));
    QString target = stem + kindSuffix(kind);
    // The first copy of a second has no number and the next gets "-2". Partial names are tested as
    // well, since the file is created under that name first.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo::exists(target + ".partial"); ++n) {
        target = QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(kindSuffix(kind));
    }
    const QString partial = target + QLatin1String(".partial");
    const auto fail = [&](const QString& why) {
        if (error) {
            *error = why;
        }
        QFile::remove(partial);
        return QString();
    };
    {
        // Made here, private to the user, before SQLite writes into it: VACUUM INTO keeps the
        // permissions of an empty file it is given.
        QFile f(partial);
        // NewOnly fails if the file has appeared since the test above. This path returns without
        // fail(), which would remove a file not made here.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (error) {
                *error = QStringLiteral("cannot create %1: %2").arg(partial, f.errorString());
            }
            return QString();
        }
    }
    {
        // SQLite refuses VACUUM inside a transaction or while another statement on the connection
        // is running, so `db` must have neither.
        QSqlQuery q(db);
        q.prepare(QStringLiteral("VACUUM INTO ?"));
        q.addBindValue(partial);
        if (!q.exec()) {
            return fail(QStringLiteral("cannot copy the journal: %1").arg(q.lastError().text()));
        }
    }
    // SQLite does not sync what VACUUM INTO wrote.
    syncToDisk(partial);
    // Renamed only once the content is synced, so the final name never stands for a half-written
    // copy. QFile::rename() does not overwrite: a target that exists by now is a failure, and the
    // partial file is removed.
    if (!QFile::rename(partial, target)) {
        return fail(QStringLiteral("cannot name the copy %1").arg(target));
    }
    // Makes the new name itself durable through the sync of the folder.
    syncToDisk(target);
    // Older copies go only after the new one is in place, so a failed attempt costs none of them.
    removeOldCopies(journalPath, target);
    return target;
}

// An empty result has two meanings: on failure `error` is set, while a journal without entries
// gives no copy and leaves `error` as it was. Callers who need to tell them apart should pass an
// empty string in.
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
                // The query lives in its own block so that its statement is finished before
                // writeCopy() runs VACUUM on the same connection.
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

} // namespace kelvora::journal
