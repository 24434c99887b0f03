#pragma once

#include <QSqlDatabase>
#include <QString>

class QSqlError;

namespace kelvora::platform {

// What the program's SQLite stores (the profiles, the journal) share: files and folders for
// the user's eyes only, a connection in write-ahead-log mode that waits for another writer,
// judging a file before anything writes to it, keeping a bad file aside, and telling the user
// in Russian why a change failed.

// SQLite's primary result codes that the stores tell the user about.
namespace sqlite {
constexpr int kPerm = 3;
constexpr int kBusy = 5;
constexpr int kLocked = 6;
constexpr int kReadOnly = 8;
constexpr int kIoErr = 10;
constexpr int kCorrupt = 11; // these two: the file is not a sound database
constexpr int kFull = 13;
constexpr int kCantOpen = 14;
constexpr int kNotADatabase = 26;
constexpr int kUnknown = -1;
} // namespace sqlite

// SQLite's primary result code of a failure reported through Qt's driver; sqlite::kUnknown when
// it cannot be told. Qt reports a failed commit without the code, so SQLite's fixed message
// texts are read too.
int sqliteCode(const QSqlError& error);

// `code` as the user should hear of it for a failure on the file `path`: SQLite reports some
// writes that fail for want of room (the shared-memory index, a log on some file systems) as
// an I/O error; with almost no room left on that disk, it is a full disk.
int refinedCode(int code, const QString& path);

// The cause of a failure with one of SQLite's codes as one Russian sentence the user can act
// on ("На диске нет свободного места."); empty for a code that says nothing to a user.
QString sqliteProblem(int code);

// Makes `folder` and any missing folder above it, each private to the user (rwx------);
// folders that exist already keep their permissions.
bool makePrivatePath(const QString& folder);

// Creates `path` as a new empty file readable and writable by the user alone and makes it
// durable; false when it exists or cannot be made.
bool createPrivateFile(const QString& path);

// Makes `path` (a file or a folder) durable where it is: its data and its directory entry.
void syncToDisk(const QString& path);

// What the first 100 bytes of a database file say, read without SQLite, so that a file that
// is not ours is never opened by it for writing.
struct SqliteHeader {
    bool sqlite = false; // the file starts as every SQLite database does
    qint32 userVersion = 0;
    qint32 applicationId = 0;
};
SqliteHeader readSqliteHeader(const QString& path);

// What a store file is to the store that means to open it.
enum class FileVerdict {
    Missing, // no file, or an empty one: a new store
    Ours,    // a database of ours at a version this program knows (or a new one)
    Newer,   // ours, written by a newer version of the program
    Foreign, // not a database of ours, or damaged
    Unreadable,
};
// Judged by the header alone, as far as it tells: with a write-ahead log beside the file the
// log may hold newer pages, so a file whose header is an SQLite database is judged Ours then
// and the store asks SQLite.
FileVerdict judgeFile(const QString& path, qint32 applicationId, int knownVersion);

// A free name beside `path` for a file kept aside: "<path>.<kind>-<stamp>", numbered when taken
// (by the file or by a log of its own); the stamp is the local time as yyyyMMdd-HHmmss unless
// one is given.
QString asideName(const QString& path, const QString& kind, const QString& stamp = QString());

// Renames the store file `path` with its -wal and -shm files (the log first, so that a new
// store never finds the old one's log beside it) to asideName(path, kind). Returns where it
// went; empty when it could not be moved (what was moved is put back).
QString keepAside(const QString& path, const QString& kind);

// Opens `db` (a QSQLITE connection named by the caller, its database name set) for writing in
// write-ahead-log mode, every commit on the disk before it returns, waiting up to `busyMs` for
// another writer. False, with `db`'s or the pragma's error in `error`, when it cannot.
bool openForWriting(QSqlDatabase& db, int busyMs, QSqlError* error);

} // namespace kelvora::platform
