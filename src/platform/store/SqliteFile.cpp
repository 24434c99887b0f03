/*
 * Does the work around a SQLite store's file: making it private to the user, reading its header,
 * moving it aside with its logs and opening it in write-ahead-log mode. A store first has
 * judgeFile() decide from size, access and header what the file is, and only then connects.
 * keepAside() takes its target from asideName() and undoes a move that stops halfway. Errors from
 * Qt's driver become primary codes in sqliteCode(), are corrected by refinedCode() and worded by
 * sqliteProblem().
 */
#include "platform/store/SqliteFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kelvora::platform {

int sqliteCode(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    if (ok) {
        // SQLite's extended codes carry the primary code in their low byte: 522 is 2 * 256 + 10,
        // which gives 10, kIoErr.
        return code & 0xff;
    }
    // Qt's driver reports a failed commit or rollback without SQLite's code, but with
    // SQLite's own fixed text for it.
    static const QList<QPair<QLatin1String, int>> texts{
        {QLatin1String("database or disk is full"), sqlite::kFull},
        {QLatin1String("attempt to write a readonly database"), sqlite::kReadOnly},
        {QLatin1String("disk I/O error"), sqlite::kIoErr},
        {QLatin1String("database is locked"), sqlite::kBusy},
        {QLatin1String("database table is locked"), sqlite::kLocked},
        {QLatin1String("unable to open database file"), sqlite::kCantOpen},
        {QLatin1String("access permission denied"), sqlite::kPerm},
        {QLatin1String("database disk image is malformed"), sqlite::kCorrupt},
        {QLatin1String("file is not a database"), sqlite::kNotADatabase},
    };
    // The message may be in either text, so both are searched. None of the known texts contains
    // another, so their order does not matter.
    const QString text = error.databaseText() + QLatin1Char(' ') + error.driverText();
    for (const auto& [known, code] : texts) {
        if (text.contains(known)) {
            return code;
        }
    }
    return sqlite::kUnknown;
}

int refinedCode(int code, const QString& path) {
    if (code != sqlite::kIoErr) {
        return code;
    }
    // Less than a megabyte: no database write of ours needs more, so a failed one met the end.
    constexpr qint64 kAlmostNothing = 1024 * 1024;
    // The folder is asked about, as the file itself may not exist. With 500 KB free an I/O error
    // becomes kFull; with exactly 1048576 bytes, or when the disk cannot be determined, the code
    // stays.
    const QStorageInfo disk(QFileInfo(path).absolutePath());
    return disk.isValid() && disk.bytesAvailable() < kAlmostNothing ? sqlite::kFull : code;
}

QString sqliteProblem(int code) {
    switch (code) {
    case sqlite::kFull:
        return QStringLiteral("На диске нет свободного места.");
    case sqlite::kReadOnly:
        return QStringLiteral("Файл или его папка доступны только для чтения.");
    case sqlite::kIoErr:
        return QStringLiteral("Ошибка чтения или записи диска.");
    case sqlite::kPerm:
        return QStringLiteral("Нет прав на чтение или запись файла.");
    case sqlite::kBusy:
    case sqlite::kLocked:
        return QStringLiteral("Файл занят другой программой. Попробуйте еще раз.");
    case sqlite::kCantOpen:
        return QStringLiteral("Файл не удалось открыть.");
    case sqlite::kCorrupt:
    case sqlite::kNotADatabase:
        return QStringLiteral("Файл поврежден.");
    default:
        return {};
    }
}

// Climbs to the nearest folder that exists, then creates downwards: with only /a present, /a/b/c
// gives the list /a/b, /a/b/c. Going one level at a time gives each new folder the private
// permissions.
bool makePrivatePath(const QString& folder) {
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList missing;
    QString at = clean;
    while (!QFileInfo(at).exists()) {
        missing.prepend(at);
        const QString up = QFileInfo(at).absolutePath();
        // A root is its own parent; without this stop, a root that does not exist would keep the
        // loop running forever.
        if (up == at) {
            break;
        }
        at = up;
    }
    for (const QString& path : missing) {
        // A failed mkdir is accepted if the folder is there by now, as when another copy of the
        // program made it first.
        if (!QDir().mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner) &&
            !QFileInfo(path).isDir()) {
            return false;
        }
    }
    // Also catches a path that exists but is a file, for which the loops above had nothing to do.
    return QFileInfo(clean).isDir();
}

bool createPrivateFile(const QString& path) {
    QFile f(path);
    // NewOnly refuses an existing file, so another copy's store is never emptied. The permissions
    // go in with the creation, so the file is not open to others for a moment first.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        return false;
    }
    f.close();
    syncToDisk(path);
    return true;
}

void syncToDisk([[maybe_unused]] const QString& path) {
#ifdef Q_OS_UNIX
    // On Unix a file's name is kept in its folder, so a new or renamed file is durable only once
    // the folder is synced too. An entry that cannot be opened is skipped without a report.
    for (const QString& entry : {path, QFileInfo(path).absolutePath()}) {
        const int fd = ::open(QFile::encodeName(entry).constData(), O_RDONLY);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
#endif
}

namespace {

qint32 bigEndian32(const QByteArray& bytes, int at) {
    // Going through quint8 stops a byte of 0x80 or more from being sign-extended over the higher
    // bytes. The bytes 00 00 01 02 give 258.
    const auto b = [&](int i) { return static_cast<quint32>(static_cast<quint8>(bytes[at + i])); };
    return static_cast<qint32>(b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3));
}

} // namespace

SqliteHeader readSqliteHeader(const QString& path) {
    SqliteHeader h;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return h;
    }
    const QByteArray bytes = f.read(100);
    // The literal includes its closing zero byte, so 16 bytes are compared. A file shorter than
    // 100 bytes has no full header and does not count as a database.
    if (bytes.size() == 100 && bytes.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        h.sqlite = true;
        // SQLite's file format keeps the user version at byte 60 and the application id at byte
        // 68, both big-endian.
        h.userVersion = bigEndian32(bytes, 60);
        h.applicationId = bigEndian32(bytes, 68);
    }
    return h;
}

FileVerdict judgeFile(const QString& path, qint32 applicationId, int knownVersion) {
    const QFileInfo info(path);
    if (!info.exists() || info.size() == 0) {
        return FileVerdict::Missing;
    }
    if (!info.isReadable()) {
        return FileVerdict::Unreadable;
    }
    const SqliteHeader header = readSqliteHeader(path);
    if (!header.sqlite) {
        return FileVerdict::Foreign;
    }
    // Must come before the marks are compared: a store whose first change is still in the log has
    // a header without them and would be judged Foreign.
    if (QFileInfo(path + QLatin1String("-wal")).size() > 0) {
        return FileVerdict::Ours; // the log may hold what the header does not show yet
    }
    if (header.applicationId != applicationId) {
        // Both marks at 0 mean a database nobody has marked yet, which may be a new store; id 0
        // with version 3 belongs to someone else.
        return header.applicationId == 0 && header.userVersion == 0 ? FileVerdict::Ours
                                                                    : FileVerdict::Foreign;
    }
    // With knownVersion 1, a header saying 2 is Newer, while 0 or 1 is Ours.
    return header.userVersion > knownVersion ? FileVerdict::Newer : FileVerdict::Ours;
}

QString asideName(const QString& path, const QString& kind, const QString& given) {
    const QString stamp =
        given.isEmpty() ? QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))
                        : given;
    QString target = QStringLiteral("%1.%2-%3").arg(path, kind, stamp);
    // The first name has no number; if it is taken, "-2" is added, then "-3" and so on. The log
    // names are tested as well because keepAside() moves the logs to them.
    for (int n = 2;
         QFileInfo::exists(target) || QFileInfo::exists(target + QLatin1String("-wal")) ||
         QFileInfo::exists(target + QLatin1String("-shm"));
         ++n) {
        target = QStringLiteral("%1.%2-%3-%4").arg(path, kind, stamp).arg(n);
    }
    return target;
}

QString keepAside(const QString& path, const QString& kind) {
    const QString target = asideName(path, kind);
    QStringList moved;
    bool ok = true;
    for (const QLatin1String suffix : {QLatin1String("-wal"), QLatin1String("-shm")}) {
        if (QFileInfo::exists(path + suffix)) {
            if (QFile::rename(path + suffix, target + suffix)) {
                moved << suffix;
            } else {
                ok = false;
                break;
            }
        }
    }
    if (ok && !QFile::rename(path, target)) {
        ok = false;
    }
    if (!ok) {
        // Logs already moved go back beside the database, since a database parted from its log
        // loses the commits that are only there.
        for (const QString& suffix : moved) {
            QFile::rename(target + suffix, path + suffix);
        }
        return {};
    }
    // What is kept aside stays the user's alone, whoever made the file.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(target + suffix)) {
            QFile::setPermissions(target + suffix,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    // Also syncs the folder, which makes the renames themselves durable.
    syncToDisk(target);
    return target;
}

bool openForWriting(QSqlDatabase& db, int busyMs, QSqlError* error) {
    // The driver reads its options when the connection opens, so the wait has to be set before
    // that.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs));
    if (!db.open()) {
        if (error) {
            *error = db.lastError();
        }
        return false;
    }
    QSqlQuery q(db);
    // Every commit waits until the log is on the disk; deleted records are overwritten.
    for (const char* pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA secure_delete=ON"}) {
        if (!q.exec(QLatin1String(pragma))) {
            if (error) {
                *error = q.lastError();
            }
            db.close();
            return false;
        }
    }
    // SQLite may answer a request for WAL by staying in another mode without an error, so the mode
    // in force is read back. The error made here has no SQLite code, and sqliteCode() turns it
    // into kUnknown.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode")) || !q.next() ||
        q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        if (error) {
            *error = QSqlError(QStringLiteral("the file cannot use a write-ahead log"), QString(),
                               QSqlError::ConnectionError);
        }
        db.close();
        return false;
    }
    return true;
}

} // namespace kelvora::platform
