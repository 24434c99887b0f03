#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class QSqlDatabase;

namespace kelvora::journal {

// Copies of the journal beside its file, each a whole SQLite database of its own written with
// VACUUM INTO (a consistent snapshot), private to the user (0600), named
//
//   <journal file>.copy-<yyyyMMdd-HHmmss>[-<n>][-before-upgrade | -before-restore]
//
// by the local time it was made (n tells apart copies made within one second). The last
// kCopiesKept are kept, whatever their kind; an older one goes when a new one is made.
enum class CopyKind {
    Daily,         // the first time the journal is opened on a calendar day
    BeforeUpgrade, // before the journal's schema changes; it holds the older version
    BeforeRestore, // the journal that a restore replaced
};

constexpr int kCopiesKept = 7;

// Marks a file as this program's journal (PRAGMA application_id, "KvJr").
constexpr qint32 kJournalApplicationId = 0x4B764A72;

struct JournalCopy {
    QString path;
    QDateTime made; // local time
    CopyKind kind = CopyKind::Daily;
    int schemaVersion = 0; // PRAGMA user_version; 0 when the copy cannot be read
    int entries = -1;      // -1 when the copy cannot be read as a journal
};

// The local time copies are dated by, and the calendar day a daily copy is due on.
class CopyClock {
public:
    static QDateTime now();
};

// For tests: while one is alive, CopyClock::now() is the time set.
class ClockScript {
public:
    explicit ClockScript(const QDateTime& now);
    ~ClockScript();
    ClockScript(const ClockScript&) = delete;
    ClockScript& operator=(const ClockScript&) = delete;
    void set(const QDateTime& now) { now_ = now; }
    QDateTime now() const { return now_; }

private:
    friend class CopyClock;
    QDateTime now_;
    ClockScript* previous_;
};

// The copies of the journal at `journalPath`, newest first. With `read`, each is opened
// (without being changed) for its schema version and number of entries.
QList<JournalCopy> journalCopies(const QString& journalPath, bool read = true);

// Whether the file at `path` is a whole journal of this program of a schema version from 1 to
// `newestVersion`, every page sound by PRAGMA quick_check, read without being changed;
// otherwise false with the reason (English) in `error`.
bool isSoundCopy(const QString& path, int newestVersion, QString* error);

// Whether no daily copy of the journal has been made on `today` yet.
bool dailyCopyDue(const QString& journalPath, const QDate& today);

// Writes a copy of the journal open in `db` (outside any transaction) beside `journalPath`,
// dated `made`: into a file of its own name first, on disk before it takes the copy's name.
// Then removes the copies beyond the last kCopiesKept (never the one just made). Returns the
// copy's path; empty on failure, with the reason (English) in `error`.
QString writeCopy(QSqlDatabase& db, const QString& journalPath, CopyKind kind,
                  const QDateTime& made, QString* error);

// The daily copy, through a connection of its own that never writes to the journal, so it may
// run on a thread of its own while the journal is in use. A journal without entries is not
// copied (an empty path and no error). Returns the copy's path; empty on failure, with the
// reason in `error`.
QString writeDailyCopy(const QString& journalPath, const QDateTime& made, QString* error);

// Makes `path` (a file or a folder) durable where it is: its data and its directory entry.
void syncToDisk(const QString& path);

} // namespace kelvora::journal
